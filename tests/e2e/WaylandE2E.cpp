// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor in a Wayland session: a headless weston of each test's own, with XWayland (the
// monitor's windows go through it, as on a real desktop) or without it (the monitor runs on the
// compositor itself). A stand-in GlobalShortcuts portal on the test's private session bus takes
// the place of the desktop's shortcut service. Nothing here touches the machine's display, bus or
// clock.

#include "Harness.h"
#include "support/PrivateSystemBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <cstdlib>

#ifndef VELMORA_TESTS_SUPPORT
#error "VELMORA_TESTS_SUPPORT must name tests/support"
#endif

namespace velmora::e2e {
namespace {

// A headless weston on a socket in a runtime folder of its own; with XWayland, DISPLAY names
// its X server. Both are exported to this process (the window probes of the harness use them).
class Weston {
public:
    explicit Weston(bool xwayland) {
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(runtime_.filePath("weston.out"));
        dieWithParent(process_);
        QStringList arguments = {"--backend=headless-backend.so", "--socket=velmora-e2e",
                                 "--idle-time=0", "--log=" + runtime_.filePath("weston.log")};
        if (xwayland)
            arguments << "--xwayland";
        process_.start("weston", arguments);
        if (!process_.waitForStarted(5000))
            throw std::runtime_error("cannot start weston");
        const QString socket = runtime_.filePath("velmora-e2e");
        const bool ready = waitFor(
            [&] {
                if (!QFileInfo::exists(socket))
                    return false;
                if (!xwayland)
                    return true;
                const QString log = this->log();
                const qsizetype at = log.indexOf("xserver listening on display ");
                if (at < 0)
                    return false;
                display_ = log.mid(at + 29).section(u'\n', 0, 0).trimmed();
                return !display_.isEmpty();
            },
            15s);
        if (!ready) {
            const std::string why = log().toStdString();
            stopByPid(process_, 3s);
            throw std::runtime_error("weston did not start: " + why);
        }
        waylandDisplay_ = socket;
        qputenv("WAYLAND_DISPLAY", waylandDisplay_.toLocal8Bit());
        if (xwayland)
            qputenv("DISPLAY", display_.toLocal8Bit());
        else
            qunsetenv("DISPLAY");
    }
    ~Weston() {
        stopByPid(process_, 3s);
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("DISPLAY");
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    QString log() const {
        QFile file(runtime_.filePath("weston.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The environment of a program in this session (the monitor's runtime folder stays its own:
    // WAYLAND_DISPLAY is the socket's whole path).
    QProcessEnvironment environment() const {
        QProcessEnvironment env;
        env.insert("WAYLAND_DISPLAY", waylandDisplay_);
        if (!display_.isEmpty())
            env.insert("DISPLAY", display_);
        return env;
    }

private:
    QTemporaryDir runtime_{QDir::tempPath() + "/velmora-e2e-weston-XXXXXX"};
    QProcess process_;
    QString display_;
    QString waylandDisplay_;
};

// The stand-in GlobalShortcuts portal (tests/support/standin-portal.py) on this test's bus, of
// the given kind ("createsession": KDE Plasma 5.27's; "bind": the newer portals') and answer
// ("refuse", "partial", "none" or empty).
class StandInPortal {
public:
    explicit StandInPortal(const QString& kind, const QString& answer = {}) {
        QStringList arguments = {VELMORA_TESTS_SUPPORT "/standin-portal.py", dir_.filePath("calls"),
                                 kind};
        if (!answer.isEmpty())
            arguments << answer;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dieWithParent(process_);
        process_.start("/usr/bin/python3", arguments);
        if (!process_.waitForStarted(5000) || !process_.waitForReadyRead(10000) ||
            process_.readLine().trimmed() != "ready")
            throw std::runtime_error("the stand-in portal did not start");
    }
    ~StandInPortal() {
        process_.closeWriteChannel();
        stopByPid(process_, 3s);
    }
    StandInPortal(const StandInPortal&) = delete;
    StandInPortal& operator=(const StandInPortal&) = delete;

    // The calls so far, oldest first.
    QList<QJsonObject> calls() const {
        QList<QJsonObject> result;
        QFile file(dir_.filePath("calls"));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                result << QJsonDocument::fromJson(line).object();
        return result;
    }
    QList<QJsonObject> callsOf(const QString& method) const {
        QList<QJsonObject> result;
        for (const QJsonObject& call : calls())
            if (call["call"] == method)
                result << call;
        return result;
    }
    QList<QJsonObject> binds() const { return callsOf("BindShortcuts"); }
    QList<QJsonObject> sessions() const { return callsOf("CreateSession"); }
    void say(const QString& command) {
        process_.write(command.toUtf8() + '\n');
        process_.waitForBytesWritten(1000);
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// Shortcut id -> preferred trigger of a CreateSession or BindShortcuts call; the descriptions
// beside them.
QMap<QString, QString> preferredTriggers(const QJsonObject& call, QStringList* descriptions) {
    QMap<QString, QString> triggers;
    for (const QJsonValue& value : call["shortcuts"].toArray()) {
        const QJsonObject shortcut = value.toObject();
        triggers.insert(shortcut["id"].toString(), shortcut["preferred_trigger"].toString());
        if (descriptions)
            *descriptions << shortcut["description"].toString();
    }
    return triggers;
}

// The monitor's note on its hotkeys, over its bus interface.
QString hotkeyNote() {
    QDBusMessage call = QDBusMessage::createMethodCall("com.velmora.TikoraJk", "/TikoraJk",
                                                       "com.velmora.TikoraJk", "HotkeyNote");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().first().toString()
               : QStringLiteral("(no answer: %1)").arg(reply.errorMessage());
}

// A silent one-time alarm at 08:00:00 on 2026-12-15.
const QString kSilentAlarm =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
                   "<Alarm><GUID>W1</GUID><Title>韦斯顿闹钟</Title><Date>46371</Date>"
                   "<Time>0.3333333333333333</Time><Cycle>1</Cycle><State>1</State><Music>1</Music>"
                   "<AlarmBetween>-3</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>\n</Data>\n");

TEST(WaylandE2E, ThroughXWaylandTheAlarmRingsAndTheHotkeysComeFromTheDesktop) {
    Weston weston(true);
    StandInPortal portal("createsession"); // as KDE Plasma 5.27's portal does it
    NotificationWatch notifications;
    ProgramFolder folder;
    folder.writeDateXml(kSilentAlarm);
    folder.writeConfigIni("[Convention]\nDouDong=0\n");
    const QString sound = folder.filePath("sound.raw");
    MonitorOptions options; // from 07:59:55
    options.extraEnv = weston.environment();
    options.extraEnv.insert("SDL_AUDIODRIVER", "disk");
    options.extraEnv.insert("SDL_DISKAUDIOFILE", sound);
    QElapsedTimer started;
    started.start();
    MonitorProcess monitor(folder, options);

    // The desktop is asked for the two configured hotkeys, described in Chinese, with the
    // session; this desktop registers them there, so its settings are never opened.
    ASSERT_TRUE(waitFor([&] { return portal.sessions().size() == 1; }, 10s))
        << monitor.output().toStdString();
    QStringList descriptions;
    const QMap<QString, QString> first = preferredTriggers(portal.sessions()[0], &descriptions);
    EXPECT_EQ(first.value("tray-icon"), "CTRL+F3");
    EXPECT_EQ(first.value("speak-time"), "CTRL+F5");
    EXPECT_TRUE(descriptions.contains(QStringLiteral("语音报时")))
        << descriptions.join(u'|').toStdString();
    // What the desktop assigned reaches the manager's settings dialog through the bus.
    EXPECT_TRUE(waitFor([] { return hotkeyNote().contains("Ctrl+F5"); }, 5s))
        << hotkeyNote().toStdString();

    // The alarm rings at its second (08:00:00, five seconds after the start), in a window on
    // XWayland.
    EXPECT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("韦斯顿闹钟"), true); }, 10s))
        << monitor.output().toStdString();
    EXPECT_GE(started.elapsed(), 4500) << "the alarm rang before its second";
    EXPECT_LE(started.elapsed(), 7000) << "the alarm rang late";

    // The say-time shortcut, pressed on the desktop, says the time (the alarm is silent).
    EXPECT_FALSE(soundWritten(sound));
    portal.say("activate speak-time");
    EXPECT_TRUE(waitFor([&] { return soundWritten(sound); }, 5s, 20ms))
        << monitor.output().toStdString();

    // Weston has no notification area: the user is told once how to reach the monitor, and the
    // tray hotkey hides nothing and says why.
    EXPECT_EQ(notifications.count(QStringLiteral("桌面上没有系统托盘")), 1)
        << notifications.seen().toStdString();
    portal.say("activate tray-icon");
    EXPECT_TRUE(waitFor(
        [&] { return notifications.count(QStringLiteral("托盘图标无法隐藏或显示")) == 1; }, 5s))
        << notifications.seen().toStdString();

    // The desktop reassigns a shortcut: the manager learns its new trigger.
    portal.say("assign speak-time Super+S");
    EXPECT_TRUE(waitFor([] { return hotkeyNote().contains("Super+S"); }, 5s))
        << hotkeyNote().toStdString();
    // The same signal of the wrong type is not read: the monitor runs on and answers, the
    // trigger stays as the desktop last said it.
    portal.say("assign-pairs speak-time Super+X");
    EXPECT_TRUE(waitFor([] { return busCall("QzReTabel"); }, 5s));
    EXPECT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
    EXPECT_TRUE(hotkeyNote().contains("Super+S")) << hotkeyNote().toStdString();

    // A settings change that keeps the hotkeys does not ask again; new hotkeys are bound anew.
    ASSERT_TRUE(busCall("QzReSet"));
    QThread::msleep(700);
    EXPECT_EQ(portal.sessions().size(), 1);
    folder.writeConfigIni("[Convention]\nDouDong=0\n[HotKey]\nTray=49236\nSpeakTime=16500\n");
    ASSERT_TRUE(busCall("QzReSet"));
    ASSERT_TRUE(waitFor([&] { return portal.sessions().size() == 2; }, 5s))
        << monitor.output().toStdString();
    EXPECT_EQ(preferredTriggers(portal.sessions()[1], nullptr).value("tray-icon"), "CTRL+ALT+t");
    EXPECT_NE(portal.sessions()[1]["session"], portal.sessions()[0]["session"]);
    bool closed = false;
    for (const QJsonObject& call : portal.calls())
        closed |= call["call"] == "Close" && call["session"] == portal.sessions()[0]["session"];
    EXPECT_TRUE(closed) << "the old session is closed";
    EXPECT_TRUE(waitFor([] { return hotkeyNote().contains("Ctrl+Alt+T"); }, 5s))
        << hotkeyNote().toStdString();

    EXPECT_EQ(notifications.count(QStringLiteral("全局热键不可用")), 0);
    EXPECT_TRUE(portal.binds().empty()) << "BindShortcuts would open the desktop's settings";
    EXPECT_TRUE(monitor.isRunning());
}

// Both kinds of portal, and what their answers list: only what is listed counts as bound, a
// partial or empty answer is told once by notification and in the settings dialog's note, and
// BindShortcuts is asked only of the portal that binds there.
TEST(WaylandE2E, OnlyTheShortcutsThePortalListsAreBoundAndTheRestIsTold) {
    struct Case {
        const char* kind;
        const char* answer;
        int binds;           // BindShortcuts calls expected
        const char* noteHas; // in the settings dialog's note
        const char* notice;  // the one notification's summary; empty: none
    };
    const Case cases[] = {
        {"createsession", "", 0, "语音报时 Ctrl+F5", ""},
        {"createsession", "partial", 0, "语音报时 桌面未登记", "部分全局热键不可用"},
        {"createsession", "none", 0, "没有登记", "全局热键不可用"},
        {"bind", "", 1, "语音报时 Ctrl+F5", ""},
        {"bind", "partial", 1, "语音报时 桌面未登记", "部分全局热键不可用"},
    };
    Weston weston(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.answer);
        StandInPortal portal(c.kind, c.answer);
        NotificationWatch notifications;
        ProgramFolder folder;
        folder.writeDateXml(kSilentAlarm);
        MonitorOptions options;
        options.extraEnv = weston.environment();
        MonitorProcess monitor(folder, options);
        ASSERT_TRUE(waitFor([&] { return portal.sessions().size() == 1; }, 10s))
            << monitor.output().toStdString();
        EXPECT_TRUE(
            waitFor([&] { return hotkeyNote().contains(QString::fromUtf8(c.noteHas)); }, 5s))
            << hotkeyNote().toStdString();
        const QString notice = QString::fromUtf8(c.notice);
        if (!notice.isEmpty()) {
            EXPECT_TRUE(waitFor([&] { return notifications.count(notice) == 1; }, 5s))
                << notifications.seen().toStdString();
        }
        QThread::msleep(300);
        EXPECT_EQ(portal.binds().size(), c.binds);
        for (const char* summary : {"全局热键不可用", "部分全局热键不可用"})
            EXPECT_EQ(notifications.count(QString::fromUtf8(summary)),
                      notice == QString::fromUtf8(summary) ? 1 : 0)
                << summary << "\n"
                << notifications.seen().toStdString();
        EXPECT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
    }
}

// The desktop's real shortcut stack as Debian 12 ships KDE Plasma's: xdg-desktop-portal with
// its KDE back end and kglobalaccel, all on this test's bus and on weston's XWayland display,
// with a runtime, home and configuration folder of their own. kde-open5 (how the KDE portal opens
// System Settings) is a recording fake first in PATH.
class RealKdeShortcuts {
public:
    explicit RealKdeShortcuts(const QProcessEnvironment& session) {
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(dir_.path()).mkpath("bin");
        QFile fake(dir_.filePath("bin/kde-open5"));
        fake.open(QIODevice::WriteOnly);
        fake.write("#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/../opened\"\n");
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(session);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("WAYLAND_DISPLAY"); // the KDE parts run on XWayland
        env.insert("XDG_CURRENT_DESKTOP", "KDE");
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        env.insert("HOME", dir_.filePath("home"));
        env.insert("XDG_CONFIG_HOME", dir_.filePath("home/.config"));
        env.insert("XDG_DATA_HOME", dir_.filePath("home/.local/share"));
        env.insert("XDG_CACHE_HOME", dir_.filePath("home/.cache"));
        env.insert("KDE_DEBUG", "1"); // no crash handler dialog
        env.insert("PATH", dir_.filePath("bin") + ":" + env.value("PATH"));
        QDir(dir_.path()).mkpath("home/.config");

        start(accel_, "kglobalaccel5", {}, env, "org.kde.kglobalaccel");
        start(backend_, libexec("xdg-desktop-portal-kde"), {}, env,
              "org.freedesktop.impl.portal.desktop.kde");
        start(portal_, libexec("xdg-desktop-portal"), {}, env, "org.freedesktop.portal.Desktop");
    }
    ~RealKdeShortcuts() {
        for (QProcess* p : {&portal_, &backend_, &accel_})
            stopByPid(*p, 3s);
    }
    RealKdeShortcuts(const RealKdeShortcuts&) = delete;
    RealKdeShortcuts& operator=(const RealKdeShortcuts&) = delete;

    // kglobalaccel's components (object paths) and the shortcut names of each.
    QMap<QString, QStringList> components() const {
        QMap<QString, QStringList> result;
        QDBusMessage call = QDBusMessage::createMethodCall("org.kde.kglobalaccel", "/kglobalaccel",
                                                           "org.kde.KGlobalAccel", "allComponents");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return result;
        const QDBusArgument paths = reply.arguments().first().value<QDBusArgument>();
        QList<QDBusObjectPath> list;
        paths >> list;
        for (const QDBusObjectPath& path : list) {
            QDBusMessage names =
                QDBusMessage::createMethodCall("org.kde.kglobalaccel", path.path(),
                                               "org.kde.kglobalaccel.Component", "shortcutNames");
            const QDBusMessage answer =
                QDBusConnection::sessionBus().call(names, QDBus::Block, 5000);
            result.insert(path.path(), answer.arguments().value(0).toStringList());
        }
        return result;
    }
    // Presses a shortcut as the desktop does when its keys are typed.
    bool invoke(const QString& component, const QString& shortcut) const {
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.kde.kglobalaccel", component, "org.kde.kglobalaccel.Component", "invokeShortcut");
        call << shortcut;
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() ==
               QDBusMessage::ReplyMessage;
    }
    // What the KDE portal tried to open (System Settings), one line a call.
    QString opened() const {
        QFile file(dir_.filePath("opened"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString logs() const {
        QString all;
        for (const char* name : {"kglobalaccel5", "xdg-desktop-portal-kde", "xdg-desktop-portal"}) {
            QFile file(dir_.filePath(QString(name) + ".log"));
            if (file.open(QIODevice::ReadOnly))
                all += QString("== %1\n").arg(name) + QString::fromUtf8(file.readAll().right(3000));
        }
        return all;
    }

private:
    static QString libexec(const QString& name) {
        QStringList folders = {"/usr/libexec"};
        for (const QString& arch : QDir("/usr/lib").entryList({"*-linux-gnu*"}, QDir::Dirs))
            folders << "/usr/lib/" + arch + "/libexec";
        for (const QString& folder : folders)
            if (QFileInfo(folder + "/" + name).isExecutable())
                return folder + "/" + name;
        throw std::runtime_error(name.toStdString() +
                                 " is not installed (scripts/install-deps.sh)");
    }
    void start(QProcess& process, const QString& program, const QStringList& arguments,
               const QProcessEnvironment& env, const QString& busName) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(dir_.filePath(QFileInfo(program).fileName() + ".log"));
        dieWithParent(process);
        process.start(program, arguments);
        if (!process.waitForStarted(5000))
            throw std::runtime_error("cannot start " + program.toStdString());
        const bool owned = waitFor(
            [&] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(busName); },
            15s);
        if (!owned)
            throw std::runtime_error(program.toStdString() + " did not take its bus name\n" +
                                     logs().toStdString());
    }

    QTemporaryDir dir_{QDir::tempPath() + "/velmora-e2e-kde-XXXXXX"};
    QProcess accel_, backend_, portal_;
};

// The monitor's hotkeys through the real KDE Plasma 5.27 portal: both are registered with
// kglobalaccel at the session's creation, the desktop's settings are never opened, and the
// say-time shortcut pressed on the desktop says the time.
TEST(WaylandE2E, TheRealKdePortalRegistersBothHotkeysAndTheSayTimeKeySpeaks) {
    Weston weston(true);
    RealKdeShortcuts kde(weston.environment());
    ProgramFolder folder;
    folder.writeDateXml(kSilentAlarm);
    const QString sound = folder.filePath("sound.raw");
    MonitorOptions options;
    options.extraEnv = weston.environment();
    options.extraEnv.insert("SDL_AUDIODRIVER", "disk");
    options.extraEnv.insert("SDL_DISKAUDIOFILE", sound);
    MonitorProcess monitor(folder, options);

    QString component;
    const bool registered = waitFor(
        [&] {
            const QMap<QString, QStringList> all = kde.components();
            for (auto it = all.begin(); it != all.end(); ++it)
                if (it.value().contains("tray-icon") && it.value().contains("speak-time"))
                    component = it.key();
            return !component.isEmpty();
        },
        15s);
    ASSERT_TRUE(registered) << monitor.output().toStdString() << kde.logs().toStdString();
    EXPECT_TRUE(waitFor([] { return hotkeyNote().contains("语音报时 Ctrl+F5"); }, 5s))
        << hotkeyNote().toStdString();

    EXPECT_FALSE(soundWritten(sound));
    ASSERT_TRUE(kde.invoke(component, "speak-time"));
    EXPECT_TRUE(waitFor([&] { return soundWritten(sound); }, 5s, 20ms))
        << monitor.output().toStdString();
    EXPECT_TRUE(kde.opened().isEmpty())
        << "the desktop's settings were opened: " << kde.opened().toStdString();
    EXPECT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
}

TEST(WaylandE2E, PowerActionsAndTheSleepWatchWorkThroughXWayland) {
    Weston weston(true);
    test::StandInLogind logind;
    ProgramFolder folder;
    // A power command the system refuses keeps the monitor running.
    QFile fake(folder.filePath("systemctl"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\necho \"systemctl $*\" >> \"$(dirname \"$0\")/power.log\"\n"
               "echo 'Operation inhibited' >&2\nexit 1\n");
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Shut down after a 2-second countdown at 08:00:00 today; an alarm on Thursdays.
    folder.writeDateXml(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
        "<Shut><GUID>P1</GUID><Title>关机</Title><Date>46371</Date>"
        "<Time>0.3333333333333333</Time><Cycle>1</Cycle><State>1</State><Content>0</Content>"
        "<AlarmBetween>2</AlarmBetween><SpeakTime>0</SpeakTime></Shut>\n"
        "<Alarm><GUID>T1</GUID><Title>周四的闹钟</Title><Date>46371</Date>"
        "<Time>0.3333333333333333</Time><Cycle>5</Cycle><State>1</State><Music>1</Music>"
        "<AlarmBetween>-3</AlarmBetween><SpeakTime>0</SpeakTime><CycleSet>4</CycleSet></Alarm>\n"
        "</Data>\n"));
    folder.writeConfigIni("[Convention]\nDouDong=0\n");
    const QTimeZone zone(MonitorOptions().timeZone.toUtf8());
    const auto clockAt = [](const QDateTime& moment) {
        const qint64 offset = moment.toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch();
        return QStringLiteral("%1%2\n").arg(offset >= 0 ? "+" : "").arg(offset);
    };
    folder.writeFile("faketime", clockAt(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 56), zone)));
    MonitorOptions options;
    options.fakeTimeFile = folder.filePath("faketime");
    options.extraEnv = weston.environment();
    options.extraEnv.insert("DBUS_SYSTEM_BUS_ADDRESS", logind.address());
    options.extraEnv.insert("PATH", folder.path() + QStringLiteral(":/usr/bin:/bin"));
    MonitorProcess monitor(folder, options);

    ASSERT_TRUE(waitFor([&] { return folder.exists("power.log"); }, 15s))
        << monitor.output().toStdString();
    EXPECT_EQ(folder.readFile("power.log"), QStringLiteral("systemctl poweroff\n"));

    // Asleep until Thursday 07:59:50: on waking, the Thursday alarm rings at its second.
    logind.say("sleep");
    folder.writeFile("faketime", clockAt(QDateTime(QDate(2026, 12, 17), QTime(7, 59, 50), zone)));
    QThread::msleep(3000); // libfaketime reads its file again after a whole second
    logind.say("wake");
    EXPECT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("周四的闹钟"), true); }, 15s))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

TEST(WaylandE2E, ARefusedPortalIsToldOnceAndTheSettingsDialogLearnsWhy) {
    Weston weston(true);
    StandInPortal portal("bind", "refuse");
    NotificationWatch notifications;
    ProgramFolder folder;
    folder.writeDateXml(kSilentAlarm);
    MonitorOptions options;
    options.extraEnv = weston.environment();
    MonitorProcess monitor(folder, options);

    ASSERT_TRUE(
        waitFor([&] { return notifications.count(QStringLiteral("全局热键不可用")) == 1; }, 10s))
        << notifications.seen().toStdString() << monitor.output().toStdString();
    EXPECT_TRUE(hotkeyNote().contains(QStringLiteral("拒绝"))) << hotkeyNote().toStdString();

    // New hotkeys are asked for again, and refused again: the user has been told already.
    folder.writeConfigIni("[HotKey]\nTray=49236\nSpeakTime=16500\n");
    ASSERT_TRUE(busCall("QzReSet"));
    ASSERT_TRUE(waitFor([&] { return portal.binds().size() == 2; }, 5s));
    QThread::msleep(700);
    EXPECT_EQ(notifications.count(QStringLiteral("全局热键不可用")), 1);
    EXPECT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("韦斯顿闹钟"), true); }, 10s))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

TEST(WaylandE2E, WithoutXWaylandTheMonitorRunsNativelyAndSaysWhatTheSessionDoesNotAllow) {
    Weston weston(false);
    NotificationWatch notifications;
    ProgramFolder folder;
    folder.writeDateXml(kSilentAlarm);
    MonitorOptions options;
    options.extraEnv = weston.environment();
    MonitorProcess monitor(folder, options);

    ASSERT_TRUE(waitFor([&] { return busNameOwnerPid() == monitor.pid(); }, 10s))
        << monitor.output().toStdString();
    // No portal on this bus: no hotkeys, and the user is told so; the widgets' limits too.
    EXPECT_TRUE(waitFor(
        [&] {
            return notifications.count(QStringLiteral("桌面组件功能受限")) == 1 &&
                   notifications.count(QStringLiteral("全局热键不可用")) == 1;
        },
        10s))
        << notifications.seen().toStdString() << monitor.output().toStdString();
    EXPECT_TRUE(hotkeyNote().contains("GlobalShortcuts")) << hotkeyNote().toStdString();
    // The alarm fires at its second: its handled mark is written.
    EXPECT_TRUE(
        waitFor([&] { return folder.readFile("Log.ini").value_or("").contains("W1"); }, 10s))
        << monitor.output().toStdString();
    QThread::msleep(500);
    EXPECT_EQ(notifications.count(QStringLiteral("桌面组件功能受限")), 1);
    EXPECT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
}

} // namespace
} // namespace velmora::e2e

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Each test starts a weston of its own; nothing of the caller's display is used.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    return RUN_ALL_TESTS();
}
