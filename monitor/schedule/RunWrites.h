// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/TaskStore.h"
#include "monitor/schedule/DayTable.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class IniFile;
class TaskFile;

// What one dispatcher run leaves to write, gathered while its rows fire and written at the end
// in one go: the one-time tasks to retire (their State becomes "3") and today's handled marks.
// However many rows came due, the task file is read and saved once and Log.ini read and written
// once.
class RunWrites {
public:
    // A one-time task fired: retire it, by its position while its GUID is still there.
    void retire(const DayRow& row) { retired_.push_back({row.GUID, row.ID}); }
    // Today's occurrence of a task is handled. A task without a GUID cannot be marked: false.
    bool handled(const DayRow& row);

    bool empty() const { return retired_.empty() && marks_.isEmpty(); }

    // Writes everything gathered and forgets it. Each of the two writes stands alone: when one
    // fails the other is still made, so a task that fired is either retired or marked. Returns
    // the texts of the failures (each names its file), empty when both succeeded.
    QStringList commit(TaskFile& file, IniFile& log, const QDate& today);

    // The key of a task's handled mark in a Log.ini day section.
    static QString markKey(const QString& guid);

    // The moment the monitor last ran, kept in Log.ini (section "Monitor", key "LastRun", the
    // local time as "yyyy-MM-ddTHH:mm:ss"): missed-task detection looks back to it at the next
    // start. Nothing when it was never written or does not read as a moment.
    static std::optional<QDateTime> lastRan(const IniFile& log);
    // Throws Error when Log.ini cannot be written.
    static void recordRun(IniFile& log, const QDateTime& now);

private:
    std::vector<TaskRef> retired_;
    QList<std::pair<QString, QString>> marks_;
};

} // namespace velmora
