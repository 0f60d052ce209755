// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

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
// Turns the text of an update manifest into typed entries, and those into a list of files to fetch
// with their target paths. Reading is lenient and judging is strict: readManifest fills gaps with
// defaults and rejects nothing, while planUpdate refuses the whole manifest at the first entry
// that breaks a rule. Between them, decide weighs two version dates against the mode the program
// was started in. Dates, record keys and size limits each go through one helper, so both stages
// read them alike.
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
            // Counted first: a long run of digits is refused before it can overflow.
            if (++digits[part] > (part == 0 ? 4 : 2))
                return {};
            parts[part] = parts[part] * 10 + (c.unicode() - u'0');
        } else {
            return {};
        }
    }
    // Exactly two dashes are needed: "2012-7-10" leaves digit counts 4, 1 and 2 and passes, while
    // "2012-07" stops at part 1 and is refused, as is an empty text.
    if (part != 2 || digits[0] != 4 || digits[1] < 1 || digits[1] > 2 || digits[2] < 1 ||
        digits[2] > 2)
        return {};
    // The calendar is checked by QDate itself: 2023-2-30 passes the digit counts but gives an
    // invalid date, so callers test isValid().
    return QDate(parts[0], parts[1], parts[2]);
}

QString formatDate(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString fileKey(QString name) {
    return name.replace(QLatin1Char('.'), QLatin1Char('_'));
}

// Nothing is refused here: a date that does not convert stays invalid in the result, for
// planUpdate to report with its section.
Manifest readManifest(const QByteArray& text) {
    const ini::Sections sections(text);
    Manifest manifest;
    const QString version = QStringLiteral("File1");
    auto value = [&sections](const QString& section, const QString& key, const QString& def) {
        return sections.value(section, key).value_or(def);
    };
    manifest.verDate = parseDate(value(version, QStringLiteral("VerDate"), DefaultDate));
    manifest.afterOpen = value(version, QStringLiteral("AfterOpen"), QStringLiteral("Tikora_exe"));
    // A Model that is present but not an integer counts as 1, just like a missing one.
    manifest.model =
        ini::parseInteger(value(version, QStringLiteral("Model"), QStringLiteral("1"))).value_or(1);

    manifest.files.reserve(size_t(sections.names().size()));
    // The section holding the version keys is walked too, so it becomes an entry like the others;
    // without a name, planUpdate skips it.
    for (qsizetype i = 0; i < sections.names().size(); ++i) {
        auto get = [&](const char* key, const QString& def) {
            return sections.value(i, key).value_or(def);
        };
        ManifestFile file;
        file.section = sections.names()[i];
        file.name = get("name", QString());
        file.dateText = get("date", DefaultDate);
        file.date = parseDate(file.dateText);
        // The prefix ends in its own separator because planUpdate joins it to the name without
        // adding one.
        file.fileName = get("filename", QStringLiteral(".\\"));
        file.size = get("size", QString());
        file.maxBytes = sizeLimit(file.size);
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
    // Strictly later: equal dates mean the version is already installed, and it is not offered
    // again.
    const bool newer = remote > local;
    const Decision none = automatic ? Decision::EndSilently : Decision::NoUpdate;
    switch (model) {
    case 1:
        return newer ? Decision::Offer : none;
    case 2:
        // Model 2 stays silent in automatic mode even when a newer version exists.
        if (automatic)
            return Decision::EndSilently;
        return newer ? Decision::Offer : Decision::NoUpdate;
    default:
        return none;
    }
}

std::optional<qint64> sizeLimit(const QString& sizeText) {
    // Captures the whole part, the fraction and the unit letter. Plain bytes leave the third
    // capture empty, which gives a scale of 1 below.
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
    // At most 15 digits: the whole part fits, and is held to the range before any product.
    const qint64 whole = match.captured(1).toLongLong();
    // Dividing the limit avoids an overflowing product: for G the quotient is 4, so 5 G stops
    // here, while 4.1 G passes and is caught by the check on the full figure.
    if (whole > MaxAnnouncedBytes / scale)
        return std::nullopt;
    const QString fraction = match.captured(2);
    if (scale == 1 && fraction.isEmpty())
        return whole; // exact
    // A rounded figure: up to half a unit of its last digit more.
    qint64 denominator = 1;
    for (qsizetype i = 0; i < fraction.size(); ++i)
        denominator *= 10;
    // The figure as an integer over a power of ten: "1.2" becomes 12 over 10. The whole part is
    // already bounded, so the product fits in 64 bits.
    const qint64 numerator = whole * denominator + (fraction.isEmpty() ? 0 : fraction.toLongLong());
    const long double announced =
        static_cast<long double>(numerator) * scale / static_cast<long double>(denominator);
    // The limit applies to the announced figure, before the rounding allowance, so exactly 4 GB is
    // still accepted.
    if (announced > static_cast<long double>(MaxAnnouncedBytes))
        return std::nullopt;
    // (numerator + 1/2) / denominator * scale, rounded up: at most MaxAnnouncedBytes + scale.
    const long double bytes = (static_cast<long double>(numerator) + 0.5L) * scale /
                              static_cast<long double>(denominator);
    // "1.2 MB" gives 12.5 * 1048576 / 10 = 1310720 bytes, somewhat above the 1258291.2 announced.
    return static_cast<qint64>(std::ceil(bytes));
}

Plan planUpdate(const Manifest& manifest, const QString& folder,
                const std::function<std::optional<QString>(const QString& key)>& recordedDate) {
    // A failure returns the plan as filled so far, possibly with earlier files in it, so a caller
    // must look at `problem` before using `files`.
    Plan plan;
    QString why;
    auto fail = [&plan](const QString& section, const QString& text) {
        plan.problem = QStringLiteral("[%1]：%2").arg(section, text);
        return plan;
    };
    if (!manifest.verDate.isValid())
        return fail(QStringLiteral("File1"), QStringLiteral("VerDate 不是日期"));
    // Checked first, as a file's name is: a path cut short at a NUL would open another program.
    if (const std::optional<QChar> c = controlCharacter(manifest.afterOpen))
        return fail(QStringLiteral("File1"),
                    QStringLiteral("AfterOpen 含有控制字符 ") + install::characterCode(*c));
    const std::optional<QString> afterOpen = pathInside(folder, manifest.afterOpen, &why);
    if (!afterOpen)
        return fail(QStringLiteral("File1"), QStringLiteral("AfterOpen ") + why);
    plan.afterOpen = *afterOpen;

    for (const ManifestFile& file : manifest.files) {
        if (file.name.isEmpty())
            continue;
        // Tested before the comparison with the record, so one unreadable date refuses the
        // manifest even if that file would not have been due.
        if (!file.date.isValid())
            return fail(file.section, QStringLiteral("Date 不是日期：") + file.dateText);
        // A record that does not convert counts as the default: the file is fetched again.
        QDate local = parseDate(recordedDate(fileKey(file.name)).value_or(DefaultDate));
        if (!local.isValid())
            local = parseDate(DefaultDate);
        // Files that are not due skip the remaining checks; a faulty address or digest matters
        // only for a file about to be fetched.
        if (!(file.date > local))
            continue;
        // Checked first: a name cut short at a NUL would be a different file.
        if (const std::optional<QChar> c = controlCharacter(file.fileName + file.name))
            return fail(file.section,
                        QStringLiteral("文件名含有控制字符 ") + install::characterCode(*c));
        if (file.name.contains(QLatin1Char(']')))
            return fail(file.section, file.name + QStringLiteral(" 无法记入 update.ini（含“]”）"));
        const std::optional<QString> target = pathInside(folder, file.fileName + file.name, &why);
        if (!target)
            return fail(file.section, file.fileName + file.name + QLatin1Char(' ') + why);
        // The user's data is not the server's to replace, nor to block with a folder.
        const QString relative = target->mid(QDir(folder).absolutePath().size() + 1);
        // Each component is tested, not just the last: for Sound/a.wav both "Sound" and "a.wav"
        // are compared with the user's data names.
        for (const QString& part : relative.split(QLatin1Char('/')))
            if (isUserDataName(part))
                return fail(file.section,
                            part + QStringLiteral(" 是用户的数据文件，升级不能替换它"));
        const QString staging = install::stagingPath(folder);
        // The added slash limits the prefix test to real contents of the staging folder; a sibling
        // whose name merely starts the same does not match.
        if (*target == staging || target->startsWith(staging + QLatin1Char('/')))
            return fail(file.section, file.name + QStringLiteral(" 位于暂存文件夹内"));
        // An empty limit means the announced size is too large; a missing or unreadable size has
        // already received the default limit.
        if (!file.maxBytes)
            return fail(file.section, QStringLiteral("Size 超出范围（最大 %1 字节）：%2")
                                          .arg(MaxAnnouncedBytes)
                                          .arg(file.size));
        if (!isSha256(file.sha256))
            return fail(file.section, QStringLiteral("缺少 SHA256 校验值"));
        if (!transportAllowed(QUrl(file.url)))
            return fail(file.section,
                        QStringLiteral("下载地址必须是 https（http 仅限本机）：") + file.url);
        plan.files.push_back({file, *target});
    }
    // An empty file list with no problem is a valid result: nothing in the manifest is later than
    // the record.
    return plan;
}

} // namespace velmora::update
