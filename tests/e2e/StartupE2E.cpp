// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Start and end of the monitor: no task file, the single-instance rule, and the close request
// over the session bus.

#include "Harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>

namespace velmora::e2e {
namespace {

const QString kEmptyTasks = R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)";

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// It ends at once and touches no file, not even its single-instance lock, and says on standard
// error where it looked and how tasks are made.
TEST(StartupE2E, WithoutTaskFileEndsAtOnceWritesNothingAndSaysWhere) {
    ProgramFolder folder;
    const QStringList before = folder.entries();
    // Started from the menu nobody reads standard error: the desktop is told as well.
    NotificationWatch notifications;
    ASSERT_TRUE(notifications.started());

    MonitorProcess monitor(folder);
    const std::optional<int> status = monitor.waitForExit(10s);

    ASSERT_TRUE(status.has_value()) << "still running without Date.xml\n"
                                    << monitor.output().toStdString();
    EXPECT_EQ(*status, 0) << monitor.output().toStdString();
    EXPECT_EQ(folder.entries(), before) << "the folder must hold no new file";
    EXPECT_EQ(entries(folder.runtimeDir()), QStringList()) << "the runtime folder must stay empty";
    EXPECT_TRUE(monitor.standardError().contains(folder.filePath("Date.xml")))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.standardError().contains(u"运行 Tikora"_qs))
        << monitor.output().toStdString();
    QByteArray seen;
    EXPECT_TRUE(waitFor(
        [&] {
            seen += notifications.read();
            return seen.contains(u"string \"还没有任务\""_qs.toUtf8());
        },
        3s))
        << seen.toStdString();
    // Under the application's one name, with its desktop entry.
    EXPECT_TRUE(seen.contains(u"string \"Velmora电脑闹钟\""_qs.toUtf8())) << seen.toStdString();
    EXPECT_TRUE(seen.contains("string \"com.velmora.TikoraJk\"")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("string \"desktop-entry\"")) << seen.toStdString();
}

// A stand-in manager beside the monitor: each start adds a line to "manager-starts".
void writeStandInManager(const ProgramFolder& folder) {
    folder.writeFile("Tikora", "#!/bin/sh\necho started >> \"$(dirname \"$0\")/manager-starts\"\n");
    QFile::setPermissions(folder.filePath("Tikora"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int managerStarts(const ProgramFolder& folder) {
    const std::optional<QString> text = folder.readFile("manager-starts");
    return text ? int(text->count(QLatin1Char('\n'))) : 0;
}

// The stand-in notification service (tests/support/standin-notifications.py) on the test's bus,
// in one of its modes; stopped by its PID when it goes.
class StandInNotifications {
public:
    explicit StandInNotifications(const QString& mode) {
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments({QStringLiteral(VELMORA_TESTS_SUPPORT "/standin-notifications.py"),
                               testBusAddress(), dir_.filePath(QStringLiteral("shown")), mode});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dieWithParent(process_);
        process_.start();
        ready_ = process_.waitForStarted(5000) && process_.waitForReadyRead(10000) &&
                 process_.readLine().trimmed() == "ready";
    }
    ~StandInNotifications() { stopByPid(process_, 3s); }

    bool ready() const { return ready_; }
    // "ID SUMMARY|ACTION KEYS" of every notification shown.
    QStringList shown() const {
        QFile file(dir_.filePath(QStringLiteral("shown")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    bool ready_ = false;
};

// Without a task file the notice offers to open the manager and waits for the answer: the
// user's pick starts it; a pick that another client of the bus claims to send does not, and the
// monitor ends when the notice is closed.
TEST(StartupE2E, WithoutTaskFileTheNoticeOffersTheManagerAndOnlyItsServiceIsHeard) {
    struct Case {
        const char* mode;
        int starts;
    };
    for (const Case& c : {Case{"pick", 1}, Case{"spoof", 0}}) {
        SCOPED_TRACE(c.mode);
        StandInNotifications service(QString::fromLatin1(c.mode));
        ASSERT_TRUE(service.ready());
        ProgramFolder folder;
        writeStandInManager(folder);
        MonitorProcess monitor(folder);
        const std::optional<int> status = monitor.waitForExit(10s);
        ASSERT_TRUE(status.has_value()) << monitor.output().toStdString();
        EXPECT_EQ(*status, 0);
        ASSERT_EQ(service.shown().size(), 1) << service.shown().join(u'\n').toStdString();
        EXPECT_EQ(service.shown()[0].section(u' ', 1), QStringLiteral("还没有任务|default,open"));
        EXPECT_TRUE(waitFor([&] { return managerStarts(folder) == c.starts; }, 10s));
        QThread::msleep(300);
        EXPECT_EQ(managerStarts(folder), c.starts);
        EXPECT_FALSE(folder.exists("Date.xml"));
    }
}

// The same on dunst, a notification daemon of Debian's, on the test's bus and display: its
// action reaches the monitor, which starts the manager and ends.
TEST(StartupE2E, WithoutTaskFileARealNotificationDaemonsActionOpensTheManager) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile rc(config.filePath("dunstrc"));
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    rc.write("[global]\n");
    rc.close();
    auto daemon = DesktopHelper::startProgram(QStringLiteral("dunst"),
                                              {QStringLiteral("-config"), rc.fileName()});
    const auto dunstctl = [](const QStringList& arguments) {
        QProcess p;
        p.start(QStringLiteral("dunstctl"), arguments);
        p.waitForFinished(5000);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0
                   ? std::optional(QString::fromUtf8(p.readAllStandardOutput()).trimmed())
                   : std::nullopt;
    };
    ASSERT_TRUE(waitFor([&] { return dunstctl({QStringLiteral("is-paused")}).has_value(); }, 10s))
        << "dunst did not come up on the test's bus";
    ProgramFolder folder;
    writeStandInManager(folder);
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor(
        [&] {
            return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) ==
                   QStringLiteral("1");
        },
        10s))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning()) << "the monitor waits for the answer";
    EXPECT_EQ(managerStarts(folder), 0);
    ASSERT_TRUE(dunstctl({QStringLiteral("action"), QStringLiteral("0")}).has_value());
    EXPECT_TRUE(waitFor([&] { return managerStarts(folder) == 1; }, 10s))
        << monitor.output().toStdString();
    EXPECT_EQ(monitor.waitForExit(10s), 0) << monitor.output().toStdString();
}

// A system-wide install (the package's mark beside the programs): the command line, the monitor
// and the updater all keep to the user's own data folder, and the program folder stays as it
// was, even for a user who may write it.
TEST(StartupE2E, SystemInstallKeepsTheUsersFilesInTheirDataFolder) {
    ProgramFolder folder;
    folder.copyFromDist("Tikora");
    folder.copyFromDist("Update");
    folder.writeFile("system-install", "installed system-wide\n");
    const QStringList before = folder.entries();
    QTemporaryDir home;
    const QString data = home.filePath("data/velmora");
    MonitorOptions options;
    options.runtimeDir = QString(); // no runtime folder: the lock goes to the data folder too
    options.extraEnv.insert("HOME", home.path());
    options.extraEnv.insert("XDG_DATA_HOME", home.filePath("data"));

    MonitorOptions add = options;
    add.program = folder.filePath("Tikora");
    add.fakeStart = "2026-12-15 07:59:40";
    add.arguments =
        QStringList{"add",    "alarm", "--at", "2026-12-15 08:00", "--title", u"数据文件夹闹钟"_qs,
                    "--ring", "once"};
    MonitorProcess cli(folder, add);
    ASSERT_EQ(cli.waitForExit(10s), 0) << cli.output().toStdString();
    const QString guid = cli.standardOutput().trimmed();
    ASSERT_TRUE(QFileInfo::exists(data + "/Date.xml"));
    for (const QString& level : {home.filePath("data"), data}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(level).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << level.toStdString();
    }

    MonitorProcess monitor(folder, options);
    ASSERT_TRUE(waitFor([] { return windowTitleExists(u"数据文件夹闹钟"_qs, true); }, 10s))
        << monitor.output().toStdString();
    ASSERT_TRUE(waitFor(
        [&] {
            QFile log(data + "/Log.ini");
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(guid.toUtf8() + "=1");
        },
        3s));
    EXPECT_TRUE(QFileInfo::exists(data + u"/Velmora电脑闹钟任务监控.lock"_qs));

    MonitorOptions update = options;
    update.program = folder.filePath("Update");
    update.arguments = QStringList{"-start=auto"};
    MonitorProcess updater(folder, update);
    EXPECT_EQ(updater.waitForExit(10s), 1) << updater.output().toStdString();
    EXPECT_TRUE(updater.standardError().contains(u"软件包管理器"_qs))
        << updater.output().toStdString();

    EXPECT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
    EXPECT_EQ(folder.entries(), before) << "the program folder must hold no new file";
}

// The single-instance guard does not depend on the session bus, and the monitor runs without a
// bus all the same.
class SingleInstanceE2E : public ::testing::TestWithParam<bool> {};

TEST_P(SingleInstanceE2E, SecondStartEndsAtOnceWhileFirstRunsOn) {
    const bool withBus = GetParam();
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    MonitorOptions options;
    options.sessionBus = withBus;

    MonitorProcess first(folder, options);
    ASSERT_FALSE(first.waitForExit(2s).has_value()) << "the first instance ended\n"
                                                    << first.output().toStdString();

    MonitorProcess second(folder, options); // same program folder, same XDG_RUNTIME_DIR
    const std::optional<int> status = second.waitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the second instance keeps running\n"
                                    << second.output().toStdString();
    EXPECT_EQ(*status, 0) << second.output().toStdString();

    EXPECT_TRUE(first.isRunning()) << "the first instance ended with the second\n"
                                   << first.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Bus, SingleInstanceE2E, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithBus" : "WithoutBus"; });

// A folder in place of the lock file: the session-bus name keeps the second monitor out.
TEST(StartupE2E, WithoutALockFileTheBusNameKeepsASecondMonitorOut) {
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    ASSERT_TRUE(QDir(folder.runtimeDir()).mkpath(u"Velmora电脑闹钟任务监控.lock"_qs));

    MonitorProcess first(folder);
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == first.pid(); }, 5s))
        << "the first monitor did not take its bus name\n"
        << first.output().toStdString();

    MonitorProcess second(folder);
    const std::optional<int> status = second.waitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the second monitor keeps running\n"
                                    << second.output().toStdString();
    EXPECT_EQ(*status, 0) << second.output().toStdString();
    EXPECT_TRUE(first.isRunning()) << first.output().toStdString();
    EXPECT_EQ(busNameOwnerPid(), first.pid());
    EXPECT_TRUE(busCall("QzReLoadData")) << "the first monitor serves its notifications";
}

// With neither a lock file nor a bus the monitor runs, and says why on standard error.
TEST(StartupE2E, WithoutLockFileOrBusTheMonitorRunsAndSaysWhy) {
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    ASSERT_TRUE(QDir(folder.runtimeDir()).mkpath(u"Velmora电脑闹钟任务监控.lock"_qs));
    MonitorOptions options;
    options.sessionBus = false;
    MonitorProcess monitor(folder, options);
    EXPECT_FALSE(monitor.waitForExit(2s).has_value()) << monitor.output().toStdString();
    EXPECT_TRUE(monitor.standardError().contains(u"无法防止重复运行"))
        << monitor.output().toStdString();
}

TEST(StartupE2E, CloseOverTheBusEndsTheMonitor) {
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    MonitorProcess monitor(folder);

    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 5s))
        << "the monitor did not take its bus name\n"
        << monitor.output().toStdString();
    EXPECT_TRUE(busCall("Close"));

    const std::optional<int> status = monitor.waitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "still running after Close\n"
                                    << monitor.output().toStdString();
    EXPECT_EQ(*status, 0) << monitor.output().toStdString();
}

} // namespace
} // namespace velmora::e2e
