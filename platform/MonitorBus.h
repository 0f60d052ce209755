// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace velmora {

// The monitor's address on the session bus, and its methods. The monitor serves them
// (BusEndpoint); the manager and the updater call them through the functions below.
namespace monitorbus {
inline constexpr char ServiceName[] = "com.velmora.TikoraJk";
inline constexpr char ObjectPath[] = "/TikoraJk";
inline constexpr char Interface[] = "com.velmora.TikoraJk";
// Ends the monitor.
inline constexpr char CloseMethod[] = "Close";
// Returns the monitor's note on its global hotkeys (a string, usually empty).
inline constexpr char HotkeyNoteMethod[] = "HotkeyNote";
} // namespace monitorbus

// What changed, so that the running monitor re-reads it.
enum class MonitorChange {
    TaskFile, // Date.xml: the day schedule is built again ("QzReLoadData")
    Settings, // the general settings of Config.ini ("QzReSet")
    Widgets,  // the desktop widgets' open flags ("QzReTabel")
};

// The bus method that announces the change: "QzReLoadData", "QzReSet" or "QzReTabel".
QString monitorMethod(MonitorChange change);

// Whether a monitor holds its name on the session bus. No bus: false.
bool isMonitorRunning();

// Tells the running monitor what changed and waits for its answer (the command line). A monitor
// that is not running, or a session without a bus, is no error: the monitor reads the files when
// it starts. Returns whether a monitor took the call.
bool notifyMonitor(MonitorChange change);

// The same without waiting (the windows): the call leaves at once and `done`, when given, later
// gets on the caller's thread whether a monitor took it; nothing is called once `context` is
// gone. A call still unanswered when the program ends is waited for by
// finishMonitorNotifications().
void notifyMonitorLater(MonitorChange change, QObject* context = nullptr,
                        std::function<void(bool)> done = {});
// Waits, at most `deadlineMs` in all, for the answers of the calls notifyMonitorLater() sent, so
// that none is lost when the program ends right after a change.
void finishMonitorNotifications(int deadlineMs = 3000);

// Whether a monitor holds its name on the session bus, learnt from the bus's own notices of the
// name's owner changes (never by asking again and again). The first answer comes from the event
// loop; until then known() is false.
class MonitorPresence : public QObject {
    Q_OBJECT
public:
    explicit MonitorPresence(QObject* parent = nullptr);

    bool known() const { return known_; }
    bool running() const { return running_; }

signals:
    // The first answer, and every change after it.
    void changed(bool running);

private:
    void set(bool running);

    bool known_ = false;
    bool running_ = false;
    // An owner change seen before the first answer came makes that answer stale.
    bool ownerChangeSeen_ = false;
};

// Asks the running monitor to end, without waiting for it. Returns whether the call was sent.
bool askMonitorToClose();

// Asks the running monitor for its note on the global hotkeys without waiting: `done` gets the
// text later on the caller's thread, empty when there is none or no monitor answers. Nothing is
// called once `context` is gone.
void askMonitorHotkeyNote(QObject* context, std::function<void(const QString&)> done);

} // namespace velmora
