// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Refusal.h"

#include "core/Lunar.h"

namespace velmora {
namespace {

QString num(qint64 n) {
    return QString::number(n);
}

// "三月三十" for a lunar month and day that have names, " 13 月 5 日" for others.
QString lunarDayText(qint64 month, qint64 day) {
    const QString m = month >= 1 && month <= 12 ? lunar::customaryMonthName(int(month)) : QString();
    const QString d = day >= 1 && day <= 30 ? lunar::dayName(int(day)) : QString();
    if (!m.isEmpty() && !d.isEmpty())
        return m + d;
    return QStringLiteral(" %1 月 %2 日").arg(month).arg(day);
}

} // namespace

std::vector<RefusalCode> allRefusalCodes() {
    std::vector<RefusalCode> codes;
    for (int i = 0; i < int(RefusalCode::Count); ++i)
        codes.push_back(RefusalCode(i));
    return codes;
}

QString refusalText(const Refusal& r) {
    const QString& v = r.value;
    switch (r.code) {
    case RefusalCode::BirthdayNeedsDate:
        return QStringLiteral("请填写生日");
    case RefusalCode::CountdownEndsOnce:
        return QStringLiteral("倒计时只结束一次");
    case RefusalCode::NoTimeOfDay:
        return QStringLiteral("请填写时间");
    case RefusalCode::NoSuchDate:
        return QStringLiteral("没有这一天");
    case RefusalCode::NotInFuture:
        return QStringLiteral("时间已过，请选择将来的时间（%1，现在是 %2）").arg(v, r.detail);
    case RefusalCode::IntervalDays:
        return QStringLiteral("间隔至少 %1 天").arg(r.low);
    case RefusalCode::IntervalHours:
        return QStringLiteral("间隔须为 %1 到 %2 小时（每天重新计数）")
            .arg(num(r.low), num(r.high));
    case RefusalCode::IntervalMinutes:
        return QStringLiteral("间隔须为 %1 到 %2 分钟（每天重新计数）")
            .arg(num(r.low), num(r.high));
    case RefusalCode::NoWeekday:
        return QStringLiteral("请至少选择一天");
    case RefusalCode::NotAWeekday:
        return QStringLiteral("“%1”不是星期：请用数字 1（星期一）到 7（星期日）").arg(v);
    case RefusalCode::MonthDayRange:
        return QStringLiteral("每月的日期须为 %1 到 %2 日").arg(num(r.low), num(r.high));
    case RefusalCode::NoDayOfYear:
        return QStringLiteral("一年中没有 %1 这一天").arg(v);
    case RefusalCode::LunarYearRange:
        return QStringLiteral("农历只能选 %1 到 %2 年").arg(num(r.low), num(r.high));
    case RefusalCode::NoLunarDay:
        return QStringLiteral("农历 %1 年没有%2").arg(v, lunarDayText(r.low, r.high));
    case RefusalCode::NoSolarDate:
        return QStringLiteral("没有 %1 这一天").arg(v);
    case RefusalCode::AheadRange:
        return QStringLiteral("提前天数须为 %1 到 %2").arg(num(r.low), num(r.high));
    case RefusalCode::ValidityNeedsRepeat:
        return QStringLiteral("只有重复的任务才有有效期");
    case RefusalCode::ValidityReversed:
        return QStringLiteral("有效期的结束早于开始");
    case RefusalCode::ValidityOver:
        return QStringLiteral("有效期已在 %1 结束").arg(v);
    case RefusalCode::RingMode:
        return QStringLiteral("响铃方式无效");
    case RefusalCode::NoSoundFile:
        return QStringLiteral("铃声文件不存在：%1").arg(v);
    case RefusalCode::NothingToOpen:
        return QStringLiteral("请选择要打开的文件、程序或网址");
    case RefusalCode::NoSuchPath:
        return QStringLiteral("没有这个文件或文件夹：%1").arg(v);
    case RefusalCode::NoPowerAction:
        return QStringLiteral("没有这种电源操作");
    case RefusalCode::FadeInRange:
        return QStringLiteral("音量渐强须为 %1 到 %2 秒（0 为不渐强）")
            .arg(num(r.low), num(r.high));
    case RefusalCode::CountdownRange:
        return QStringLiteral("倒计时须为 %1 到 %2 秒").arg(num(r.low), num(r.high));
    case RefusalCode::NeverOccurs:
        return QStringLiteral("这个任务永远不会发生");
    case RefusalCode::LeapMonthBirthday:
        return QStringLiteral("闰月的生日按同名的月份提醒：请选择“%1”").arg(v);

    case RefusalCode::NoCommand:
        return QStringLiteral("没有给出命令（Tikora help 列出全部命令）");
    case RefusalCode::UnknownCommand:
        return QStringLiteral("没有“%1”这个命令（Tikora help 列出全部命令）").arg(v);
    case RefusalCode::Usage:
        return QStringLiteral("用法：Tikora %1").arg(v);
    case RefusalCode::UnknownOption:
        return QStringLiteral("没有这个选项");
    case RefusalCode::ValueMissing:
        return QStringLiteral("缺少值");
    case RefusalCode::TakesNoValue:
        return QStringLiteral("这个选项不带值");
    case RefusalCode::GivenTwice:
        return QStringLiteral("这个选项给了两次");
    case RefusalCode::NotAnOptionOf:
        return QStringLiteral("不是 %1 的选项").arg(v);
    case RefusalCode::NoFolder:
        return QStringLiteral("%1 不是文件夹").arg(v);
    case RefusalCode::UnknownTaskType:
        return QStringLiteral("没有“%1”这种任务：请用 alarm、open、shut、countdown 或 birthday")
            .arg(v);
    case RefusalCode::UnknownGuid:
        return QStringLiteral("%1 中没有 GUID 为 %2 的任务").arg(r.detail, v);
    case RefusalCode::UnknownSetting:
        return QStringLiteral("没有设置 %1（Tikora help 列出全部设置）").arg(v);

    case RefusalCode::NoWholeNumber:
        return QStringLiteral("“%1”不是整数").arg(v);
    case RefusalCode::NoMoment:
        return QStringLiteral("“%1”不是时刻：请用“YYYY-MM-DD HH:MM[:SS]”，日期和时间须存在").arg(v);
    case RefusalCode::DateForm:
        return QStringLiteral("“%1”不是日期：请用 YYYY-MM-DD").arg(v);
    case RefusalCode::TimeForm:
        return QStringLiteral("“%1”不是时间：请用 HH:MM 或 HH:MM:SS").arg(v);
    case RefusalCode::MonthDayForm:
        return QStringLiteral("“%1”不是月和日：请用 MM-DD").arg(v);
    case RefusalCode::ValidForm:
        return QStringLiteral("请用“YYYY-MM-DD HH:MM,YYYY-MM-DD HH:MM”");
    case RefusalCode::RingForm:
        return QStringLiteral("“%1”不是响铃方式：请用 continuous、once、silent 或分钟数").arg(v);
    case RefusalCode::PowerActionName:
        return QStringLiteral("“%1”不是电源操作：请用 shutdown、force-shutdown、sleep、"
                              "hibernate、restart 或 logoff")
            .arg(v);
    case RefusalCode::OneRepetition:
        return QStringLiteral("只能有一种重复方式：已经给了 %1").arg(v);
    case RefusalCode::OnceTakesNoRepetition:
        return QStringLiteral("一次性任务不带 --time 或重复方式");
    case RefusalCode::CountdownNeedsAt:
        return QStringLiteral("倒计时需要 --at 给出结束的时刻");
    case RefusalCode::SayWhen:
        return QStringLiteral(
            "请给出时间：--at \"YYYY-MM-DD HH:MM\"，或 --time HH:MM 加一种重复方式");
    case RefusalCode::TimeNeedsRepetition:
        return QStringLiteral("需要一种重复方式（--daily、--every-days、--every-hours、"
                              "--every-minutes、--weekly、--monthly 或 --yearly）");
    case RefusalCode::FromNeedsEveryDays:
        return QStringLiteral("只能与 --every-days 或 --daily 一起使用");

    case RefusalCode::NoBoolean:
        return QStringLiteral("“%1”不是开关值：请用 1 或 0").arg(v);
    case RefusalCode::OutOfRange:
        return QStringLiteral("%1 超出 %2 到 %3 的范围").arg(v, num(r.low), num(r.high));
    case RefusalCode::HourStyle:
        return QStringLiteral("%1：请用 12 或 24").arg(v);
    case RefusalCode::CloseFormZero:
        return QStringLiteral("请用 -1（从不）或分钟数");
    case RefusalCode::ClockFlags:
        return QStringLiteral("“%1”不是 24 个 0 或 1（依次为 1 到 23 时，最后是 0 时）").arg(v);

    case RefusalCode::NoHotkey:
        return QStringLiteral("“%1”不是热键：请写组合键（如 Ctrl+Alt+T、Ctrl+F3）或它的代码")
            .arg(v);
    case RefusalCode::HotkeyNeedsModifier:
        return QStringLiteral("热键需要包含 Ctrl、Alt 或 Shift");
    case RefusalCode::HotkeysEqual:
        return QStringLiteral("这个组合键（%1）已被另一个热键使用").arg(v);
    case RefusalCode::HotkeyTaken:
        return QStringLiteral("这个组合键（%1）已被其他程序占用").arg(v);

    case RefusalCode::SkipNeedsRepeat:
        return QStringLiteral("只有重复的任务才能跳过下一次");
    case RefusalCode::SkipAllDay:
        return QStringLiteral("每隔几小时或几分钟的任务不能跳过一次：请停用它");
    case RefusalCode::SkipNoNext:
        return QStringLiteral("这个任务不会再发生，没有可跳过的一次");
    case RefusalCode::SkipNeedsGuid:
        return QStringLiteral("这个任务没有 GUID，无法记下跳过");
    case RefusalCode::SkipNothing:
        return QStringLiteral("这个任务没有被跳过");
    case RefusalCode::WakeOrNot:
        return QStringLiteral("--wake 和 --no-wake 只能给一个");

    case RefusalCode::Count:
        break;
    }
    return {};
}

} // namespace velmora
