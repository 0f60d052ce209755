// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <utility>
#include <vector>

namespace velmora {

struct FileRead;
namespace ini {
struct Change;
}

// One INI file, read and written one key per call: nothing is cached, every read sees the
// file as it is at that moment and every write reaches the file at once (atomically, through a
// temporary file in the same folder). A missing file, or anything that is not a regular file,
// reads as empty; the first write creates a missing file. A failed write throws Error naming
// the file and the reason, and leaves the file as it was.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key, const QString& def) const;
    void writeString(const QString& section, const QString& key, const QString& value);
    // Several keys of one section with one read and one write of the file.
    void writeStrings(const QString& section, const QList<std::pair<QString, QString>>& values);
    // Values of any sections, each change made as setValue() makes it, with one read and one
    // write of the file, read back as every write is.
    void writeChanges(const std::vector<ini::Change>& changes);

    // Decimal, or hexadecimal after "0x"; a missing or unparsable value gives `def`.
    int readInteger(const QString& section, const QString& key, int def) const;
    void writeInteger(const QString& section, const QString& key, int value);

    // Stored as "1" or "0"; read as an integer, any non-zero value is true.
    bool readBool(const QString& section, const QString& key, bool def) const;
    void writeBool(const QString& section, const QString& key, bool value);

    // The date part, in the user's short date format (year always written with four digits).
    QDate readDate(const QString& section, const QString& key, const QDate& def,
                   const QLocale& locale = QLocale::system()) const;
    void writeDate(const QString& section, const QString& key, const QDate& value,
                   const QLocale& locale = QLocale::system());

    // One section's keys as the file holds them now, read in one pass: for a run that tests
    // many keys of one section (the handled-today marks) at one moment.
    class Section {
    public:
        bool readBool(const QString& key, bool def) const;

    private:
        friend class IniFile;
        QHash<QByteArray, QString> values_;
    };
    Section readSection(const QString& section) const;
    // The file's bytes as they are now, for a reader that goes through the whole file once.
    QByteArray readAll() const;

private:
    // Writes `after`, the file as `read` with `changes` made, unless it says so already: it must
    // read back with every other key as it was and the changes made.
    void writeChecked(const FileRead& read, QByteArray after,
                      const std::vector<ini::Change>& changes);

    QString path_;
};

} // namespace velmora
