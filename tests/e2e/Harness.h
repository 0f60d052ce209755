// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What every end-to-end scenario needs: a virtual X display for the whole test binary, a
// temporary program folder holding the built monitor, the monitor process itself (on a fake
// wall clock, with or without the session bus), and a few probes of the display and the bus.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::e2e {

using namespace std::chrono_literals;

// ---- helper processes ----------------------------------------------------------------------

// Children die with the test binary, even when it is killed: no stray servers after a timeout.
void dieWithParent(QProcess& process);
// Ends a process the test started, by its PID: SIGTERM, then SIGKILL after `deadline`.
void stopByPid(QProcess& process, std::chrono::milliseconds deadline);

// ---- the virtual display -------------------------------------------------------------------

// Starts Xvfb on a free display (chosen by Xvfb itself) before the first test, exports DISPLAY
// for every child, and stops it by its PID after the last test. Installed by the harness's main.
class VirtualDisplay : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // ":N" while the display runs.
    static QString name();

private:
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QTemporaryDir> logDir_;
};

// A helper program on the virtual display (window manager, tray host), stopped by its PID when
// this object goes.
class DesktopHelper {
public:
    // jwm with a tray: windows can be activated, and a system tray is available. Returns once
    // the window manager runs and the tray selection has an owner.
    static std::unique_ptr<DesktopHelper> startWindowManager();
    // trayer, a tray host without a window manager. Returns once the tray selection has an owner.
    static std::unique_ptr<DesktopHelper> startTray();
    // openbox, a window manager that keeps the EWMH rules of focus and taskbar entries as the
    // big desktops do (new windows get the focus unless they ask otherwise). Returns once it runs.
    static std::unique_ptr<DesktopHelper> startEwmhWindowManager();
    // Any program on the display (a window to type into, say).
    static std::unique_ptr<DesktopHelper> startProgram(const QString& program,
                                                       const QStringList& arguments);

    ~DesktopHelper();
    DesktopHelper(const DesktopHelper&) = delete;
    DesktopHelper& operator=(const DesktopHelper&) = delete;

    qint64 pid() const;
    void stop();
    // What it wrote to standard error so far (for the message of a failed test).
    QString errors() const;

private:
    // "%CONFIG%" among the arguments names the file that holds config.
    DesktopHelper(const QString& program, QStringList arguments, const QByteArray& config = {});

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess process_;
};

// ---- the program folder --------------------------------------------------------------------

// A fresh temporary folder holding a copy of the built monitor, in which a test lays out the
// files that lie beside the program. A sibling temporary folder serves as XDG_RUNTIME_DIR for
// the processes started in it, so parallel tests never share a single-instance lock.
// Set VELMORA_E2E_KEEP=1 to keep both folders for a look after the run.
class ProgramFolder {
public:
    ProgramFolder();

    // Copies one more file of the built program folder (such as "Update") in.
    void copyFromDist(const QString& name);

    QString path() const; // without a trailing "/"
    QString filePath(const QString& name) const;
    QString executable() const; // the monitor's copy
    QString runtimeDir() const;

    // Writes text as UTF-8, replacing the file.
    void writeFile(const QString& name, const QString& text) const;
    void writeDateXml(const QString& text) const { writeFile("Date.xml", text); }
    // The vendor's servers always point at this machine (a closed port unless the text names
    // them): no test reaches beyond 127.0.0.1.
    void writeConfigIni(const QString& text) const;
    void removeFile(const QString& name) const;

    bool exists(const QString& name) const;
    // The file's text (UTF-8), or nothing when it cannot be read.
    std::optional<QString> readFile(const QString& name) const;
    // Names of the entries in the folder (hidden ones too), sorted.
    QStringList entries() const;

private:
    QTemporaryDir dir_;
    QTemporaryDir runtime_;
};

// ---- the monitor process -------------------------------------------------------------------

struct MonitorOptions {
    // Local wall-clock time at which the process's clock starts, as libfaketime reads it, e.g.
    // "2026-12-15 07:59:55"; the clock then runs on in real time. Empty: the real clock.
    QString fakeStart = "2026-12-15 07:59:55";
    // When set, the clock is read from this file instead (libfaketime's timestamp file, read
    // again every second), so a test can make it jump while the program runs: write an offset
    // from the real clock in seconds ("+86400", "-30") into it. fakeStart is then ignored.
    QString fakeTimeFile;
    QString timeZone = "Asia/Shanghai";
    // False: DBUS_SESSION_BUS_ADDRESS is taken from the child's environment, so it has no bus.
    bool sessionBus = true;
    // Not set: the folder's runtime folder, shared by every process started in that folder.
    // Empty text: XDG_RUNTIME_DIR is removed from the environment. Else: that folder.
    std::optional<QString> runtimeDir;
    // Set last, over the defaults (LANG=C.UTF-8, SDL_AUDIODRIVER=dummy, no QT_QPA_PLATFORM).
    QProcessEnvironment extraEnv;
    // Taken out of the environment after that (such as SDL_AUDIODRIVER, to let the program
    // choose).
    QStringList unsetEnv;
    // Program to start instead of the folder's monitor, e.g. folder.filePath("Update").
    QString program;
    QStringList arguments;
};

// One run of the monitor (or another program of the folder) in its program folder, with its
// standard output and error going to files. Stopped, by its PID only, when this object goes.
class MonitorProcess {
public:
    explicit MonitorProcess(const ProgramFolder& folder, MonitorOptions options = {});
    ~MonitorProcess();
    MonitorProcess(const MonitorProcess&) = delete;
    MonitorProcess& operator=(const MonitorProcess&) = delete;

    qint64 pid() const { return pid_; }
    bool isRunning();
    // The exit status once the process has ended within the deadline, else nothing. A process
    // killed by a signal reports 128 + the signal number, as a shell does.
    std::optional<int> waitForExit(std::chrono::milliseconds deadline);
    // SIGTERM, then SIGKILL when it has not ended within the deadline. Returns the exit status.
    int stop(std::chrono::milliseconds deadline = 3s);

    QString standardOutput() const;
    QString standardError() const;
    // Both streams, for a failure message.
    QString output() const;

private:
    int exitStatus() const;

    QProcess process_;
    QTemporaryDir outputDir_;
    qint64 pid_ = 0;
};

// ---- waiting -------------------------------------------------------------------------------

// Polls the condition until it holds or the deadline has passed; true when it held.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
             std::chrono::milliseconds interval = 50ms);

// ---- windows on the virtual display --------------------------------------------------------

using WindowId = std::uint32_t;

// Every window (top-level or reparented by a window manager) whose _NET_WM_NAME, else WM_NAME,
// is exactly the title; only the mapped and viewable ones when onlyVisible.
std::vector<WindowId> findWindows(const QString& exactTitle, bool onlyVisible = false);
bool windowTitleExists(const QString& exactTitle, bool onlyVisible = false);
// The window's _NET_WM_NAME, else WM_NAME; nothing when the window is gone.
std::optional<QString> windowTitle(WindowId window);
// The names of the states in the window's _NET_WM_STATE ("_NET_WM_STATE_SKIP_TASKBAR", ...).
QStringList windowStates(WindowId window);
// The window manager's _NET_ACTIVE_WINDOW (the client window with the focus); 0 for none.
WindowId activeWindow();
// Whether some client of the display has ever named the atom (asked without creating it).
bool atomExists(const QString& name);
// Asks the window to close as a window manager does: the WM_DELETE_WINDOW client message.
// False when the window is gone or does not take part in that protocol.
bool closeWindow(WindowId window);

// A top-level window of the test's own with an exact UTF-8 title (_NET_WM_NAME and WM_NAME),
// taking part in WM_DELETE_WINDOW: a stand-in for another program's window, such as the
// manager's. It does not close itself; the test asks whether a close request came.
class StandInWindow {
public:
    explicit StandInWindow(const QString& title);
    ~StandInWindow();
    StandInWindow(const StandInWindow&) = delete;
    StandInWindow& operator=(const StandInWindow&) = delete;

    WindowId id() const { return window_; }
    // True once a WM_DELETE_WINDOW client message has arrived (it stays true).
    bool closeRequested();

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
    WindowId window_ = 0;
    bool closeRequested_ = false;
};

// ---- the session bus -----------------------------------------------------------------------

// The address of the test's own session bus (dbus-run-session on the tests' configuration, which
// activates nothing). The bus tools are always given it: without one, dbus-send and dbus-monitor
// would autolaunch a bus on the standard configuration, which starts whatever the machine has.
// Empty, with a test failure, when the test runs without its bus.
QString testBusAddress();

// Calls a method without arguments on the monitor's object and waits for the reply:
// dbus-send --bus=<the test's bus> --print-reply --dest=com.velmora.TikoraJk /TikoraJk
// com.velmora.TikoraJk.<method>. True when the call was answered without an error.
bool busCall(const QString& method);
// The process that owns the monitor's bus name (or another name, a unique one too), if any.
std::optional<qint64> busNameOwnerPid(const QString& name = QStringLiteral("com.velmora.TikoraJk"));

// Desktop notifications as they pass on the test's bus (no notification daemon is needed to see
// them): dbus-monitor on Notify, started and settled when made, stopped by its PID at the end.
class NotificationWatch {
public:
    NotificationWatch();
    ~NotificationWatch();
    NotificationWatch(const NotificationWatch&) = delete;
    NotificationWatch& operator=(const NotificationWatch&) = delete;

    bool started() const { return started_; }
    // What the monitor printed since the last read (and kept for count() and seen()).
    QByteArray read();
    // How many notifications carried exactly this summary (or any other whole string argument).
    int count(const QString& text);
    // Everything seen so far.
    QString seen();

private:
    QProcess process_;
    QByteArray seen_;
    bool started_ = false;
};

// ---- sound ---------------------------------------------------------------------------------

// Whether the 16-bit samples that SDL's disk audio driver wrote to `path` so far hold anything
// louder than near-silence.
bool soundWritten(const QString& path);

// ---- pictures ------------------------------------------------------------------------------

// Saves the whole virtual screen as an image (the type follows the file name).
bool screenshot(const QString& path);

} // namespace velmora::e2e
