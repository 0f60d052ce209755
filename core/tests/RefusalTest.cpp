// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Refusals: every code has its Chinese message, and checkNewTask gives the code of the rule a
// task breaks, for the field of the task that concerns it.

#include "core/Refusal.h"

#include "core/Lunar.h"
#include "core/NewTask.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

const QDateTime Now(QDate(2026, 12, 15), QTime(7, 0));
using F = TaskField;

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
    TaskField field;
    QString value = {};
};

TEST(CheckNewTaskTest, EachRuleGivesItsCodeForItsField) {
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
        {"a task in order", [](NewTask&) {}, std::nullopt, F::None},
        {"birthday without its date", [](NewTask& t) { t.type = TaskType::Birthday; },
         RefusalCode::BirthdayNeedsDate, F::Birth},
        {"countdown repeating",
         [&](NewTask& t) {
             t.type = TaskType::CountDown;
             daily(t);
         },
         RefusalCode::CountdownEndsOnce, F::Repeat},
        {"no time", [](NewTask& t) { t.time = QTime(); }, RefusalCode::NoTimeOfDay, F::Time},
        {"no date", [](NewTask& t) { t.date = QDate(); }, RefusalCode::NoSuchDate, F::Date},
        {"past",
         [](NewTask& t) {
             t.date = Now.date();
             t.time = QTime(6, 59);
         },
         RefusalCode::NotInFuture, F::Time, "2026-12-15 06:59:00"},
        {"now is past too",
         [](NewTask& t) {
             t.date = Now.date();
             t.time = Now.time();
         },
         RefusalCode::NotInFuture, F::Time, "2026-12-15 07:00:00"},
        {"every 0 days",
         [&](NewTask& t) {
             daily(t);
             t.interval = 0;
         },
         RefusalCode::IntervalDays, F::Interval},
        {"every days from no date",
         [&](NewTask& t) {
             daily(t);
             t.date = QDate();
         },
         RefusalCode::NoSuchDate, F::Date},
        {"every 25 hours",
         [](NewTask& t) {
             t.repeat = Cycle::EveryHours;
             t.interval = 25;
         },
         RefusalCode::IntervalHours, F::Interval},
        {"every 0 minutes", [](NewTask& t) { t.repeat = Cycle::EveryMinutes; },
         RefusalCode::IntervalMinutes, F::Interval},
        {"weekly without a day", [](NewTask& t) { t.repeat = Cycle::Weekly; },
         RefusalCode::NoWeekday, F::Weekdays},
        {"weekday 8",
         [](NewTask& t) {
             t.repeat = Cycle::Weekly;
             t.weekdays = QStringLiteral("18");
         },
         RefusalCode::NotAWeekday, F::Weekdays, "8"},
        {"monthly 32",
         [](NewTask& t) {
             t.repeat = Cycle::Monthly;
             t.monthDay = 32;
         },
         RefusalCode::MonthDayRange, F::MonthDay},
        {"yearly 30 February",
         [](NewTask& t) {
             t.repeat = Cycle::Yearly;
             t.month = 2;
             t.day = 30;
         },
         RefusalCode::NoDayOfYear, F::DayOfYear, "02-30"},
        {"lunar year before the table",
         [&](NewTask& t) {
             birthday(t, 1850, 1, 1);
             t.lunar = true;
         },
         RefusalCode::LunarYearRange, F::Birth},
        {"lunar day the month lacks",
         [&](NewTask& t) {
             birthday(t, 2027, shortMonth, 30);
             t.lunar = true;
         },
         RefusalCode::NoLunarDay, F::Birth, "2027"},
        {"solar 30 February", [&](NewTask& t) { birthday(t, 1990, 2, 30); },
         RefusalCode::NoSolarDate, F::Birth, "1990-02-30"},
        {"a year ahead",
         [&](NewTask& t) {
             birthday(t, 1990, 3, 8);
             t.ahead = 366;
         },
         RefusalCode::AheadRange, F::Ahead},
        {"window on a one-time task",
         [](NewTask& t) {
             t.valid = std::pair{Now, Now.addDays(9)};
         },
         RefusalCode::ValidityNeedsRepeat, F::Valid},
        {"window reversed",
         [&](NewTask& t) {
             daily(t);
             t.valid = std::pair{Now.addDays(9), Now.addDays(2)};
         },
         RefusalCode::ValidityReversed, F::Valid},
        {"window over",
         [&](NewTask& t) {
             daily(t);
             t.valid = std::pair{Now.addDays(-9), Now.addDays(-2)};
         },
         RefusalCode::ValidityOver, F::Valid, "2026-12-13 07:00:00"},
        {"ring mode 0", [](NewTask& t) { t.ring = 0; }, RefusalCode::RingMode, F::Ring},
        {"missing sound", [](NewTask& t) { t.sound = QStringLiteral("/srv/no.ogg"); },
         RefusalCode::NoSoundFile, F::Sound, "/srv/no.ogg"},
        {"a folder for a sound", [](NewTask& t) { t.sound = QStringLiteral("/srv/present"); },
         RefusalCode::NoSoundFile, F::Sound, "/srv/present"},
        {"a sound that is there", [](NewTask& t) { t.sound = QStringLiteral("/srv/ring.ogg"); },
         std::nullopt, F::None},
        {"open nothing", [](NewTask& t) { t.type = TaskType::Open; }, RefusalCode::NothingToOpen,
         F::Path},
        {"open blanks",
         [](NewTask& t) {
             t.type = TaskType::Open;
             t.path = QStringLiteral("  ");
         },
         RefusalCode::NothingToOpen, F::Path},
        {"open what is not there",
         [](NewTask& t) {
             t.type = TaskType::Open;
             t.path = QStringLiteral("/srv/gone");
         },
         RefusalCode::NoSuchPath, F::Path, "/srv/gone"},
        {"open what is there",
         [](NewTask& t) {
             t.type = TaskType::Open;
             t.path = QStringLiteral("/srv/present");
         },
         std::nullopt, F::None},
        {"open a web address, which is not looked for",
         [](NewTask& t) {
             t.type = TaskType::Open;
             t.path = QStringLiteral("https://example.com/a");
         },
         std::nullopt, F::None},
        {"a past day is the date's fault", [](NewTask& t) { t.date = Now.date().addDays(-1); },
         RefusalCode::NotInFuture, F::Date, "2026-12-14 08:00:00"},
        {"a power action without its time",
         [](NewTask& t) {
             t.type = TaskType::Shut;
             t.time = QTime();
         },
         RefusalCode::NoTimeOfDay, F::Time},
        {"a birthday in a leap month",
         [&](NewTask& t) {
             birthday(t, 2023, 2, 1);
             t.lunar = true;
             t.leapMonth = true;
         },
         RefusalCode::LeapMonthBirthday, F::Birth, lunar::customaryMonthName(2)},
        {"a leap month is told before a day it lacks",
         [&](NewTask& t) {
             birthday(t, 2027, shortMonth, 30);
             t.lunar = true;
             t.leapMonth = true;
         },
         RefusalCode::LeapMonthBirthday, F::Birth, lunar::customaryMonthName(shortMonth)},
        {"power action 6",
         [](NewTask& t) {
             t.type = TaskType::Shut;
             t.action = 6;
         },
         RefusalCode::NoPowerAction, F::Action},
        {"countdown of a day and a second",
         [](NewTask& t) {
             t.type = TaskType::Shut;
             t.countdown = 86401;
         },
         RefusalCode::CountdownRange, F::Countdown},
        {"a ring rising over 4 seconds", [](NewTask& t) { t.fadeIn = 4; }, RefusalCode::FadeInRange,
         F::FadeIn},
        {"a ring rising over 61 seconds", [](NewTask& t) { t.fadeIn = 61; },
         RefusalCode::FadeInRange, F::FadeIn},
        {"29 February in a window without one",
         [](NewTask& t) {
             t.repeat = Cycle::Yearly;
             t.month = 2;
             t.day = 29;
             t.valid = std::pair{QDateTime(QDate(2027, 1, 1), QTime(0, 0)),
                                 QDateTime(QDate(2027, 12, 31), QTime(0, 0))};
         },
         RefusalCode::NeverOccurs, F::Valid},
    };
    // A file system of a folder and a sound; what is looked for is noted.
    QStringList lookedFor;
    const PathLookup paths{
        [&](const QString& path) {
            lookedFor << path;
            return path == u"/srv/ring.ogg";
        },
        [&](const QString& path) {
            lookedFor << path;
            return path == u"/srv/ring.ogg" || path == u"/srv/present";
        },
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        NewTask task;
        task.date = Now.date().addDays(1);
        task.time = QTime(8, 0);
        c.change(task);
        lookedFor.clear();
        const std::optional<Refusal> refusal = checkNewTask(task, Now, paths);
        EXPECT_FALSE(lookedFor.contains(QStringLiteral("https://example.com/a")));
        ASSERT_EQ(refusal.has_value(), c.code.has_value())
            << (refusal ? refusalText(*refusal).toStdString() : std::string());
        if (!refusal)
            continue;
        EXPECT_EQ(int(refusal->code), int(*c.code)) << refusalText(*refusal).toStdString();
        EXPECT_EQ(int(refusal->field), int(c.field));
        EXPECT_TRUE(refusal->input.isEmpty()) << "a task's refusal names its field, no option";
        if (!c.value.isEmpty()) {
            EXPECT_EQ(refusal->value, c.value);
        }
    }
}

// Unless told otherwise, the check looks on the disk: a sound must be a regular file, what an
// open task opens anything that exists.
TEST(CheckNewTaskTest, LooksOnTheDiskByDefault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile ring(dir.filePath(QStringLiteral("ring.ogg")));
    ASSERT_TRUE(ring.open(QIODevice::WriteOnly));
    ring.close();
    NewTask task;
    task.date = Now.date().addDays(1);
    task.time = QTime(8, 0);
    task.sound = ring.fileName();
    EXPECT_FALSE(checkNewTask(task, Now));
    task.sound = dir.path();
    const std::optional<Refusal> folderSound = checkNewTask(task, Now);
    ASSERT_TRUE(folderSound);
    EXPECT_EQ(int(folderSound->code), int(RefusalCode::NoSoundFile));

    task = NewTask{};
    task.type = TaskType::Open;
    task.date = Now.date().addDays(1);
    task.time = QTime(8, 0);
    task.path = dir.path();
    EXPECT_FALSE(checkNewTask(task, Now)) << "a folder may be opened";
    task.path = dir.filePath(QStringLiteral("gone"));
    const std::optional<Refusal> gone = checkNewTask(task, Now);
    ASSERT_TRUE(gone);
    EXPECT_EQ(int(gone->code), int(RefusalCode::NoSuchPath));
    EXPECT_EQ(gone->value, dir.filePath(QStringLiteral("gone")));
}

} // namespace
