// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/QuickReminder.h"

#include "core/DateTimeSerial.h"
#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "platform/Error.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

// Checks that a quick reminder is appended to the task file on disk as a one-time Alarm, and that
// nothing already there is lost. A test puts bytes on disk, calls appendQuickReminder on the
// shared file_, then reads the result back through a fresh TaskFile or as raw bytes, so that the
// document file_ holds in memory cannot hide a bad save. Two tests load file_ first and then
// change the disk behind it, which shows that the append starts from the disk. Where the file does
// not read, the call must throw and leave the disk as it was.
const char kTasks[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Tasks>\n"
                      "  <Alarm><GUID>A</GUID><Title>起床</Title><State>1</State></Alarm>\n"
                      "</Tasks>\n";

using Fields = std::vector<std::pair<QString, QString>>;

class QuickReminderTest : public ::testing::Test {
protected:
    // Goes straight to disk and leaves file_ as it is, so a test can change the file behind a
    // loaded document. Opening with WriteOnly drops the old content.
    void write(const QByteArray& bytes) {
        QFile f(file_.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A file that cannot be opened gives the same empty array as an empty file, so a test for a
    // missing file has to ask QFile::exists.
    QByteArray read() const {
        QFile f(file_.path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file as a fresh reader sees it: the tasks' names, and the fields of the last one in
    // their order.
    QStringList taskNames() {
        TaskFile fresh(file_.path());
        EXPECT_TRUE(fresh.load()) << fresh.lastError().toStdString();
        QStringList names;
        for (int i = 0; i < fresh.root().childCount(); ++i)
            names << fresh.root().child(i).name();
        return names;
    }
    Fields lastTaskFields() {
        TaskFile fresh(file_.path());
        // EXPECT and not ASSERT: the fatal macros need a function that returns void.
        EXPECT_TRUE(fresh.load()) << fresh.lastError().toStdString();
        const XmlElement task = fresh.root().child(fresh.root().childCount() - 1);
        Fields fields;
        for (int i = 0; i < task.childCount(); ++i)
            fields.emplace_back(task.child(i).name(), task.child(i).text());
        return fields;
    }

    QTemporaryDir dir_;
    // Must stay below dir_: members are initialised in the order they are declared, and this path
    // is built from dir_.
    TaskFile file_{dir_.filePath(QStringLiteral("Date.xml"))};
};

TEST_F(QuickReminderTest, AppendsAOneTimeAlarmWithItsFieldsInOrder) {
    write(kTasks);
    // The 250 ms show up twice below: as the end of the GUID, and in Time, where 08:05:00.250 is
    // 29100.25 / 86400 = 0.3368084491 of the day.
    const QDateTime now(QDate(2026, 12, 15), QTime(8, 0, 0, 250));
    appendQuickReminder(file_, now, 5);

    EXPECT_EQ(taskNames(), (QStringList{"Alarm", "Alarm"}));
    const Fields expected = {
        {"GUID", "20261215080000250"},
        {"Title", "5分钟快捷提醒"},
        {"Date", "46371"},
        {"Time", "46371.3368084491"},
        {"Cycle", "1"},
        {"AlarmBetween", "-2"},
        {"Content", "5分钟快捷提醒到了！"},
        {"Music", "1"},
        {"SpeakTime", "0"},
        {"State", "1"},
        {"CycleSet", ""},
    };
    EXPECT_EQ(lastTaskFields(), expected);
    // The task that was there is untouched.
    EXPECT_TRUE(read().contains("<GUID>A</GUID>"));
}

// The target and its day, for lengths that stay on the day and that cross midnight or a month.
TEST_F(QuickReminderTest, TargetDayAndTimeOfDay) {
    struct Case {
        QDateTime now;
        int minutes;
        QDate day;
        QTime time;
    };
    // The fourth case ends at 23:59:59.999: it must stay on the 15th and read as 23:59:59, cut and
    // not rounded up to midnight. The fifth, a millisecond later, is 00:00 of the next day.
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 250)), 1, QDate(2026, 12, 15),
         QTime(8, 1, 0)},
        {QDateTime(QDate(2026, 12, 15), QTime(23, 55, 0)), 10, QDate(2026, 12, 16), QTime(0, 5, 0)},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 45, 30)), 30, QDate(2027, 1, 1),
         QTime(0, 15, 30)},
        {QDateTime(QDate(2026, 12, 15), QTime(23, 29, 59, 999)), 30, QDate(2026, 12, 15),
         QTime(23, 59, 59)},
        {QDateTime(QDate(2026, 12, 15), QTime(23, 30, 0)), 30, QDate(2026, 12, 16), QTime(0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Starts each case from one task again, so the reminder is always child 1.
        write(kTasks);
        appendQuickReminder(file_, c.now, c.minutes);
        TaskFile fresh(file_.path());
        ASSERT_TRUE(fresh.load());
        const XmlElement task = fresh.root().child(1);
        const QString where =
            c.now.toString(Qt::ISODateWithMs) + " + " + QString::number(c.minutes);
        EXPECT_EQ(task.field("Date"), formatNumber(daySerial(c.day))) << where.toStdString();
        const auto time = parseNumber(task.field("Time"));
        ASSERT_TRUE(time) << where.toStdString();
        EXPECT_EQ(dateFromSerial(*time), c.day) << where.toStdString();
        EXPECT_EQ(timeOfDay(*time), c.time) << where.toStdString();
        EXPECT_EQ(task.field("Title"), quickReminderTitle(c.minutes));
        EXPECT_EQ(task.field("GUID"), makeGuid(c.now)); // the moment chosen, not the target
    }
}

TEST_F(QuickReminderTest, TwoRemindersOfTheSameLengthAreTwoTasks) {
    write(kTasks);
    // Five milliseconds are written as "05" in the GUID, while 205 ms, reached after adding 1200
    // ms, keep their three digits. The two GUIDs therefore differ in length as well as in value.
    const QDateTime now(QDate(2026, 12, 15), QTime(8, 0, 0, 5));
    appendQuickReminder(file_, now, 3);
    appendQuickReminder(file_, now.addMSecs(1200), 3);

    TaskFile fresh(file_.path());
    ASSERT_TRUE(fresh.load());
    ASSERT_EQ(fresh.root().childCount(), 3);
    EXPECT_EQ(fresh.root().child(1).field("GUID"), "2026121508000005");
    EXPECT_EQ(fresh.root().child(2).field("GUID"), "20261215080001205");
}

TEST_F(QuickReminderTest, KeepsWhatTheManagerWroteSinceTheLastRead) {
    write(kTasks);
    // Leaves file_ holding the one-task document, so an append that trusted memory would save
    // without the Open task written next.
    ASSERT_TRUE(file_.load());
    // The manager adds a task after the monitor's last read, without telling it.
    write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tasks>\n"
          "  <Alarm><GUID>A</GUID><State>1</State></Alarm>\n"
          "  <Open><GUID>NEW</GUID><State>1</State></Open>\n</Tasks>\n");
    appendQuickReminder(file_, QDateTime(QDate(2026, 12, 15), QTime(8, 0)), 1);

    EXPECT_EQ(taskNames(), (QStringList{"Alarm", "Open", "Alarm"}));
    EXPECT_TRUE(read().contains("<GUID>NEW</GUID>"));
    // The document in memory is the one just saved.
    EXPECT_EQ(file_.root().childCount(), 3);
}

TEST_F(QuickReminderTest, AFileThatDoesNotReadIsNotWritten) {
    const QByteArray broken = "<?xml version=\"1.0\"?>\n<Tasks>\n  <Alarm><GUID>A</Alarm>\n";
    write(kTasks);
    // With a good document already in memory, only a new read of the disk can fail below.
    ASSERT_TRUE(file_.load());
    write(broken);
    try {
        appendQuickReminder(file_, QDateTime(QDate(2026, 12, 15), QTime(8, 0)), 5);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.text().contains(file_.path())) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("第 3 行"))) << error.text().toStdString();
    }
    EXPECT_EQ(read(), broken);

    // A missing file is not created either.
    QFile::remove(file_.path());
    EXPECT_THROW(appendQuickReminder(file_, QDateTime(QDate(2026, 12, 15), QTime(8, 0)), 5), Error);
    EXPECT_FALSE(QFile::exists(file_.path()));
}

} // namespace
