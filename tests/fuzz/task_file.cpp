// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The task file as it comes from disk: any bytes load or are refused with a reason, every task
// of a loaded file reads through the engine and the codec, and a file saved after a change reads
// back with the same tasks.

#include "FuzzSupport.h"
#include "core/NewTask.h"
#include "core/NextOccurrence.h"
#include "core/Occurrences.h"
#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "core/TaskRecord.h"
#include "platform/Error.h"

#include <QFileInfo>

using namespace velmora;

namespace {

void readEveryTask(const std::vector<TaskRecord>& tasks) {
    const QDateTime from(QDate(2026, 5, 1), QTime(8, 0));
    for (const TaskRecord& task : tasks) {
        try {
            const TaskSchedule schedule = TaskSchedule::of(task);
            schedule.next(wallSecond(from));
        } catch (const TaskFieldError&) {
        }
        nextOccurrence(task, from);
        decodeTask(task);
        repetitionText(task);
        taskStateName(task);
        taskTypeName(task);
    }
}

QString describe(const std::vector<TaskRecord>& tasks) {
    QString text;
    for (const TaskRecord& task : tasks) {
        text += task.element + QLatin1Char(':');
        for (const auto& [name, value] : task.fields)
            text += QLatin1Char(' ') + name + QLatin1Char('=') + value;
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::scratchFolder() + QStringLiteral("/Date.xml");
    fuzz::writeFile(path, fuzz::bytes(data, size));

    TaskFile file(path);
    if (!file.load()) {
        FUZZ_CHECK(!file.lastError().isEmpty(), path);
        return 0;
    }
    const std::vector<TaskRecord> before = readTasks(file);
    readEveryTask(before);
    if (before.empty())
        return 0;

    // What the command line's "disable" does to the first task.
    const TaskRecord& first = before.front();
    file.root().child(first.position).child(QStringLiteral("State")).setText(QStringLiteral("0"));
    try {
        file.save();
    } catch (const Error&) {
        // A save that is refused leaves the file as it was, and the document still holds it.
        FUZZ_CHECK(fuzz::readFile(path) == fuzz::bytes(data, size), QStringLiteral("changed"));
        FUZZ_CHECK(file.isLoaded(), file.lastError());
        return 0;
    }

    // What was not changed is written as it was read: the change alone adds to the file.
    const qsizetype written = QFileInfo(path).size();
    FUZZ_CHECK(written <= qsizetype(size) * 2 + 256,
               QStringLiteral("%1 bytes saved from %2").arg(written).arg(size));

    TaskFile again(path);
    FUZZ_CHECK(again.load(), again.lastError());
    const std::vector<TaskRecord> after = readTasks(again);
    FUZZ_CHECK(after.size() == before.size(),
               describe(before) + QStringLiteral("--\n") + describe(after));
    for (std::size_t i = 0; i < before.size(); ++i) {
        TaskRecord expected = before[i];
        if (i == 0) {
            auto state =
                std::find_if(expected.fields.begin(), expected.fields.end(),
                             [](const auto& f) { return f.first == QStringLiteral("State"); });
            if (state == expected.fields.end())
                expected.fields.emplace_back(QStringLiteral("State"), QStringLiteral("0"));
            else
                state->second = QStringLiteral("0");
        }
        FUZZ_CHECK(sameTask(expected, after[i]),
                   describe({expected}) + QStringLiteral("--\n") + describe({after[i]}));
    }
    // The saved document holds what a fresh load of the file gives.
    const std::vector<TaskRecord> held = readTasks(file);
    FUZZ_CHECK(held.size() == after.size(),
               describe(held) + QStringLiteral("--\n") + describe(after));
    for (std::size_t i = 0; i < held.size(); ++i)
        FUZZ_CHECK(sameTask(held[i], after[i]),
                   describe({held[i]}) + QStringLiteral("--\n") + describe({after[i]}));
    return 0;
}
