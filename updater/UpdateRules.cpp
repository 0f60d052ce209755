#include "updater/UpdateRules.h"

#include "core/Download.h"
#include "core/IniText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora::update {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// One line of an INI text, as the INI text layer takes it apart.
struct Line {
    qsizetype begin = 0;           // where the line starts
    qsizetype first = 0, last = 0; // its text without blanks around it
    bool header = false;
    qsizetype nameBegin = 0, nameEnd = 0;   // a header's name, or a key's, trimmed
    qsizetype valueBegin = 0, valueEnd = 0; // a key's value, trimmed
    bool key = false;
};

// Calls visit(line) for every line of the text in one pass: lines end in LF, CR LF or CR; a
// header starts with "[" (blanks aside) and holds a "]" after it; a key line holds "=" and is
// no comment (";").
template <typename Visit> void forEachLine(QByteArrayView text, Visit visit) {
    const char* data = text.data();
    const qsizetype size = text.size();
    qsizetype pos = text.startsWith(QByteArrayView("\xEF\xBB\xBF", 3)) ? 3 : 0;
    while (pos < size) {
        Line line;
        line.begin = pos;
        const void* lf = std::memchr(data + pos, '\n', size_t(size - pos));
        qsizetype end = lf ? static_cast<const char*>(lf) - data : size;
        if (const void* cr = std::memchr(data + pos, '\r', size_t(end - pos)))
            end = static_cast<const char*>(cr) - data;
        pos = end;
        if (pos < size)
            pos += (data[pos] == '\r' && pos + 1 < size && data[pos + 1] == '\n') ? 2 : 1;

        line.first = line.begin;
        line.last = end;
        while (line.first < line.last && isBlank(data[line.first]))
            ++line.first;
        while (line.last > line.first && isBlank(data[line.last - 1]))
            --line.last;
        if (line.first == line.last || data[line.first] == ';') {
            visit(line);
            continue;
        }
        if (data[line.first] == '[') {
            if (const void* close =
                    std::memchr(data + line.first + 1, ']', size_t(line.last - line.first - 1))) {
                line.header = true;
                line.nameBegin = line.first + 1;
                line.nameEnd = static_cast<const char*>(close) - data;
            }
        }
        if (!line.header) {
            const void* eq = std::memchr(data + line.first, '=', size_t(line.last - line.first));
            if (eq) {
                line.key = true;
                line.nameBegin = line.first;
                line.nameEnd = static_cast<const char*>(eq) - data;
                line.valueBegin = line.nameEnd + 1;
                line.valueEnd = line.last;
                while (line.valueBegin < line.valueEnd && isBlank(data[line.valueBegin]))
                    ++line.valueBegin;
            }
        }
        while (line.nameBegin < line.nameEnd && isBlank(data[line.nameBegin]))
            ++line.nameBegin;
        while (line.nameEnd > line.nameBegin && isBlank(data[line.nameEnd - 1]))
            --line.nameEnd;
        visit(line);
    }
}

// One section of an INI text: its name (trimmed, as written) and the bytes from its header
// line to the next header line.
struct SectionSpan {
    QByteArray name;
    qsizetype begin = 0;
    qsizetype end = 0;
};

struct Split {
    qsizetype preambleEnd = 0; // the text before the first section
    std::vector<SectionSpan> sections;
};

Split splitSections(QByteArrayView text) {
    Split split;
    split.preambleEnd = text.size();
    forEachLine(text, [&](const Line& line) {
        if (!line.header)
            return;
        if (split.sections.empty())
            split.preambleEnd = line.begin;
        else
            split.sections.back().end = line.begin;
        split.sections.push_back(
            {text.sliced(line.nameBegin, line.nameEnd - line.nameBegin).toByteArray(), line.begin,
             text.size()});
    });
    return split;
}

QByteArray lineEnd(QByteArrayView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            return "\n";
        if (text[i] == '\r')
            return (i + 1 < text.size() && text[i + 1] == '\n') ? "\r\n" : "\r";
    }
    return "\n";
}

QByteArray foldedBytes(QByteArrayView bytes) {
    QByteArray folded = bytes.toByteArray();
    for (char& c : folded)
        c = foldAscii(c);
    return folded;
}

} // namespace

IniSections::IniSections(const QByteArray& text) : text_(text) {
    qsizetype current = -1; // the index in ranges_ whose keys are being collected, if any
    forEachLine(text_, [&](const Line& line) {
        if (line.header) {
            const QByteArrayView name(text_.constData() + line.nameBegin,
                                      line.nameEnd - line.nameBegin);
            names_ << QString::fromUtf8(name);
            const QByteArray folded = foldedBytes(name);
            const auto it = first_.constFind(folded);
            if (folded.isEmpty()) {
                // A section without a name holds nothing that can be asked for.
                ranges_.push_back({0, 0});
                current = -1;
            } else if (it != first_.cend()) {
                // Only the first section of a name holds values.
                ranges_.push_back(ranges_[size_t(*it)]);
                current = -1;
            } else {
                current = qsizetype(ranges_.size());
                first_.insert(folded, current);
                ranges_.push_back({qsizetype(keys_.size()), qsizetype(keys_.size())});
            }
        } else if (line.key && current >= 0) {
            keys_.push_back({line.nameBegin, line.nameEnd, line.valueBegin, line.valueEnd});
            ranges_[size_t(current)].end = qsizetype(keys_.size());
        }
    });
}

std::optional<QString> IniSections::value(qsizetype index, QByteArrayView foldedKey) const {
    if (index < 0 || index >= qsizetype(ranges_.size()) || foldedKey.isEmpty())
        return std::nullopt;
    const Range range = ranges_[size_t(index)];
    const char* data = text_.constData();
    for (qsizetype i = range.begin; i < range.end; ++i) {
        const KeyLine& key = keys_[size_t(i)];
        if (key.nameEnd - key.nameBegin != foldedKey.size())
            continue;
        bool same = true;
        for (qsizetype j = 0; j < foldedKey.size() && same; ++j)
            same = foldAscii(data[key.nameBegin + j]) == foldedKey[j];
        if (!same)
            continue;
        // Decoded as the INI text layer decodes a value: one pair of surrounding quotes
        // dropped, cut to its longest length without leaving half a character.
        qsizetype begin = key.valueBegin, end = key.valueEnd;
        if (end - begin >= 2 && (data[begin] == '"' || data[begin] == '\'') &&
            data[end - 1] == data[begin]) {
            ++begin;
            --end;
        }
        QString value = QString::fromUtf8(QByteArrayView(data + begin, end - begin));
        if (value.size() > ini::kMaxValueLength) {
            qsizetype keep = ini::kMaxValueLength;
            if (value.at(keep - 1).isHighSurrogate())
                --keep;
            value.truncate(keep);
        }
        return value;
    }
    return std::nullopt;
}

std::optional<QString> IniSections::value(QStringView section, QStringView key) const {
    const auto it = first_.constFind(ini::foldedKey(section));
    if (it == first_.cend())
        return std::nullopt;
    return value(*it, ini::foldedKey(key));
}

std::optional<QByteArray> withValues(QByteArrayView text, const std::vector<IniChange>& changes) {
    const Split split = splitSections(text);
    // Each change is made in its section's own bytes: the first section of its name, else a
    // section added at the end.
    std::vector<QByteArray> chunks;
    QHash<QByteArray, size_t> first;
    for (const SectionSpan& span : split.sections) {
        const QByteArray folded = ini::foldedKey(QString::fromUtf8(span.name));
        if (!first.contains(folded))
            first.insert(folded, chunks.size());
        chunks.push_back(text.sliced(span.begin, span.end - span.begin).toByteArray());
    }
    const QByteArray eol = lineEnd(text);
    std::vector<QByteArray> added;
    QHash<QByteArray, size_t> addedIndex;
    for (const IniChange& change : changes) {
        const QByteArray folded = ini::foldedKey(change.section);
        QByteArray* chunk = nullptr;
        if (const auto it = first.constFind(folded); it != first.cend()) {
            chunk = &chunks[*it];
        } else if (const auto at = addedIndex.constFind(folded); at != addedIndex.cend()) {
            chunk = &added[*at];
        } else {
            addedIndex.insert(folded, added.size());
            added.push_back(eol); // so that the new section takes the file's line end
            chunk = &added.back();
        }
        std::optional<QByteArray> changed =
            ini::setValue(*chunk, change.section, change.key, change.value);
        if (!changed)
            return std::nullopt;
        *chunk = std::move(*changed);
    }

    QByteArray result = text.first(split.preambleEnd).toByteArray();
    for (const QByteArray& chunk : chunks)
        result += chunk;
    for (const QByteArray& chunk : added) {
        const bool bom = result.size() == 3 && result.startsWith("\xEF\xBB\xBF");
        if (!result.isEmpty() && !bom && !result.endsWith('\n') && !result.endsWith('\r'))
            result += eol;
        result += chunk.mid(eol.size());
    }
    return result;
}

QDate parseDate(const QString& text) {
    // yyyy-m-d, one or two digits for month and day: read digit by digit, as it is read once
    // for every file of a manifest.
    const QString trimmed = text.trimmed();
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (const QChar c : trimmed) {
        if (c == QLatin1Char('-')) {
            if (++part > 2)
                return {};
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            parts[part] = parts[part] * 10 + (c.unicode() - u'0');
            ++digits[part];
        } else {
            return {};
        }
    }
    if (part != 2 || digits[0] != 4 || digits[1] < 1 || digits[1] > 2 || digits[2] < 1 ||
        digits[2] > 2)
        return {};
    return QDate(parts[0], parts[1], parts[2]);
}

QString formatDate(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString fileKey(QString name) {
    return name.replace(QLatin1Char('.'), QLatin1Char('_'));
}

Manifest readManifest(const QByteArray& text) {
    const IniSections sections(text);
    Manifest manifest;
    const QString version = QStringLiteral("File1");
    auto value = [&sections](const QString& section, const QString& key, const QString& def) {
        return sections.value(section, key).value_or(def);
    };
    manifest.verDate = parseDate(value(version, QStringLiteral("VerDate"), DefaultDate));
    manifest.afterOpen = value(version, QStringLiteral("AfterOpen"), QStringLiteral("Tikora_exe"));
    manifest.model =
        ini::parseInteger(value(version, QStringLiteral("Model"), QStringLiteral("1"))).value_or(1);

    manifest.files.reserve(size_t(sections.names().size()));
    for (qsizetype i = 0; i < sections.names().size(); ++i) {
        auto get = [&](const char* key, const QString& def) {
            return sections.value(i, key).value_or(def);
        };
        ManifestFile file;
        file.section = sections.names()[i];
        file.name = get("name", QString());
        file.dateText = get("date", DefaultDate);
        file.date = parseDate(file.dateText);
        file.fileName = get("filename", QStringLiteral(".\\"));
        file.size = get("size", QString());
        file.url = get("url", QString());
        file.sha256 = get("sha256", QString());
        manifest.files.push_back(std::move(file));
    }
    return manifest;
}

bool isAutomatic(const QStringList& arguments) {
    return !arguments.isEmpty() &&
           arguments.first().compare(QLatin1String("-start=auto"), Qt::CaseInsensitive) == 0;
}

Decision decide(int model, bool automatic, const QDate& remote, const QDate& local) {
    const bool newer = remote > local;
    const Decision none = automatic ? Decision::EndSilently : Decision::NoUpdate;
    switch (model) {
    case 1:
        return newer ? Decision::Offer : none;
    case 2:
        if (automatic)
            return Decision::EndSilently;
        return newer ? Decision::Offer : Decision::NoUpdate;
    default:
        return none;
    }
}

bool isUserDataName(const QString& name) {
    static const QStringList files = {
        QStringLiteral("Date.xml"),   QStringLiteral("Config.ini"), QStringLiteral("Log.ini"),
        QStringLiteral("update.ini"), QStringLiteral("tmp.ini"),    QStringLiteral("Notice.ini"),
    };
    static const QStringList endings = {QStringLiteral(".lock"), QStringLiteral(".draft")};
    const QString trimmed = name.trimmed();
    for (const QString& file : files)
        if (trimmed.compare(file, Qt::CaseInsensitive) == 0)
            return true;
    for (const QString& ending : endings)
        if (trimmed.endsWith(ending, Qt::CaseInsensitive))
            return true;
    return false;
}

std::optional<QChar> controlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            return c;
    return std::nullopt;
}

qint64 sizeLimit(const QString& sizeText) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,15})(?:\\.(\\d{1,6}))?\\s*(?:([KMG])(?:i?B)?|B|字节)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(sizeText);
    if (!match.hasMatch())
        return DefaultMaxDownloadBytes;
    const QString unit = match.captured(3).toUpper();
    const qint64 scale = unit == QLatin1String("K")   ? 1024
                         : unit == QLatin1String("M") ? 1024 * 1024
                         : unit == QLatin1String("G") ? 1024 * 1024 * 1024
                                                      : 1;
    const QString fraction = match.captured(2);
    if (scale == 1 && fraction.isEmpty())
        return match.captured(1).toLongLong(); // exact
    // A rounded figure: up to half a unit of its last digit more.
    qint64 denominator = 1;
    for (qsizetype i = 0; i < fraction.size(); ++i)
        denominator *= 10;
    const qint64 numerator = match.captured(1).toLongLong() * denominator +
                             (fraction.isEmpty() ? 0 : fraction.toLongLong());
    // (numerator + 1/2) / denominator * scale, rounded up.
    const long double bytes = (static_cast<long double>(numerator) + 0.5L) * scale /
                              static_cast<long double>(denominator);
    const long double rounded = std::ceil(bytes);
    return rounded >= static_cast<long double>(std::numeric_limits<qint64>::max())
               ? std::numeric_limits<qint64>::max()
               : static_cast<qint64>(rounded);
}

bool isSha256(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return pattern.match(text).hasMatch();
}

std::optional<QString> pathInside(const QString& folder, const QString& relative, QString* why) {
    QString path = relative.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (path.startsWith(QLatin1Char('/')) || drive.match(path).hasMatch()) {
        *why = QStringLiteral("不在程序文件夹内（绝对路径）");
        return std::nullopt;
    }
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            *why = QStringLiteral("不在程序文件夹内（含“..”）");
            return std::nullopt;
        }
        if (part != QLatin1String("."))
            parts << part;
    }
    if (parts.isEmpty()) {
        *why = QStringLiteral("没有文件名");
        return std::nullopt;
    }
    const QString root = QDir(folder).absolutePath();
    const QString target = root + QLatin1Char('/') + parts.join(QLatin1Char('/'));

    // Symbolic links: the deepest part of the path that exists must resolve inside the folder.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QString existing = target;
    while (existing.size() > root.size() && !QFileInfo(existing).exists() &&
           !QFileInfo(existing).isSymLink())
        existing = QFileInfo(existing).absolutePath();
    if (existing.size() > root.size()) {
        const QString resolved = QFileInfo(existing).canonicalFilePath();
        if (resolved.isEmpty() || !resolved.startsWith(canonicalRoot + QLatin1Char('/'))) {
            *why = QStringLiteral("不在程序文件夹内（符号链接指向文件夹外）");
            return std::nullopt;
        }
    }
    return target;
}

Plan planUpdate(const Manifest& manifest, const QString& folder,
                const std::function<std::optional<QString>(const QString& key)>& recordedDate) {
    Plan plan;
    QString why;
    auto fail = [&plan](const QString& section, const QString& text) {
        plan.problem = QStringLiteral("[%1]：%2").arg(section, text);
        return plan;
    };
    if (!manifest.verDate.isValid())
        return fail(QStringLiteral("File1"), QStringLiteral("VerDate 不是日期"));
    const std::optional<QString> afterOpen = pathInside(folder, manifest.afterOpen, &why);
    if (!afterOpen)
        return fail(QStringLiteral("File1"), QStringLiteral("AfterOpen ") + why);
    plan.afterOpen = *afterOpen;

    for (const ManifestFile& file : manifest.files) {
        if (file.name.isEmpty())
            continue;
        if (!file.date.isValid())
            return fail(file.section, QStringLiteral("Date 不是日期：") + file.dateText);
        // A record that does not convert counts as the default: the file is fetched again.
        QDate local = parseDate(recordedDate(fileKey(file.name)).value_or(DefaultDate));
        if (!local.isValid())
            local = parseDate(DefaultDate);
        if (!(file.date > local))
            continue;
        // Checked first: a name cut short at a NUL would be a different file.
        if (const std::optional<QChar> c = controlCharacter(file.fileName + file.name))
            return fail(file.section, QStringLiteral("文件名含有控制字符 U+%1")
                                          .arg(QString::number(c->unicode(), 16)
                                                   .toUpper()
                                                   .rightJustified(4, QLatin1Char('0'))));
        if (file.name.contains(QLatin1Char(']')))
            return fail(file.section, file.name + QStringLiteral(" 无法记入 update.ini（含“]”）"));
        const std::optional<QString> target = pathInside(folder, file.fileName + file.name, &why);
        if (!target)
            return fail(file.section, file.fileName + file.name + QLatin1Char(' ') + why);
        // The user's data is not the server's to replace, nor to block with a folder.
        const QString relative = target->mid(QDir(folder).absolutePath().size() + 1);
        for (const QString& part : relative.split(QLatin1Char('/')))
            if (isUserDataName(part))
                return fail(file.section,
                            part + QStringLiteral(" 是用户的数据文件，升级不能替换它"));
        const QString staging = install::stagingPath(folder);
        if (*target == staging || target->startsWith(staging + QLatin1Char('/')))
            return fail(file.section, file.name + QStringLiteral(" 位于暂存文件夹内"));
        if (!isSha256(file.sha256))
            return fail(file.section, QStringLiteral("缺少 SHA256 校验值"));
        if (!transportAllowed(QUrl(file.url)))
            return fail(file.section,
                        QStringLiteral("下载地址必须是 https（http 仅限本机）：") + file.url);
        plan.files.push_back({file, *target});
    }
    return plan;
}

} // namespace velmora::update
