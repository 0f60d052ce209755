// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor's update and notice check on the real binary: when the periodic check runs, what
// it fetches, that the updater follows, that a failed download keeps the old file, and that a
// server that stops answering holds up no alarm.

#include "Harness.h"
#include "UpdateServer.h"
#include "core/IniFile.h"
#include "core/IniText.h"

#include <QElapsedTimer>
#include <QThread>

namespace velmora::e2e {
namespace {

const QString kEmptyTasks = R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)";
const QDate kToday(2026, 12, 15);

QString storedDate(const QDate& date) {
    return ini::formatDate(date, QLocale::system()); // as the monitor writes it, same locale
}

QDate checkDate(const ProgramFolder& folder) {
    return IniFile(folder.filePath("Config.ini"))
        .readDate("Convention", "CheckDate", QDate(), QLocale::system());
}

struct CheckCase {
    const char* name;
    QString convention; // the [Convention] keys
    bool server = true;
    bool fetches = true;
    QString updaterArguments; // null: the updater is not started
};

TEST(UpdateCheckE2E, PeriodicCheckFollowsCheckDateAndAutoUpDate) {
    const QString auto_ = QStringLiteral("-start=auto");
    const std::vector<CheckCase> cases = {
        {"missing", "", true, true, auto_},
        {"unreadable", "CheckDate=someday\n", true, true, auto_},
        {"today", "CheckDate=" + storedDate(kToday) + "\n", true, false, {}},
        {"yesterday", "CheckDate=" + storedDate(kToday.addDays(-1)) + "\n", true, false, {}},
        {"two days ago", "CheckDate=" + storedDate(kToday.addDays(-2)) + "\n", true, false, {}},
        {"three days ago", "CheckDate=" + storedDate(kToday.addDays(-3)) + "\n", true, true, auto_},
        {"in the future", "CheckDate=" + storedDate(kToday.addDays(4)) + "\n", true, false, {}},
        {"AutoUpDate off", "AutoUpDate=0\n", true, true, {}},
        {"no update server", "", false, false, {}},
    };
    struct Running {
        std::unique_ptr<ProgramFolder> folder;
        std::unique_ptr<UpdateServer> server;
        std::unique_ptr<MonitorProcess> monitor;
        QDate before;
    };
    std::vector<Running> runs;
    for (const CheckCase& c : cases) {
        Running r;
        r.folder = std::make_unique<ProgramFolder>();
        r.server = std::make_unique<UpdateServer>();
        r.server->put("soft/alarm/update.inf", "[File1]\nVerDate=2026-12-01\n");
        r.server->put("soft/alarm/Notice.inf", "[Notice]\nText=hello\n");
        r.folder->writeDateXml(kEmptyTasks);
        r.folder->writeConfigIni("[Convention]\n" + c.convention + "[Server]\n" +
                                 (c.server ? "Update=" + r.server->base() + "\n" : QString()) +
                                 "Site=http://127.0.0.1:9\n");
        writeRecordingProgram(*r.folder, "Update", "update-args.log");
        r.before = checkDate(*r.folder);
        MonitorOptions options;
        options.fakeStart = "2026-12-15 10:00:00";
        options.sessionBus = false; // one bus name for many monitors: none takes it
        r.monitor = std::make_unique<MonitorProcess>(*r.folder, options);
        runs.push_back(std::move(r));
    }
    // 15 seconds after start, and a little for the downloads.
    QThread::sleep(20);
    for (size_t i = 0; i < cases.size(); ++i) {
        const CheckCase& c = cases[i];
        const Running& r = runs[i];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(r.monitor->isRunning()) << r.monitor->output().toStdString();
        const QStringList expected =
            c.fetches ? QStringList{"/soft/alarm/update.inf", "/soft/alarm/Notice.inf"}
                      : QStringList{};
        EXPECT_EQ(r.server->requests(), expected);
        EXPECT_EQ(r.folder->exists("tmp.ini"), c.fetches);
        if (c.fetches) {
            EXPECT_EQ(r.folder->readFile("Notice.ini"), "[Notice]\nText=hello\n");
        }
        const std::optional<QString> args = r.folder->readFile("update-args.log");
        if (c.updaterArguments.isNull())
            EXPECT_FALSE(args.has_value()) << args.value_or("").toStdString();
        else
            EXPECT_EQ(args, c.updaterArguments + "\n");
        const bool checked = c.fetches || !c.server;
        EXPECT_EQ(checkDate(*r.folder), checked ? kToday : r.before);
    }
}

TEST(UpdateCheckE2E, SlowServerHoldsUpNoAlarmAndFailedDownloadsKeepTheOldFiles) {
    ProgramFolder folder;
    UpdateServer server(
        {"--hang", "/soft/alarm/update.inf", "--status", "/soft/alarm/Notice.inf=500"});
    folder.writeDateXml(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
        "<Alarm><GUID>A1</GUID><Title>起床闹钟</Title><Date>46371</Date>"
        "<Time>0.3333333333333333</Time><Cycle>1</Cycle><State>1</State><Music>1</Music>"
        "<AlarmBetween>-2</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>\n</Data>\n"));
    folder.writeConfigIni("[Convention]\nDouDong=0\n[Server]\nUpdate=" + server.base() +
                          "\nSite=http://127.0.0.1:9\n");
    folder.writeFile("tmp.ini", "old manifest");
    folder.writeFile("Notice.ini", "old notice");
    writeRecordingProgram(folder, "Update", "update-args.log");
    MonitorOptions options;
    options.fakeStart = "2026-12-15 07:59:40"; // the check at 07:59:55, the alarm at 08:00:00
    QElapsedTimer started;
    started.start();
    MonitorProcess monitor(folder, options);

    ASSERT_TRUE(waitFor([&] { return !server.requests().filter("/soft/").isEmpty(); }, 20s))
        << monitor.output().toStdString();
    ASSERT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("起床闹钟"), true); }, 10s))
        << monitor.output().toStdString();
    EXPECT_LT(started.elapsed(), 22000) << "the alarm rang late";

    // The hanging download fails after its time-out; the notice fails at once; the updater is
    // started all the same.
    ASSERT_TRUE(waitFor([&] { return folder.exists("update-args.log"); }, 30s))
        << monitor.output().toStdString();
    // (The alarm window asks the same server for its page.)
    EXPECT_EQ(server.requests().filter("/soft/"),
              QStringList({"/soft/alarm/update.inf", "/soft/alarm/Notice.inf"}));
    EXPECT_EQ(folder.readFile("tmp.ini"), "old manifest");
    EXPECT_EQ(folder.readFile("Notice.ini"), "old notice");
    for (const QString& name : folder.entries())
        EXPECT_FALSE(name.startsWith("tmp.ini.") || name.startsWith("Notice.ini."))
            << "left behind: " << name.toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

} // namespace
} // namespace velmora::e2e
