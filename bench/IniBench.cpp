// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Writing 20,000 keys into one INI section against reading them (a timing program, not a
// Google Benchmark): the goal is a write within 3 times the read, in the text layer and through
// the file (whose write includes the atomic replacement and its flush to disk).
//
//   build/bench/ini_bench [keys]
#include "core/IniFile.h"
#include "core/IniText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {

constexpr double Goal = 3.0;

template <typename F> double bestMs(F&& run, int times = 5) {
    double best = 1e18;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    return best;
}

void print(const char* what, double writeMs, double readMs) {
    const double ratio = writeMs / readMs;
    std::printf("%-30s write %9.2f ms  read %9.2f ms  ratio %6.2f   goal <= %.1f  %s\n", what,
                writeMs, readMs, ratio, Goal, ratio <= Goal ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int keys = argc > 1 ? std::atoi(argv[1]) : 20000;
    QList<std::pair<QString, QString>> values;
    for (int i = 0; i < keys; ++i)
        values.append(
            {QStringLiteral("20261215%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("1")});
    const QString section = QStringLiteral("20261215");
    const QByteArray before = "[20261214]\nA=1\n";
    std::printf("keys written into one section  %d\n", keys);

    // The text layer.
    QByteArray written;
    const double textWrite = bestMs([&] { written = *ini::setValues(before, section, values); });
    int found = 0;
    const double textRead = bestMs([&] {
        const QHash<QByteArray, QString> read = ini::sectionValues(written, section);
        found = 0;
        for (const auto& [key, value] : values)
            found += read.value(ini::foldedKey(key)) == value;
    });
    if (found != keys)
        std::fprintf(stderr, "read back %d of %d keys\n", found, keys);
    print("text (setValues / sectionValues)", textWrite, textRead);

    // Through the file: each write starts from the file without the keys.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Log.ini"));
    IniFile ini(path);
    const auto reset = [&] {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(before) == before.size();
    };
    double fileWrite = 1e18;
    for (int i = 0; i < 5; ++i) {
        reset();
        fileWrite = std::min(fileWrite, bestMs([&] { ini.writeStrings(section, values); }, 1));
    }
    const double fileRead = bestMs([&] {
        const IniFile::Section read = ini.readSection(section);
        found = 0;
        for (const auto& [key, value] : values)
            found += read.readBool(key, false);
    });
    if (found != keys)
        std::fprintf(stderr, "read back %d of %d keys from the file\n", found, keys);
    print("file (writeStrings / readSection)", fileWrite, fileRead);
    return 0;
}
