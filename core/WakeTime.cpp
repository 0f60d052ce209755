// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/WakeTime.h"

#include "core/NextOccurrence.h"
#include "core/Skip.h"
#include "core/TaskRecord.h"
#include "platform/Error.h"
#include "platform/FileIo.h"
#include "platform/ProgramFolder.h"

#include <algorithm>

namespace velmora {

bool wakesComputer(const TaskRecord& task) {
    const QString type = taskTypeName(task);
    return (type == u"Alarm" || type == u"CountDown" || type == u"Birthday") &&
           task.field(QStringLiteral("Wake")).trimmed() == u"1";
}

std::optional<qint64> wakeTime(const std::vector<TaskRecord>& tasks, const QDateTime& now,
                               SkipMarks* marks) {
    std::optional<qint64> earliest;
    for (const TaskRecord& task : tasks) {
        if (!wakesComputer(task))
            continue;
        const std::optional<QDateTime> next =
            marks ? upcomingOccurrence(task, *marks, now).next : nextOccurrence(task, now);
        if (!next)
            continue;
        const qint64 at = next->toSecsSinceEpoch();
        if (!earliest || at < *earliest)
            earliest = at;
    }
    if (!earliest)
        return std::nullopt;
    const qint64 from = now.toSecsSinceEpoch();
    const qint64 wake = std::max(*earliest - WakeMarginSeconds, from + WakeMinimumLeadSeconds);
    if (wake > from + WakeHorizonSeconds)
        return std::nullopt;
    return wake;
}

QString wakeStatusPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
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
    if (!read.bytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(*read.bytes).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace velmora
