// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The command line of the manager, run as the real program on temporary folders with a fake
// clock at 2026-12-15 07:00:00 (a Tuesday), under this test's own session bus.

#include "core/DateTimeSerial.h"
#include "core/Lunar.h"
#include "core/Refusal.h"
#include "core/TaskFile.h"
#include "core/TaskRecord.h"
#include "monitor/schedule/DayTable.h"
#include "platform/BusEndpoint.h"
#include "platform/MonitorBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaClassInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

// Each test starts the real executable on a temporary folder and judges it by exit status,
// standard output, standard error and the files left behind. Folder owns the directory,
// startTikora sets up the environment, and finish runs this process's event loop until the child
// ends, so a StandInMonitor living here can answer it over D-Bus. Files are then read back through
// the same TaskFile, readTasks and buildDayTable code that the tests link in. Across the suites,
// status 0 means done, 1 a task file that cannot be used and 2 a refused command. Parameterized
// suites hold the accepted and the refused command lines, and single tests cover listing,
// settings, locking and notifications.
const char* const Now = "2026-12-15 07:00:00";

struct Outcome {
    // Stays -1 unless the program ended normally, so a crash can never be mistaken for the exit
    // codes 0, 1 and 2 that the tests expect.
    int status = -1;
    QString out;
    QString err;
};

// Starts the program and returns at once, which lets a test have several running together. The
// caller owns the returned process: finish() takes it over, or the test wraps it in its own
// unique_ptr. The environment is copied from this process at the moment of the call, so a variable
// such as TZ has to be set beforehand.
QProcess* startTikora(const QStringList& arguments, const char* now = Now, bool withBus = true) {
    auto* process = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libfaketime preloaded (the faketime wrapper's semaphores collide now and then when
    // several tests start it at once).
    env.insert(QStringLiteral("LD_PRELOAD"),
               QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"));
    // With the leading @ the fake clock starts at the given moment and then runs on; it is not
    // frozen. Times taken by the program can therefore lie a little after `now`, which is why
    // tests compare a GUID's prefix or allow a tolerance.
    env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@") + QLatin1String(now));
    // The monotonic clock stays real, so timeouts and waits inside the program last as long as
    // they should while only the calendar time is shifted.
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // Without this variable the child is not told of the test's session bus. Tests use it to show
    // that a command works with no bus, or to run the child while this process is not serving bus
    // calls.
    if (!withBus)
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process->setProcessEnvironment(env);
    process->start(QStringLiteral(VELMORA_TIKORA), arguments);
    return process;
}

// Runs Tikora to its end while this process answers on the bus.
Outcome finish(QProcess* process) {
    // Takes ownership, so the process object is deleted on return and the caller's pointer must
    // not be used again.
    std::unique_ptr<QProcess> owned(process);
    // Waits in slices of 10 ms and handles events between them. One long blocking wait would leave
    // the child's D-Bus call to a StandInMonitor unanswered, since that object lives in this very
    // thread. The loop has no limit of its own, so a test that expects a possible hang must wait
    // by itself with a timeout.
    while (process->state() != QProcess::NotRunning && !process->waitForFinished(10))
        QCoreApplication::processEvents();
    // When the wait reports the end, the loop stops without another pass over the events. This
    // last pass delivers what the child sent just before it exited, so the counters of a
    // StandInMonitor are up to date when the caller reads them.
    QCoreApplication::processEvents();
    return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
            QString::fromUtf8(process->readAllStandardOutput()),
            QString::fromUtf8(process->readAllStandardError())};
}

// Runs a command exactly as given, with no folder added. Folder::run builds on it; a test calls it
// directly when it needs to switch the bus off, and then has to pass --folder itself.
Outcome tikora(const QStringList& arguments, const char* now = Now, bool withBus = true) {
    return finish(startTikora(arguments, now, withBus));
}

// A private directory for one test, removed with everything in it when the object goes out of
// scope. It holds only the directory, so its methods are const although they change files on disk.
class Folder {
public:
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    // Gives an empty array when the file cannot be opened, so a missing file and an empty one look
    // alike here. Tests that care about the difference ask QFile::exists.
    QByteArray read(const QString& name = QStringLiteral("Date.xml")) const {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole content, since opening for writing alone truncates the file. The bytes go
    // in unchanged, which lets a test store malformed XML and later compare the file byte for
    // byte.
    void write(const QByteArray& text, const QString& name = QStringLiteral("Date.xml")) const {
        QFile f(file(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    // The list is taken by value, so appending to it leaves the caller's arguments reusable for
    // the next run. The folder always comes last, which matters for a command that ends in an
    // option without a value: for "add alarm --at" the program sees "--at --folder ..." and is
    // still expected to report that --at lacks its value.
    Outcome run(QStringList arguments, const char* now = Now) const {
        arguments << QStringLiteral("--folder") << path();
        return tikora(arguments, now);
    }

private:
    QTemporaryDir dir_;
};

// A file with a task, the desktop countdown record, an element the monitor does not know and a
// field of a later version.
const QByteArray Existing = R"(<?xml version="1.0" encoding="UTF-8"?>
<Data>
  <Alarm><GUID>A1</GUID><Title>早会</Title><Time>0.375</Time><Cycle>5</Cycle><CycleSet>12345</CycleSet><State>1</State><Colour>red</Colour></Alarm>
  <TableCountDown><Title>新年</Title><Date>46388</Date></TableCountDown>
  <Bogus>text</Bogus>
  <Alarm><GUID>A2</GUID><Title>吃药</Title><Date>46371</Date><Time>0.5</Time><Cycle>1</Cycle><State>3</State></Alarm>
</Data>
)";

// ---- each kind added reads back through the monitor's build as the intended rows ----

struct RoundTrip {
    // Becomes the suffix of the test's name, so it must be unique within the suite and made of
    // characters that a C++ identifier allows.
    const char* name;
    // The word FOLDER inside an argument is replaced by the temporary folder's path when the test
    // runs, because the path is not known while the table is built.
    QStringList arguments;
    // The moment for which the monitor's day table is built, apart from the moment of adding,
    // which is always Now. A later moment shows whether a repetition still lands on the right day:
    // the monthly task added on 15 December is built on 4 January to find its row for the 5th.
    const char* buildAt;
    std::vector<const char*> rows; // "yyyy-MM-dd HH:mm:ss" of the task's rows in that build
    // Keys must be among those the test body translates; another key yields "?" and fails. The
    // values are checked on every row of the build, and a case lists only the fields it is about.
    QMap<QString, QString> fields; // more fields the rows carry
};

// Carries no state of its own: each case makes a fresh Folder, so cases do not see each other's
// tasks.
class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

// Adds one task through the command line, loads the written file in this process, builds the
// monitor's rows for the case's moment and compares them with the intended ones. The check thus
// covers the whole way from option to stored field to scheduled row, not just the text of the
// file.
TEST_P(RoundTripTest, ReadsBackAsTheIntendedRows) {
    const RoundTrip& c = GetParam();
    Folder folder;
    // The content does not matter, only that the file exists: a sound or a path naming a missing
    // file is refused by add, as the refusal cases show.
    folder.write("ring", QStringLiteral("ring.ogg"));
    QStringList arguments = c.arguments;
    arguments.replaceInStrings(QStringLiteral("FOLDER"), folder.path());
    const Outcome run = folder.run(arguments);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString guid = run.out.trimmed();
    // The prefix is the date, the hour 07 and the first digit of the minute. It leaves room for a
    // clock that has run on by up to ten minutes, while the remaining digits are only required to
    // be there, at least 16 characters in all.
    EXPECT_TRUE(guid.startsWith(QStringLiteral("20261215070")) && guid.size() >= 16)
        << guid.toStdString();

    TaskFile file(folder.file(QStringLiteral("Date.xml")));
    ASSERT_TRUE(file.load()) << file.lastError().toStdString();
    // The build takes its moment as an argument and needs no fake clock in this process.
    const DayTable table =
        buildDayTable(file, QDateTime::fromString(QString::fromLatin1(c.buildAt),
                                                  QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .rows;
    QStringList rows;
    for (const DayRow& row : table) {
        // The folder holds a single task, so every row must carry the GUID that add printed. This
        // proves that the printed GUID is the stored one, on which enable, disable, skip and
        // remove depend.
        EXPECT_EQ(row.GUID, guid);
        rows << QDateTime(row.Date, row.Time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (auto it = c.fields.cbegin(); it != c.fields.cend(); ++it) {
            // The row's typed values as the file's text; the repetition's parameter the row
            // keeps only in its rule, from the file (its effect shows in the rows' moments).
            const bool numbered = row.Type == TaskType::Shut || row.Type == TaskType::Birthday;
            // A birthday's parameter is put together from the parsed month, day and year, for
            // example 12, 20 and 1990 into "12-20-1990", so the test sees what the monitor
            // understood. For other types it is read from the file, where row.ID is the position
            // of the task's element under the root.
            const QString cycleSet =
                row.Type == TaskType::Birthday
                    ? QStringLiteral("%1-%2-%3")
                          .arg(twoDigits(row.Birth.month), twoDigits(row.Birth.day))
                          .arg(row.Birth.year)
                    : file.root().child(row.ID).field(QStringLiteral("CycleSet"));
            // Turns typed members back into the text forms that the cases use. Content is a number
            // for a power action (restart is "4") and for a birthday (the days ahead), and text
            // otherwise; Calendar is "2" for a lunar date and "1" for a solar one.
            const QString value =
                it.key() == u"Type"       ? taskElementName(row.Type)
                : it.key() == u"Title"    ? row.Title
                : it.key() == u"Cycle"    ? cycleCode(row.Cycle)
                : it.key() == u"CycleSet" ? cycleSet
                : it.key() == u"Content"
                    ? (numbered ? QString::number(row.Content.number) : row.Content.text)
                : it.key() == u"Music"        ? row.Music
                : it.key() == u"SpeakTime"    ? QString::number(int(row.SpeakTime))
                : it.key() == u"Calendar"     ? QLatin1String(row.Calendar ? "2" : "1")
                : it.key() == u"AlarmBetween" ? QString::number(row.alarmBetween())
                                              : QStringLiteral("?");
            // The same placeholder as in the arguments, replaced here because the stored path is
            // the real one.
            QString expected = it.value();
            expected.replace(QStringLiteral("FOLDER"), folder.path());
            EXPECT_EQ(value, expected) << it.key().toStdString();
        }
    }
    QStringList expected;
    for (const char* row : c.rows)
        expected << QString::fromLatin1(row);
    // Compares count, order and moments together. It also guards the field checks above: a build
    // without rows would skip them, but every case expects at least one row, so it fails here.
    EXPECT_EQ(rows, expected);
}

// Build moments sit near the edges. Built on the 15th at 07:00, a daily task gives that day's row
// and the next day's. Three days counted from the 14th land on the 17th. An interval of 3652058
// days carries 0001-01-01 exactly to 9999-12-31. Weekdays given as 53 are stored sorted as 35, and
// the 16th is a Wednesday. Hourly and minute repetitions give one row at their starting time, even
// when the build comes later that day. A birthday on the 20th with 3 days ahead rings on the 17th,
// at 08:00 when no time is given.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RoundTripTest,
    ::testing::Values(
        RoundTrip{"OneTimeAlarm",
                  {"add", "alarm", "--at", "2026-12-15 08:00", "--title", "起床", "--text",
                   "该起床了", "--ring", "once", "--speak"},
                  "2026-12-15 07:00:00",
                  {"2026-12-15 08:00:00"},
                  {{"Type", "Alarm"},
                   {"Title", "起床"},
                   {"Cycle", "1"},
                   {"Content", "该起床了"},
                   {"AlarmBetween", "-2"},
                   {"SpeakTime", "1"},
                   {"Music", "1"}}},
        RoundTrip{"AlarmWithSecondsAndSound",
                  {"add", "alarm", "--at", "2026-12-16 06:30:45", "--sound", "FOLDER/ring.ogg",
                   "--ring", "5"},
                  "2026-12-15 07:00:00",
                  {"2026-12-16 06:30:45"},
                  {{"Music", "FOLDER/ring.ogg"}, {"AlarmBetween", "5"}, {"SpeakTime", "0"}}},
        RoundTrip{"Daily",
                  {"add", "alarm", "--time", "09:00", "--daily"},
                  "2026-12-15 07:00:00",
                  {"2026-12-15 09:00:00", "2026-12-16 09:00:00"},
                  {{"Cycle", "2"}, {"CycleSet", "1"}, {"AlarmBetween", "-1"}}},
        RoundTrip{"EveryThreeDaysFrom",
                  {"add", "alarm", "--time", "06:15", "--every-days", "3", "--from", "2026-12-14"},
                  "2026-12-17 05:00:00",
                  {"2026-12-17 06:15:00"},
                  {{"Cycle", "2"}, {"CycleSet", "3"}}},
        RoundTrip{
            "LongestInterval",
            {"add", "alarm", "--time", "08:00", "--every-days", "3652058", "--from", "0001-01-01"},
            "9999-12-31 07:00:00",
            {"9999-12-31 08:00:00"},
            {{"Cycle", "2"}, {"CycleSet", "3652058"}}},
        RoundTrip{"EveryTwoHours",
                  {"add", "alarm", "--time", "08:00", "--every-hours", "2"},
                  "2026-12-16 05:00:00",
                  {"2026-12-16 08:00:00"},
                  {{"Cycle", "3"}, {"CycleSet", "2"}}},
        RoundTrip{"EveryThirtyMinutesWithinAWindow",
                  {"add", "alarm", "--time", "08:10", "--every-minutes", "30", "--valid",
                   "2026-12-16 00:00,2026-12-18 00:00"},
                  "2026-12-17 12:00:00",
                  {"2026-12-17 08:10:00"},
                  {{"Cycle", "4"}, {"CycleSet", "30"}}},
        RoundTrip{
            "WeeklyBuiltOnWednesday",
            {"add", "open", "--time", "07:30", "--weekly", "53", "--path", "FOLDER/ring.ogg"},
            "2026-12-16 06:00:00",
            {"2026-12-16 07:30:00"},
            {{"Type", "Open"}, {"Cycle", "5"}, {"CycleSet", "35"}, {"Music", "FOLDER/ring.ogg"}}},
        RoundTrip{"Monthly",
                  {"add", "alarm", "--time", "10:00", "--monthly", "5"},
                  "2027-01-04 12:00:00",
                  {"2027-01-05 10:00:00"},
                  {{"Cycle", "6"}, {"CycleSet", "05"}}},
        RoundTrip{"Yearly",
                  {"add", "alarm", "--time", "10:00", "--yearly", "03-08"},
                  "2027-03-08 06:00:00",
                  {"2027-03-08 10:00:00"},
                  {{"Cycle", "7"}, {"CycleSet", "03-08"}}},
        RoundTrip{"PowerAction",
                  {"add", "shut", "--at", "2026-12-15 23:00", "--action", "restart", "--countdown",
                   "30", "--speak"},
                  "2026-12-15 07:00:00",
                  {"2026-12-15 23:00:00"},
                  {{"Type", "Shut"},
                   {"Title", "重启"},
                   {"Content", "4"},
                   {"AlarmBetween", "30"},
                   {"SpeakTime", "1"}}},
        RoundTrip{"OpenAnAddress",
                  {"add", "open", "--at", "2026-12-15 12:00", "--path", "https://example.com/a"},
                  "2026-12-15 07:00:00",
                  {"2026-12-15 12:00:00"},
                  {{"Type", "Open"}, {"Music", "https://example.com/a"}}},
        RoundTrip{"CountdownEnd",
                  {"add", "countdown", "--at", "2026-12-20 12:00", "--title", "考试"},
                  "2026-12-19 13:00:00",
                  {"2026-12-20 12:00:00"},
                  {{"Type", "CountDown"}, {"Cycle", "8"}, {"Title", "考试"}}},
        RoundTrip{"SolarBirthdayAhead",
                  {"add", "birthday", "--born", "1990-12-20", "--ahead", "3", "--title", "小明"},
                  "2026-12-17 07:00:00",
                  {"2026-12-17 08:00:00"},
                  {{"Type", "Birthday"},
                   {"Cycle", "9"},
                   {"CycleSet", "12-20-1990"},
                   {"Content", "3"},
                   {"Calendar", "1"},
                   {"AlarmBetween", "-1"}}},
        RoundTrip{"LunarBirthday",
                  {"add", "birthday", "--born", "1990-01-01", "--lunar", "--time", "09:00",
                   "--title", "奶奶"},
                  "2027-02-05 12:00:00",
                  {"2027-02-06 09:00:00"},
                  {{"Cycle", "9"}, {"CycleSet", "01-01-1990"}, {"Calendar", "2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- refusals: status 2, the option named, the file unchanged ----

struct Refused {
    // The test's name suffix, under the same rule as in RoundTrip: unique in the suite and valid
    // in an identifier.
    const char* name;
    // The word SHORT_LUNAR is replaced by a computed date when the test runs, since it depends on
    // the lunar calendar's data.
    QStringList arguments;
    // A part that standard error must contain, as UTF-8. Some cases pin the full sentence, others
    // just the option or word at fault, so their wording can change without touching the table.
    const char* mentions;
};

// A lunar day that a year lacks: day 30 of a month of 29 days in lunar 2027.
QString shortLunarMonthDay30() {
    // Looks for the first of the twelve regular months with 29 days and names its day 30. If month
    // 2 were the first such month, the result would be "2027-02-30". Asking the calendar code
    // avoids a month number fixed by hand; without any short month the result is empty.
    for (int month = 1; month <= 12; ++month)
        if (lunar::monthDays(2027, month) == 29)
            return QStringLiteral("2027-%1-30").arg(month, 2, 10, QLatin1Char('0'));
    return {};
}

class RefusalTest : public ::testing::TestWithParam<Refused> {};

// Starts from a file with known content, runs the refused command and checks four things: the
// status, the words, the silence on standard output and the untouched bytes of the file. Standard
// output matters to scripts, which would take anything printed by add for a GUID.
TEST_P(RefusalTest, ExitsWithTwoNamingTheOptionAndChangesNothing) {
    const Refused& c = GetParam();
    Folder folder;
    // The file must exist beforehand. Otherwise a command such as disable would fail with status 1
    // for the missing file before its GUID is looked at, and there would be no content to prove
    // unchanged.
    folder.write(Existing);
    QStringList arguments = c.arguments;
    arguments.replaceInStrings(QStringLiteral("SHORT_LUNAR"), shortLunarMonthDay30());
    const Outcome run = folder.run(arguments);
    EXPECT_EQ(run.status, 2) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.mentions))) << run.err.toStdString();
    // Said in Chinese, like everything the user reads.
    EXPECT_TRUE(std::any_of(run.err.cbegin(), run.err.cend(), [](QChar ch) {
        // The main block of Chinese ideographs. One such character is enough, because option
        // names, paths and values in the message are rightly in Latin letters.
        return ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF;
    })) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // Compared as raw bytes, so even rewriting the file with the same tasks but other spacing
    // would count as a change.
    EXPECT_EQ(folder.read(), Existing);
}

// Many cases stand just beyond a limit: 06:59 is one minute before the clock, 3652059 is one more
// than the longest interval accepted above, and 366 days ahead is one over the limit. The value
// 99999999999 does not fit in 32 bits, yet the day interval's message must repeat it whole, not as
// a wrapped number. The yearly 02-29 is a valid day, but its window covers only 2027, which is no
// leap year, so it can never occur.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        Refused{
            "Past",
            {"add", "alarm", "--at", "2026-12-15 06:59"},
            "--at: 时间已过，请选择将来的时间（2026-12-15 06:59:00，现在是 2026-12-15 07:00:00）"},
        Refused{"February30", {"add", "alarm", "--at", "2027-02-30 08:00"}, "--at"},
        Refused{"LunarDayTheYearLacks",
                {"add", "birthday", "--born", "SHORT_LUNAR", "--lunar"},
                "--born: 农历 2027 年没有"},
        Refused{"SolarDayThatDoesNotExist", {"add", "birthday", "--born", "1990-02-30"}, "--born"},
        Refused{
            "BirthdayWithoutItsDate", {"add", "birthday", "--ahead", "3"}, "--born: 请填写生日"},
        Refused{"WeekdayEight", {"add", "alarm", "--time", "08:00", "--weekly", "18"}, "--weekly"},
        Refused{"IntervalZero",
                {"add", "alarm", "--time", "08:00", "--every-days", "0"},
                "--every-days"},
        Refused{"IntervalBeyondTheCalendar",
                {"add", "alarm", "--time", "08:00", "--every-days", "3652059"},
                "--every-days: 3652059 超出 1 到 3652058 的范围"},
        Refused{"IntervalOfTenDigits",
                {"add", "alarm", "--time", "08:00", "--every-days", "99999999999"},
                "--every-days: 99999999999 超出 1 到 3652058 的范围"},
        Refused{"HoursOfTenDigits",
                {"add", "alarm", "--time", "08:00", "--every-hours", "99999999999"},
                "--every-hours: 间隔须为 1 到 24 小时"},
        Refused{"HoursZero",
                {"add", "alarm", "--time", "08:00", "--every-hours", "0"},
                "--every-hours"},
        Refused{"UnknownOption",
                {"add", "alarm", "--at", "2026-12-16 08:00", "--colour", "red"},
                "--colour: 没有这个选项"},
        Refused{"OptionOfAnotherType",
                {"add", "alarm", "--at", "2026-12-16 08:00", "--action", "sleep"},
                "--action"},
        Refused{"TimeWithoutRepetition", {"add", "alarm", "--time", "08:00"}, "--time"},
        Refused{"TwoRepetitions",
                {"add", "alarm", "--time", "08:00", "--daily", "--monthly", "3"},
                "--monthly: 只能有一种重复方式：已经给了 --daily"},
        Refused{
            "OnceWithARepetition", {"add", "alarm", "--at", "2026-12-16 08:00", "--daily"}, "--at"},
        Refused{"NoWhen", {"add", "alarm"}, "--at"},
        Refused{
            "BadRing", {"add", "alarm", "--at", "2026-12-16 08:00", "--ring", "loud"}, "--ring"},
        Refused{"MissingSound",
                {"add", "alarm", "--at", "2026-12-16 08:00", "--sound", "/nonexistent/x.ogg"},
                "--sound"},
        Refused{"WindowReversed",
                {"add", "alarm", "--time", "08:00", "--daily", "--valid",
                 "2027-01-02 00:00,2027-01-01 00:00"},
                "--valid"},
        Refused{"WindowOver",
                {"add", "alarm", "--time", "08:00", "--daily", "--valid",
                 "2026-01-01 00:00,2026-02-01 00:00"},
                "--valid"},
        Refused{"WindowOnOnce",
                {"add", "alarm", "--at", "2026-12-16 08:00", "--valid",
                 "2026-12-16 00:00,2026-12-17 00:00"},
                "--valid"},
        Refused{"Yearly0230", {"add", "alarm", "--time", "08:00", "--yearly", "02-30"}, "--yearly"},
        Refused{"Monthly32", {"add", "alarm", "--time", "08:00", "--monthly", "32"}, "--monthly"},
        Refused{"OpenWithoutPath", {"add", "open", "--at", "2026-12-16 08:00"}, "--path"},
        Refused{"OpenMissingFile",
                {"add", "open", "--at", "2026-12-16 08:00", "--path", "/nonexistent/thing"},
                "--path: 没有这个文件或文件夹：/nonexistent/thing"},
        Refused{"OpenBlankPath",
                {"add", "open", "--at", "2026-12-16 08:00", "--path", "  "},
                "--path: 请选择要打开的文件、程序或网址"},
        Refused{"MinutesZero",
                {"add", "alarm", "--time", "08:00", "--every-minutes", "0"},
                "--every-minutes: 间隔须为 1 到 1440 分钟"},
        Refused{"AheadOverAYear",
                {"add", "birthday", "--born", "1990-03-08", "--ahead", "366"},
                "--ahead: 提前天数须为 0 到 365"},
        Refused{
            "PowerCountdownZero",
            {"add", "shut", "--at", "2026-12-16 08:00", "--action", "sleep", "--countdown", "0"},
            "--countdown: 倒计时须为 1 到 86400 秒"},
        Refused{"YearlyNeverInItsWindow",
                {"add", "alarm", "--time", "08:00", "--yearly", "02-29", "--valid",
                 "2027-01-01 00:00,2027-12-31 00:00"},
                "--valid: 这个任务永远不会发生"},
        Refused{"UnknownPowerAction",
                {"add", "shut", "--at", "2026-12-16 08:00", "--action", "explode"},
                "--action"},
        Refused{
            "CountdownRepeating", {"add", "countdown", "--time", "08:00", "--daily"}, "--daily"},
        Refused{"UnknownType", {"add", "meeting", "--at", "2026-12-16 08:00"}, "meeting"},
        Refused{"WakeAndNoWake",
                {"add", "alarm", "--at", "2026-12-16 08:00", "--wake", "--no-wake"},
                "--no-wake: --wake 和 --no-wake 只能给一个"},
        Refused{"FadeInTooShort",
                {"add", "alarm", "--at", "2026-12-16 08:00", "--fade-in", "3"},
                "--fade-in: 音量渐强须为 5 到 60 秒（0 为不渐强）"},
        Refused{"FadeInForAPowerAction",
                {"add", "shut", "--at", "2026-12-16 08:00", "--action", "sleep", "--fade-in", "10"},
                "--fade-in"},
        Refused{"WakeForAPowerAction",
                {"add", "shut", "--at", "2026-12-16 08:00", "--action", "sleep", "--wake"},
                "--wake"},
        Refused{"UnknownCommand", {"frobnicate"}, "frobnicate"},
        Refused{"MissingValue", {"add", "alarm", "--at"}, "--at: 缺少值"},
        Refused{"NoCommand", {"--json"}, "没有给出命令"},
        Refused{"ListTakesNoWord", {"list", "all"}, "用法：Tikora list [--json]"},
        Refused{"SettingsForm", {"settings", "get"}, "用法：Tikora settings get 节 键"},
        Refused{"AddWithoutType",
                {"add"},
                "用法：Tikora add alarm|open|shut|countdown|birthday [选项]"},
        Refused{"UnknownGuid", {"disable", "NOPE"}, "NOPE"},
        Refused{"RemoveUnknownGuid", {"remove", "NOPE"}, "NOPE"},
        Refused{"UnknownSetting", {"settings", "get", "Convention", "Colour"}, "Convention Colour"},
        Refused{"BadBoolean", {"settings", "set", "Convention", "DouDong", "maybe"}, "DouDong"},
        Refused{"VolumeOutOfRange", {"settings", "set", "Convention", "Volume", "101"}, "Volume"},
        Refused{"HourStyle13", {"settings", "set", "NumClock", "HourStyle", "13"}, "HourStyle"},
        Refused{"ShortClock", {"settings", "set", "SpeakTime", "Clock", "1111"}, "Clock"}),
    [](const auto& info) { return std::string(info.param.name); });

// Help is in Chinese, however it is asked for.
TEST(HelpTest, InChineseByEveryUsualWay) {
    Folder folder;
    const Outcome help = folder.run({"help"});
    ASSERT_EQ(help.status, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(u"用法：Tikora 命令 [选项]")) << help.out.toStdString();
    // Fragments of English help text. They are looked for one by one so that a single paragraph
    // left in English is caught and named.
    for (const char* word : {"Usage", "Works on", "prints", "Exit status", "Settings:"})
        EXPECT_FALSE(help.out.contains(QLatin1String(word))) << word;
    for (const char* command : {"list", "add", "remove", "skip", "settings", "--official-workdays"})
        EXPECT_TRUE(help.out.contains(QLatin1String(command))) << command;
    // The last form asks for help in the middle of an incomplete command. It must win over the
    // refusal that "add alarm" without a time would otherwise get, and every form must print the
    // same text.
    for (const QStringList& asked :
         {QStringList{"--help"}, QStringList{"-h"}, QStringList{"add", "alarm", "--help"}}) {
        const Outcome again = folder.run(asked);
        EXPECT_EQ(again.status, 0) << asked.join(' ').toStdString();
        EXPECT_EQ(again.out, help.out) << asked.join(' ').toStdString();
    }
}

// The command line says what the task window says, after the option it concerns.
TEST(RefusalWordsTest, TheCommandLineSaysWhatTheWindowSays) {
    // Only the frame around the message belongs to the command line: the program's name before it
    // and the line end after it. The expected sentence is produced by refusalText from the same
    // code, option and value, here the digit 8 taken out of "18", so a change of wording needs no
    // change here.
    Folder folder;
    const Outcome run = folder.run({"add", "alarm", "--time", "08:00", "--weekly", "18"});
    EXPECT_EQ(run.status, 2);
    const Refusal refusal = Refusal(RefusalCode::NotAWeekday, "--weekly").withValue("8");
    EXPECT_EQ(run.err, "Tikora: --weekly: " + refusalText(refusal) + '\n');
}

// ---- waking the computer ----

// Whether each new task wakes the computer: as the option says, else as Config.ini says.
TEST(WakeTest, TheOptionElseTheSettingDecides) {
    Folder folder;
    // Looks the task up in the file by GUID, as all the additions of this test pile up in one
    // folder. It tells three outcomes apart: the stored value, "absent" when the task has no such
    // field, and "no task" when the GUID is not found.
    const auto wakeOf = [&](const QString& guid) {
        TaskFile file(folder.file(QStringLiteral("Date.xml")));
        EXPECT_TRUE(file.load());
        for (const TaskRecord& task : readTasks(file))
            if (task.field(QStringLiteral("GUID")) == guid)
                return task.hasField(QStringLiteral("Wake")) ? task.field(QStringLiteral("Wake"))
                                                             : QStringLiteral("absent");
        return QStringLiteral("no task");
    };
    // Returns the GUID alone; the trim drops the line end that add prints after it.
    const auto add = [&](QStringList arguments) {
        const Outcome run = folder.run(arguments);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return run.out.trimmed();
    };
    const QStringList alarm = {"add", "alarm", "--at", "2026-12-16 07:30"};
    const QStringList countdown = {"add", "countdown", "--at", "2026-12-20 09:00"};
    const QStringList birthday = {"add", "birthday", "--born", "1990-12-20"};
    // A task that does not wake the computer has no Wake field at all, rather than one holding 0.
    // The later --no-wake case expects the same form.
    EXPECT_EQ(wakeOf(add(alarm)), "absent") << "off by default";
    EXPECT_EQ(wakeOf(add(alarm + QStringList{"--wake"})), "1");
    EXPECT_EQ(wakeOf(add(countdown + QStringList{"--wake"})), "1");

    // From here on the default is on. The setting is consulted when a task is added, so the same
    // arguments that gave "absent" before now give 1.
    ASSERT_EQ(folder.run({"settings", "set", "Convention", "WakeComputer", "1"}).status, 0);
    EXPECT_EQ(wakeOf(add(alarm)), "1");
    EXPECT_EQ(wakeOf(add(birthday)), "1");
    // The option beats the setting in this direction too, and leaves no field behind.
    EXPECT_EQ(wakeOf(add(countdown + QStringList{"--no-wake"})), "absent");
    // The setting must not leak into a type that does not support waking: the path is a web
    // address, so nothing has to exist on disk.
    EXPECT_EQ(
        wakeOf(add({"add", "open", "--at", "2026-12-16 07:30", "--path", "https://example.com"})),
        "absent")
        << "an open task never wakes the computer";
}

TEST(FadeInTest, TheOptionElseTheSettingDecidesAndSpokenTextIsAsked) {
    Folder folder;
    // Like the lookup in the waking test, but for a field named by the caller, since two fields
    // are followed here. A missing field and a missing task again give different words.
    const auto fieldOf = [&](const QString& guid, const QString& name) {
        TaskFile file(folder.file(QStringLiteral("Date.xml")));
        EXPECT_TRUE(file.load());
        for (const TaskRecord& task : readTasks(file))
            if (task.field(QStringLiteral("GUID")) == guid)
                return task.hasField(name) ? task.field(name) : QStringLiteral("absent");
        return QStringLiteral("no task");
    };
    const auto add = [&](QStringList arguments) {
        const Outcome run = folder.run(arguments);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        return run.out.trimmed();
    };
    const QStringList alarm = {"add", "alarm", "--at", "2026-12-16 07:30"};
    const QString plain = add(alarm);
    EXPECT_EQ(fieldOf(plain, "FadeIn"), "absent") << "off by default";
    EXPECT_EQ(fieldOf(plain, "SpeakText"), "absent");
    // 20 lies within the accepted 5 to 60 seconds. Both options are given together to show that
    // each reaches its own field.
    const QString rich = add(alarm + QStringList{"--fade-in", "20", "--speak-text"});
    EXPECT_EQ(fieldOf(rich, "FadeIn"), "20");
    EXPECT_EQ(fieldOf(rich, "SpeakText"), "1");

    ASSERT_EQ(folder.run({"settings", "set", "Convention", "FadeIn", "15"}).status, 0);
    EXPECT_EQ(fieldOf(add(alarm), "FadeIn"), "15");
    // Zero is accepted although it lies below 5, because it means no fade. It overrides the
    // setting of 15 and is stored by leaving the field out.
    EXPECT_EQ(fieldOf(add(alarm + QStringList{"--fade-in", "0"}), "FadeIn"), "absent");
}

// ---- the task file ----

TEST(TaskFileTest, AddCreatesAMissingFileAndListReadsIt) {
    Folder folder;
    // A folder without a task file is an empty list for reading and no error, while the commands
    // that change an existing task report the missing file.
    EXPECT_EQ(folder.run({"list"}).status, 0);
    EXPECT_FALSE(QFile::exists(folder.file("Date.xml"))) << "list creates nothing";
    const Outcome add = folder.run({"add", "alarm", "--at", "2026-12-15 08:00", "--title", "起床"});
    ASSERT_EQ(add.status, 0) << add.err.toStdString();
    const QByteArray text = folder.read();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text.data();
    TaskFile file(folder.file("Date.xml"));
    ASSERT_TRUE(file.load());
    EXPECT_EQ(file.root().name(), QStringLiteral("Data"));
    // The whole output is compared, header included, since the columns are separated by single
    // tabs and their order is what a reader of the plain list relies on.
    EXPECT_EQ(folder.run({"list"}).out,
              QStringLiteral("GUID\t类型\t状态\t重复\t下次时间\t标题\n") + add.out.trimmed() +
                  QStringLiteral("\t闹钟\t启用\t一次\t2026-12-15 08:00:00\t起床\n"));
}

TEST(TaskFileTest, AFileThatDoesNotParseIsNeverWritten) {
    Folder folder;
    // The Alarm element is never closed, so the end tag of Data does not match. All of it stands
    // on one line, hence the line number 1 expected in each message.
    const QByteArray broken = "<Data><Alarm><GUID>A1</GUID></Data>\n";
    folder.write(broken);
    for (const QStringList& arguments : {QStringList{"add", "alarm", "--at", "2026-12-16 08:00"},
                                         QStringList{"disable", "A1"}, QStringList{"list"}}) {
        const Outcome run = folder.run(arguments);
        EXPECT_EQ(run.status, 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(folder.file("Date.xml"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("第 1 行"))) << run.err.toStdString();
    }
    EXPECT_EQ(folder.read(), broken);
    // The command line has --folder twice here, because run() adds its own after the given one.
    // The expected status is 2, that of a refused command, and not the 1 of a file that cannot be
    // read.
    EXPECT_EQ(folder.run({"remove", "A1", "--folder", folder.file("nowhere")}).status, 2);
}

// A command that fails leaves the folder as it was, without a task file or its lock file; where
// the task file is missing, the message names it.
TEST(TaskFileTest, AFailedCommandLeavesNothingBehindAndNamesAMissingTaskFile) {
    Folder folder;
    // The commands that need a task already present. The same list is run twice: first in an empty
    // folder, then beside a file that lacks the GUID.
    const QStringList commands[] = {
        {"skip", "A9"}, {"unskip", "A9"}, {"remove", "A9"}, {"enable", "A9"}, {"disable", "A9"}};
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Outcome run = folder.run(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(
            run.err.contains(folder.file("Date.xml") + QStringLiteral("：文件或文件夹不存在")))
            << run.err.toStdString();
        // With no file at all the GUID is not the problem, so the message must not put the blame
        // on it.
        EXPECT_FALSE(run.err.contains(QStringLiteral("GUID"))) << run.err.toStdString();
        // Hidden and system entries are included, so a leftover lock file or a temporary one with
        // a leading dot would show up as well.
        EXPECT_EQ(
            QDir(folder.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList());
    }
    // Beside a task file: a GUID it does not hold.
    folder.write(Existing);
    // Now the file can be read and the argument is what is wrong, so the status changes from 1 to
    // 2 and the message names the GUID.
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Outcome run = folder.run(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.contains(QStringLiteral("A9"))) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(folder.file("Date.xml.lock")));
        EXPECT_EQ(folder.read(), Existing);
    }
}

TEST(TaskFileTest, ChangesKeepWhatTheyDoNotKnow) {
    Folder folder;
    folder.write(Existing);
    const Outcome add = folder.run({"add", "alarm", "--at", "2026-12-16 08:00"});
    ASSERT_EQ(add.status, 0) << add.err.toStdString();
    ASSERT_EQ(folder.run({"disable", "A1"}).status, 0);
    ASSERT_EQ(folder.run({"enable", "A2"}).status, 0);
    const QString text = QString::fromUtf8(folder.read());
    EXPECT_TRUE(text.contains("<Colour>red</Colour>")) << text.toStdString();
    // Both a re-indented record and one left on a single line are accepted. What counts is that
    // the countdown record survives a change made to other elements.
    EXPECT_TRUE(
        text.contains("<TableCountDown>\n    <Title>新年</Title>\n    <Date>46388</Date>\n  "
                      "</TableCountDown>") ||
        text.contains("<Title>新年</Title>"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("<Bogus>text</Bogus>")) << "nothing added to what it does not know";
    // An unknown element must not be completed with the fields of a task. Bogus has no GUID, and
    // an empty one written for it would alter data that the program does not understand.
    EXPECT_FALSE(text.contains("<GUID />")) << text.toStdString();
    EXPECT_FALSE(text.contains("<StartStopDate")) << "reading adds no field";

    TaskFile file(folder.file("Date.xml"));
    ASSERT_TRUE(file.load());
    const std::vector<TaskRecord> tasks = readTasks(file);
    // In file order these are A1, Bogus, A2 and the new alarm. The unknown element counts as a
    // task record and takes an index, while TableCountDown does not, so positions in this list
    // differ from positions under the root.
    ASSERT_EQ(tasks.size(), 4u); // the countdown record is no task
    EXPECT_EQ(tasks[0].field("State"), "0");
    EXPECT_EQ(tasks[1].element, "Bogus");
    // A2 was stored with state 3, which the list shows as completed; enabling sets it to 1.
    EXPECT_EQ(tasks[2].field("State"), "1");
    EXPECT_EQ(tasks[3].field("GUID"), add.out.trimmed());
    // Adding and enabling record the moment of the change (the task owes its occurrences from
    // then on); disabling does not.
    const double now = toSerial(QDateTime::fromString(Now, "yyyy-MM-dd HH:mm:ss"));
    for (const TaskRecord& changed : {tasks[2], tasks[3]}) {
        const std::optional<double> at = parseNumber(changed.field("ChangeTime"));
        ASSERT_TRUE(at) << changed.field("GUID").toStdString();
        EXPECT_NEAR(*at, now, 60.0 / 86400) << changed.field("GUID").toStdString();
    }
    EXPECT_FALSE(tasks[0].hasField("ChangeTime"));

    ASSERT_EQ(folder.run({"remove", "A2"}).status, 0);
    TaskFile after(folder.file("Date.xml"));
    ASSERT_TRUE(after.load());
    const std::vector<TaskRecord> left = readTasks(after);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(findTaskByGuid(after, "A2"), -1);
    // The new alarm moves from index 3 to 2 once A2 is gone. An index or position taken before a
    // removal must not be used after it.
    EXPECT_EQ(left[2].field("GUID"), add.out.trimmed());
}

TEST(ListTest, OneLinePerTaskAndJsonWithEveryField) {
    Folder folder;
    // Two countdowns, one still to end at 08:30 and one that ended a year ago.
    QByteArray existing = Existing;
    // In this serial count 46371 is 2026-12-15, the day of the fake clock. The fraction
    // 0.3541666666666667 is 8.5 hours of 24, thus 08:30, and 46006 lies 365 days earlier.
    existing.replace("</Data>",
                     "  <CountDown><GUID>A3</GUID><Title>开会</Title><Date>46371</Date>"
                     "<Time>0.3541666666666667</Time><Cycle>8</Cycle><State>1</State></CountDown>\n"
                     "  <CountDown><GUID>A4</GUID><Title>旧年</Title><Date>46006</Date>"
                     "<Time>0</Time><Cycle>8</Cycle><State>1</State></CountDown>\n</Data>");
    folder.write(existing);
    const Outcome text = folder.run({"list"});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    // In Chinese under a header, soonest first: the countdown that ended is done, the task
    // without a next occurrence comes last in file order.
    EXPECT_EQ(text.out, QStringLiteral("GUID\t类型\t状态\t重复\t下次时间\t标题\n"
                                       "A3\t倒计时\t启用\t倒计时\t2026-12-15 08:30:00\t开会\n"
                                       "A1\t闹钟\t启用\t每周一、二、三、四、五\t2026-12-15 "
                                       "09:00:00\t早会\n"
                                       "\tBogus\t已停用\t未知周期（）\t-\t\n"
                                       "A2\t闹钟\t已完成\t一次\t-\t吃药\n"
                                       "A4\t倒计时\t已完成\t倒计时\t-\t旧年\n"));
    const Outcome json = folder.run({"list", "--json"});
    ASSERT_EQ(json.status, 0);
    const QJsonArray array = QJsonDocument::fromJson(json.out.toUtf8()).array();
    // The same English keys and values as ever, in file order, for scripts.
    ASSERT_EQ(array.size(), 5);
    // The JSON keeps file order, so the indices are A1, Bogus, A2, A3 and A4, whereas the plain
    // list above puts A3 first for its earlier time.
    const QJsonObject first = array.at(0).toObject();
    EXPECT_EQ(first["guid"].toString(), "A1");
    EXPECT_EQ(first["type"].toString(), "Alarm");
    EXPECT_EQ(first["next"].toString(), "2026-12-15 09:00:00");
    EXPECT_EQ(first["state"].toString(), "active");
    EXPECT_EQ(first["fields"].toObject()["Colour"].toString(), "red");
    EXPECT_EQ(first["fields"].toObject()["CycleSet"].toString(), "12345");
    EXPECT_TRUE(array.at(2).toObject()["next"].isNull());
    // The stored state 3 of A2 comes out as "done". It has no next occurrence, so "next" is null
    // and not an empty string.
    EXPECT_EQ(array.at(2).toObject()["state"].toString(), "done");
    EXPECT_EQ(array.at(4).toObject()["type"].toString(), "CountDown");
    // A4 has ended and the plain list calls it completed, but its stored state is still 1 and the
    // JSON says "active". A script that wants to know whether something is still to come has to
    // look at "next".
    EXPECT_EQ(array.at(4).toObject()["state"].toString(), "active");
    // Written task by task, yet the very text of the whole document as it was written at once.
    EXPECT_EQ(json.out, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented)));
    // An empty list must still be a valid JSON document in the same layout: the opening bracket, a
    // line break and the closing bracket.
    folder.write("<?xml version=\"1.0\"?>\n<Data>\n</Data>\n");
    const Outcome none = folder.run({"list", "--json"});
    EXPECT_EQ(none.out, QStringLiteral("[\n]\n"));
}

// Control characters in a task's fields reach no terminal: the plain list writes them out as
// escapes, the JSON keeps them as they are (escaped by JSON itself).
TEST(ListTest, ControlCharactersInTitlesAreEscapedInThePlainList) {
    Folder folder;
    // The title mixes escape, bell, the one-character control 155, delete, a tab and a line break.
    // The carriage return and line feed stand raw in the XML, and the parser turns them into a
    // single line feed, so the JSON further down has no carriage return.
    folder.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data><Alarm><GUID>A&#27;1</GUID>"
                 "<Title>起床&#27;]0;标题&#7;&#27;[31m红&#155;2J&#127;\t\r\n末</Title>"
                 "<Date>46371</Date><Time>0.5</Time><Cycle>1</Cycle><State>1</State></Alarm>"
                 "</Data>\n");
    const Outcome text = folder.run({"list"});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_EQ(text.out.section(u'\n', 1, 1),
              QStringLiteral("A\\x1b1\t闹钟\t启用\t一次\t2026-12-15 12:00:00\t"
                             "起床\\x1b]0;标题\\x07\\x1b[31m红\\u009b2J\\x7f  末"));
    // Checks the whole output and not just the known title. Only the tabs and line ends of the
    // table itself may remain; the range 0x80 to 0x9f is excluded too, since terminals can act on
    // those characters as they do on escape sequences.
    for (const QChar c : text.out)
        EXPECT_TRUE(c == u'\n' || c == u'\t' ||
                    (c.unicode() >= 0x20 && c.unicode() != 0x7f &&
                     (c.unicode() < 0x80 || c.unicode() >= 0xa0)))
            << int(c.unicode());
    const Outcome json = folder.run({"list", "--json"});
    ASSERT_EQ(json.status, 0);
    QJsonParseError error{};
    const QJsonArray array = QJsonDocument::fromJson(json.out.toUtf8(), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    EXPECT_EQ(array.at(0).toObject()["title"].toString(),
              QStringLiteral("起床\x1b]0;标题\a\x1b[31m红\u009b2J\x7f\t\n末"));
    // The literal is split because a hexadecimal escape takes in every hex digit that follows.
    // Written in one piece, "\x1b1" would be a single character and not an escape followed by the
    // digit 1.
    EXPECT_EQ(array.at(0).toObject()["guid"].toString(), QStringLiteral("A\x1b"
                                                                        "1"));
}

// A FIFO or a device in place of the holiday schedule is named, and the list comes all the same.
TEST(ListTest, AHolidayScheduleThatIsNoFileNeverHangsTheList) {
    // The two kinds hang in different ways: opening a FIFO for reading blocks until someone writes
    // to it, and /dev/zero never comes to an end.
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo);
        Folder folder;
        folder.write(Existing);
        const QByteArray holidays = QFile::encodeName(folder.file("Holidays.txt"));
        ASSERT_EQ(fifo ? ::mkfifo(holidays.constData(), 0600)
                       : ::symlink("/dev/zero", holidays.constData()),
                  0);
        // Started by hand because finish() would wait for ever on a hanging child. The bus is
        // switched off since this process handles no events during the wait below. The unique_ptr
        // ends the child if the test returns early.
        std::unique_ptr<QProcess> process(
            startTikora({"list", "--folder", folder.path()}, Now, false));
        // A limit of 15 seconds turns a hang into a failed test. ASSERT is needed here, as the
        // exit code and output read afterwards mean something only once the process has ended.
        ASSERT_TRUE(process->waitForFinished(15000)) << "Tikora list hangs";
        EXPECT_EQ(process->exitCode(), 0);
        const QString err = QString::fromUtf8(process->readAllStandardError());
        // The trouble is a warning on standard error only. The status stays 0 and the tasks are
        // still printed, because the list can be made without that schedule.
        EXPECT_TRUE(err.contains(folder.file("Holidays.txt"))) << err.toStdString();
        EXPECT_TRUE(err.contains(fifo ? u"命名管道" : u"设备")) << err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(process->readAllStandardOutput()).contains(u"早会"));
    }
}

// A file whose document type hides markup in its literal or subset: a change either keeps the
// file readable or, for what a task file does not use, is refused before anything is written.
TEST(TaskFileTest, EveryChangeLeavesAFileThatReadsBack) {
    Folder folder;
    // The bracket stands inside the quoted system identifier and opens no subset, so code that
    // just searches for "[" would misjudge where the document type ends. The Note attribute adds a
    // second trap: its value holds double quotes, which must be escaped if it is written back
    // between double quotes.
    const QByteArray quoted = "<!DOCTYPE Data SYSTEM \"[\">\n<Data>\n<Alarm><GUID>A2</GUID>"
                              "<Title>说</Title><Note by='say \"hi\"'/><Date>46372</Date>"
                              "<Time>0.3333333333333333</Time><Cycle>1</Cycle><State>1</State>"
                              "</Alarm>\n</Data>\n";
    folder.write(quoted);
    const Outcome disabled = folder.run({"disable", "A2"});
    ASSERT_EQ(disabled.status, 0) << disabled.err.toStdString();
    // Reading again is the real check: disable reporting success does not prove that the saved
    // text still parses.
    const Outcome list = folder.run({"list"});
    ASSERT_EQ(list.status, 0) << list.err.toStdString() << folder.read().toStdString();
    EXPECT_TRUE(list.out.contains(u"A2\t闹钟\t已停用")) << list.out.toStdString();

    // Here the bracket opens a real internal subset with an entity declaration, which the program
    // refuses. The declaration stands on the first line, the one that the message must name.
    const QByteArray entity = "<!DOCTYPE Data [<!ENTITY b \"[\">]>\n<Data>\n<Alarm><GUID>A2</GUID>"
                              "<State>1</State></Alarm>\n</Data>\n";
    folder.write(entity);
    const Outcome refused = folder.run({"disable", "A2"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(folder.file("Date.xml"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(u"第 1 行")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(u"实体声明")) << refused.err.toStdString();
    EXPECT_EQ(folder.read(), entity);
}

// A task with a value no task can have never rings: the list says it is faulty, not on.
TEST(ListTest, ATaskWithAnImpossibleValueIsShownAsFaulty) {
    Folder folder;
    // E1 has the lowest 32-bit number as its interval, a value whose negation overflows. E2's date
    // is one past 2958465, the serial of 9999-12-31. E3 has an interval of 0 but is switched off.
    folder.write("<Data>\n<Alarm><GUID>E1</GUID><Title>每 N 天</Title><Date>46371</Date>"
                 "<Time>0.3333333333333333</Time><Cycle>2</Cycle><CycleSet>-2147483648</CycleSet>"
                 "<State>1</State></Alarm>\n<Alarm><GUID>E2</GUID><Title>远</Title>"
                 "<Date>2958466</Date><Time>0.5</Time><Cycle>1</Cycle><State>1</State></Alarm>\n"
                 "<Alarm><GUID>E3</GUID><Title>关</Title><Date>46371</Date><Time>0.5</Time>"
                 "<Cycle>2</Cycle><CycleSet>0</CycleSet><State>0</State></Alarm>\n</Data>\n");
    const Outcome list = folder.run({"list"});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
    // One header line and three tasks: a faulty task is shown, neither dropped nor a reason to
    // fail the command.
    ASSERT_EQ(lines.size(), 4) << list.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"E1\t闹钟\t有误\t")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(u"\t-\t每 N 天")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(u"E2\t闹钟\t有误\t")) << lines[2].toStdString();
    // Being switched off comes before being faulty: E3's interval of 0 is just as impossible, yet
    // its state column says disabled.
    EXPECT_TRUE(lines[3].startsWith(u"E3\t闹钟\t已停用\t")) << lines[3].toStdString();
}

// A task whose repetition has the wrong form or range for its cycle, or a cycle its element
// cannot have, never rings: the list says it is faulty and why, never when it would come next, and
// --json names the field in "fault". A task without fault has "fault": null.
TEST(ListTest, AFaultyRepetitionIsListedAsFaultyWithItsReason) {
    // Builds one element with the day 46371 and the time 0.25, which is 06:00, so that the cases
    // differ only in element, cycle and parameter. The GUID doubles as the title, which keeps the
    // rows easy to tell apart.
    const auto alarm = [](const char* guid, const char* element, const char* cycle,
                          const char* set) {
        return QByteArray("<") + element + "><GUID>" + guid + "</GUID><Title>" + guid +
               "</Title><Date>46371</Date><Time>0.25</Time><Cycle>" + cycle + "</Cycle><CycleSet>" +
               set + "</CycleSet><State>1</State></" + element + ">\n";
    };
    const struct {
        QByteArray task;
        // Null marks the case without a fault, and the loop below branches on it. Otherwise it is
        // the name of the field that the JSON must blame.
        const char* field;
        const char* reason; // a part of what the list says is wrong
    } cases[] = {
        {alarm("M5", "Alarm", "6", "5"), "CycleSet", "每月的日子应为两位数字"},
        {alarm("Y38", "Alarm", "7", "3-8"), "CycleSet", "月和日"},
        {alarm("D-3", "Alarm", "2", "-3"), "CycleSet", "间隔应为 1 到"},
        {alarm("C8", "Alarm", "8", ""), "Cycle", "Alarm 任务不能用周期 8"},
        {alarm("OK", "Alarm", "6", "05"), nullptr, nullptr},
    };
    QByteArray file = "<Data>\n";
    for (const auto& c : cases)
        file += c.task;
    Folder folder;
    folder.write(file + "</Data>\n");

    const Outcome list = folder.run({"list"});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    const Outcome json = folder.run({"list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonArray array = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(array.size(), qsizetype(std::size(cases)));
    // The JSON is in file order and the file was put together from the cases in sequence, so the
    // same index serves both. The size check before the loop keeps that index in range.
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject task = array.at(i).toObject();
        const QString guid = task["guid"].toString();
        SCOPED_TRACE(guid.toStdString());
        // Cuts the plain list at the line break, GUID and tab, and keeps what follows up to the
        // end of the line, so the result starts with the type column. The leading line break ties
        // the match to the start of a row; it also works for the first task, because the header
        // line stands before it.
        const QString line = list.out.section(u'\n' + guid + u'\t', 1, 1).section(u'\n', 0, 0);
        if (!cases[i].field) {
            EXPECT_TRUE(task["fault"].isNull());
            // The parameter "05" is the two-digit form that the first case lacks. The 5th of
            // December is already past, so the next occurrence is 5 January at 06:00.
            EXPECT_EQ(task["next"].toString(), "2027-01-05 06:00:00");
            EXPECT_TRUE(line.startsWith(u"闹钟\t启用\t每月5日\t2027-01-05 06:00:00"))
                << line.toStdString();
            continue;
        }
        EXPECT_TRUE(task["next"].isNull());
        EXPECT_EQ(task["fault"].toObject()["field"].toString(), cases[i].field);
        // The fault must quote the stored text unchanged, so it is compared with the same field in
        // the "fields" object of that very task.
        EXPECT_EQ(task["fault"].toObject()["value"].toString(),
                  task["fields"].toObject()[cases[i].field].toString());
        EXPECT_TRUE(task["fault"].toObject()["reason"].toString().contains(
            QString::fromUtf8(cases[i].reason)));
        EXPECT_TRUE(task["repetition"].toString().startsWith(u"有误："));
        // The plain list: faulty, what is wrong, and no next time.
        EXPECT_TRUE(line.startsWith(u"闹钟\t有误\t有误：") && line.contains(u"\t-\t"))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(cases[i].reason))) << line.toStdString();
    }
}

// Where the clocks go forward (Europe/Berlin, 28 March 2027, 02:00 to 03:00), a daily task at
// 02:30 comes at the first moment after the jump: the list shows a next time the day before, in
// the night of the change and after it.
TEST(ListTest, ADailyTaskInTheSkippedHourComesRightAfterTheJump) {
    Folder folder;
    // The fraction 0.1041666666666667 is 2.5 hours of 24, thus 02:30, a time that does not exist
    // in the night of the change.
    folder.write("<Data>\n<Alarm><GUID>N</GUID><Title>夜</Title><Date>46371</Date>"
                 "<Time>0.1041666666666667</Time><Cycle>2</Cycle><CycleSet>1</CycleSet>"
                 "<State>1</State></Alarm>\n</Data>\n");
    // Tikora takes this process's environment.
    struct Zone {
        // Initialized before the constructor's body runs, so it holds the old value and not the
        // one set there. The destructor puts it back even when an ASSERT leaves the test early,
        // which keeps the zone from reaching later tests.
        QByteArray before = qgetenv("TZ");
        Zone() { qputenv("TZ", "Europe/Berlin"); }
        ~Zone() { qputenv("TZ", before); }
    } zone;
    const struct {
        const char* now;
        const char* next;
    } cases[] = {
        {"2027-03-27 12:00:00", "2027-03-28 03:00:00"},
        {"2027-03-28 01:59:00", "2027-03-28 03:00:00"},
        {"2027-03-28 03:00:01", "2027-03-29 02:30:00"},
    };
    // The clock passes straight from 01:59:59 to 03:00:00. In the second case the task is
    // therefore one minute away, and in the third, one second after the jump, that day's
    // occurrence is over and the normal 02:30 of the next day returns.
    for (const auto& c : cases) {
        const Outcome json = folder.run({"list", "--json"}, c.now);
        ASSERT_EQ(json.status, 0) << json.err.toStdString();
        const QJsonArray array = QJsonDocument::fromJson(json.out.toUtf8()).array();
        EXPECT_EQ(array.at(0).toObject()["next"].toString(), c.next) << c.now;
    }
}

// The official working days across the end of the published schedule, and a skipped occurrence,
// as list shows them.
TEST(ListTest, OfficialWorkdaysAndASkippedOccurrence) {
    Folder folder;
    // A Thursday, one hour after the task's time, so that day's occurrence is already past. Every
    // command of this test is given this moment, since each run starts its own clock afresh.
    const char* const newYearsEve = "2026-12-31 09:00:00";
    const Outcome added = folder.run(
        {"add", "alarm", "--time", "08:00", "--official-workdays", "--title", "上班"}, newYearsEve);
    ASSERT_EQ(added.status, 0) << added.err.toStdString();
    const QString guid = added.out.trimmed();
    const Outcome list = folder.run({"list", "--json"}, newYearsEve);
    const QJsonObject task = QJsonDocument::fromJson(list.out.toUtf8()).array().at(0).toObject();
    EXPECT_EQ(task["repetition"].toString(), u"法定工作日");
    // With no published schedule for 2027 the plain working week applies. 1 January 2027 is a
    // Friday and is therefore taken, although it is a holiday; the note checked next tells the
    // user why.
    EXPECT_EQ(task["next"].toString(), "2027-01-01 08:00:00"); // Monday to Friday
    EXPECT_EQ(task["note"].toString(), u"2027年的法定节假日安排尚未公布");

    const Outcome skipped = folder.run({"skip", guid}, newYearsEve);
    ASSERT_EQ(skipped.status, 0) << skipped.err.toStdString();
    EXPECT_EQ(skipped.out, u"已跳过 2027-01-01 的一次\n");
    // The skip is recorded in Log.ini, under a section named after the day of the skipped
    // occurrence and not the day of the command, with the task's GUID as the key.
    EXPECT_TRUE(folder.read("Log.ini").contains(("[20270101]\n" + guid + "=2").toUtf8()))
        << folder.read("Log.ini").toStdString();
    // With Friday skipped and the weekend not worked, the next time moves to Monday, 4 January.
    // The plain list puts both remarks, the skip and the missing schedule, into the repetition
    // column.
    const Outcome text = folder.run({"list"}, newYearsEve);
    EXPECT_TRUE(
        text.out.contains(u"法定工作日（已跳过 2027-01-01）（2027年的法定节假日安排尚未公布）"
                          u"\t2027-01-04 08:00:00"))
        << text.out.toStdString();
    EXPECT_EQ(folder.run({"unskip", guid}, newYearsEve).status, 0);
    // Taking back a skip works once. The second attempt finds nothing to take back and is refused,
    // so a script can tell the two apart by the status.
    const Outcome again = folder.run({"unskip", guid}, newYearsEve);
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(again.err.contains(u"这个任务没有被跳过")) << again.err.toStdString();
    const Outcome minutes =
        folder.run({"add", "alarm", "--time", "08:00", "--every-minutes", "5", "--title", "喝水"},
                   newYearsEve);
    // A task that repeats within the day cannot be skipped, and the attempt is refused as a wrong
    // command.
    EXPECT_EQ(folder.run({"skip", minutes.out.trimmed()}, newYearsEve).status, 2);
}

// Two writers at once: each reads the file the other has just written.
TEST(TaskFileTest, ConcurrentAddsLoseNoTask) {
    Folder folder;
    QStringList guids;
    for (int round = 0; round < 6; ++round) {
        // All three are started before the first is waited for, so their reading and writing can
        // overlap. Without a lock held over the whole read, change and write, one of them could
        // overwrite the task another had just added.
        std::vector<QProcess*> processes;
        for (int p = 0; p < 3; ++p)
            processes.push_back(startTikora({"add", "alarm", "--at", "2026-12-16 08:00", "--title",
                                             QStringLiteral("r%1p%2").arg(round).arg(p), "--folder",
                                             folder.path()}));
        // The order of waiting does not matter: a process that ends early keeps its output until
        // finish() reads it.
        for (QProcess* process : processes) {
            const Outcome run = finish(process);
            ASSERT_EQ(run.status, 0) << run.err.toStdString();
            guids << run.out.trimmed();
        }
    }
    TaskFile file(folder.file("Date.xml"));
    ASSERT_TRUE(file.load());
    EXPECT_EQ(readTasks(file).size(), 18u);
    for (const QString& guid : guids)
        EXPECT_GE(findTaskByGuid(file, guid), 0) << guid.toStdString();
    // Every process starts its fake clock at the same 07:00:00, so the time alone cannot be relied
    // on to tell the GUIDs apart. 6 rounds of 3 give the 18 expected here and in the file.
    EXPECT_EQ(QSet<QString>(guids.begin(), guids.end()).size(), 18) << "GUIDs are unique";
}

// ---- settings and notifications ----

// Stands in for the monitor on this test's session bus and counts what it is told.
class StandInMonitor {
public:
    // Uses the monitor's real bus endpoint and only counts its signals. Registration can fail, for
    // instance without a session bus, so a test must check registered() first or its counters
    // would stay at 0 for the wrong reason. The signals arrive through this thread's event loop,
    // which finish() keeps running.
    StandInMonitor() {
        QString why;
        registered_ = endpoint_.registerOnSessionBus(&why);
        QObject::connect(&endpoint_, &BusEndpoint::reloadDataRequested, [this] { ++reload; });
        QObject::connect(&endpoint_, &BusEndpoint::settingsChanged, [this] { ++settings; });
        QObject::connect(&endpoint_, &BusEndpoint::widgetsChanged, [this] { ++widgets; });
        QObject::connect(&endpoint_, &BusEndpoint::closeRequested, [this] { ++close; });
    }
    ~StandInMonitor() {
        QDBusConnection::sessionBus().unregisterService(monitorbus::ServiceName);
        QDBusConnection::sessionBus().unregisterObject(monitorbus::ObjectPath);
    }
    bool registered() const { return registered_; }
    // Declared before the endpoint, so the counters exist before it can signal and are still there
    // while it is destroyed.
    int reload = 0, settings = 0, widgets = 0, close = 0;

private:
    BusEndpoint endpoint_;
    bool registered_ = false;
};

TEST(SettingsTest, GetGivesDefaultsAndSetWritesThePartsEncodings) {
    Folder folder;
    EXPECT_EQ(folder.run({"settings", "get", "Convention", "Volume"}).out, "50\n");
    // Section and key are matched without regard to case. No Config.ini has been written yet, so
    // this and its neighbours return the built-in defaults.
    EXPECT_EQ(folder.run({"settings", "get", "convention", "douDONG"}).out, "1\n");
    EXPECT_EQ(folder.run({"settings", "get", "SpeakTime", "Clock"}).out,
              "111111111111111111111111\n");
    ASSERT_EQ(folder.run({"settings", "set", "Convention", "DouDong", "off"}).status, 0);
    ASSERT_EQ(folder.run({"settings", "set", "HotKey", "Tray", "0x4073"}).status, 0);
    ASSERT_EQ(folder.run({"settings", "set", "Convention", "CheckDate", "2026-12-01"}).status, 0);
    // The file holds the stored forms and not what was typed: "off" becomes 0, and the hexadecimal
    // 0x4073 becomes the decimal 16499 (4 times 4096, plus 115).
    const QString ini = QString::fromUtf8(folder.read("Config.ini"));
    EXPECT_TRUE(ini.contains("DouDong=0")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Tray=16499")) << ini.toStdString();
    EXPECT_EQ(folder.run({"settings", "get", "Convention", "DouDong"}).out, "0\n");
    EXPECT_EQ(folder.run({"settings", "get", "Convention", "CheckDate"}).out, "2026-12-01\n");
}

// Hotkeys by name or code, by the settings dialog's rules: a modifier, a known key, and never
// the other hotkey's combination (the default one included).
TEST(SettingsTest, HotkeysAreTakenByNameAndNeverTwoAlike) {
    Folder folder;
    ASSERT_EQ(folder.run({"settings", "set", "HotKey", "Tray", "Ctrl+Alt+T"}).status, 0);
    EXPECT_EQ(folder.run({"settings", "get", "HotKey", "Tray"}).out, "49236\n"); // 0xC054
    // The first case shows that names are read without regard to case and repeated in their usual
    // spelling. In the second, Ctrl+F5 is what SpeakTime has by default: nothing was written for
    // it, yet it counts as taken. The others lack a modifier or name no usable key.
    const struct {
        QStringList arguments;
        const char* message;
    } refused[] = {
        {{"settings", "set", "HotKey", "SpeakTime", "ctrl+alt+t"},
         "HotKey SpeakTime: 这个组合键（Ctrl+Alt+T）已被另一个热键使用"},
        {{"settings", "set", "HotKey", "Tray", "Ctrl+F5"},
         "HotKey Tray: 这个组合键（Ctrl+F5）已被另一个热键使用"},
        {{"settings", "set", "HotKey", "Tray", "F3"},
         "HotKey Tray: 热键需要包含 Ctrl、Alt 或 Shift"},
        {{"settings", "set", "HotKey", "Tray", "Ctrl+Escape"},
         "HotKey Tray: “Ctrl+Escape”不是热键"},
        {{"settings", "set", "HotKey", "Tray", "0x0"}, "HotKey Tray: “0x0”不是热键"},
    };
    for (const auto& [arguments, message] : refused) {
        const Outcome run = folder.run(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("Tikora: " + QString::fromUtf8(message)))
            << run.err.toStdString();
    }
    // After all the refusals Tray still has its accepted value, and SpeakTime still gives its
    // default of 16500.
    EXPECT_EQ(folder.run({"settings", "get", "HotKey", "Tray"}).out, "49236\n");
    EXPECT_EQ(folder.run({"settings", "get", "HotKey", "SpeakTime"}).out, "16500\n");
    // A plain decimal code is accepted as well as a name, as long as it differs from the other
    // hotkey, here 49236.
    ASSERT_EQ(folder.run({"settings", "set", "HotKey", "SpeakTime", "16498"}).status, 0);
}

TEST(NotificationTest, EachChangeTellsTheRunningMonitorWhatToReRead) {
    Folder folder;
    StandInMonitor monitor;
    ASSERT_TRUE(monitor.registered());
    ASSERT_EQ(folder.run({"add", "alarm", "--at", "2026-12-16 08:00"}).status, 0);
    // The counter can be read straight away, because finish() handles the pending events once more
    // after the program has ended.
    EXPECT_EQ(monitor.reload, 1);
    ASSERT_EQ(folder.run({"settings", "set", "SpeakTime", "Way", "3"}).status, 0);
    EXPECT_EQ(monitor.settings, 1);
    // This section belongs to a desktop widget, so the change is announced as one of widgets and
    // not of general settings.
    ASSERT_EQ(folder.run({"settings", "set", "NumClock", "open", "0"}).status, 0);
    EXPECT_EQ(monitor.widgets, 1);
    // Refusals and reads tell nothing.
    EXPECT_EQ(folder.run({"settings", "set", "SpeakTime", "Way", "9"}).status, 2);
    EXPECT_EQ(folder.run({"list"}).status, 0);
    EXPECT_EQ(folder.run({"settings", "get", "SpeakTime", "Way"}).out, "3\n");
    // Each counter was 1 when it was checked. A total of 3 shows that nothing was announced twice
    // or under a second heading, and that the refusal and the two reads sent nothing.
    EXPECT_EQ(monitor.reload + monitor.settings + monitor.widgets, 3);
}

// The monitor's endpoint and the client speak one contract: the interface, each change's method
// and Close.
TEST(NotificationTest, TheClientReachesTheMonitorsEndpoint) {
    const QMetaObject& endpoint = BusEndpoint::staticMetaObject;
    // The interface name is compiled into the endpoint's class information, while the client takes
    // it from monitorbus::Interface. If the two differed, calls would fail only at run time, so
    // they are compared directly.
    const int info = endpoint.indexOfClassInfo("D-Bus Interface");
    ASSERT_GE(info, 0);
    EXPECT_STREQ(endpoint.classInfo(info).value(), monitorbus::Interface);
    EXPECT_FALSE(isMonitorRunning());
    StandInMonitor monitor;
    ASSERT_TRUE(monitor.registered());
    EXPECT_TRUE(isMonitorRunning());
    EXPECT_TRUE(notifyMonitor(MonitorChange::TaskFile));
    EXPECT_TRUE(notifyMonitor(MonitorChange::Settings));
    EXPECT_TRUE(notifyMonitor(MonitorChange::Widgets));
    EXPECT_TRUE(askMonitorToClose());
    // These calls come from this process itself, with no finish() to run the event loop, so the
    // test waits for the signal of the last one for up to 5 seconds before it compares the other
    // counters.
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.close == 1; }, 5000));
    EXPECT_EQ(monitor.reload, 1);
    EXPECT_EQ(monitor.settings, 1);
    EXPECT_EQ(monitor.widgets, 1);
}

TEST(NotificationTest, NoMonitorAndNoBusAreNoError) {
    Folder folder;
    const Outcome noMonitor = folder.run({"add", "alarm", "--at", "2026-12-16 08:00"});
    EXPECT_EQ(noMonitor.status, 0) << noMonitor.err.toStdString();
    // Not only the status counts: a monitor that is not running is normal, so no message of the
    // program may appear on standard error.
    EXPECT_FALSE(noMonitor.err.contains("Tikora:")) << noMonitor.err.toStdString();
    const Outcome noBus =
        tikora({"add", "alarm", "--at", "2026-12-16 09:00", "--folder", folder.path()}, Now, false);
    EXPECT_EQ(noBus.status, 0) << noBus.err.toStdString();
    TaskFile file(folder.file("Date.xml"));
    ASSERT_TRUE(file.load());
    // Both tasks are in the file, so the notification is an extra step after saving, and its
    // failure undoes nothing.
    EXPECT_EQ(readTasks(file).size(), 2u);
}

} // namespace

int main(int argc, char** argv) {
    // Must exist before the tests run: the session bus connection, the child processes and the
    // event handling in finish() all rely on it. It lives until every test is done.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
