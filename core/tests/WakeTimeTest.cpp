// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The wake alarm's moment before a sleep: the earliest next occurrence of a task that wakes the
// computer, a minute early, and the outcome the monitor records for the manager.

#include "core/WakeTime.h"

#include "core/IniFile.h"
#include "core/Skip.h"
#include "core/TaskFile.h"
#include "core/TaskRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Tuesday 2026-12-15 is serial 46371.
TaskRecord task(const char* element, const char* cycle, const char* time, const char* extra = "",
                const char* wake = "1", const char* state = "1") {
    // Gives every record its own GUID (G1, G2 and so on), so that marks kept by GUID never apply
    // to two tasks. The count runs on across tests, so a test has to read the GUID from the
    // record.
    static int count = 0;
    TaskRecord t;
    t.element = QString::fromLatin1(element);
    t.fields = {{"GUID", QStringLiteral("G%1").arg(++count)},
                {"Date", "46371"},
                {"Time", time},
                {"Cycle", cycle},
                {"State", state}};
    // "Name=value;Name=value", over the fields above
    for (const QString& pair : QString::fromUtf8(extra).split(u';', Qt::SkipEmptyParts)) {
        // The name ends at the first "=" and the value is all that follows, further "=" signs
        // included.
        const QString name = pair.section(u'=', 0, 0);
        // A field given in extra replaces the default instead of standing beside it: "Date=46372"
        // first drops the 46371 set above.
        std::erase_if(t.fields, [&](const auto& field) { return field.first == name; });
        t.fields.emplace_back(name, pair.section(u'=', 1));
    }
    // An empty wake leaves the field out altogether, which is a different case from a Wake field
    // holding "0".
    if (*wake)
        t.fields.emplace_back(QStringLiteral("Wake"), QString::fromLatin1(wake));
    return t;
}

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Times are fractions of a day: 07:30 is 7.5 / 24 = 0.3125, and 08:00 is 8 / 24.
constexpr const char* H0730 = "0.3125";
constexpr const char* H0800 = "0.3333333333333333";

TEST(WakeTimeTest, TheEarliestWakingOccurrenceLessAMinute) {
    const QDateTime now = at("2026-12-15 06:00:00");
    struct Case {
        const char* name;
        std::vector<TaskRecord> tasks;
        const char* wake; // nullptr: none
    };
    // Further fractions used below: 0.2083 is 05:00, already past at 06:00, and 0.2542 is 06:06.
    // For 06:00:30 a minute early would be 05:59:30, before the sleep, so the wake falls at
    // 06:00:10 instead. The birthday on the 20th with Content=2 reminds on the 18th. Serial 46735
    // lies 364 days after 46371 and still counts; 46737 lies 366 days after and does not.
    const Case cases[] = {
        {"a one-time alarm at 07:30", {task("Alarm", "1", H0730)}, "2026-12-15 07:29:00"},
        {"no task", {}, nullptr},
        {"an alarm that does not wake", {task("Alarm", "1", H0730, "", "")}, nullptr},
        {"Wake other than 1", {task("Alarm", "1", H0730, "", "0")}, nullptr},
        {"the earliest of several, in any order",
         {task("Alarm", "5", H0800, "CycleSet=4"), task("CountDown", "8", H0730, "Date=46372"),
          task("Alarm", "1", H0730, "", "")},
         "2026-12-16 07:29:00"},
        {"a non-waking alarm sooner does not count",
         {task("Alarm", "1", "0.2541666666666667", "", ""), task("Alarm", "1", H0800)},
         "2026-12-15 07:59:00"},
        {"a birthday reminds on its day",
         {task("Birthday", "9", H0800, "CycleSet=12-17-1990;Content=0;Calendar=1")},
         "2026-12-17 07:59:00"},
        {"a birthday two days ahead",
         {task("Birthday", "9", H0800, "CycleSet=12-20-1990;Content=2;Calendar=1")},
         "2026-12-18 07:59:00"},
        {"power and open tasks never wake",
         {task("Shut", "1", H0730, "Content=0"), task("Open", "1", H0730, "Music=/x")},
         nullptr},
        {"a task that is off", {task("Alarm", "1", H0730, "", "1", "0")}, nullptr},
        {"a task that has rung", {task("Alarm", "1", H0730, "", "1", "3")}, nullptr},
        {"a one-time alarm whose second has passed",
         {task("Alarm", "1", "0.2083333333333333")},
         nullptr},
        {"a repeating alarm whose time passed today wakes tomorrow",
         {task("Alarm", "2", "0.2083333333333333", "CycleSet=1")},
         "2026-12-16 04:59:00"},
        {"an alarm within the minute wakes ten seconds after the sleep begins",
         {task("Alarm", "1", "0.2503472222222222")}, // 06:00:30
         "2026-12-15 06:00:10"},
        {"an alarm at the very second of the sleep",
         {task("Alarm", "1", "0.25")},
         "2026-12-15 06:00:10"},
        {"a day within a year", {task("Alarm", "1", H0730, "Date=46735")}, "2027-12-14 07:29:00"},
        {"more than a year ahead", {task("Alarm", "1", H0730, "Date=46737")}, nullptr},
        {"a field that does not convert", {task("Alarm", "1", "abc")}, nullptr},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Date.xml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<qint64> wake = wakeTime(c.tasks, now);
        // The same from a task file, read one task at a time (the countdown's record is none).
        {
            // The inner scope closes the file, so its bytes are on disk before TaskFile loads it.
            // Truncating clears what the previous case wrote.
            QFile empty(path);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The countdown's record asks to wake but is no task, so it must not change any
            // result; with no task at all the answer has to stay empty.
            empty.write("<Data><TableCountDown><Wake>1</Wake></TableCountDown></Data>");
        }
        TaskFile file(path);
        ASSERT_TRUE(file.load());
        for (const TaskRecord& t : c.tasks) {
            // The tasks are added to the loaded document in memory and are not saved, so wakeTime
            // has to read them from there.
            XmlElement element = file.root().appendChild(t.element);
            for (const auto& [name, value] : t.fields)
                element.appendChild(name).setText(value);
        }
        // Both overloads have to agree, also where neither finds a moment to wake.
        EXPECT_EQ(wakeTime(file, now), wake);
        if (!c.wake) {
            // The message dereferences wake only when the expectation fails, which is just when it
            // holds a value.
            EXPECT_FALSE(wake)
                << QDateTime::fromSecsSinceEpoch(*wake).toString(Qt::ISODate).toStdString();
            continue;
        }
        ASSERT_TRUE(wake);
        // Compared as text so that a failure shows two dates rather than two counts of seconds.
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(*wake).toString(Qt::ISODate).toStdString(),
                  at(c.wake).toString(Qt::ISODate).toStdString());
    }
}

TEST(WakeTimeTest, ASkippedOccurrenceWakesForTheOneAfter) {
    QTemporaryDir dir;
    IniFile log(dir.filePath(QStringLiteral("Log.ini")));
    const TaskRecord workdays = task("Alarm", "5", H0730, "CycleSet=12345");
    // The mark stands under the day of the occurrence, with the task's GUID as key. Only Tuesday
    // the 15th is skipped; the other workdays keep their turn.
    log.writeString(markSection(QDate(2026, 12, 15)), workdays.field(QStringLiteral("GUID")),
                    skippedMark());
    SkipMarks marks(log);
    const QDateTime now = at("2026-12-15 06:00:00");
    EXPECT_EQ(wakeTime({workdays}, now, &marks), at("2026-12-16 07:29:00").toSecsSinceEpoch());
    // The same task without the marks still wakes on Tuesday, which shows that the mark alone
    // moved the moment to Wednesday.
    EXPECT_EQ(wakeTime({workdays}, now), at("2026-12-15 07:29:00").toSecsSinceEpoch());
}

TEST(WakeTimeTest, TheManagerReadsTheMonitorsLastOutcome) {
    QTemporaryDir dir;
    // The variable is pointed at a temporary folder so that the user's real status file is neither
    // read nor overwritten. All the checks below are EXPECT, so a failed one does not skip the
    // line that puts the value back.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(wakeStatusPath(), dir.filePath(QStringLiteral("velmora-wake.txt")));
    EXPECT_FALSE(recordedWakeProblem()) << "nothing known before the first attempt";
    recordWakeProblem(QStringLiteral("找不到 pkexec"));
    EXPECT_EQ(recordedWakeProblem(), QStringLiteral("找不到 pkexec"));
    // An empty text stands for success and reads back as no problem at all, not as a problem with
    // an empty text.
    recordWakeProblem(QString());
    EXPECT_FALSE(recordedWakeProblem()) << "a later attempt that worked clears it";
    qputenv("XDG_RUNTIME_DIR", runtime);
}

} // namespace
