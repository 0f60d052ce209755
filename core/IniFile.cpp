// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/IniFile.h"

#include "core/IniText.h"
#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QDir>
#include <utility>

namespace velmora {
namespace {

// The file's bytes as they are now; a file that cannot be read (or is not a regular file)
// reads as empty.
QByteArray currentText(const QString& path) {
    // This hides why there are no bytes, which suits reading with a default. The writing methods
    // call readRegularFile() themselves, because they must tell a missing file from an unreadable
    // one.
    return readRegularFile(path).bytes.value_or(QByteArray());
}

// The first section and key whose value differs between what was meant and what was read back,
// or an empty text when none does.
QString valuesDifference(const QHash<QByteArray, QHash<QByteArray, QString>>& meant,
                         const QHash<QByteArray, QHash<QByteArray, QString>>& read) {
    const auto name = [](const QByteArray& section, const QByteArray& key) {
        return QStringLiteral("节“%1”的键“%2”")
            .arg(QString::fromUtf8(section), QString::fromUtf8(key));
    };
    // The first pass finds values that were lost or changed, the second finds sections that were
    // added.
    for (auto s = meant.cbegin(); s != meant.cend(); ++s) {
        const auto other = read.constFind(s.key());
        for (auto k = s->cbegin(); k != s->cend(); ++k) {
            // The end test comes first, as the iterator may not be followed otherwise. contains()
            // is needed because value() gives an empty text for an absent key, which would equal a
            // key meant to be empty.
            if (other == read.cend() || other->value(k.key(), QString()) != *k ||
                !other->contains(k.key()))
                return name(s.key(), k.key());
        }
        // Every meant key has been found by now, so a different count can only mean extra keys.
        if (other != read.cend() && other->size() != s->size())
            return QStringLiteral("节“%1”多出了键").arg(QString::fromUtf8(s.key()));
    }
    // A section without keys carries no value and is not counted as a difference.
    for (auto s = read.cbegin(); s != read.cend(); ++s)
        if (!meant.contains(s.key()) && !s->isEmpty())
            return QStringLiteral("多出了节“%1”").arg(QString::fromUtf8(s.key()));
    return {};
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    return ini::findValue(currentText(path_), section, key).value_or(def);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    writeStrings(section, {{key, value}});
}

// All the values go into one new text and one replacement of the file, so either all of them are
// stored or none is.
void IniFile::writeStrings(const QString& section,
                           const QList<std::pair<QString, QString>>& values) {
    const QString shown = QDir::toNativeSeparators(path_);
    // Read again right before the change: the manager may have written since the last call.
    // A file that exists but cannot be read is never replaced.
    const FileRead read = readRegularFile(path_);
    if (!read.bytes && !read.missing)
        throw Error(
            QStringLiteral("无法写入 %1：%2。文件保持原样，未作任何更改。").arg(shown, read.error));
    const QByteArray before = read.bytes.value_or(QByteArray());

    std::optional<QByteArray> changed = ini::setValues(before, section, values);
    if (!changed) {
        // Name the first change that cannot be stored.
        QString key;
        // Each pair is tried on an empty text, so that its own section, key and value decide the
        // outcome and not what the file holds.
        for (const auto& [name, value] : values)
            if (!ini::setValue(QByteArray(), section, name, value)) {
                key = name;
                break;
            }
        throw Error(QStringLiteral("无法写入 %1：节“%2”的键“%3”或它的值无法存入 INI "
                                   "文件。文件保持原样，未作任何更改。")
                        .arg(shown, section, key));
    }
    // Put into the form that writeChecked() shares with writeChanges(), where each change names
    // its own section.
    std::vector<ini::Change> changes;
    changes.reserve(std::size_t(values.size()));
    for (const auto& [key, value] : values)
        changes.push_back({section, key, value});
    writeChecked(read, std::move(*changed), changes);
}

// Like writeStrings(), but the changes may belong to different sections and still reach the file
// in a single replacement.
void IniFile::writeChanges(const std::vector<ini::Change>& changes) {
    const QString shown = QDir::toNativeSeparators(path_);
    const FileRead read = readRegularFile(path_);
    if (!read.bytes && !read.missing)
        throw Error(
            QStringLiteral("无法写入 %1：%2。文件保持原样，未作任何更改。").arg(shown, read.error));
    std::optional<QByteArray> changed = ini::withValues(read.bytes.value_or(QByteArray()), changes);
    if (!changed) {
        for (const ini::Change& c : changes)
            if (!ini::setValue(QByteArray(), c.section, c.key, c.value))
                throw Error(QStringLiteral("无法写入 %1：节“%2”的键“%3”或它的值无法存入 INI "
                                           "文件。文件保持原样，未作任何更改。")
                                .arg(shown, c.section, c.key));
        // Reached when each change can be stored by itself but the whole set was refused, so no
        // single key can be named.
        throw Error(
            QStringLiteral("无法写入 %1：有值无法存入 INI 文件。文件保持原样，未作任何更改。")
                .arg(shown));
    }
    writeChecked(read, std::move(*changed), changes);
}

// `read` must be the reading that `after` was made from, since the expected values are worked out
// from its bytes.
void IniFile::writeChecked(const FileRead& read, QByteArray after,
                           const std::vector<ini::Change>& changes) {
    const QByteArray before = read.bytes.value_or(QByteArray());
    // A missing file fails the first test, so it is written even when the new text is empty.
    if (read.bytes && after == before)
        return; // the file already says so
    // The file must read back with every key as it was and the new values set, else the old
    // file stays.
    QHash<QByteArray, QHash<QByteArray, QString>> meant = ini::allValues(before);
    // Names are folded to match the keys of allValues(); of two changes to one key, the later one
    // wins. With a=1 and b=3 in the file and a set to 2, the new text must read back as a=2 and
    // b=3, and a lost b is reported.
    for (const ini::Change& c : changes)
        meant[ini::foldedKey(c.section)][ini::foldedKey(c.key)] = c.value;
    writeFileAtomically(path_, after, [&meant](const QByteArray& written) {
        return valuesDifference(meant, ini::allValues(written));
    });
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    const std::optional<QString> text = ini::findValue(currentText(path_), section, key);
    if (!text)
        return def;
    // Text that does not parse as an integer gives the default, just as a missing key does.
    return ini::parseInteger(*text).value_or(def);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
    // The default travels as 1 or 0 through readInteger(), so it also answers for text that is no
    // number. Any number but 0 is true, 2 and -1 included.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QByteArray IniFile::readAll() const {
    return currentText(path_);
}

// One reading of the file serves all lookups in the result, which therefore agree with each other
// but do not see later changes to the file.
IniFile::Section IniFile::readSection(const QString& section) const {
    Section result;
    result.values_ = ini::sectionValues(currentText(path_), section);
    return result;
}

bool IniFile::Section::readBool(const QString& key, bool def) const {
    // The values are stored under folded names, so the key must be folded the same way to be
    // found.
    const auto it = values_.constFind(ini::foldedKey(key));
    if (it == values_.cend())
        return def;
    return ini::parseInteger(*it).value_or(def ? 1 : 0) != 0;
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    // Written as a number because readBool() goes through the integer parser, where a word such as
    // "true" would not do.
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QDate IniFile::readDate(const QString& section, const QString& key, const QDate& def,
                        const QLocale& locale) const {
    const std::optional<QString> text = ini::findValue(currentText(path_), section, key);
    if (!text)
        return def;
    const QDate date = ini::parseDate(*text, locale);
    // A text that is no date in this locale gives the default instead of an invalid date.
    return date.isValid() ? date : def;
}

void IniFile::writeDate(const QString& section, const QString& key, const QDate& value,
                        const QLocale& locale) {
    writeString(section, key, ini::formatDate(value, locale));
}

} // namespace velmora
