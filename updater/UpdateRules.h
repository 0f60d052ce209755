// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/UpdateInstall.h"
#include "core/UpdatePaths.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The updater's rules, without windows or network: reading the update manifest, comparing it
// with the record of what is installed, and checking every path it names.
namespace velmora::update {

// Where files wait, inside the program folder, until all have arrived and been checked.
inline const QString StagingFolder = install::StagingFolderName;

// The date that a missing manifest or record entry stands for.
inline const QString DefaultDate = QStringLiteral("2012-07-10");

// Dates are "yyyy-mm-dd" in every file of the updater, whatever the locale ("2012-7-10" reads
// too). Invalid when the text does not convert.
QDate parseDate(const QString& text);
QString formatDate(const QDate& date);

// The record's key of a file: its name with every "." replaced by "_" ("a.b.c" is "a_b_c").
QString fileKey(QString name);

// One section of the manifest as the file it describes.
struct ManifestFile {
    QString section;
    QString name;
    QString dateText; // as written, shown in the list
    QDate date;       // invalid when dateText does not convert
    QString fileName; // folder prefix of the target, ".\" when missing
    QString size;
    std::optional<qint64> maxBytes; // sizeLimit() of `size`, read once
    QString url;
    QString sha256;
};

struct Manifest {
    QDate verDate; // invalid when it does not convert
    QString afterOpen;
    int model = 1;
    std::vector<ManifestFile> files;
};

// The manifest in `text` ("tmp.ini"), with the defaults for what is missing (an empty text has
// the default version date and no file that names anything).
Manifest readManifest(const QByteArray& text);

// The first command-line parameter, compared without regard to case.
bool isAutomatic(const QStringList& arguments);

enum class Decision {
    Offer,       // ask whether to update
    NoUpdate,    // say "没有发现可用的更新！"
    EndSilently, // end without a word
};
// What the updater does with the remote version date R and the local one L: `Model` 1 offers
// an update in both modes, `Model` 2 only in manual mode; any other model offers nothing.
Decision decide(int model, bool automatic, const QDate& remote, const QDate& local);

// A file to fetch: the manifest's entry, and where it goes.
struct PlannedFile {
    ManifestFile file;
    QString target; // absolute path inside the program folder
};

struct Plan {
    std::vector<PlannedFile> files;
    QString afterOpen; // absolute path inside the program folder
    QString problem;   // why the manifest cannot be used; empty when it can
};

// The files whose manifest date is later than the recorded one (`recordedDate` gives the
// record's date text of a file key, or nothing), each checked: a target that stays inside
// `folder` (no absolute path, no "..", no symbolic link leading out), outside the staging
// folder and not one of the user's data files, a name and folder without control characters,
// a digest of 64 hex digits, a date that converts, an address the updater may download from.
// `AfterOpen` must stay inside the folder too, without control characters. A section without a name
// describes no file.
Plan planUpdate(const Manifest& manifest, const QString& folder,
                const std::function<std::optional<QString>(const QString& key)>& recordedDate);

// The path rules every update passes (core/UpdatePaths.h), by their names here too.
using install::controlCharacter;
using install::isSha256;
using install::isUserDataName;
using install::pathInside;

// The largest size a manifest may announce for one file.
inline constexpr qint64 MaxAnnouncedBytes = 4LL * 1024 * 1024 * 1024;

// The most bytes a file may bring: its `Size` ("123 B", "12.3 KB", "1.2 MB", "1 GB", a bare
// number of bytes), with room for the rounding of the figure shown (exact for a size in
// bytes, which is then also the length the digest covers); DefaultMaxDownloadBytes when there
// is no Size or it cannot be read; nothing when it announces more than MaxAnnouncedBytes.
std::optional<qint64> sizeLimit(const QString& sizeText);

} // namespace velmora::update
