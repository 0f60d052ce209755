// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

namespace velmora {

// The fields of a task as the user describes it (NewTask), which a refusal of a task names. The
// command line maps each to its option, the task window to its widget.
enum class TaskField {
    None,      // the task as a whole, or not a task at all
    Type,      // alarm, open, power action, countdown or birthday
    Title,     // the title
    Repeat,    // how it repeats
    Date,      // the day of a one-time task or countdown, the first day of an every-N-days task
    Time,      // the time of day
    Interval,  // every N days, hours or minutes
    Weekdays,  // the days of a weekly task
    MonthDay,  // the day of a monthly task
    DayOfYear, // the month and day of a yearly task
    Birth,     // a birthday's date and calendar
    Ahead,     // how many days ahead a birthday is told
    Valid,     // the validity window
    Text,      // an alarm's reminder text
    Ring,      // the ring mode
    Sound,     // the sound file
    FadeIn,    // the ring's rise from silence
    Path,      // what an open task opens
    Action,    // a power action's kind
    Countdown, // the seconds of a power action's countdown
};

// Why the manager refuses an input: one code per rule, with the values its message needs.
// refusalText() gives the message the user reads; the task window and the command line show the
// same words (the command line puts the option in front). Each code says which of the values
// its message uses.
enum class RefusalCode {
    // ---- a task (checkNewTask, for the window and the command line alike) ----
    BirthdayNeedsDate,   // a birthday without its date
    CountdownEndsOnce,   // a countdown with a repetition
    NoTimeOfDay,         // no valid time of day
    NoSuchDate,          // the day does not exist
    NotInFuture,         // value: the moment, detail: now; of the date when the day is past
    IntervalDays,        // low: the least number of days
    IntervalHours,       // low, high: the hours allowed
    IntervalMinutes,     // low, high: the minutes allowed
    NoWeekday,           // no weekday chosen
    NotAWeekday,         // value: the character that is no weekday digit
    MonthDayRange,       // low, high: the days of the month allowed
    NoDayOfYear,         // value: "MM-DD"
    LunarYearRange,      // low, high: the lunar years the calendar covers
    NoLunarDay,          // value: the lunar year; low: the month, high: the day
    NoSolarDate,         // value: "YYYY-MM-DD"
    AheadRange,          // low, high: the days ahead allowed
    ValidityNeedsRepeat, // a validity window on a task that does not repeat
    ValidityReversed,    // the window ends before it starts
    ValidityOver,        // value: the moment the window ended
    RingMode,            // a ring mode that is none
    NoSoundFile,         // value: the path
    NothingToOpen,       // an open task without a path
    NoSuchPath,          // value: the path that does not exist
    NoPowerAction,       // a power action number that is none
    CountdownRange,      // low, high: the seconds allowed
    NeverOccurs,         // the task would never come due
    LeapMonthBirthday,   // value: the name of the ordinary month to choose instead
    // ---- the command line's words and options ----
    NoCommand,       // no command given
    UnknownCommand,  // value: the word
    Usage,           // value: the command's form
    UnknownOption,   // an option no command has
    ValueMissing,    // an option without its value
    TakesNoValue,    // a flag given a value
    GivenTwice,      // an option given twice
    NotAnOptionOf,   // value: the command ("add alarm")
    NoFolder,        // value: the path that is no folder
    UnknownTaskType, // value: the word
    UnknownGuid,     // value: the GUID, detail: the task file
    UnknownSetting,  // value: "SECTION KEY"
    // ---- values typed on the command line ----
    NoWholeNumber,         // value: the text
    NoMoment,              // value: the text
    DateForm,              // value: the text
    TimeForm,              // value: the text
    MonthDayForm,          // value: the text
    ValidForm,             // --valid not of two moments
    RingForm,              // value: the text
    PowerActionName,       // value: the text
    OneRepetition,         // value: the repetition given first
    OnceTakesNoRepetition, // --at with --time or a repetition
    CountdownNeedsAt,      // a countdown without --at
    SayWhen,               // neither --at nor --time
    TimeNeedsRepetition,   // --time without a repetition
    FromNeedsEveryDays,    // --from without --every-days or --daily
    // ---- settings ----
    NoBoolean,     // value: the text
    OutOfRange,    // value: the number, low and high: the range
    HourStyle,     // value: the number
    CloseFormZero, // 0 minutes for the alarm window's closing
    ClockFlags,    // value: the text
    // ---- hotkeys ----
    NoHotkey,            // value: the text, or the code, that is no key combination
    HotkeyNeedsModifier, // a combination without Ctrl, Alt or Shift
    HotkeysEqual,        // value: the combination both hotkeys would have
    HotkeyTaken,         // value: the combination another program holds
    // ---- skipping an occurrence ----
    SkipNeedsRepeat, // a task that does not repeat
    SkipAllDay,      // a task that fires every N hours or minutes
    SkipNoNext,      // a task that never comes again
    SkipNeedsGuid,   // a task without a GUID has no mark
    SkipNothing,     // nothing is skipped: nothing to undo

    WakeOrNot,   // both --wake and --no-wake
    FadeInRange, // low, high: the seconds a ring may rise over

    Count // not a refusal: the number of codes
};

struct Refusal {
    RefusalCode code = RefusalCode::Count;
    // The field of the task it concerns: the window marks that field, the command line names
    // the option that gives it.
    TaskField field = TaskField::None;
    // What it concerns when that is no field of a task: the command line's own option or word
    // ("--folder"), or the setting ("HotKey Tray"). Empty for the command as a whole.
    QString input;
    QString value;
    QString detail;
    qint64 low = 0;
    qint64 high = 0;

    Refusal() = default;
    explicit Refusal(RefusalCode code, QString input = {}) : code(code), input(std::move(input)) {}
    Refusal(RefusalCode code, TaskField field) : code(code), field(field) {}
    Refusal& withValue(QString text) {
        value = std::move(text);
        return *this;
    }
    Refusal& withDetail(QString text) {
        detail = std::move(text);
        return *this;
    }
    Refusal& withRange(qint64 from, qint64 to = 0) {
        low = from;
        high = to;
        return *this;
    }
};

// Every refusal code, in their order.
std::vector<RefusalCode> allRefusalCodes();

// The message of a refusal, in Chinese, without the input it concerns.
QString refusalText(const Refusal& refusal);

} // namespace velmora
