// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/WakeTime.h"

#include "core/NextOccurrence.h"
#include "core/Skip.h"
#include "core/TaskFile.h"
#include "core/TaskNames.h"
#include "core/TaskRecord.h"
#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/ProgramFolder.h"

#include <algorithm>

namespace velmora {

// Works out when the computer must wake for a task, and passes on whether setting that alarm
// worked. Both wakeTime overloads run their tasks one by one through consider, which lowers a
// running minimum, and wakeFor turns that minimum into the alarm's moment. Separately,
// recordWakeProblem and recordedWakeProblem meet only in the file that wakeStatusPath names.
bool wakesComputer(const TaskRecord& task) {
    const QString type = taskTypeName(task);
    return (type == ElementAlarm || type == ElementCountDown || type == ElementBirthday) &&
           task.field(FieldWake).trimmed() == u"1";
}

namespace {

// The task's next occurrence, when it wakes the computer and comes before `earliest`.
void consider(const TaskRecord& task, const QDateTime& now, SkipMarks* marks,
              std::optional<qint64>& earliest) {
    if (!wakesComputer(task))
        return;
    // Without marks, skips play no part in the choice.
    const std::optional<QDateTime> next =
        marks ? upcomingOccurrence(task, *marks, now).next : nextOccurrence(task, now);
    if (!next)
        return;
    const qint64 at = next->toSecsSinceEpoch();
    if (!earliest || at < *earliest)
        earliest = at;
}

std::optional<qint64> wakeFor(const std::optional<qint64>& earliest, const QDateTime& now) {
    if (!earliest)
        return std::nullopt;
    const qint64 from = now.toSecsSinceEpoch();
    // An occurrence 300 seconds ahead gives a wake 240 ahead; one 30 seconds ahead would give a
    // moment already past, so it is raised to 10 ahead.
    const qint64 wake = std::max(*earliest - WakeMarginSeconds, from + WakeMinimumLeadSeconds);
    // The margin is already taken off here: an occurrence 365 days and 60 seconds ahead still gets
    // its alarm.
    if (wake > from + WakeHorizonSeconds)
        return std::nullopt;
    return wake;
}

} // namespace

std::optional<qint64> wakeTime(const std::vector<TaskRecord>& tasks, const QDateTime& now,
                               SkipMarks* marks) {
    std::optional<qint64> earliest;
    for (const TaskRecord& task : tasks)
        consider(task, now, marks, earliest);
    return wakeFor(earliest, now);
}

std::optional<qint64> wakeTime(TaskFile& file, const QDateTime& now, SkipMarks* marks) {
    std::optional<qint64> earliest;
    const XmlElement root = file.root();
    const int count = root.childCount();
    for (int i = 0; i < count; ++i) {
        const XmlElement element = root.child(i);
        // The index still counts the records passed over, so it stays the element's place among
        // the root's children.
        if (element.name() != ElementCountdownRecord)
            consider(readTask(element, i), now, marks, earliest);
    }
    return wakeFor(earliest, now);
}

QString wakeStatusPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // Only the variable's value gets a slash; programFolder() is joined to the file name as it
    // stands.
    const QString folder =
        runtime.isEmpty() ? programFolder() : QString::fromLocal8Bit(runtime) + QLatin1Char('/');
    return folder + QStringLiteral("velmora-wake.txt");
}

void recordWakeProblem(const QString& problem) {
    try {
        writeFileAtomically(wakeStatusPath(), problem.toUtf8());
    } catch (const Error&) {
    }
}

std::optional<QString> recordedWakeProblem() {
    const FileRead read = readRegularFile(wakeStatusPath());
    // A file that is absent or cannot be read counts as no problem recorded.
    if (!read.bytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(*read.bytes).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace velmora
