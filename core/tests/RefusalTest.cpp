// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Refusals: every code has its Chinese message, and checkNewTask gives the code of the rule a
// task breaks, for the input that concerns it.

#include "core/Refusal.h"

#include "core/Lunar.h"
#include "core/NewTask.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

const QDateTime Now(QDate(2026, 12, 15), QTime(7, 0));

bool hasChinese(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

TEST(RefusalTextTest, EveryCodeHasAChineseMessageWithItsValuesFilledIn) {
    const std::vector<RefusalCode> codes = allRefusalCodes();
    ASSERT_EQ(codes.size(), size_t(RefusalCode::Count));
    for (RefusalCode code : codes) {
        SCOPED_TRACE(int(code));
        const QString text = refusalText(Refusal(code, QStringLiteral("--opt"))
                                             .withValue(QStringLiteral("V"))
                                             .withDetail(QStringLiteral("D"))
                                             .withRange(3, 7));
        EXPECT_TRUE(hasChinese(text)) << text.toStdString();
        // No placeholder left over, and the input is the caller's to show.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("%\\d"))))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("--opt"))) << text.toStdString();
    }
    EXPECT_TRUE(refusalText(Refusal{}).isEmpty()) << "Count is no refusal";
}

TEST(RefusalTextTest, MessagesCarryTheirValues) {
    EXPECT_EQ(
        refusalText(
            Refusal(RefusalCode::NoLunarDay).withValue(QStringLiteral("2027")).withRange(3, 30)),
        QStringLiteral("农历 2027 年没有三月三十"));
    // A month and day without names are said as numbers.
    EXPECT_EQ(
        refusalText(
            Refusal(RefusalCode::NoLunarDay).withValue(QStringLiteral("2027")).withRange(13, 5)),
        QStringLiteral("农历 2027 年没有 13 月 5 日"));
    EXPECT_EQ(refusalText(Refusal(RefusalCode::IntervalHours).withRange(1, 24)),
              QStringLiteral("间隔须为 1 到 24 小时（每天重新计数）"));
}

struct CheckCase {
    const char* name;
    std::function<void(NewTask&)> change;
    std::optional<RefusalCode> code;
    const char* input;
    QString value = {};
};

TEST(CheckNewTaskTest, EachRuleGivesItsCodeForItsInput) {
    QTemporaryDir dir;
    // A lunar month of 29 days in 2027, whose day 30 does not exist.
    int shortMonth = 1;
    while (lunar::monthDays(2027, shortMonth) != 29)
        ++shortMonth;
    const auto birthday = [](NewTask& t, int year, int month, int day) {
        t.type = TaskType::Birthday;
        t.repeat = Cycle::Birthday;
        t.birthYear = year;
        t.month = month;
        t.day = day;
    };
    const auto daily = [](NewTask& t) {
        t.repeat = Cycle::EveryDays;
        t.interval = 1;
        t.date = Now.date();
    };
    const std::vector<CheckCase> cases = {
        {"a task in order", [](NewTask&) {}, std::nullopt, ""},
        {"birthday without its date", [](NewTask& t) { t.type = TaskType::Birthday; },
         RefusalCode::BirthdayNeedsDate, "--born"},
        {"countdown repeating",
         [&](NewTask& t) {
             t.type = TaskType::CountDown;
             daily(t);
         },
         RefusalCode::CountdownEndsOnce, "--at"},
        {"no time", [](NewTask& t) { t.time = QTime(); }, RefusalCode::NoTimeOfDay, "--time"},
        {"no date", [](NewTask& t) { t.date = QDate(); }, RefusalCode::NoSuchDate, "--at"},
        {"past",
         [](NewTask& t) {
             t.date = Now.date();
             t.time = QTime(6, 59);
         },
         RefusalCode::NotInFuture, "--at", "2026-12-15 06:59:00"},
        {"now is past too",
         [](NewTask& t) {
             t.date = Now.date();
             t.time = Now.time();
         },
         RefusalCode::NotInFuture, "--at", "2026-12-15 07:00:00"},
        {"every 0 days",
         [&](NewTask& t) {
             daily(t);
             t.interval = 0;
         },
         RefusalCode::IntervalDays, "--every-days"},
        {"every days from no date",
         [&](NewTask& t) {
             daily(t);
             t.date = QDate();
         },
         RefusalCode::NoSuchDate, "--from"},
        {"every 25 hours",
         [](NewTask& t) {
             t.repeat = Cycle::EveryHours;
             t.interval = 25;
         },
         RefusalCode::IntervalHours, "--every-hours"},
        {"every 0 minutes", [](NewTask& t) { t.repeat = Cycle::EveryMinutes; },
         RefusalCode::IntervalMinutes, "--every-minutes"},
        {"weekly without a day", [](NewTask& t) { t.repeat = Cycle::Weekly; },
         RefusalCode::NoWeekday, "--weekly"},
        {"weekday 8",
         [](NewTask& t) {
             t.repeat = Cycle::Weekly;
             t.weekdays = QStringLiteral("18");
         },
         RefusalCode::NotAWeekday, "--weekly", "8"},
        {"monthly 32",
         [](NewTask& t) {
             t.repeat = Cycle::Monthly;
             t.monthDay = 32;
         },
         RefusalCode::MonthDayRange, "--monthly"},
        {"yearly 30 February",
         [](NewTask& t) {
             t.repeat = Cycle::Yearly;
             t.month = 2;
             t.day = 30;
         },
         RefusalCode::NoDayOfYear, "--yearly", "02-30"},
        {"lunar year before the table",
         [&](NewTask& t) {
             birthday(t, 1850, 1, 1);
             t.lunar = true;
         },
         RefusalCode::LunarYearRange, "--born"},
        {"lunar day the month lacks",
         [&](NewTask& t) {
             birthday(t, 2027, shortMonth, 30);
             t.lunar = true;
         },
         RefusalCode::NoLunarDay, "--born", "2027"},
        {"solar 30 February", [&](NewTask& t) { birthday(t, 1990, 2, 30); },
         RefusalCode::NoSolarDate, "--born", "1990-02-30"},
        {"a year ahead",
         [&](NewTask& t) {
             birthday(t, 1990, 3, 8);
             t.ahead = 366;
         },
         RefusalCode::AheadRange, "--ahead"},
        {"window on a one-time task",
         [](NewTask& t) {
             t.valid = std::pair{Now, Now.addDays(9)};
         },
         RefusalCode::ValidityNeedsRepeat, "--valid"},
        {"window reversed",
         [&](NewTask& t) {
             daily(t);
             t.valid = std::pair{Now.addDays(9), Now.addDays(2)};
         },
         RefusalCode::ValidityReversed, "--valid"},
        {"window over",
         [&](NewTask& t) {
             daily(t);
             t.valid = std::pair{Now.addDays(-9), Now.addDays(-2)};
         },
         RefusalCode::ValidityOver, "--valid", "2026-12-13 07:00:00"},
        {"ring mode 0", [](NewTask& t) { t.ring = 0; }, RefusalCode::RingMode, "--ring"},
        {"missing sound", [&](NewTask& t) { t.sound = dir.filePath(QStringLiteral("no.ogg")); },
         RefusalCode::NoSoundFile, "--sound", dir.filePath(QStringLiteral("no.ogg"))},
        {"open nothing", [](NewTask& t) { t.type = TaskType::Open; }, RefusalCode::NothingToOpen,
         "--path"},
        {"power action 6",
         [](NewTask& t) {
             t.type = TaskType::Shut;
             t.action = 6;
         },
         RefusalCode::NoPowerAction, "--action"},
        {"countdown of a day and a second",
         [](NewTask& t) {
             t.type = TaskType::Shut;
             t.countdown = 86401;
         },
         RefusalCode::CountdownRange, "--countdown"},
        {"a ring rising over 4 seconds", [](NewTask& t) { t.fadeIn = 4; }, RefusalCode::FadeInRange,
         "--fade-in"},
        {"a ring rising over 61 seconds", [](NewTask& t) { t.fadeIn = 61; },
         RefusalCode::FadeInRange, "--fade-in"},
        {"29 February in a window without one",
         [](NewTask& t) {
             t.repeat = Cycle::Yearly;
             t.month = 2;
             t.day = 29;
             t.valid = std::pair{QDateTime(QDate(2027, 1, 1), QTime(0, 0)),
                                 QDateTime(QDate(2027, 12, 31), QTime(0, 0))};
         },
         RefusalCode::NeverOccurs, "--valid"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewTask task;
        task.date = Now.date().addDays(1);
        task.time = QTime(8, 0);
        c.change(task);
        const std::optional<Refusal> refusal = checkNewTask(task, Now);
        ASSERT_EQ(refusal.has_value(), c.code.has_value())
            << (refusal ? refusalText(*refusal).toStdString() : std::string());
        if (!refusal)
            continue;
        EXPECT_EQ(int(refusal->code), int(*c.code)) << refusalText(*refusal).toStdString();
        EXPECT_EQ(refusal->input, QString::fromLatin1(c.input));
        if (!c.value.isEmpty()) {
            EXPECT_EQ(refusal->value, c.value);
        }
    }
}

} // namespace
