// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/DataFolder.h"
#include "core/IniFile.h"
#include "core/TaskFile.h"
#include "monitor/actions/Alarm.h"
#include "monitor/actions/MissWork.h"
#include "monitor/actions/Shut.h"
#include "monitor/schedule/DayTable.h"
#include "monitor/schedule/TaskDispatch.h"
#include "monitor/services/HotkeyRoute.h"
#include "monitor/services/SpeakTime.h"
#include "monitor/services/SpeakTimeSettings.h"
#include "monitor/services/TrayMenu.h"
#include "platform/BusEndpoint.h"
#include "platform/ClipPlayer.h"
#include "platform/Clock.h"
#include "platform/RingtoneChannel.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <memory>
#include <optional>

namespace velmora {

// The monitor's hidden main window. It is never shown; it owns everything that lives for the
// whole run: the task file, the settings accessors, the tray icon and the numbered timers.
class ClockWatch;
class DesktopWidgets;
class MissedListing;
class HotkeyService;
class TrayPresence;
class TrayHostWatch;
class SpokenTime;
class ReadAloud;
class TrayBlinker;
class UpdateCheck;
class WakeForAlarms;

// Where the main window's sound goes: the programs use the SDL devices, tests their fakes.
struct SoundDevices {
    std::unique_ptr<RingtoneChannel> ringtone; // the one ringtone channel of all alarm windows
    std::unique_ptr<ClipPlayer> speech;        // the spoken time
    std::unique_ptr<ClipPlayer> countdown;     // the spoken power countdown
    static SoundDevices system();
};

class TForm1 : public QWidget, public TaskActions, public TrayMenuHost {
    Q_OBJECT

public:
    // The numbered timers of the main window.
    enum TimerId {
        DispatchTimer = 1,    // the due-task dispatcher, armed for the next due second
        SpeakClipTimer = 2,   // 100 ms: next clip of a spoken announcement
        ReloadTimer = 3,      // 24 hours: the schedule rebuild
        AutoSpeakTimer = 4,   // the automatic announcement check, once a minute
        UpdateCheckTimer = 5, // 15 s, once: the update and notice check
        WidgetSyncTimer = 6,  // 100 ms, once: desktop widget reconciliation
    };

    static inline const QString TrayHint = QStringLiteral("Velmora电脑闹钟");
    // The title of the manager program's main window.
    static inline const QString ManagerWindowTitle = QStringLiteral("Velmora电脑闹钟");

    // `dataFolder` (with a trailing "/") holds the user's files; in a portable install it is the
    // program folder.
    TForm1(const Clock& clock, QString dataFolder, SoundDevices sound = SoundDevices::system(),
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Where the programs lie and who updates them, when that is not the folder given above
    // (a package install keeps the user's files elsewhere). Before FormCreate().
    void setFolders(const Folders& folders);

    // The start-up sequence. False when the program is to end at once (no task file).
    bool FormCreate();

    QTimer& timer(TimerId id);
    const Clock& clock() const override { return clock_; }
    // The programs' folder (the manager and the updater are started from there).
    const QString& folder() const override { return programFolder_; }

    TaskFile* XMLDocument1() override { return document_.get(); }
    IniFile* ConfigIni() override { return config_.get(); }
    IniFile* LogIni() { return log_.get(); }
    IniFile* NoticeIni() { return notice_.get(); }
    QSystemTrayIcon* TrayIcon1() { return trayIcon_; }
    const SpeakTimeSettings& speakTimeSettings() const { return speakTime_; }
    // Whether the session bus carries the manager's notifications to this window.
    bool notificationsAvailable() const { return busAvailable_; }
    // The object the manager's notifications arrive at (served on the bus when it is there).
    BusEndpoint* busEndpoint() { return bus_; }

    // Rebuilds today's and tomorrow's occurrences from the task file as it is now, and runs the
    // dispatcher exactly while there are any.
    void LoadData() override;
    // Appends the row of the task at position i for WorkDate.
    void AppData(int i, const QDate& WorkDate);
    const DayTable& dayTable() const { return dayTable_; }

    // Lists the tasks that fell due while the monitor was not running, once, at start-up (and
    // after a sleep); the scan looks at the clock at `at`, else now. A small file is done when
    // this returns; a large one over the next turns of the event loop, a slice at a time.
    void LoadMiss(std::optional<QDateTime> at = std::nullopt);
    // The missed-tasks window while it exists.
    TForm4* missWindow() const { return missWindow_; }
    // Whether missed-task detection is still at work (a large file takes a few turns of the
    // event loop).
    bool listingMissedTasks() const;

    // The due-task dispatcher (timer 1): a run at each second at which a row is due.
    void DispatchTimerProc();

    // What due tasks do.
    void AlarmWork(const QString& Title, const QDateTime& AlarmTime, int SpeakTimeBool,
                   int AlarmBetween, const QString& Content, const QString& Music) override;
    void AlarmTaskWork(const QString& Title, const QDateTime& AlarmTime, int SpeakTimeBool,
                       int AlarmBetween, const QString& Content, const QString& Music,
                       const AlarmExtras& extras) override;
    void OpenWork(int SpeakTimeBool, const QString& OpenPath, const OpenedTask& task) override;
    void ShutWork(int SpeakTimeBool, int Ahead, int LeiXing) override;
    void BirthDayAlarm(const QString& Name, const BirthDate& Born, const QDateTime& AlarmTime,
                       int Content, bool Calendar, int SpeakTimeBool, int AlarmBetween,
                       const QString& Music) override;

    // Says the current time aloud; a chain still playing is abandoned.
    void SpeakTime() override;
    // The tray menu switched the automatic announcement (Config.ini is written already).
    void setSpeakTimeWay(int way) override;
    // Ends the monitor.
    void quit() override;
    TrayMenu* trayMenu() { return trayMenu_; }
    // Opens a new time synchronisation window.
    void N3Click();
    // The update and notice check (timer 5 and "检查更新").
    UpdateCheck* updateCheck() { return updateCheck_; }
    // The automatic announcement rule, every second while timer 4 runs.
    void AutoSpeakTimerProc();

    AlarmServices& alarmServices() { return *alarmServices_; }
    SnoozeQueue& snoozeQueue() { return *snooze_; }
    TrayBlinker& trayBlinker() { return *blinker_; }
    SpokenTime& spokenTime() { return *spoken_; }

    // Registers the two global hotkeys from Config.ini; one that cannot be had is simply not
    // available.
    void LogonHotKey();
    // Releases both hotkeys.
    void releaseHotKeys();
    // A hotkey was pressed: the tray hotkey hides the icon (closing the manager's window) or
    // shows it again; the speak-time hotkey says the time.
    void WMHotKey(int id);
    int trayHotKeyId() const { return trayHotKey_; }
    int speakTimeHotKeyId() const { return speakHotKey_; }
    // The hotkeys' route (X11 grabs or the desktop's shortcut portal) and how they stand.
    HotkeyService* hotkeyService() { return hotkeys_; }

    // The manager changed the task file.
    void QzReLoadData() { LoadData(); }
    // The manager changed the general settings: re-read tray visibility, the announcement and
    // the hotkeys.
    void QzReSet();
    // The manager changed the desktop widgets' settings: reconcile them 100 ms later (timer 6).
    // A reconciliation already pending is not put off: it reads the settings as they are then.
    void QzReTabel() {
        if (!widgetSyncTimer_.isActive())
            widgetSyncTimer_.start();
    }
    void WidgetSyncTimerProc();
    // The desktop clock, countdown and digital clock.
    DesktopWidgets* desktopWidgets() { return widgets_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Builds the table from the document as loaded.
    void buildSchedule();
    void applyTrayVisibility();
    void makeTrayIcon();
    void readSpeakTime();
    void readHolidays();
    void applyAutoSpeakTimer();
    void loadSkin();
    // The steps of FormCreate(), in its order.
    void startHotkeys();
    void startTray();
    void listenOnBus();
    void makeReminderServices();
    void startUpdateCheck();
    void watchClockAndTasks();
    // There is no notification area (at start, or the tray host went away): say once how the
    // monitor is reached.
    void tellNoTray();
    // Lists the missed tasks in the missed-tasks window (made when there is none).
    void listMissedTasks();
    // Nothing could open what an open task names: a one-time task is kept as missed and listed.
    void openFailed(const OpenedTask& task, const QString& reason);
    // Records that the monitor runs now (see RunWrites::lastRan()), unless the machine slept or
    // the clock jumped since the last record and the missed tasks of that gap are still to be
    // looked for: a record never covers a stretch in which nothing ran.
    void recordRun(bool afterScan = false);
    // The first start's notice, once the hotkeys are known or after WelcomeWaitMs.
    static constexpr int WelcomeWaitMs = 5000;
    void welcome(bool waitedEnough);
    WorkingHotkeys workingHotkeysNow() const;
    bool firstStart_ = false;
    bool welcomed_ = false;
    // Arms timer 1 for the next second at which a row is due, at most this far ahead.
    static constexpr int MaxDispatchSleepSeconds = 60;
    // `keepEarlier`: a run armed for sooner stays.
    void armDispatchTimer(bool keepEarlier = false);
    // Arms timer 4 for the next second at which an announcement can fall due.
    void armAutoSpeakTimer();
    void stopDispatchTimer();
    // Loads what the first window of a task waits for, a few seconds before it is due.
    void prepareAhead(qint64 dueInMs);
    static constexpr int PrepareLeadMs = 3000;
    QTimer prepareTimer_;
    bool prepared_ = false;

public:
    // The wall clock jumped or the machine woke: a new day gets its rows, and the dispatcher
    // runs now.
    void clockChanged();

private:
    const Clock& clock_;
    QString folder_; // the user's files
    QString programFolder_;
    bool systemUpdates_ = false;
    std::unique_ptr<TaskFile> document_;
    std::unique_ptr<IniFile> config_;
    std::unique_ptr<IniFile> log_;
    std::unique_ptr<IniFile> notice_;
    QSystemTrayIcon* trayIcon_ = nullptr;
    BusEndpoint* bus_ = nullptr;
    bool busAvailable_ = false;
    SpeakTimeSettings speakTime_;
    AnnouncementTicker announcer_;
    DayTable dayTable_;
    QDate builtFor_; // the "today" of the last schedule build
    QPointer<TForm4> missWindow_;
    MissedListing* missedListing_ = nullptr; // missed-task detection, in slices

    SoundDevices sound_;
    QNetworkAccessManager* network_ = nullptr;
    std::unique_ptr<SnoozeQueue> snooze_;
    std::unique_ptr<TrayBlinker> blinker_;
    std::unique_ptr<AlarmServices> alarmServices_;
    std::unique_ptr<ShutServices> shutServices_;
    SpokenTime* spoken_ = nullptr;
    ReadAloud* readAloud_ = nullptr; // made when a task first asks for its text read aloud
    void readAloud(const QString& text, bool afterSpokenTime);
    std::unique_ptr<TaskDispatch> dispatch_;
    ClockWatch* clockWatch_ = nullptr;
    WakeForAlarms* wake_ = nullptr; // the wake alarm around each sleep
    HotkeyService* hotkeys_ = nullptr;
    TrayPresence* trayPresence_ = nullptr;
    TrayHostWatch* trayHosts_ = nullptr;
    TrayMenu* trayMenu_ = nullptr;
    UpdateCheck* updateCheck_ = nullptr;
    DesktopWidgets* widgets_ = nullptr;
    int trayHotKey_ = 0;
    int speakHotKey_ = 0;

    // Alarm windows waiting to open: many due at once open over several turns of the event loop.
    struct PendingAlarm {
        QString title;
        QDateTime time;
        int speak, between;
        QString content, music;
        AlarmExtras extras;
    };
    static constexpr int AlarmTurnMs = 20; // opening time spent in one turn
    void openPendingAlarm();
    void openPendingAlarms();
    std::deque<PendingAlarm> pendingAlarms_;
    QElapsedTimer alarmTurn_; // valid during a turn in which windows have opened
    QTimer alarmOpener_;

    QTimer dispatchTimer_;
    QTimer speakClipTimer_;
    QTimer reloadTimer_;
    QTimer autoSpeakTimer_;
    QTimer updateCheckTimer_;
    QTimer widgetSyncTimer_;
    QTimer runRecordTimer_;                               // hourly: the moment the monitor last ran
    std::optional<std::pair<qint64, qint64>> lastRecord_; // (wall ms, running ms) of the record
};

// The monitor's hidden main window by what it is (the class keeps the original design's name).
using MonitorMainWindow = TForm1;

} // namespace velmora
