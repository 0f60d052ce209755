// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Skipping the next occurrence of a repeating task through its day's mark in Log.ini.

#include "core/Skip.h"

#include "core/IniFile.h"
#include "core/TaskRecord.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

TaskRecord task(const char* cycle, const char* set = "", const char* guid = "G1") {
    TaskRecord t;
    t.element = QStringLiteral("Alarm");
    t.fields = {{"GUID", guid},    {"Cycle", cycle}, {"CycleSet", set},
                {"Date", "46300"}, {"State", "1"},   {"Time", "0.3333333333333333"}};
    return t;
}

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

class SkipTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    IniFile log_{dir_.filePath(QStringLiteral("Log.ini"))};
};

TEST_F(SkipTest, SkipsTheNextOccurrenceAndUndoesIt) {
    const TaskRecord daily = task("2", "1");
    const QDateTime now = at("2026-12-15 09:00:00");
    EXPECT_EQ(upcomingOccurrence(daily, log_, now).next, at("2026-12-16 08:00:00"));

    const auto skipped = skipNextOccurrence(log_, daily, now);
    ASSERT_TRUE(std::holds_alternative<QDate>(skipped));
    EXPECT_EQ(std::get<QDate>(skipped), QDate(2026, 12, 16));
    EXPECT_EQ(log_.readString("20261216", "G1", {}), u"2");
    UpcomingOccurrence upcoming = upcomingOccurrence(daily, log_, now);
    EXPECT_EQ(upcoming.next, at("2026-12-17 08:00:00"));
    EXPECT_EQ(upcoming.skipped, QDate(2026, 12, 16));

    // A second skip passes over the first; undoing takes back both.
    ASSERT_TRUE(std::holds_alternative<QDate>(skipNextOccurrence(log_, daily, now)));
    EXPECT_EQ(upcomingOccurrence(daily, log_, now).next, at("2026-12-18 08:00:00"));
    const auto undone = undoSkip(log_, daily, now);
    ASSERT_TRUE(std::holds_alternative<QDate>(undone));
    EXPECT_EQ(std::get<QDate>(undone), QDate(2026, 12, 16));
    upcoming = upcomingOccurrence(daily, log_, now);
    EXPECT_EQ(upcoming.next, at("2026-12-16 08:00:00"));
    EXPECT_FALSE(upcoming.skipped);
    EXPECT_EQ(log_.readString("20261217", "G1", {}), u"0");

    // Once the day has passed, nothing is skipped any more.
    ASSERT_TRUE(std::holds_alternative<QDate>(skipNextOccurrence(log_, daily, now)));
    EXPECT_FALSE(upcomingOccurrence(daily, log_, at("2026-12-16 09:00:00")).skipped);
    // A mark of 1 is a task that rang, not a skip.
    log_.writeString("20261217", "G1", "1");
    EXPECT_EQ(upcomingOccurrence(daily, log_, at("2026-12-16 09:00:00")).next,
              at("2026-12-17 08:00:00"));
}

TEST_F(SkipTest, RefusesWhatCannotBeSkipped) {
    const QDateTime now = at("2026-12-15 09:00:00");
    struct Case {
        TaskRecord task;
        RefusalCode code;
    };
    const std::vector<Case> cases = {
        {task("1"), RefusalCode::SkipNeedsRepeat},        {task("8"), RefusalCode::SkipNeedsRepeat},
        {task("4", "5"), RefusalCode::SkipAllDay},        {task("5", ""), RefusalCode::SkipNoNext},
        {task("5", "1", ""), RefusalCode::SkipNeedsGuid},
    };
    for (const Case& c : cases) {
        const auto result = skipNextOccurrence(log_, c.task, now);
        ASSERT_TRUE(std::holds_alternative<Refusal>(result)) << c.task.field("Cycle").toStdString();
        EXPECT_EQ(std::get<Refusal>(result).code, c.code);
    }
    const auto nothing = undoSkip(log_, task("5", "1"), now);
    ASSERT_TRUE(std::holds_alternative<Refusal>(nothing));
    EXPECT_EQ(std::get<Refusal>(nothing).code, RefusalCode::SkipNothing);
    EXPECT_FALSE(QFile::exists(log_.path())); // nothing written
}

} // namespace
