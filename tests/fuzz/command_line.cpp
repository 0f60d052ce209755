// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The manager's command line, run on a task file and settings of any content with any arguments
// (always in a folder of its own): it ends with 0, 1 or 2, changes nothing when it fails, and a
// task file that loaded before a command that succeeded loads after it.
// Input: Date.xml, a line "%%", Config.ini, a line "%%", one argument per line.

#include "FuzzSupport.h"
#include "core/TaskFile.h"
#include "manager/CommandLine.h"
#include "platform/Clock.h"

#include <QCoreApplication>

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // No monitor to tell: a command's notice goes nowhere.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-fuzz-bus");
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> input = fuzz::parts(fuzz::bytes(data, size), 3);
    const QString folder = fuzz::scratchFolder();
    const QString tasks = folder + QStringLiteral("/Date.xml");
    const QString config = folder + QStringLiteral("/Config.ini");
    if (!input[0].isEmpty())
        fuzz::writeFile(tasks, input[0]);
    if (!input[1].isEmpty())
        fuzz::writeFile(config, input[1]);
    const bool loadedBefore = TaskFile(tasks).load();

    QStringList arguments;
    for (const QString& word : QString::fromUtf8(input[2]).split(u'\n'))
        if (!word.startsWith(QLatin1String("--folder")))
            arguments << word;
    if (!input[2].isEmpty() && arguments.size() > 0 && arguments.last().isEmpty())
        arguments.removeLast();
    arguments << QStringLiteral("--folder") << folder;

    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    const ManualClock clock(QDateTime(QDate(2026, 5, 1), QTime(8, 0)));
    const int status = runCommandLine(arguments, outStream, errStream, clock);
    outStream.flush();
    errStream.flush();

    const QString said = arguments.join(u' ') + QStringLiteral("\n") + err;
    if (qEnvironmentVariableIsSet("VELMORA_FUZZ_VERBOSE"))
        std::fprintf(stderr, "status %d: %s\n%s\n", status, qPrintable(said), qPrintable(out));
    FUZZ_CHECK(status == 0 || status == 1 || status == 2, said);
    if (status != 0) {
        FUZZ_CHECK(fuzz::readFile(tasks) == input[0], said);
        FUZZ_CHECK(fuzz::readFile(config) == input[1], said);
    } else if (loadedBefore) {
        TaskFile after(tasks);
        FUZZ_CHECK(after.load(), said + QStringLiteral("\n") + after.lastError());
    }
    return 0;
}
