// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/TaskFields.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class TaskFile;
class TaskSchedule;
class XmlElement;

// What an alarm task asks for beyond the alarm window's own fields.
struct AlarmExtras {
    int fadeInSeconds = 0;  // the ring rises from silence over this long; 0 not
    bool speakText = false; // the reminder text is read aloud after the spoken time
};

// One occurrence of a task today or tomorrow.
struct DayRow {
    QString Type; // the task element's name
    QString Title;
    QDate Date; // the day of this occurrence
    QTime Time; // the task's time of day, whole seconds
    QString Cycle;
    QString Content;
    QString Music;
    QString SpeakTime;
    QString State;
    QString CycleSet;
    std::optional<int> AlarmBetween; // empty text: null, which reads as 0
    int ID = 0;                      // the task's position among the root's children
    QString GUID;
    QString Calendar;
    AlarmExtras extras; // FadeIn, SpeakText
    // The task's rule, shared by its rows: when within the row's day it is due.
    std::shared_ptr<const TaskSchedule> schedule;

    int alarmBetween() const { return AlarmBetween.value_or(0); }
};

// Today's and tomorrow's occurrences (a row for each day on which the occurrence engine says the
// task occurs; a task due every N hours or minutes has one row, due all day on its day and the
// next, so that it fires past midnight until the next build), in the order of the tasks in
// the file, each task's row for today before its row for tomorrow.
using DayTable = std::vector<DayRow>;

struct ScheduleBuild {
    DayTable rows;
    std::vector<SkippedTask> skipped; // tasks left out because a field does not convert
};

// The row of the task at position `id` for `day`. Throws TaskFieldError when its Time or
// AlarmBetween does not convert.
DayRow makeDayRow(const XmlElement& task, int id, const QDate& day);

// Builds the table from the document as loaded, at the moment `now` (local time). A task whose
// fields do not convert is left out and named in `skipped`; every other task is built.
// `skipped(day, guid)` tells whether Log.ini marks the day's occurrence as skipped in the
// manager: such an occurrence still to come gets no row.
ScheduleBuild buildDayTable(TaskFile& file, const QDateTime& now,
                            const std::function<bool(const QDate&, const QString&)>& skipped = {});

} // namespace velmora
