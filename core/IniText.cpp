// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/IniText.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velmora::ini {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype size() const { return end - begin; }
};

Span trim(QByteArrayView text, qsizetype begin, qsizetype end) {
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return {begin, end};
}

QByteArray trimmedName(QStringView name) {
    const QByteArray utf8 = name.toUtf8();
    const Span s = trim(utf8, 0, utf8.size());
    return utf8.mid(s.begin, s.size());
}

bool sameName(QByteArrayView text, Span span, const QByteArray& name) {
    if (span.size() != name.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (foldAscii(text[span.begin + i]) != foldAscii(name[i]))
            return false;
    }
    return true;
}

enum class Kind { Blank, Comment, Section, Key, Other };

thread_local qint64 walkedLines = 0;

struct Line {
    qsizetype end = 0;  // end of the line's text, before its line end
    qsizetype next = 0; // start of the following line
    Kind kind = Kind::Other;
    Span name;                // section or key name, trimmed
    Span value;               // key value, trimmed
    qsizetype valueStart = 0; // where a written value starts
    bool terminated() const { return next > end; }
};

qsizetype bomLength(QByteArrayView text) {
    return text.startsWith(QByteArrayView("\xEF\xBB\xBF", 3)) ? 3 : 0;
}

// Walks the lines of the text: CR LF, LF and CR all end a line. Key lines are only taken
// apart when asked for, so that skipping other sections costs little.
class LineReader {
public:
    explicit LineReader(QByteArrayView text) : text_(text), pos_(bomLength(text)) {}

    bool next(Line& line, bool parseKeys) {
        const qsizetype size = text_.size();
        if (pos_ >= size)
            return false;
        ++walkedLines;
        const char* data = text_.data();
        const qsizetype begin = pos_;
        const qsizetype end = std::min(nextOf('\n', nextLf_), nextOf('\r', nextCr_));
        qsizetype next = end;
        if (next < size)
            next += (data[next] == '\r' && next + 1 < size && data[next + 1] == '\n') ? 2 : 1;
        pos_ = next;

        line = Line{};
        line.end = end;
        line.next = next;
        const Span body = trim(text_, begin, end);
        if (body.size() == 0) {
            line.kind = Kind::Blank;
            return true;
        }
        const char first = data[body.begin];
        if (first == ';') {
            line.kind = Kind::Comment;
            return true;
        }
        if (first == '[') {
            const void* close =
                std::memchr(data + body.begin + 1, ']', size_t(body.end - body.begin - 1));
            if (close) {
                line.kind = Kind::Section;
                line.name = trim(text_, body.begin + 1, static_cast<const char*>(close) - data);
                return true;
            }
        }
        if (!parseKeys)
            return true; // Kind::Other
        const void* eq = std::memchr(data + body.begin, '=', size_t(body.size()));
        if (!eq)
            return true;
        const qsizetype eqPos = static_cast<const char*>(eq) - data;
        line.kind = Kind::Key;
        line.name = trim(text_, body.begin, eqPos);
        line.value = trim(text_, eqPos + 1, body.end);
        // An empty value is written after "=" and the one blank that may follow it.
        line.valueStart = line.value.size()                               ? line.value.begin
                          : (eqPos + 1 < end && isBlank(data[eqPos + 1])) ? eqPos + 2
                                                                          : eqPos + 1;
        return true;
    }

private:
    // Where the next `c` at or after the current position is (the size when there is none).
    // Each search result is kept until it has been passed, so a whole walk reads the text once
    // per character searched, even in a file whose lines all end in CR.
    qsizetype nextOf(char c, qsizetype& found) {
        if (found < pos_) {
            const void* hit = std::memchr(text_.data() + pos_, c, size_t(text_.size() - pos_));
            found = hit ? static_cast<const char*>(hit) - text_.data() : text_.size();
        }
        return found;
    }

    QByteArrayView text_;
    qsizetype pos_;
    qsizetype nextLf_ = -1;
    qsizetype nextCr_ = -1;
};

QString decodeValue(QByteArrayView text, Span value) {
    if (value.size() >= 2) {
        const char quote = text[value.begin];
        if ((quote == '"' || quote == '\'') && text[value.end - 1] == quote) {
            ++value.begin;
            --value.end;
        }
    }
    QString result = QString::fromUtf8(text.sliced(value.begin, value.size()));
    if (result.size() > kMaxValueLength) {
        qsizetype keep = kMaxValueLength;
        if (result.at(keep - 1).isHighSurrogate())
            --keep; // never leave half a character
        result.truncate(keep);
    }
    return result;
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

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool hasLineBreak(const QByteArray& bytes) {
    return bytes.contains('\n') || bytes.contains('\r');
}

// Qt 6.4 reads a two-digit year as 19xx; stored dates carry four digits instead.
QString widenYear(const QString& format) {
    QString result;
    result.reserve(format.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        if (quoted || c != u'y') {
            result += c;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < format.size() && format.at(i + run) == u'y')
            ++run;
        result += run == 2 ? QStringLiteral("yyyy") : QString(run, u'y');
        i += run;
    }
    return result;
}

// Calls visit(line) for each key line of the first section named `section`, in order, until it
// returns false. Only the first of duplicated sections is searched.
template <typename Visit>
void forEachKeyOfSection(QByteArrayView text, QStringView section, Visit visit) {
    const QByteArray sectionName = trimmedName(section);
    if (sectionName.isEmpty())
        return;
    LineReader reader(text);
    Line line;
    bool inSection = false;
    while (reader.next(line, inSection)) {
        if (line.kind == Kind::Section) {
            if (inSection)
                return;
            inSection = sameName(text, line.name, sectionName);
        } else if (inSection && line.kind == Kind::Key && !visit(line)) {
            return;
        }
    }
}

} // namespace

std::optional<QString> findValue(QByteArrayView text, QStringView section, QStringView key) {
    const QByteArray keyName = trimmedName(key);
    if (keyName.isEmpty())
        return std::nullopt;
    std::optional<QString> value;
    forEachKeyOfSection(text, section, [&](const Line& line) {
        if (!sameName(text, line.name, keyName))
            return true;
        value = decodeValue(text, line.value);
        return false;
    });
    return value;
}

QByteArray foldedKey(QStringView key) {
    QByteArray name = trimmedName(key);
    for (char& c : name)
        c = foldAscii(c);
    return name;
}

QHash<QByteArray, QString> sectionValues(QByteArrayView text, QStringView section) {
    QHash<QByteArray, QString> values;
    forEachKeyOfSection(text, section, [&](const Line& line) {
        QByteArray key = text.sliced(line.name.begin, line.name.size()).toByteArray();
        for (char& c : key)
            c = foldAscii(c);
        if (!values.contains(key))
            values.insert(key, decodeValue(text, line.value));
        return true;
    });
    return values;
}

QHash<QByteArray, QHash<QByteArray, QString>> allValues(QByteArrayView text) {
    QHash<QByteArray, QHash<QByteArray, QString>> sections;
    QHash<QByteArray, QString>* current = nullptr;
    LineReader reader(text);
    Line line;
    while (reader.next(line, current != nullptr)) {
        if (line.kind == Kind::Section) {
            QByteArray name = text.sliced(line.name.begin, line.name.size()).toByteArray();
            for (char& c : name)
                c = foldAscii(c);
            // A section without a name holds nothing that can be asked for.
            current = name.isEmpty() || sections.contains(name) ? nullptr : &sections[name];
        } else if (current && line.kind == Kind::Key && line.name.size() > 0) {
            QByteArray key = text.sliced(line.name.begin, line.name.size()).toByteArray();
            for (char& c : key)
                c = foldAscii(c);
            if (!current->contains(key))
                current->insert(key, decodeValue(text, line.value));
        }
    }
    return sections;
}

namespace {

// A value as a line stores it. Reading trims blanks and takes off one pair of quotes: such a
// value is quoted.
QByteArray storedValue(QStringView value) {
    QByteArray bytes = value.toUtf8();
    if (!bytes.isEmpty()) {
        const char first = bytes.front(), last = bytes.back();
        if (isBlank(first) || isBlank(last) ||
            (bytes.size() >= 2 && first == last && (first == '"' || first == '\'')))
            bytes = '"' + bytes + '"';
    }
    return bytes;
}

} // namespace

QString storableKey(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    const bool plain = !utf8.isEmpty() && trimmedName(text) == utf8 && !hasLineBreak(utf8) &&
                       !utf8.contains('=') && !utf8.startsWith('[') && !utf8.startsWith(';') &&
                       !utf8.startsWith('%') && !utf8.contains('\0');
    if (plain)
        return text.toString();
    return QLatin1Char('%') + QString::fromLatin1(utf8.toPercentEncoding());
}

std::optional<QByteArray> setValue(QByteArrayView text, QStringView section, QStringView key,
                                   QStringView value) {
    const QByteArray sectionName = trimmedName(section);
    const QByteArray keyName = trimmedName(key);
    const QByteArray valueBytes = storedValue(value);
    if (sectionName.isEmpty() || hasLineBreak(sectionName) || sectionName.contains(']'))
        return std::nullopt;
    if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains('=') ||
        keyName.startsWith(';') || keyName.startsWith('['))
        return std::nullopt;
    if (hasLineBreak(valueBytes))
        return std::nullopt;

    const QByteArray eol = lineEnd(text);
    const QByteArray keyLine = keyName + '=' + valueBytes + eol;

    LineReader reader(text);
    Line line;
    bool inSection = false;
    qsizetype insertAt = -1;
    bool insertAfterTerminated = true;
    while (reader.next(line, inSection)) {
        if (line.kind == Kind::Section) {
            if (inSection)
                break;
            if (insertAt < 0 && sameName(text, line.name, sectionName)) {
                inSection = true;
                insertAt = line.next;
                insertAfterTerminated = line.terminated();
            }
        } else if (inSection && line.kind == Kind::Key) {
            if (sameName(text, line.name, keyName)) {
                QByteArray result;
                result.reserve(text.size() + valueBytes.size());
                result.append(text.first(line.valueStart));
                result.append(valueBytes);
                result.append(text.sliced(line.end));
                return result;
            }
            insertAt = line.next;
            insertAfterTerminated = line.terminated();
        }
    }

    QByteArray result;
    result.reserve(text.size() + keyLine.size() + sectionName.size() + 8);
    if (insertAt >= 0) {
        result.append(text.first(insertAt));
        if (!insertAfterTerminated)
            result.append(eol);
        result.append(keyLine);
        result.append(text.sliced(insertAt));
        return result;
    }
    result.append(text);
    if (text.size() > bomLength(text) && !isLineBreak(text.back()))
        result.append(eol);
    result.append('[' + sectionName + ']' + eol);
    result.append(keyLine);
    return result;
}

namespace {

// A key line (without its line end) with its value replaced as setValue() replaces it.
void replaceValue(QByteArray& line, const QByteArray& value) {
    const qsizetype eq = line.indexOf('='); // a key line has one
    const Span old = trim(line, eq + 1, line.size());
    const qsizetype start = old.size()                                        ? old.begin
                            : (eq + 1 < line.size() && isBlank(line[eq + 1])) ? eq + 2
                                                                              : eq + 1;
    line.truncate(start);
    line.append(value);
}

} // namespace

// setValues() with the line end of the file that `text` is a part of: a section cut out of a
// file ends its new lines as the whole file does, not as the section's own first line.
static std::optional<QByteArray> setValuesEnding(QByteArrayView text, QStringView section,
                                                 const QList<std::pair<QString, QString>>& values,
                                                 const QByteArray& eol) {
    if (values.isEmpty())
        return text.toByteArray();
    const QByteArray sectionName = trimmedName(section);
    if (sectionName.isEmpty() || hasLineBreak(sectionName) || sectionName.contains(']'))
        return std::nullopt;
    struct Value {
        QByteArray key, folded, value;
    };
    std::vector<Value> changes;
    changes.reserve(size_t(values.size()));
    for (const auto& [key, value] : values) {
        QByteArray keyName = trimmedName(key);
        QByteArray valueBytes = storedValue(value);
        if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains('=') ||
            keyName.startsWith(';') || keyName.startsWith('[') || hasLineBreak(valueBytes))
            return std::nullopt;
        QByteArray folded = keyName;
        for (char& c : folded)
            c = foldAscii(c);
        changes.push_back({std::move(keyName), std::move(folded), std::move(valueBytes)});
    }

    // One walk over the text: the key lines of the first section of the name, and where a new
    // key goes (after the section's last key line, else after its header).
    struct KeyLine {
        qsizetype begin, end;
    };
    std::vector<KeyLine> keyLines;
    qsizetype insertAt = -1;
    bool insertAfterTerminated = true;
    {
        LineReader reader(text);
        Line line;
        bool inSection = false;
        qsizetype begin = bomLength(text);
        while (reader.next(line, inSection)) {
            if (line.kind == Kind::Section) {
                if (inSection)
                    break;
                if (sameName(text, line.name, sectionName)) {
                    inSection = true;
                    insertAt = line.next;
                    insertAfterTerminated = line.terminated();
                }
            } else if (inSection && line.kind == Kind::Key) {
                keyLines.push_back({begin, line.end});
                insertAt = line.next;
                insertAfterTerminated = line.terminated();
            }
            begin = line.next;
        }
    }

    // The lines the changes write, found by key: a key's first line in the section, else a
    // line added after the section's keys. Each change is made in its line in turn, so the
    // result is what one setValue() after the other gives.
    std::vector<QByteArray> lines; // what was written into each line so far
    std::vector<qsizetype> where;  // the index in keyLines, -1 for an added line
    QHash<QByteArray, size_t> lineOfKey;
    lineOfKey.reserve(qsizetype(keyLines.size() + changes.size()));
    for (size_t i = 0; i < keyLines.size(); ++i) {
        const KeyLine& line = keyLines[i];
        const QByteArrayView body = text.sliced(line.begin, line.end - line.begin);
        const qsizetype eq = body.indexOf('=');
        const Span name = trim(body, 0, eq);
        QByteArray folded = body.sliced(name.begin, name.size()).toByteArray();
        for (char& c : folded)
            c = foldAscii(c);
        if (!lineOfKey.contains(folded)) {
            lineOfKey.insert(folded, lines.size());
            lines.push_back(body.toByteArray());
            where.push_back(qsizetype(i));
        }
    }
    std::vector<bool> written(lines.size(), false);
    std::vector<size_t> added; // indexes in `lines`, in the order the keys were added
    for (Value& change : changes) {
        const auto it = lineOfKey.constFind(change.folded);
        if (it == lineOfKey.cend()) {
            lineOfKey.insert(change.folded, lines.size());
            added.push_back(lines.size());
            lines.push_back(change.key + '=' + change.value);
            where.push_back(-1);
            written.push_back(true);
            continue;
        }
        replaceValue(lines[*it], change.value);
        written[*it] = true;
    }

    QByteArray result;
    qsizetype grown = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (written[i])
            grown += lines[i].size() + eol.size();
    result.reserve(text.size() + grown + sectionName.size() + 8);
    qsizetype copied = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (where[i] < 0 || !written[i])
            continue;
        const KeyLine& line = keyLines[size_t(where[i])];
        result.append(text.sliced(copied, line.begin - copied));
        result.append(lines[i]);
        copied = line.end;
    }
    if (added.empty()) {
        result.append(text.sliced(copied));
        return result;
    }
    if (insertAt >= 0) {
        result.append(text.sliced(copied, insertAt - copied));
        if (!insertAfterTerminated)
            result.append(eol);
        for (const size_t i : added)
            result.append(lines[i]).append(eol);
        result.append(text.sliced(insertAt));
        return result;
    }
    result.append(text);
    if (text.size() > bomLength(text) && !isLineBreak(text.back()))
        result.append(eol);
    result.append('[' + sectionName + ']' + eol);
    for (const size_t i : added)
        result.append(lines[i]).append(eol);
    return result;
}

std::optional<QByteArray> setValues(QByteArrayView text, QStringView section,
                                    const QList<std::pair<QString, QString>>& values) {
    return setValuesEnding(text, section, values, lineEnd(text));
}

qint64 linesWalked() {
    return walkedLines;
}

std::optional<int> parseInteger(QStringView text) {
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        quint64 v = 0;
        for (qsizetype i = 2; i < text.size(); ++i) {
            const int digit = hexDigit(text[i]);
            if (digit < 0)
                return std::nullopt;
            v = v * 16 + quint64(digit);
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return int(quint32(v)); // a 32-bit pattern: 0xFFFFFFFF is -1
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
        v = v * 10 + (text[i].unicode() - u'0');
        if (v > qint64(1) << 31)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

Sections::Sections(const QByteArray& text) : text_(text) {
    qsizetype current = -1; // the index in ranges_ whose keys are being collected, if any
    LineReader reader(text_);
    Line line;
    while (reader.next(line, current >= 0)) {
        if (line.kind == Kind::Section) {
            const QByteArrayView name(text_.constData() + line.name.begin, line.name.size());
            names_ << QString::fromUtf8(name);
            QByteArray folded = name.toByteArray();
            for (char& c : folded)
                c = foldAscii(c);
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
        } else if (line.kind == Kind::Key && current >= 0) {
            keys_.push_back({line.name.begin, line.name.end, line.value.begin, line.value.end});
            ranges_[size_t(current)].end = qsizetype(keys_.size());
        }
    }
}

std::optional<QString> Sections::value(qsizetype index, QByteArrayView foldedKey) const {
    if (index < 0 || index >= qsizetype(ranges_.size()) || foldedKey.isEmpty())
        return std::nullopt;
    const Range range = ranges_[size_t(index)];
    for (qsizetype i = range.begin; i < range.end; ++i) {
        const KeyLine& key = keys_[size_t(i)];
        if (key.nameEnd - key.nameBegin != foldedKey.size())
            continue;
        bool same = true;
        for (qsizetype j = 0; j < foldedKey.size() && same; ++j)
            same = foldAscii(text_[key.nameBegin + j]) == foldedKey[j];
        if (same)
            return decodeValue(text_, {key.valueBegin, key.valueEnd});
    }
    return std::nullopt;
}

std::optional<QString> Sections::value(QStringView section, QStringView key) const {
    const auto it = first_.constFind(foldedKey(section));
    if (it == first_.cend())
        return std::nullopt;
    return value(*it, foldedKey(key));
}

namespace {

// A text cut at its section headers: what comes before the first, and each section from its
// header line to the next header line.
struct SectionChunks {
    QByteArray preamble;
    std::vector<QByteArray> chunks;
    // The chunk of the first section of each name, by its folded name.
    QHash<QByteArray, size_t> first;
};

SectionChunks sectionChunks(QByteArrayView text) {
    struct SectionSpan {
        QByteArray name;
        qsizetype begin = 0;
        qsizetype end = 0;
    };
    qsizetype preambleEnd = text.size();
    std::vector<SectionSpan> spans;
    {
        LineReader reader(text);
        Line line;
        qsizetype begin = bomLength(text);
        while (reader.next(line, false)) {
            if (line.kind == Kind::Section) {
                if (spans.empty())
                    preambleEnd = begin;
                else
                    spans.back().end = begin;
                spans.push_back({text.sliced(line.name.begin, line.name.size()).toByteArray(),
                                 begin, text.size()});
            }
            begin = line.next;
        }
    }
    SectionChunks out;
    for (const SectionSpan& span : spans) {
        // Folded as its bytes, as setValue() compares them: text that is not UTF-8, or a byte
        // order mark in the name, must not meet a different section through a QString.
        QByteArray folded = span.name;
        for (char& c : folded)
            c = foldAscii(c);
        if (!out.first.contains(folded))
            out.first.insert(folded, out.chunks.size());
        out.chunks.push_back(text.sliced(span.begin, span.end - span.begin).toByteArray());
    }
    out.preamble = text.first(preambleEnd).toByteArray();
    return out;
}

// The changes of one chunk, made in one pass over it.
struct Batch {
    QString section; // as the first change of the chunk names it
    QList<std::pair<QString, QString>> values;
};

// The changes by the chunk they are made in: the first section of their name, else a section
// added at the end, one for each new name in the order the changes name them.
struct Batches {
    std::vector<Batch> ofChunk;
    std::vector<QByteArray> added; // each begins with a line end, dropped when it is joined
    std::vector<Batch> ofAdded;
};

Batches batchChanges(const std::vector<Change>& changes, const SectionChunks& sections,
                     const QByteArray& eol) {
    Batches out;
    out.ofChunk.resize(sections.chunks.size());
    QHash<QByteArray, size_t> addedIndex;
    for (const Change& change : changes) {
        const QByteArray folded = foldedKey(change.section);
        Batch* batch = nullptr;
        if (const auto it = sections.first.constFind(folded); it != sections.first.cend()) {
            batch = &out.ofChunk[*it];
        } else if (const auto at = addedIndex.constFind(folded); at != addedIndex.cend()) {
            batch = &out.ofAdded[*at];
        } else {
            addedIndex.insert(folded, out.added.size());
            out.added.push_back(eol); // so that the new section takes the file's line end
            out.ofAdded.push_back({});
            batch = &out.ofAdded.back();
        }
        if (batch->values.isEmpty())
            batch->section = change.section;
        batch->values.append({change.key, change.value});
    }
    return out;
}

bool applyBatch(QByteArray& chunk, const Batch& batch, const QByteArray& eol) {
    if (batch.values.isEmpty())
        return true;
    std::optional<QByteArray> changed = setValuesEnding(chunk, batch.section, batch.values, eol);
    if (!changed)
        return false;
    chunk = std::move(*changed);
    return true;
}

} // namespace

std::optional<QByteArray> withValues(QByteArrayView text, const std::vector<Change>& changes) {
    // Each change is made in its section's own bytes.
    SectionChunks sections = sectionChunks(text);
    const QByteArray eol = lineEnd(text);
    Batches batches = batchChanges(changes, sections, eol);
    for (size_t i = 0; i < sections.chunks.size(); ++i)
        if (!applyBatch(sections.chunks[i], batches.ofChunk[i], eol))
            return std::nullopt;
    for (size_t i = 0; i < batches.added.size(); ++i)
        if (!applyBatch(batches.added[i], batches.ofAdded[i], eol))
            return std::nullopt;

    QByteArray result = std::move(sections.preamble);
    for (const QByteArray& chunk : sections.chunks)
        result += chunk;
    for (const QByteArray& chunk : batches.added) {
        const bool bom = result.size() == 3 && result.startsWith("\xEF\xBB\xBF");
        if (!result.isEmpty() && !bom && !result.endsWith('\n') && !result.endsWith('\r'))
            result += eol;
        result += chunk.mid(eol.size());
    }
    return result;
}

QString storedDateFormat(const QLocale& locale) {
    return widenYear(locale.dateFormat(QLocale::ShortFormat));
}

QString formatDate(QDate date, const QLocale& locale) {
    return locale.toString(date, storedDateFormat(locale));
}

QDate parseDate(QStringView text, const QLocale& locale) {
    if (text.isEmpty())
        return {};
    const QString plain = locale.dateFormat(QLocale::ShortFormat);
    const QString widened = widenYear(plain);
    const QString value = text.toString();
    QDate date = locale.toDate(value, widened);
    if (date.isValid() || widened == plain)
        return date;
    date = locale.toDate(value, plain);
    if (date.isValid() && date.year() < 2000)
        date = date.addYears(100);
    return date;
}

} // namespace velmora::ini
