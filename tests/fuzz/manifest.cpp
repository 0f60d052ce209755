// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The update manifest (tmp.ini) with the record of what is installed (update.ini): whatever they
// say, a plan that is accepted only names files inside the program folder (after links), never
// the staging folder or the user's data, each with a digest, a date and a size cap, and its
// name without control characters; the program opened afterwards has none either.
// Input: the manifest, a line "%%", the record.

#include "FuzzSupport.h"
#include "core/IniText.h"
#include "updater/UpdateRules.h"

#include <QDir>
#include <QFileInfo>

using namespace velmora;

namespace {

// The program folder, with a link leading out of it and one that stays inside.
struct Folder {
    QTemporaryDir dir, outside;
    QString path;
    Folder() {
        path = QFileInfo(dir.path()).canonicalFilePath();
        QDir(path).mkdir(QStringLiteral("in"));
        QFile::link(outside.path(), path + QStringLiteral("/out"));
        QFile::link(path + QStringLiteral("/in"), path + QStringLiteral("/inlink"));
    }
};

// Where a path leads: its nearest existing folder with links resolved, and the rest.
QString resolved(const QString& path) {
    QString existing = QDir::cleanPath(path);
    QString rest;
    while (!QFileInfo::exists(existing) && existing.contains(u'/')) {
        rest = existing.mid(existing.lastIndexOf(u'/')) + rest;
        existing = existing.left(existing.lastIndexOf(u'/'));
    }
    return QFileInfo(existing).canonicalFilePath() + rest;
}

void checkInside(const Folder& folder, const QString& target) {
    const QString where = resolved(target);
    FUZZ_CHECK(where.startsWith(folder.path + u'/'), target + QStringLiteral(" -> ") + where);
    const QStringList parts = where.mid(folder.path.size() + 1).split(u'/');
    FUZZ_CHECK(parts.first() != update::StagingFolder, target);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Folder folder;
    const QList<QByteArray> input = fuzz::parts(fuzz::bytes(data, size), 2);
    const update::Manifest manifest = update::readManifest(input[0]);
    const ini::Sections recorded(input[1]);
    const QDate local =
        update::parseDate(recorded.value(QStringLiteral("Tikora_exe"), QStringLiteral("VerDate"))
                              .value_or(update::DefaultDate));
    if (manifest.verDate.isValid())
        update::decide(manifest.model, false, manifest.verDate, local);

    for (const update::ManifestFile& file : manifest.files) {
        // A size in range gives a limit of at most the range and a unit's rounding more; one
        // out of range gives none, and its manifest is refused.
        const std::optional<qint64> limit = update::sizeLimit(file.size);
        FUZZ_CHECK(!limit || (*limit >= 0 && *limit <= update::MaxAnnouncedBytes + (1LL << 30)),
                   file.size);
        FUZZ_CHECK(file.maxBytes == limit, file.size);
        update::isSha256(file.sha256);
        update::isUserDataName(file.name);
        update::parseDate(file.dateText);
    }

    const update::Plan plan =
        update::planUpdate(manifest, folder.path + u'/', [&](const QString& key) {
            return recorded.value(key, QStringLiteral("Date"));
        });
    if (!plan.problem.isEmpty())
        return 0;
    checkInside(folder, plan.afterOpen);
    FUZZ_CHECK(!update::controlCharacter(plan.afterOpen), plan.afterOpen);
    for (const update::PlannedFile& planned : plan.files) {
        checkInside(folder, planned.target);
        FUZZ_CHECK(!update::controlCharacter(planned.target), planned.target);
        FUZZ_CHECK(update::isSha256(planned.file.sha256), planned.file.sha256);
        FUZZ_CHECK(planned.file.date.isValid(), planned.file.dateText);
        FUZZ_CHECK(planned.file.maxBytes.has_value(), planned.file.size);
        FUZZ_CHECK(!update::isUserDataName(QFileInfo(planned.target).fileName()), planned.target);
    }
    return 0;
}
