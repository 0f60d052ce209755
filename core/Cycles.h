// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <array>
#include <optional>
#include <string_view>

// The kinds of repetition, each described once: what its task file fields hold, how the rest of
// the system treats it, and how the user names and asks for it. The occurrence engine reads a
// cycle's parameter by its description and keeps only its day rule; the codec, the repetition
// text, skipping, missed-task detection, the day table, the manager's list and dialog and the
// command line read the description alone.
namespace velmora {

// How a task repeats: its `Cycle` code, compared as exact text ("05" is no cycle).
enum class Cycle {
    Once = 1,         // on Date at Time
    EveryDays = 2,    // every N days counted from Date, at Time
    EveryHours = 3,   // at Time and every N hours before and after it, all day
    EveryMinutes = 4, // at Time and every N minutes before and after it, all day
    Weekly = 5,       // on the weekday digits of CycleSet, at Time
    Monthly = 6,      // on the day of the month in CycleSet ("05"), at Time
    Yearly = 7,       // on the month and day of CycleSet ("03-08"), at Time
    CountDownEnd = 8, // a countdown's end, on Date at Time
    Birthday = 9, // yearly, Content days ahead of the month and day of CycleSet (lunar or solar)
    OfficialWorkdays = 10, // China's official working days (法定工作日), at Time
    OfficialDaysOff = 11, // the other days: public holidays and weekends (法定节假日及周末)
};

// What a cycle's CycleSet holds.
enum class CycleParameter {
    None,        // nothing: written empty, never read
    Interval,    // a whole number of the cycle's unit, 1 or more ("3")
    Weekdays,    // weekday digits, 1 Monday to 7 Sunday, each once, Monday first ("135")
    MonthDay,    // a day of the month, two digits ("05"); further characters are not read
    MonthAndDay, // a month and a day of it, two digits each ("03-08"), a day of a leap year
    BirthDate,   // a month, a day and the year of birth ("03-08-1990"), solar or lunar by
                 // Calendar, with Content days of notice ahead
};

// Which task elements a cycle can be fired with.
enum class CycleElements {
    Ordinary,  // "Alarm", "Open" and "Shut"
    CountDown, // "CountDown" alone
    Any,       // an element of any name
};

struct CycleDescription {
    Cycle cycle = Cycle::Once;
    std::u16string_view code = {}; // the Cycle field's text
    CycleParameter parameter = CycleParameter::None;
    CycleElements elements = CycleElements::Ordinary;
    // The fields it reads beside Time and CycleSet: Date (the day, or the first day of the
    // count), StartStopDate (the validity window).
    bool usesDate = false;
    bool hasValidityWindow = false;
    bool repeats = false;         // occurs more than once
    bool firesAllDay = false;     // many occurrences a day, each firing without retiring
    bool canBeMissed = false;     // missed-task detection looks at it
    bool canBeSkipped = false;    // one occurrence can be skipped by its day's mark
    bool followsHolidays = false; // its days are those of the official holiday schedule
    // An interval's unit in seconds and for the user ("天"), for CycleParameter::Interval.
    int unitSeconds = 0;
    std::u16string_view unit = {};
    // Its name for the user: the task dialog's repeat box offers it under that name at boxPlace
    // (1 the first; 0 not offered: the task's kind brings it), and a repetition without a
    // parameter is listed by it ("法定工作日").
    std::u16string_view name = {};
    int boxPlace = 0;
    // How the command line asks for it: the option ("--weekly"), what the option takes in the
    // usage text (empty: a flag) and what it means there; no option when the task's kind brings
    // the cycle or "--at" does. sharesUsageLine: the usage text puts the next cycle's option on
    // the same line.
    std::string_view option = {};
    std::u16string_view optionValue = {};
    std::u16string_view optionText = {};
    bool sharesUsageLine = false;
};

// Each cycle at the place of its number; what an entry leaves out is false, 0 or empty.
inline constexpr std::array<CycleDescription, 11> Cycles = {{
    {.cycle = Cycle::Once,
     .code = u"1",
     .parameter = CycleParameter::None,
     .elements = CycleElements::Ordinary,
     .usesDate = true,
     .canBeMissed = true,
     .name = u"一次",
     .boxPlace = 1},
    {.cycle = Cycle::EveryDays,
     .code = u"2",
     .parameter = CycleParameter::Interval,
     .elements = CycleElements::Ordinary,
     .usesDate = true,
     .hasValidityWindow = true,
     .repeats = true,
     .canBeMissed = true,
     .canBeSkipped = true,
     .unitSeconds = 86400,
     .unit = u"天",
     .name = u"每隔几天",
     .boxPlace = 2,
     .option = "--every-days",
     .optionValue = u"N [--from YYYY-MM-DD]",
     .optionText = u"每 N 天（从某天起）"},
    {.cycle = Cycle::EveryHours,
     .code = u"3",
     .parameter = CycleParameter::Interval,
     .elements = CycleElements::Ordinary,
     .hasValidityWindow = true,
     .repeats = true,
     .firesAllDay = true,
     .unitSeconds = 3600,
     .unit = u"小时",
     .name = u"每隔几小时",
     .boxPlace = 5,
     .option = "--every-hours",
     .optionValue = u"N",
     .optionText = u"每 N 小时",
     .sharesUsageLine = true},
    {.cycle = Cycle::EveryMinutes,
     .code = u"4",
     .parameter = CycleParameter::Interval,
     .elements = CycleElements::Ordinary,
     .hasValidityWindow = true,
     .repeats = true,
     .firesAllDay = true,
     .unitSeconds = 60,
     .unit = u"分钟",
     .name = u"每隔几分钟",
     .boxPlace = 6,
     .option = "--every-minutes",
     .optionValue = u"N",
     .optionText = u"每 N 分钟"},
    {.cycle = Cycle::Weekly,
     .code = u"5",
     .parameter = CycleParameter::Weekdays,
     .elements = CycleElements::Ordinary,
     .hasValidityWindow = true,
     .repeats = true,
     .canBeMissed = true,
     .canBeSkipped = true,
     .name = u"每周",
     .boxPlace = 7,
     .option = "--weekly",
     .optionValue = u"数字",
     .optionText = u"每周的这几天（1 星期一 … 7 星期日，如 12345）"},
    {.cycle = Cycle::Monthly,
     .code = u"6",
     .parameter = CycleParameter::MonthDay,
     .elements = CycleElements::Ordinary,
     .hasValidityWindow = true,
     .repeats = true,
     .canBeMissed = true,
     .canBeSkipped = true,
     .name = u"每月",
     .boxPlace = 8,
     .option = "--monthly",
     .optionValue = u"DD",
     .optionText = u"每月的这一天",
     .sharesUsageLine = true},
    {.cycle = Cycle::Yearly,
     .code = u"7",
     .parameter = CycleParameter::MonthAndDay,
     .elements = CycleElements::Ordinary,
     .hasValidityWindow = true,
     .repeats = true,
     .canBeMissed = true,
     .canBeSkipped = true,
     .name = u"每年",
     .boxPlace = 9,
     .option = "--yearly",
     .optionValue = u"MM-DD",
     .optionText = u"每年的这一天"},
    {.cycle = Cycle::CountDownEnd,
     .code = u"8",
     .parameter = CycleParameter::None,
     .elements = CycleElements::CountDown,
     .usesDate = true,
     .canBeMissed = true,
     .name = u"倒计时"},
    {.cycle = Cycle::Birthday,
     .code = u"9",
     .parameter = CycleParameter::BirthDate,
     .elements = CycleElements::Any,
     .repeats = true,
     .canBeSkipped = true,
     .name = u"生日"},
    {.cycle = Cycle::OfficialWorkdays,
     .code = u"10",
     .parameter = CycleParameter::None,
     .elements = CycleElements::Ordinary,
     .hasValidityWindow = true,
     .repeats = true,
     .canBeMissed = true,
     .canBeSkipped = true,
     .followsHolidays = true,
     .name = u"法定工作日",
     .boxPlace = 3,
     .option = "--official-workdays",
     .optionText = u"法定工作日"},
    {.cycle = Cycle::OfficialDaysOff,
     .code = u"11",
     .parameter = CycleParameter::None,
     .elements = CycleElements::Ordinary,
     .hasValidityWindow = true,
     .repeats = true,
     .canBeMissed = true,
     .canBeSkipped = true,
     .followsHolidays = true,
     .name = u"法定节假日及周末",
     .boxPlace = 4,
     .option = "--official-days-off",
     .optionText = u"法定节假日及周末"},
}};

// The table holds each cycle at the place of its number.
consteval bool cyclesInOrder() {
    for (std::size_t i = 0; i < Cycles.size(); ++i)
        if (int(Cycles[i].cycle) != int(i) + 1)
            return false;
    return true;
}
static_assert(cyclesInOrder(), "Cycles lists each cycle at the place of its number");

// What follows from the rest: one occurrence a day can be skipped, a window bounds a repetition,
// and an interval has its unit.
consteval bool cyclesAgree() {
    for (const CycleDescription& d : Cycles) {
        if (d.canBeSkipped != (d.repeats && !d.firesAllDay))
            return false;
        if (d.hasValidityWindow && !d.repeats)
            return false;
        if ((d.parameter == CycleParameter::Interval) != (d.unitSeconds > 0 && !d.unit.empty()))
            return false;
        // An interval of days counts days from Date; one of hours or minutes repeats all day.
        // The repeat box offers what ordinary tasks have.
        if ((d.boxPlace > 0) != (d.elements == CycleElements::Ordinary))
            return false;
        if (d.parameter == CycleParameter::Interval &&
            (d.firesAllDay ? d.unitSeconds >= 86400 || d.usesDate
                           : d.unitSeconds != 86400 || !d.usesDate))
            return false;
    }
    return true;
}
static_assert(cyclesAgree(), "a cycle's description contradicts itself");

inline constexpr const CycleDescription& describe(Cycle cycle) {
    return Cycles[std::size_t(int(cycle) - 1)];
}

// The cycle of a code ("1" to "11"), or nothing for a text that is no code.
std::optional<Cycle> cycleOf(const QString& code);
// The code a cycle is stored as: "1" to "11".
QString cycleCode(Cycle cycle);
// The cycle's name for the user ("每隔几天").
QString cycleName(Cycle cycle);
// The cycle that a command-line option asks for ("--weekly"), or nothing.
std::optional<Cycle> cycleOfOption(const QString& option);

inline bool firesAllDay(Cycle cycle) {
    return describe(cycle).firesAllDay;
}
inline bool hasValidityWindow(Cycle cycle) {
    return describe(cycle).hasValidityWindow;
}
inline bool followsHolidays(Cycle cycle) {
    return describe(cycle).followsHolidays;
}
inline bool canBeMissed(Cycle cycle) {
    return describe(cycle).canBeMissed;
}
inline bool repeats(Cycle cycle) {
    return describe(cycle).repeats;
}
inline bool usesDate(Cycle cycle) {
    return describe(cycle).usesDate;
}
inline bool canBeSkipped(Cycle cycle) {
    return describe(cycle).canBeSkipped;
}

// Whether a task element of that name is fired with the cycle (CycleDescription::elements).
bool elementHasCycle(const QString& element, Cycle cycle);

} // namespace velmora
