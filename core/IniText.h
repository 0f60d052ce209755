// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

// The text layer under IniFile: pure functions over the bytes of an INI file (UTF-8, with or
// without a byte-order mark). They never fail on bad input: any byte sequence is a valid file
// whose unreadable lines simply never match.
namespace velmora::ini {

// The longest value a read returns, in UTF-16 code units.
inline constexpr qsizetype kMaxValueLength = 2047;

// The value of `key` in the first section named `section`, or nothing when the section or the
// key is absent. Names are compared without regard to ASCII case, blanks around them ignored.
// The value is trimmed of blanks, loses one matching pair of surrounding quotes and is cut to
// kMaxValueLength.
std::optional<QString> findValue(QByteArrayView text, QStringView section, QStringView key);

// Every key of the first section named `section` with its value (decoded as findValue does),
// the first of duplicated keys winning. Keys are folded to ASCII lower case and trimmed.
QHash<QByteArray, QString> sectionValues(QByteArrayView text, QStringView section);

// Every section's keys with their values, as findValue() finds them: of sections that share a
// name the first holds the values, of keys that share a name the first counts. Section and key
// names are folded as foldedKey() folds them.
QHash<QByteArray, QHash<QByteArray, QString>> allValues(QByteArrayView text);

// A key name as sectionValues() files it.
QByteArray foldedKey(QStringView key);

// `text` with `key` of the first section named `section` set to `value`: the value is replaced
// in place, else the key is added after the last key of the section, else the section is added
// at the end. Every other byte stays as it was; new lines take the file's own line end (LF in
// a file that has none). A value that a read would change (blanks around it, a pair of quotes
// around it) is written between double quotes, so that it reads back as it was given. Nothing when
// the names or the value cannot be stored in an INI line (an empty name, a line break, "=" in a
// key, "]" in a section name).
std::optional<QByteArray> setValue(QByteArrayView text, QStringView section, QStringView key,
                                   QStringView value);

// `text` with every key of `values` set in the section as setValue() sets it, one after the
// other, in one walk over the text: the result is the same, and writing many keys costs as much
// as reading them. Nothing when a name or a value cannot be stored.
std::optional<QByteArray> setValues(QByteArrayView text, QStringView section,
                                    const QList<std::pair<QString, QString>>& values);

// The lines the readers and writers of this layer have walked in this thread so far: what a
// change costs, for tests that hold a change of many keys to a walk or two of the text.
qint64 linesWalked();

// A key under which any non-empty text is stored and found again: the text itself when an INI
// line holds it as a key unchanged (no "=", no line break, no blanks around it, not starting
// with "[", ";" or "%"), else "%" followed by its UTF-8 bytes percent-encoded. Only texts that
// need it are encoded, so the keys of plain texts stay as they were; an encoded key always
// starts with "%", which a plain key never does.
QString storableKey(QStringView text);

// A stored integer: signed decimal, or hexadecimal after "0x"; nothing when it does not parse
// or lies outside 32 bits.
std::optional<int> parseInteger(QStringView text);

// An INI text read once into its sections, so that values are then found without reading the
// text again (a manifest of 100,000 files is read in about a second). Names compare as
// findValue() compares them (blanks around them ignored, ASCII letters in either case),
// lines end in LF, CR LF or CR, and of sections that share a name the first holds the values:
// value() answers as findValue() on the whole text would.
class Sections {
public:
    explicit Sections(const QByteArray& text);

    // The section names in file order, a shared name as often as it appears.
    const QStringList& names() const { return names_; }
    std::optional<QString> value(QStringView section, QStringView key) const;
    // The value of a key (folded as foldedKey() folds it) in the section that names()[index]
    // stands for.
    std::optional<QString> value(qsizetype index, QByteArrayView foldedKey) const;

private:
    struct KeyLine {
        qsizetype nameBegin, nameEnd, valueBegin, valueEnd;
    };
    struct Range {
        qsizetype begin, end; // in keys_
    };
    QByteArray text_;
    QStringList names_;
    std::vector<Range> ranges_;          // for each of names_: the keys of its first section
    QHash<QByteArray, qsizetype> first_; // a folded name: the index of its first section
    std::vector<KeyLine> keys_;
};

// One value to set in an INI text.
struct Change {
    QString section, key, value;
};
// `text` with every change made as setValue() makes it, one after the other, in one pass
// over the text (a record of 100,000 files is written at once); nothing when a name or value
// cannot be stored in an INI line.
std::optional<QByteArray> withValues(QByteArrayView text, const std::vector<Change>& changes);

// The locale's short date format with a two-digit year widened to four digits.
QString storedDateFormat(const QLocale& locale);
// A date as it is stored: the date part in the locale's short format, four-digit year.
QString formatDate(QDate date, const QLocale& locale);
// A stored date, in the widened or the plain short format (a two-digit year lies in 2000-2099);
// an invalid date when it does not convert.
QDate parseDate(QStringView text, const QLocale& locale);

} // namespace velmora::ini
