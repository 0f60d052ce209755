// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Refusal.h"

#include "core/Lunar.h"

#include <iterator>

namespace velmora {
namespace {

// Turns a limit into plain decimal digits as a QString. The messages with two or three
// placeholders need it: QString::arg() fills several placeholders in one call only when the
// arguments are strings, while a second integer argument would be taken as a field width.
QString num(qint64 n) {
    return QString::number(n);
}

// "三月三十" for a lunar month and day that have names, " 13 月 5 日" for others.
QString lunarDayText(qint64 month, qint64 day) {
    // The range is tested on the 64-bit value before the cast to int, so a large number cannot
    // wrap round into a month that has a name. The empty string marks "no name" for the test
    // below.
    const QString m = month >= 1 && month <= 12 ? lunar::customaryMonthName(int(month)) : QString();
    const QString d = day >= 1 && day <= 30 ? lunar::dayName(int(day)) : QString();
    if (!m.isEmpty() && !d.isEmpty())
        return m + d;
    // The text starts with a space because the LunarDay message has none before its %2, where a
    // named day follows directly. Month 13 and day 5 give " 13 月 5 日". Chaining two arg() calls
    // works here since the first inserts only digits, never a new placeholder.
    return QStringLiteral(" %1 月 %2 日").arg(month).arg(day);
}

// Which of a refusal's values its message takes, in the order of its placeholders.
enum class Fill {
    None,
    Value,        // %1 the value
    Low,          // %1 the least
    LowHigh,      // %1 to %2
    ValueDetail,  // %1 the value, %2 the detail
    DetailValue,  // %1 the detail, %2 the value
    ValueLowHigh, // %1 the value, %2 to %3
    // Here low and high are not the ends of a range but carry the month and the day.
    LunarDay,     // %1 the lunar year (the value), %2 the month and day (low, high)
};

// One row of the table: the code it answers, the rule for filling its text, and the text. The fill
// has to agree with the placeholders in the text; the compile-time check below compares the codes
// alone.
struct Message {
    RefusalCode code;
    Fill fill;
    // A zero-terminated UTF-16 literal, which lets the whole table be a compile-time constant;
    // refusalText() makes the QString when a message is asked for.
    const char16_t* text;
};

// Every refusal's message, in the order of the codes.
constexpr Message Messages[] = {
    {RefusalCode::BirthdayNeedsDate, Fill::None, u"请填写生日"},
    {RefusalCode::CountdownEndsOnce, Fill::None, u"倒计时只结束一次"},
    {RefusalCode::NoTimeOfDay, Fill::None, u"请填写时间"},
    {RefusalCode::NoSuchDate, Fill::None, u"没有这一天"},
    {RefusalCode::NotInFuture, Fill::ValueDetail, u"时间已过，请选择将来的时间（%1，现在是 %2）"},
    {RefusalCode::IntervalDays, Fill::Low, u"间隔至少 %1 天"},
    {RefusalCode::IntervalHours, Fill::LowHigh, u"间隔须为 %1 到 %2 小时（每天重新计数）"},
    {RefusalCode::IntervalMinutes, Fill::LowHigh, u"间隔须为 %1 到 %2 分钟（每天重新计数）"},
    {RefusalCode::NoWeekday, Fill::None, u"请至少选择一天"},
    {RefusalCode::NotAWeekday, Fill::Value, u"“%1”不是星期：请用数字 1（星期一）到 7（星期日）"},
    {RefusalCode::MonthDayRange, Fill::LowHigh, u"每月的日期须为 %1 到 %2 日"},
    {RefusalCode::NoDayOfYear, Fill::Value, u"一年中没有 %1 这一天"},
    {RefusalCode::LunarYearRange, Fill::LowHigh, u"农历只能选 %1 到 %2 年"},
    {RefusalCode::NoLunarDay, Fill::LunarDay, u"农历 %1 年没有%2"},
    {RefusalCode::NoSolarDate, Fill::Value, u"没有 %1 这一天"},
    {RefusalCode::AheadRange, Fill::LowHigh, u"提前天数须为 %1 到 %2"},
    {RefusalCode::ValidityNeedsRepeat, Fill::None, u"只有重复的任务才有有效期"},
    {RefusalCode::ValidityReversed, Fill::None, u"有效期的结束早于开始"},
    {RefusalCode::ValidityOver, Fill::Value, u"有效期已在 %1 结束"},
    {RefusalCode::RingMode, Fill::None, u"响铃方式无效"},
    {RefusalCode::NoSoundFile, Fill::Value, u"铃声文件不存在：%1"},
    {RefusalCode::NothingToOpen, Fill::None, u"请选择要打开的文件、程序或网址"},
    {RefusalCode::NoSuchPath, Fill::Value, u"没有这个文件或文件夹：%1"},
    {RefusalCode::NoPowerAction, Fill::None, u"没有这种电源操作"},
    {RefusalCode::CountdownRange, Fill::LowHigh, u"倒计时须为 %1 到 %2 秒"},
    {RefusalCode::NeverOccurs, Fill::None, u"这个任务永远不会发生"},
    {RefusalCode::LeapMonthBirthday, Fill::Value, u"闰月的生日按同名的月份提醒：请选择“%1”"},
    {RefusalCode::NoCommand, Fill::None, u"没有给出命令（Tikora help 列出全部命令）"},
    {RefusalCode::UnknownCommand, Fill::Value, u"没有“%1”这个命令（Tikora help 列出全部命令）"},
    {RefusalCode::Usage, Fill::Value, u"用法：Tikora %1"},
    {RefusalCode::UnknownOption, Fill::None, u"没有这个选项"},
    {RefusalCode::ValueMissing, Fill::None, u"缺少值"},
    {RefusalCode::TakesNoValue, Fill::None, u"这个选项不带值"},
    {RefusalCode::GivenTwice, Fill::None, u"这个选项给了两次"},
    {RefusalCode::NotAnOptionOf, Fill::Value, u"不是 %1 的选项"},
    {RefusalCode::NoFolder, Fill::Value, u"%1 不是文件夹"},
    {RefusalCode::UnknownTaskType, Fill::Value,
     u"没有“%1”这种任务：请用 alarm、open、shut、countdown 或 birthday"},
    {RefusalCode::UnknownGuid, Fill::DetailValue, u"%1 中没有 GUID 为 %2 的任务"},
    {RefusalCode::UnknownSetting, Fill::Value, u"没有设置 %1（Tikora help 列出全部设置）"},
    {RefusalCode::NoWholeNumber, Fill::Value, u"“%1”不是整数"},
    {RefusalCode::NoMoment, Fill::Value,
     u"“%1”不是时刻：请用“YYYY-MM-DD HH:MM[:SS]”，日期和时间须存在"},
    {RefusalCode::DateForm, Fill::Value, u"“%1”不是日期：请用 YYYY-MM-DD"},
    {RefusalCode::TimeForm, Fill::Value, u"“%1”不是时间：请用 HH:MM 或 HH:MM:SS"},
    {RefusalCode::MonthDayForm, Fill::Value, u"“%1”不是月和日：请用 MM-DD"},
    {RefusalCode::ValidForm, Fill::None, u"请用“YYYY-MM-DD HH:MM,YYYY-MM-DD HH:MM”"},
    {RefusalCode::RingForm, Fill::Value,
     u"“%1”不是响铃方式：请用 continuous、once、silent 或分钟数"},
    {RefusalCode::PowerActionName, Fill::Value,
     u"“%1”不是电源操作：请用 shutdown、force-shutdown、sleep、hibernate、restart 或 logoff"},
    {RefusalCode::OneRepetition, Fill::Value, u"只能有一种重复方式：已经给了 %1"},
    {RefusalCode::OnceTakesNoRepetition, Fill::None, u"一次性任务不带 --time 或重复方式"},
    {RefusalCode::CountdownNeedsAt, Fill::None, u"倒计时需要 --at 给出结束的时刻"},
    {RefusalCode::SayWhen, Fill::None,
     u"请给出时间：--at \"YYYY-MM-DD HH:MM\"，或 --time HH:MM 加一种重复方式"},
    {RefusalCode::TimeNeedsRepetition, Fill::None,
     u"需要一种重复方式（--daily、--every-days、--every-hours、"
     u"--every-minutes、--weekly、--monthly 或 --yearly）"},
    {RefusalCode::FromNeedsEveryDays, Fill::None, u"只能与 --every-days 或 --daily 一起使用"},
    {RefusalCode::NoBoolean, Fill::Value, u"“%1”不是开关值：请用 1 或 0"},
    {RefusalCode::OutOfRange, Fill::ValueLowHigh, u"%1 超出 %2 到 %3 的范围"},
    {RefusalCode::HourStyle, Fill::Value, u"%1：请用 12 或 24"},
    {RefusalCode::CloseFormZero, Fill::None, u"请用 -1（从不）或分钟数"},
    {RefusalCode::ClockFlags, Fill::Value,
     u"“%1”不是 24 个 0 或 1（依次为 1 到 23 时，最后是 0 时）"},
    {RefusalCode::NoHotkey, Fill::Value,
     u"“%1”不是热键：请写组合键（如 Ctrl+Alt+T、Ctrl+F3）或它的代码"},
    {RefusalCode::HotkeyNeedsModifier, Fill::None, u"热键需要包含 Ctrl、Alt 或 Shift"},
    {RefusalCode::HotkeysEqual, Fill::Value, u"这个组合键（%1）已被另一个热键使用"},
    {RefusalCode::HotkeyTaken, Fill::Value, u"这个组合键（%1）已被其他程序占用"},
    {RefusalCode::SkipNeedsRepeat, Fill::None, u"只有重复的任务才能跳过下一次"},
    {RefusalCode::SkipAllDay, Fill::None, u"每隔几小时或几分钟的任务不能跳过一次：请停用它"},
    {RefusalCode::SkipNoNext, Fill::None, u"这个任务不会再发生，没有可跳过的一次"},
    {RefusalCode::SkipNeedsGuid, Fill::None, u"这个任务没有 GUID，无法记下跳过"},
    {RefusalCode::SkipNothing, Fill::None, u"这个任务没有被跳过"},
    {RefusalCode::WakeOrNot, Fill::None, u"--wake 和 --no-wake 只能给一个"},
    {RefusalCode::FadeInRange, Fill::LowHigh, u"音量渐强须为 %1 到 %2 秒（0 为不渐强）"},
};

// Evaluated by the compiler for the static_assert below. refusalText() uses a code as an index
// into the table, so row i must hold code i; a row left out, added twice or moved stops the build
// instead of giving another refusal's message.
constexpr bool inCodeOrder() {
    if (std::size(Messages) != size_t(RefusalCode::Count))
        return false;
    for (size_t i = 0; i < std::size(Messages); ++i)
        if (Messages[i].code != RefusalCode(i))
            return false;
    return true;
}
static_assert(inCodeOrder(), "one message for each refusal code, in the order of the codes");

} // namespace

// Lists the codes by counting from 0 up to Count, which is itself no refusal and is left out. The
// result has the order of the table's rows.
std::vector<RefusalCode> allRefusalCodes() {
    std::vector<RefusalCode> codes;
    for (int i = 0; i < int(RefusalCode::Count); ++i)
        codes.push_back(RefusalCode(i));
    return codes;
}

// Looks up the row by the code's number and puts the refusal's values into its text as the row's
// fill says. Value 40, low 1 and high 31 under OutOfRange give "40 超出 1 到 31 的范围".
QString refusalText(const Refusal& r) {
    // A code outside the table, Count included, gets an empty string; without this test the index
    // below would run past the array.
    if (r.code < RefusalCode(0) || r.code >= RefusalCode::Count)
        return {};
    const Message& message = Messages[size_t(r.code)];
    const QString text = QString::fromUtf16(message.text);
    switch (message.fill) {
    case Fill::None:
        return text;
    case Fill::Value:
        return text.arg(r.value);
    case Fill::Low:
        return text.arg(num(r.low));
    case Fill::LowHigh:
        return text.arg(num(r.low), num(r.high));
    case Fill::ValueDetail:
        // Both strings go in with one arg() call, so a "%2" inside the value stays as it is. With
        // chained calls the second would replace it.
        return text.arg(r.value, r.detail);
    case Fill::DetailValue:
        // UnknownGuid names the place first and the GUID second, hence the detail before the
        // value.
        return text.arg(r.detail, r.value);
    case Fill::ValueLowHigh:
        return text.arg(r.value, num(r.low), num(r.high));
    case Fill::LunarDay:
        // Value 2023, low 13 and high 5 give "农历 2023 年没有 13 月 5 日".
        return text.arg(r.value, lunarDayText(r.low, r.high));
    }
    // Each fill returns from its own case, so this is reached only by a number that is none of
    // them.
    return {};
}

} // namespace velmora
