// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// How long the updater takes to read an update manifest of 1,000, 16,000 and 100,000 entries,
// written as the release tool writes them (best of 3 each):
//  - reading the manifest into its entries;
//  - the whole plan: the manifest and a record (update.ini) of as many entries read, and every
//    entry compared with its record and checked (path, digest, address).
// Each entry lies in a folder of its own, as a release of that many files would.
//
//   manifest_bench [ENTRIES...]     (default: 1000 16000 100000)
#include "core/IniText.h"
#include "updater/UpdateRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

using namespace velmora;

namespace {

QByteArray makeManifest(int entries) {
    QByteArray text = "[File1]\nVerDate=2026-12-01\nAfterOpen=Tikora\nModel=1\n";
    const QByteArray digest(64, 'a');
    for (int i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i > 0)
            text += "\n[File" + QByteArray::number(i + 1) + "]\n";
        text += "Name=file" + n + ".dat\nDate=2026-12-01\nFileName=.\\\nSize=12.3 KB\n" +
                "URL=https://updates.example.org/soft/alarm/files/file" + n + ".dat\n" +
                "SHA256=" + digest + "\n";
    }
    return text;
}

// The record of an installation that has every file, one day older.
QByteArray makeRecord(int entries) {
    QByteArray text = "[Tikora_exe]\nVerDate=2026-11-30\n";
    for (int i = 0; i < entries; ++i)
        text += "[file" + QByteArray::number(i) + "_dat]\nDate=2026-11-30\n";
    return text;
}

double bestOf(int runs, const std::function<void()>& work) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (const QString& argument : app.arguments().mid(1))
        sizes << argument.toInt();
    if (sizes.isEmpty())
        sizes = {1000, 16000, 100000};
    QTemporaryDir folder;

    std::printf("%10s %12s %14s %12s\n", "entries", "manifest", "read (s)", "plan (s)");
    for (const int entries : sizes) {
        const QByteArray manifest = makeManifest(entries);
        const QByteArray record = makeRecord(entries);
        std::size_t files = 0;
        const double read = bestOf(3, [&] { files = update::readManifest(manifest).files.size(); });
        const double plan = bestOf(3, [&] {
            const update::Manifest m = update::readManifest(manifest);
            const ini::Sections recorded(record);
            const update::Plan p =
                update::planUpdate(m, folder.path() + "/", [&](const QString& key) {
                    return recorded.value(key, QStringLiteral("Date"));
                });
            files = std::min(files, p.files.size());
        });
        std::printf("%10d %9.1f MB %14.3f %12.3f\n", entries, manifest.size() / 1048576.0, read,
                    plan);
        if (files != std::size_t(entries))
            std::printf("  (%zu files planned, expected %d)\n", files, entries);
    }
    return 0;
}
