// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/NewTask.h"
#include "core/Occurrences.h"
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

// A row's Content, as the task's kind reads it.
struct RowContent {
    QString text;   // an alarm's reminder text; what an open task keeps beside its path
    int number = 0; // a power task's action; a birthday's days of notice
};

// A birthday's date of birth, as its CycleSet holds it ("MM-DD-YYYY"); month and day lunar for a
// lunar birthday.
struct BirthDate {
    int month = 0;
    int day = 0;
    int year = 0;
};

// One occurrence of a task today or tomorrow, its fields converted once when the table is built.
struct DayRow {
    TaskType Type = TaskType::Alarm; // what it does: its element, Birthday for every cycle 9
    QString Title;
    QDate Date; // the day of this occurrence
    QTime Time; // the task's time of day, whole seconds
    velmora::Cycle Cycle = velmora::Cycle::Once;
    RowContent Content;
    QString Music;
    bool SpeakTime = false;          // the time is spoken when it fires (SpeakTime 1)
    bool Calendar = false;           // a lunar birthday (Calendar 2)
    BirthDate Birth;                 // cycle 9
    std::optional<int> AlarmBetween; // empty text: null, which reads as 0
    int ID = 0;                      // the task's position among the root's children
    QString GUID;
    AlarmExtras extras; // FadeIn, SpeakText
    // The task's rule, shared by its rows: when within the row's day it is due. A row of a task
    // that fires all day is due only with it.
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

// The row of the task at position `id` for `day`, from its fields and its rule (read from the
// same fields). Throws TaskFieldError when a field the row needs does not convert: the Time,
// AlarmBetween, a power task's Content, a birthday's year of birth, or an element that has no
// action at the rule's cycle.
DayRow makeDayRow(const std::function<QString(const QString&)>& field, const QString& element,
                  std::shared_ptr<const TaskSchedule> rule, int id, const QDate& day);
// The same for a task element, whose rule is read from it.
DayRow makeDayRow(const XmlElement& task, int id, const QDate& day);

// Builds the table from the document as loaded, at the moment `now` (local time). A task whose
// fields do not convert is left out and named in `skipped`; every other task is built.
// `skipped(day, guid)` tells whether Log.ini marks the day's occurrence as skipped in the
// manager: such an occurrence still to come gets no row.
ScheduleBuild buildDayTable(TaskFile& file, const QDateTime& now,
                            const std::function<bool(const QDate&, const QString&)>& skipped = {});

} // namespace velmora
