// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The resident monitor on a desktop: its tray icon, the settings re-read on notification, the
// window that the updater closes by title, and a task file that does not parse.

#include "Harness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace velmora::e2e {
namespace {

const QString kEmptyTasks = R"(<?xml version="1.0" encoding="UTF-8"?><Data></Data>)";
const QString kAppTitle = QStringLiteral("Velmora电脑闹钟任务监控");

// The tray icon is a small window of the monitor's, mapped inside the tray host.
bool trayIconShown() {
    return windowTitleExists(QStringLiteral("TikoraJk"), true);
}

TEST(MainWindowE2E, TrayIconFollowsShowTrayOnNotification) {
    auto tray = DesktopHelper::startTray();
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    folder.writeConfigIni("[Convention]\nShowTray=1\n");
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 5s))
        << monitor.output().toStdString();
    EXPECT_FALSE(trayIconShown());

    folder.writeConfigIni("[Convention]\nShowTray=0\n");
    ASSERT_TRUE(busCall("QzReSet"));
    EXPECT_TRUE(waitFor(trayIconShown, 5s)) << monitor.output().toStdString();

    folder.writeConfigIni("[Convention]\nShowTray=1\n");
    ASSERT_TRUE(busCall("QzReSet"));
    EXPECT_TRUE(waitFor([] { return !trayIconShown(); }, 5s));
    EXPECT_TRUE(monitor.isRunning());
    // Settings changes mark nothing as handled: Log.ini holds only the moment the monitor ran.
    const std::optional<QString> log = folder.readFile(QStringLiteral("Log.ini"));
    ASSERT_TRUE(log.has_value());
    EXPECT_TRUE(log->trimmed().startsWith(QStringLiteral("[Monitor]\nLastRun=")) &&
                log->trimmed().count(QLatin1Char('\n')) == 1)
        << log->toStdString();
}

bool pressKeys(const char* keys) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("key"), QString::fromLatin1(keys)}) == 0;
}

TEST(MainWindowE2E, TrayHotkeyHidesAndShowsTheIcon) {
    auto tray = DesktopHelper::startTray();
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    // The tray hotkey written in hexadecimal: Ctrl+F5.
    folder.writeConfigIni("[HotKey]\nTray=0x4074\nSpeakTime=0x4072\n");
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor(trayIconShown, 5s)) << monitor.output().toStdString();
    ASSERT_TRUE(pressKeys("ctrl+F5"));
    EXPECT_TRUE(waitFor([] { return !trayIconShown(); }, 5s));
    ASSERT_TRUE(pressKeys("ctrl+F5"));
    EXPECT_TRUE(waitFor(trayIconShown, 5s));
    // The settings change: after QzReSet the default Ctrl+F3 is the tray hotkey again.
    folder.writeConfigIni(QString());
    ASSERT_TRUE(busCall("QzReSet"));
    // The monitor takes up the notification in its event loop, after its answer: a press that
    // comes before it took the key again goes elsewhere, and is pressed again.
    bool hidden = false;
    for (int press = 0; press < 5 && !hidden; ++press) {
        ASSERT_TRUE(pressKeys("ctrl+F3"));
        hidden = waitFor([] { return !trayIconShown(); }, 1s);
    }
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(monitor.isRunning());
}

TEST(MainWindowE2E, WithoutATraySaysOnceHowToReachTheMonitor) {
    // Watch the bus for desktop notifications (no notification daemon is needed to see them).
    NotificationWatch watch;
    ASSERT_TRUE(watch.started());
    ProgramFolder folder; // bare Xvfb: no tray
    folder.writeDateXml(kEmptyTasks);
    MonitorProcess monitor(folder);
    QByteArray seen;
    EXPECT_TRUE(waitFor(
        [&] {
            seen += watch.read();
            return seen.contains("桌面上没有系统托盘");
        },
        5s))
        << seen.toStdString();
    QThread::msleep(500);
    seen += watch.read();
    EXPECT_EQ(seen.count("桌面上没有系统托盘"), 1);
    EXPECT_TRUE(monitor.isRunning());
}

TEST(MainWindowE2E, WhenTheTrayGoesAwayTheUserIsToldOnceAndTheTrayHotkeyHidesNothing) {
    NotificationWatch watch;
    ASSERT_TRUE(watch.started());
    auto tray = DesktopHelper::startTray();
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    MonitorProcess monitor(folder);
    ASSERT_TRUE(waitFor(trayIconShown, 5s)) << monitor.output().toStdString();
    QByteArray seen;
    const auto told = [&](const char* summary) {
        seen += watch.read();
        return seen.count(QByteArray("string \"") + summary + "\"\n");
    };
    EXPECT_EQ(told("桌面上没有系统托盘"), 0);

    // The tray host ends: at once (its window's end is told) the user learns how to reach it.
    tray->stop();
    EXPECT_TRUE(waitFor([&] { return told("桌面上没有系统托盘") == 1; }, 5s)) << seen.toStdString();
    // The tray hotkey now hides nothing and says why, each time it is pressed.
    ASSERT_TRUE(pressKeys("ctrl+F3"));
    EXPECT_TRUE(waitFor([&] { return told("托盘图标无法隐藏或显示") == 1; }, 5s))
        << seen.toStdString();
    QThread::msleep(300);
    EXPECT_EQ(told("桌面上没有系统托盘"), 1);
    EXPECT_TRUE(monitor.isRunning());
}

// A panel's StatusNotifierWatcher (tests/support/standin-sni-watcher.py) on the test's bus; the
// items registered with it are read from its record file. Stopped by its PID when it goes.
class StandInStatusNotifierWatcher {
public:
    StandInStatusNotifierWatcher() {
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments({QStringLiteral(VELMORA_TESTS_SUPPORT "/standin-sni-watcher.py"),
                               testBusAddress(), dir_.filePath(QStringLiteral("items"))});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dieWithParent(process_);
        process_.start();
        ready_ = process_.waitForStarted(5000) && process_.waitForReadyRead(10000) &&
                 process_.readLine().trimmed() == "ready";
    }
    ~StandInStatusNotifierWatcher() { stopByPid(process_, 3s); }

    bool ready() const { return ready_; }
    // "BUS_NAME OBJECT_PATH" of every item registered so far.
    QStringList items() const {
        QFile file(dir_.filePath(QStringLiteral("items")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    bool ready_ = false;
};

// A property of the StatusNotifierWatcher on the test's bus, as dbus-send prints it.
QString watcherProperty(const QString& property) {
    QProcess send;
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--bus=") + testBusAddress(), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.kde.StatusNotifierWatcher"),
                QStringLiteral("/StatusNotifierWatcher"),
                QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                QStringLiteral("string:org.kde.StatusNotifierWatcher"),
                QStringLiteral("string:") + property});
    send.waitForFinished(5000);
    return QString::fromUtf8(send.readAllStandardOutput());
}

// The items the watcher lists (its RegisteredStatusNotifierItems), by their bus names.
QStringList registeredItems() {
    QStringList names;
    // "      string \":1.4\"" (or with the item's object path after the name)
    for (const QString& line :
         watcherProperty(QStringLiteral("RegisteredStatusNotifierItems")).split(u'\n'))
        if (line.trimmed().startsWith(QStringLiteral("string \"")))
            names << line.trimmed().section(u'"', 1, 1).section(u'/', 0, 0);
    return names;
}

// Whether the watcher has a host (its IsStatusNotifierHostRegistered).
bool trayHasHost() {
    return watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered"))
        .contains(QStringLiteral("boolean true"));
}

// The monitor starts on a desktop without a notification area and says so; then the panel comes
// and the icon is in it at once: the monitor is told of the new owner, it does not look now and
// then. The panels: a real XEmbed tray (trayer), a StatusNotifierWatcher as its protocol
// describes it, and a real StatusNotifierItem tray with its own watcher (gtk-sni-tray-standalone).
TEST(MainWindowE2E, ATrayThatAppearsAfterTheStartIsUsedAtOnce) {
    enum class Kind { XEmbed, StandInWatcher, RealSniTray };
    for (const Kind kind : {Kind::XEmbed, Kind::StandInWatcher, Kind::RealSniTray}) {
        SCOPED_TRACE(kind == Kind::XEmbed           ? "XEmbed tray (trayer)"
                     : kind == Kind::StandInWatcher ? "stand-in StatusNotifierWatcher"
                                                    : "gtk-sni-tray-standalone");
        NotificationWatch watch;
        ASSERT_TRUE(watch.started());
        ProgramFolder folder;
        folder.writeDateXml(kEmptyTasks);
        MonitorProcess monitor(folder);
        QByteArray seen;
        const auto told = [&] {
            seen += watch.read();
            return seen.count("string \"桌面上没有系统托盘\"\n");
        };
        ASSERT_TRUE(waitFor([&] { return told() == 1; }, 10s)) << monitor.output().toStdString();
        ASSERT_TRUE(busNameOwnerPid() == monitor.pid());

        std::unique_ptr<DesktopHelper> tray;
        std::unique_ptr<StandInStatusNotifierWatcher> watcher;
        // One item, served by the monitor's own connection.
        const auto itemOfTheMonitor = [&](const QStringList& items) {
            return items.size() == 1 && busNameOwnerPid(items[0]) == monitor.pid();
        };
        std::function<bool()> iconShown;
        switch (kind) {
        case Kind::XEmbed:
            tray = DesktopHelper::startTray(); // returns once it owns the tray selection
            iconShown = trayIconShown;
            break;
        case Kind::StandInWatcher:
            watcher = std::make_unique<StandInStatusNotifierWatcher>();
            ASSERT_TRUE(watcher->ready());
            iconShown = [&] {
                QStringList names;
                for (const QString& item : watcher->items())
                    names << item.section(u' ', 0, 0);
                return itemOfTheMonitor(names);
            };
            break;
        case Kind::RealSniTray:
            // Its host and its watcher are two connections of its own; on a loaded machine the
            // host may ask the watcher before the watcher serves its object, and then the
            // program ends ("Pattern match failure"): such a start is tried again.
            const auto trayStarted = [&] { return tray && tray->pid() != 0 && trayHasHost(); };
            for (int start = 0; start < 3 && !trayStarted(); ++start) {
                tray = DesktopHelper::startProgram(QStringLiteral("gtk-sni-tray-standalone"),
                                                   {QStringLiteral("--watcher")});
                waitFor([&] { return tray->pid() == 0 || trayHasHost(); }, 30s);
            }
            ASSERT_TRUE(trayStarted()) << "gtk-sni-tray-standalone did not start its host\n"
                                       << tray->errors().toStdString();
            iconShown = [&] { return itemOfTheMonitor(registeredItems()); };
            break;
        }
        QElapsedTimer since;
        since.start();
        // About half a second here, the tray's own embedding included; room for a loaded machine.
        EXPECT_TRUE(waitFor(iconShown, 5s, 10ms))
            << "items: " << registeredItems().join(u' ').toStdString() << "; the tray "
            << (tray ? (tray->pid() != 0 ? "runs" : "ended") : "-") << "\n"
            << (tray ? tray->errors().toStdString() : std::string()) << "\n"
            << monitor.output().toStdString();
        std::printf("[ measured ] icon in the new tray after %lld ms\n",
                    static_cast<long long>(since.elapsed()));
        if (kind != Kind::XEmbed) {
            EXPECT_FALSE(trayIconShown()) << "the icon is the watcher's item, not an XEmbed one";
        }
        QThread::msleep(300);
        EXPECT_EQ(told(), 1) << seen.toStdString();
        EXPECT_TRUE(monitor.isRunning());
    }
}

TEST(MainWindowE2E, ClosingTheApplicationWindowByTitleEndsTheMonitor) {
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    MonitorProcess monitor(folder);
    std::vector<WindowId> windows;
    ASSERT_TRUE(waitFor(
        [&] {
            windows = findWindows(kAppTitle);
            return !windows.empty();
        },
        5s))
        << monitor.output().toStdString();
    EXPECT_TRUE(findWindows(kAppTitle, true).empty()) << "the main window is never shown";
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(closeWindow(windows[0]));
    const std::optional<int> status = monitor.waitForExit(5s);
    ASSERT_TRUE(status.has_value()) << monitor.output().toStdString();
    EXPECT_EQ(*status, 0);
}

TEST(MainWindowE2E, RunsWithoutSessionBusAndSaysSoOnce) {
    ProgramFolder folder;
    folder.writeDateXml(kEmptyTasks);
    MonitorOptions options;
    options.sessionBus = false;
    MonitorProcess monitor(folder, options);
    ASSERT_TRUE(waitFor([&] { return !findWindows(kAppTitle).empty(); }, 5s))
        << monitor.output().toStdString();
    ASSERT_FALSE(monitor.waitForExit(1s).has_value()) << monitor.output().toStdString();
    EXPECT_EQ(monitor.standardError().count(QStringLiteral("收不到任务管理程序的更改通知")), 1)
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.standardError().contains(u"未设置 DBUS_SESSION_BUS_ADDRESS"))
        << monitor.output().toStdString();
    // No bus of its own was autolaunched through the display (where dbus-x11 is installed,
    // libdbus does that by dbus-launch, which leaves its address on the display).
    EXPECT_FALSE(atomExists(QStringLiteral("_DBUS_SESSION_BUS_ADDRESS")));
}

TEST(MainWindowE2E, TaskFileThatDoesNotParseIsReportedAndKept) {
    ProgramFolder folder;
    const QString broken = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
                           "<Alarm><Title>早</Title>\n</Data>\n";
    folder.writeDateXml(broken);
    MonitorProcess monitor(folder);
    // The message box carries the application's title and is the only visible window.
    ASSERT_TRUE(waitFor([&] { return findWindows(kAppTitle, true).size() == 1; }, 5s))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());

    // A rebuild reads the file again and reports it again; nothing writes over it. (The box
    // comes before the bus name is taken: wait for both.)
    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 5s));
    ASSERT_TRUE(busCall("QzReLoadData"));
    EXPECT_TRUE(waitFor([&] { return findWindows(kAppTitle, true).size() == 2; }, 5s));
    EXPECT_EQ(folder.readFile("Date.xml"), broken);
    EXPECT_TRUE(monitor.isRunning());
}

} // namespace
} // namespace velmora::e2e
