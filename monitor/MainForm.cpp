// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/MainForm.h"

#include "core/Holidays.h"
#include "core/Hotkey.h"
#include "core/SettingKeys.h"
#include "core/Skip.h"
#include "core/TaskStore.h"
#include "monitor/ErrorHandler.h"
#include "monitor/Skin.h"
#include "monitor/actions/Birthday.h"
#include "monitor/actions/MissWork.h"
#include "monitor/actions/MissedListing.h"
#include "monitor/actions/TrayBlink.h"
#include "monitor/resources/Clips.h"
#include "monitor/schedule/MissedTasks.h"
#include "monitor/schedule/RunWrites.h"
#include "monitor/services/FirstStart.h"
#include "monitor/services/HotkeyService.h"
#include "monitor/services/ProofTime.h"
#include "monitor/services/ReadAloud.h"
#include "monitor/services/SpeakTime.h"
#include "monitor/services/TrayPresence.h"
#include "monitor/services/TrayTip.h"
#include "monitor/services/UpdateCheck.h"
#include "monitor/services/WakeForAlarms.h"
#include "monitor/widgets/DesktopWidgets.h"
#include "platform/ClockWatch.h"
#include "platform/DesktopNotification.h"
#include "platform/Error.h"
#include "platform/Launcher.h"
#include "platform/OutputCheck.h"
#include "platform/Power.h"
#include "platform/SessionPlatform.h"
#include "platform/Sound.h"
#include "platform/TrayHostWatch.h"
#include "platform/Uptime.h"
#include "platform/X11Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace velmora {

SoundDevices SoundDevices::system() {
    return {std::make_unique<SdlRingtoneChannel>(), std::make_unique<SdlClipPlayer>(),
            std::make_unique<SdlClipPlayer>()};
}

TForm1::TForm1(const Clock& clock, QString dataFolder, SoundDevices sound, QWidget* parent)
    : QWidget(parent), clock_(clock), folder_(std::move(dataFolder)), programFolder_(folder_),
      sound_(std::move(sound)) {
    setWindowTitle(ApplicationTitle);
    dispatchTimer_.setInterval(1000);
    speakClipTimer_.setInterval(100);
    reloadTimer_.setInterval(24 * 60 * 60 * 1000);
    autoSpeakTimer_.setInterval(1000);
    updateCheckTimer_.setInterval(15000);
    widgetSyncTimer_.setInterval(100);
    runRecordTimer_.setInterval(60 * 60 * 1000);
    connect(&runRecordTimer_, &QTimer::timeout, this, guarded([this] { recordRun(); }));

    // Timer 1 is armed run by run for the start of each second of the wall clock.
    dispatchTimer_.setSingleShot(true);
    dispatchTimer_.setTimerType(Qt::PreciseTimer);
    connect(&dispatchTimer_, &QTimer::timeout, this, guarded([this] { DispatchTimerProc(); }));
    autoSpeakTimer_.setTimerType(Qt::PreciseTimer);
    connect(&autoSpeakTimer_, &QTimer::timeout, this, guarded([this] { AutoSpeakTimerProc(); }));
    connect(&widgetSyncTimer_, &QTimer::timeout, this, guarded([this] { WidgetSyncTimerProc(); }));
    prepareTimer_.setSingleShot(true);
    prepareTimer_.setTimerType(Qt::PreciseTimer);
    connect(&prepareTimer_, &QTimer::timeout, this, [this] {
        prepared_ = true;
        QFontDatabase::families();
        prepareAudio();
    });
    alarmOpener_.setInterval(0);
    connect(&alarmOpener_, &QTimer::timeout, this, guarded([this] { openPendingAlarms(); }));
    spoken_ = new SpokenTime(*sound_.speech, speakClipTimer_, readVoiceClip, clock_, this);
    network_ = new QNetworkAccessManager(this);
}

TForm1::~TForm1() {
    recordRun();
    // The reminder windows (alarms, power countdowns, missed tasks, tips) reach their sound,
    // settings and files through this window: none may outlive it.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<TForm2*>(window) || qobject_cast<TForm3*>(window) ||
            qobject_cast<TForm4*>(window) || qobject_cast<TForm11*>(window) ||
            qobject_cast<TForm5*>(window))
            windows << window;
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    delete widgets_; // the desktop windows with it
}

QTimer& TForm1::timer(TimerId id) {
    switch (id) {
    case DispatchTimer:
        return dispatchTimer_;
    case SpeakClipTimer:
        return speakClipTimer_;
    case ReloadTimer:
        return reloadTimer_;
    case AutoSpeakTimer:
        return autoSpeakTimer_;
    case UpdateCheckTimer:
        return updateCheckTimer_;
    case WidgetSyncTimer:
        break;
    }
    return widgetSyncTimer_;
}

void TForm1::setFolders(const Folders& folders) {
    programFolder_ = folders.program;
    systemUpdates_ = folders.systemUpdates;
}

bool TForm1::FormCreate() {
    // Without a task file there is nothing to watch: end quietly, touching no file.
    const QString dataPath = folder_ + QStringLiteral("Date.xml");
    if (!QFileInfo::exists(dataPath))
        return false;

    // The hidden window: off screen, never shown, but a real window that the updater can find
    // by its title and ask to close.
    move(0, 3000);
    winId();

    document_ = std::make_unique<TaskFile>(dataPath);
    if (!document_->load())
        showError(document_->lastError()); // run on with an empty schedule

    config_ = std::make_unique<IniFile>(folder_ + QStringLiteral("Config.ini"));
    log_ = std::make_unique<IniFile>(folder_ + QStringLiteral("Log.ini"));
    readHolidays();
    // The hotkeys are taken before the tray icon shows, so that they work once it is there.
    startHotkeys();
    startTray();

    snooze_ = std::make_unique<SnoozeQueue>();

    listenOnBus();

    // The first schedule build the task file just loaded; then one every 24 hours from now.
    buildSchedule();
    connect(&reloadTimer_, &QTimer::timeout, this, guarded([this] { LoadData(); }));
    reloadTimer_.start();

    makeReminderServices();

    dispatch_ = std::make_unique<TaskDispatch>(*document_, *log_, *this);

    readSpeakTime();
    applyAutoSpeakTimer();

    // The missed-task scan covers what fell due before its second; the dispatcher takes over
    // from that second on, however late its first run comes.
    const QDateTime scanned = clock_.now();
    firstStart_ = isFirstStart(*log_); // before this run records itself
    LoadMiss(scanned);
    if (dispatchTimer_.isActive())
        dispatch_->dueRows().startAt(DueRows::wallSecond(scanned), clock_.monotonicMs());

    // A new user is told where the monitor runs, once the hotkeys it took are known (a desktop
    // that is asked for them answers within a moment, else it is told without them).
    if (firstStart_) {
        connect(hotkeys_, &HotkeyService::stateChanged, this, [this] { welcome(false); });
        QTimer::singleShot(WelcomeWaitMs, this, [this] { welcome(true); });
        welcome(false);
    }

    loadSkin();

    notice_ = std::make_unique<IniFile>(folder_ + QStringLiteral("Notice.ini"));

    startUpdateCheck();

    // The desktop widgets that their settings leave open.
    widgets_ = new DesktopWidgets(*this, *this, *trayMenu_, this);
    widgets_->openAtStart();

    watchClockAndTasks();

    // What the first alarm window would otherwise wait for is loaded shortly before the first
    // task falls due (prepareAhead), not here.
    return true;
}

// The clock's jumps and the machine's sleeps, and the tasks that wake the computer from sleep.
void TForm1::watchClockAndTasks() {
    clockWatch_ = new ClockWatch(this);
    connect(clockWatch_, &ClockWatch::clockChanged, this, guarded([this] { clockChanged(); }));
    // The tasks that ask it wake the computer from sleep.
    wake_ = new WakeForAlarms(
        clock_,
        [this]() -> TaskFile* {
            // A change the bus did not tell of is read now, for the schedule too.
            if (document_->changedOnDisk())
                LoadData();
            return document_->isLoaded() ? document_.get() : nullptr;
        },
        programFolder_, *log_, this);
    connect(wake_, &WakeForAlarms::cannotWake, this, [](const QString& text) { showError(text); });
}

void TForm1::startHotkeys() {
    hotkeys_ = new HotkeyService(isWaylandSession(SessionEnvironment::current()), this);
    connect(hotkeys_, &HotkeyService::activated, this, guarded([this](int id) { WMHotKey(id); }));
    connect(hotkeys_, &HotkeyService::unavailable, this,
            [](const QString& summary, const QString& message) {
                showDesktopNotification(TrayHint, summary, message);
            });
    LogonHotKey();
}

// The tray menu, and the tray icon once a notification area is there to show it.
void TForm1::startTray() {
    trayMenu_ = new TrayMenu(nullptr, *this, this);
    trayMenu_->setHandler(trayMenu_->N3, [this] { N3Click(); });
    // Qt picks the kind of tray (XEmbed or StatusNotifierItem) once, when the first icon is made:
    // with no notification area yet, the icon is made when one appears, so that it is of that
    // kind. Some desktops show no tray, or stop showing one: say once how the monitor is reached.
    trayHosts_ = new TrayHostWatch(this);
    if (trayHosts_->present() || !trayHosts_->canAppear())
        makeTrayIcon();
    trayPresence_ = new TrayPresence(
        [this] { return trayIcon_ && QSystemTrayIcon::isSystemTrayAvailable(); }, this);
    connect(trayPresence_, &TrayPresence::missing, this, &TForm1::tellNoTray);
    connect(trayHosts_, &TrayHostWatch::changed, this, [this] {
        if (!trayIcon_ && trayHosts_->present())
            makeTrayIcon();
        trayPresence_->check();
    });
    trayPresence_->check();
}

// The monitor's bus name and object, through which the manager and the updater reach it.
void TForm1::listenOnBus() {
    bus_ = new BusEndpoint(this);
    connect(bus_, &BusEndpoint::reloadDataRequested, this, guarded([this] { QzReLoadData(); }));
    connect(bus_, &BusEndpoint::settingsChanged, this, guarded([this] { QzReSet(); }));
    connect(bus_, &BusEndpoint::widgetsChanged, this, guarded([this] { QzReTabel(); }));
    connect(bus_, &BusEndpoint::closeRequested, this, &QWidget::close);
    bus_->setHotkeyNote(hotkeyNote(hotkeys_->state()));
    connect(hotkeys_, &HotkeyService::stateChanged, this,
            [this] { bus_->setHotkeyNote(hotkeyNote(hotkeys_->state())); });
    QString why;
    busAvailable_ = bus_->registerOnSessionBus(&why);
    if (!busAvailable_)
        std::fprintf(stderr, "TikoraJk：收不到任务管理程序的更改通知（%s）\n", qPrintable(why));
}

void TForm1::makeReminderServices() {
    // The tray icon's normal picture is kept for its blinking; then what every alarm window and
    // power countdown reaches through this window.
    blinker_ = std::make_unique<TrayBlinker>(trayIcon_);
    alarmServices_ = std::make_unique<AlarmServices>(AlarmServices{
        *sound_.ringtone, *config_, clock_, *blinker_, *snooze_,
        [this](const QDateTime& moment) { spoken_->SpeakTimeAt(moment.time()); },
        readBuiltInRingtone, *network_, [this]() -> const DayTable& { return dayTable_; },
        checkRingingOutput, releaseRaisedOutput,
        [](const QString& title, const QString& text) {
            showDesktopNotification(TrayHint, title, text);
        },
        [this](const QString& text, bool afterSpokenTime) { readAloud(text, afterSpokenTime); }});
    connectSnoozeQueue(*alarmServices_);
    shutServices_ = std::make_unique<ShutServices>(ShutServices{
        *sound_.countdown, readVoiceClip, runPowerAction, [] { QCoreApplication::exit(0); }});
}

void TForm1::startUpdateCheck() {
    // The update check: once, 15 seconds from now, and on demand from the tray menu.
    updateCheck_ = new UpdateCheck(
        *config_, clock_, folder_, *network_,
        [this](const QStringList& arguments) {
            startDetached(programFolder_ + QStringLiteral("Update"), arguments, programFolder_);
        },
        this);
    if (systemUpdates_)
        updateCheck_->setUpdatesBySystem(
            [] { TrayMenu::showBox(QMessageBox::Information, SystemUpdatesText); });
    connect(&updateCheckTimer_, &QTimer::timeout, this, guarded([this] {
        updateCheckTimer_.stop();
        updateCheck_->periodic();
    }));
    updateCheckTimer_.start();
    trayMenu_->setHandler(trayMenu_->N8, [this] { updateCheck_->manual(); });
    connect(updateCheck_, &UpdateCheck::notice, this, &showInformation);
}

void TForm1::LoadData() {
    if (!document_->load()) {
        // Tell the user; the schedule is empty until the file reads again.
        dayTable_.clear();
        stopDispatchTimer();
        showError(document_->lastError());
        return;
    }
    buildSchedule();
    if (widgets_)
        widgets_->tasksChanged(); // a countdown task the manager added shows on the widget
}

void TForm1::buildSchedule() {
    const QDateTime now = clock_.now();
    // A skipped occurrence gets no row.
    SkipMarks marks(*log_);
    ScheduleBuild build =
        buildDayTable(*document_, now, [&](const QDate& day, const QString& guid) {
            return marks.skipped(day, guid);
        });
    dayTable_ = std::move(build.rows);
    builtFor_ = now.date();
    if (dayTable_.empty()) {
        stopDispatchTimer();
    } else {
        // The rows may include one due at this very second (a task the manager has just added):
        // the next run examines it too.
        if (dispatch_)
            dispatch_->dueRows().cover(DueRows::wallSecond(now), clock_.monotonicMs());
        // New rows may be due before the second the timer sleeps until.
        armDispatchTimer(true);
    }
    if (!build.skipped.empty())
        showError(describeSkippedTasks(document_->path(), build.skipped));
}

void TForm1::AppData(int i, const QDate& WorkDate) {
    const XmlElement task = document_->root().child(i);
    try {
        dayTable_.push_back(makeDayRow(task, i, WorkDate));
    } catch (const TaskFieldError& error) {
        throw Error(describeSkippedTasks(
            document_->path(),
            {{i, task.field(QStringLiteral("Title")), task.field(QStringLiteral("GUID")),
              error.field, error.value, error.reason}}));
    }
}

void TForm1::LoadMiss(std::optional<QDateTime> at) {
    // The document was loaded for the first build a moment ago; a file that did not parse has
    // been reported and holds no task.
    if (!document_->isLoaded())
        return;
    if (!missedListing_) {
        missedListing_ = new MissedListing(
            {*document_, *log_, *config_,
             [this]() -> TForm4& {
                 if (!missWindow_)
                     missWindow_ = new TForm4(*log_, clock_);
                 return *missWindow_;
             },
             [](const QString& text) { showError(text); },
             // Back to the moment the monitor last ran; what fired meanwhile has its mark.
             [this] { return RunWrites::lastRan(*log_); }, [this] { recordRun(true); }},
            this);
    }
    // In slices: a large file is examined while the dispatcher goes on ringing.
    missedListing_->start(at.value_or(clock_.now()));
}

bool TForm1::listingMissedTasks() const {
    return missedListing_ && missedListing_->running();
}

void TForm1::recordRun(bool afterScan) {
    if (!log_)
        return; // start-up ended before the files were opened
    if (!afterScan && listingMissedTasks())
        return; // the scan under way records when it is done
    const qint64 wall = clock_.now().toMSecsSinceEpoch();
    const qint64 running = clock_.monotonicMs();
    if (!afterScan && lastRecord_ &&
        (wall - lastRecord_->first) - (running - lastRecord_->second) > DueRows::SleepToleranceMs)
        return; // the dispatcher lists that gap's missed tasks and records then
    try {
        RunWrites::recordRun(*log_, clock_.now());
        lastRecord_ = {wall, running};
    } catch (const Error& error) {
        // The next start looks back further than needed; nothing is lost.
        std::fprintf(stderr, "TikoraJk: %s\n", qPrintable(error.text()));
    }
    if (!runRecordTimer_.isActive())
        runRecordTimer_.start();
}

void TForm1::armDispatchTimer(bool keepEarlier) {
    // Nothing is to be done between two due seconds, so timer 1 sleeps until the next second at
    // which a row is due, and wakes a little after that second has begun, so that the clock
    // reads it. Seconds not yet examined (a row added for this very second, a run held up) are
    // examined at the next second. One sleep lasts at most MaxDispatchSleepSeconds and never
    // past the day the table does not reach: were a clock change or a wake from sleep not told
    // (no clock-change watch, no login manager on the bus), a task would ring at most that late.
    const QDateTime now = clock_.now();
    const qint64 second = DueRows::wallSecond(now);
    qint64 target = second + MaxDispatchSleepSeconds;
    if (builtFor_.isValid())
        target = std::min(target, DueRows::wallSecond(builtFor_.addDays(2), QTime(0, 0)));
    std::optional<qint64> from;
    if (dispatch_)
        if (const std::optional<qint64> last = dispatch_->dueRows().lastExamined())
            from = *last + 1;
    if (from && *from <= second) {
        target = second + 1;
    } else if (const std::optional<qint64> next =
                   DueRows::nextDue(dayTable_, from.value_or(second + 1), target)) {
        target = *next;
        prepareAhead((target - second) * 1000 - now.time().msec());
    }
    target = std::max(target, second + 1);
    const int wait = int((target - second) * 1000 - now.time().msec() + 5);
    if (keepEarlier && dispatchTimer_.isActive() && dispatchTimer_.remainingTime() <= wait)
        return; // a run comes sooner already: a stream of rebuilds does not put it off
    dispatchTimer_.start(wait);
}

void TForm1::prepareAhead(qint64 dueInMs) {
    // Loaded once, a few seconds before the first task falls due, so that its window opens
    // within its second: the font database and the audio libraries with their decoders. A
    // monitor that waits for its next task keeps them out of memory until then. The audio
    // output itself is opened by the first sound and rests when nothing plays.
    if (prepared_ || prepareTimer_.isActive())
        return;
    prepareTimer_.start(int(std::max<qint64>(0, dueInMs - PrepareLeadMs)));
}

void TForm1::DispatchTimerProc() {
    if (!dispatch_)
        return;              // start-up stopped before the dispatcher was made
    alarmTurn_.invalidate(); // a new run: its first alarm windows open at once
    armDispatchTimer();
    QDateTime now = clock_.now();
    // After a sleep or a jump past the last build's tomorrow, today's tasks need their rows.
    if (now.date() > builtFor_.addDays(1)) {
        LoadData();
        now = clock_.now();
    }
    const TaskDispatch::Result result =
        dispatch_->DispatchTimerProc(dayTable_, now, clock_.monotonicMs());
    // Armed again for the next due second after those this run examined (the arming above
    // stands should the run fail).
    if (!dayTable_.empty())
        armDispatchTimer();
    if (!result.problems.isEmpty())
        showError(result.problems);
    // What came due while the machine slept (or the clock jumped) does not ring hours late: it
    // is listed as missed. A thread that was merely busy has fired everything late instead.
    if (result.run.skippedSeconds > 0 && document_->load())
        LoadMiss(now);
    if (dayTable_.empty())
        stopDispatchTimer();
}

void TForm1::stopDispatchTimer() {
    dispatchTimer_.stop();
    // With nothing to examine there is no gap to catch up on when rows come back.
    if (dispatch_)
        dispatch_->dueRows().reset();
}

void TForm1::clockChanged() {
    const QDateTime now = clock_.now();
    if (!dispatchTimer_.isActive() && now.date() != builtFor_) {
        // The schedule was empty, so nothing was examined meanwhile: a new day gets its rows,
        // and when the last build did not reach that day, what passed of it is missed.
        const bool dayNotBuilt = now.date() > builtFor_.addDays(1);
        LoadData();
        if (dayNotBuilt && document_->isLoaded())
            LoadMiss(now);
    }
    if (dispatchTimer_.isActive() || !dayTable_.empty())
        DispatchTimerProc();
    // The announcement's minute is counted on the wall clock too.
    if (autoSpeakTimer_.isActive())
        armAutoSpeakTimer();
}

void TForm1::AlarmWork(const QString& Title, const QDateTime& AlarmTime, int SpeakTimeBool,
                       int AlarmBetween, const QString& Content, const QString& Music) {
    AlarmTaskWork(Title, AlarmTime, SpeakTimeBool, AlarmBetween, Content, Music, {});
}

void TForm1::AlarmTaskWork(const QString& Title, const QDateTime& AlarmTime, int SpeakTimeBool,
                           int AlarmBetween, const QString& Content, const QString& Music,
                           const AlarmExtras& extras) {
    // Opening an alarm window takes milliseconds. The first ones of a turn of the event loop
    // open at once; when many come due together the rest open over the next turns, a few per
    // turn, so that the monitor keeps answering (the bus, the other windows) meanwhile.
    pendingAlarms_.push_back(
        {Title, AlarmTime, SpeakTimeBool, AlarmBetween, Content, Music, extras});
    if (alarmOpener_.isActive())
        return; // keep their order: the queue is being worked off
    if (!alarmTurn_.isValid()) {
        alarmTurn_.start();
        QTimer::singleShot(0, this, [this] { alarmTurn_.invalidate(); });
    }
    if (alarmTurn_.elapsed() < AlarmTurnMs)
        openPendingAlarm();
    else
        alarmOpener_.start();
}

void TForm1::openPendingAlarm() {
    const PendingAlarm alarm = std::move(pendingAlarms_.front());
    pendingAlarms_.pop_front();
    velmora::AlarmWork(*alarmServices_, alarm.title, alarm.time, alarm.speak, alarm.between,
                       alarm.content, alarm.music, alarm.extras);
}

void TForm1::openPendingAlarms() {
    QElapsedTimer turn;
    turn.start();
    while (!pendingAlarms_.empty() && turn.elapsed() < AlarmTurnMs)
        openPendingAlarm();
    if (pendingAlarms_.empty())
        alarmOpener_.stop();
}

void TForm1::OpenWork(int SpeakTimeBool, const QString& OpenPath, const OpenedTask& task) {
    // Programs (by content) start, everything else goes to the desktop's handler; when nothing
    // could open it, the user is told once.
    openTarget(OpenPath, this, [this, task](const QString& message) { openFailed(task, message); });
    if (SpeakTimeBool == 1)
        SpeakTime();
}

void TForm1::openFailed(const OpenedTask& task, const QString& reason) {
    if (!task.once) {
        showError(reason); // it comes again; nothing to keep
        return;
    }
    // A one-time task that nothing opened is not done: it is kept as missed, with why, and
    // listed with the missed tasks.
    try {
        keepTaskMissed(*document_, task.ref, reason);
    } catch (const Error& error) {
        showError(reason + QStringLiteral("\n\n") + error.text());
        return;
    }
    if (!readBoolSetting(*config_, Setting::MissWork)) {
        showError(reason); // the user keeps the missed-tasks window closed
        return;
    }
    if (!missWindow_)
        missWindow_ = new TForm4(*log_, clock_);
    missWindow_->MissList(QStringLiteral("Open"), task.title, reason, task.workDate, task.workTime,
                          task.ref.guid);
    missWindow_->show();
}

void TForm1::ShutWork(int SpeakTimeBool, int Ahead, int LeiXing) {
    TForm3* form = velmora::ShutWork(*shutServices_, SpeakTimeBool, Ahead, LeiXing);
    // Moved away or not, the countdown can be stopped from the tray while it runs.
    const QPointer<TForm3> window(form);
    const QString action = TForm3::actionName(LeiXing);
    trayMenu_->addPendingItem(QStringLiteral("取消") + action, form->whileCounting(), [window] {
        if (window)
            window->sButton5Click();
    });
    trayMenu_->addPendingItem(QStringLiteral("显示%1倒计时").arg(action), form->whileCounting(),
                              [window] {
                                  if (window)
                                      window->showAgain();
                              });
}

void TForm1::BirthDayAlarm(const QString& Name, const BirthDate& Born, const QDateTime& AlarmTime,
                           int Content, bool Calendar, int SpeakTimeBool, int AlarmBetween,
                           const QString& Music) {
    const BirthdayTexts texts = birthdayTexts(Name, Born, Content, Calendar, clock_.now().date());
    auto* window = new TForm2(*alarmServices_);
    window->setAlarm(texts.caption, AlarmTime, QString(), AlarmBetween, Music);
    window->Memo1->hide();
    window->Panel3->show();
    window->Label_Name->setText(Name);
    window->Label_birthdate->setText(texts.birthdate);
    window->Label_BirthTip->setText(texts.tip);
    window->Label_BirthTip->adjustSize();
    window->Label_BirthTip->move((window->Panel3->width() - window->Label_BirthTip->width()) / 2,
                                 window->Label_BirthTip->y());
    if (AlarmBetween != TForm2::RingSilent)
        window->PlayMusic(Music);
    window->show();
    if (SpeakTimeBool == 1)
        spoken_->SpeakTimeAt(AlarmTime.time()); // the moment it was due, however late it opens
}

void TForm1::readAloud(const QString& text, bool afterSpokenTime) {
    if (!readAloud_) {
        // The speech service is reached only once a task asks for it.
        readAloud_ = new ReadAloud(this);
        connect(readAloud_, &ReadAloud::unavailable, this, [](const QString& why) {
            static bool told = false;
            if (!std::exchange(told, true))
                showDesktopNotification(TrayHint, QStringLiteral("朗读提醒内容"), why);
        });
    }
    if (!afterSpokenTime || !spoken_->speaking()) {
        readAloud_->say(text);
        return;
    }
    // After the spoken time, whether it ended complete or not.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(spoken_, &SpokenTime::chainEnded, this, [this, text, once] {
        disconnect(*once);
        readAloud_->say(text);
    });
}

void TForm1::SpeakTime() {
    spoken_->SpeakTime();
}

void TForm1::AutoSpeakTimerProc() {
    const QDateTime now = clock_.now();
    armAutoSpeakTimer();
    announce(announcer_.tick(now, speakTime_, millisecondsSinceBoot()), speakTime_.way,
             [this] { SpeakTime(); });
}

void TForm1::armAutoSpeakTimer() {
    // An announcement is due at second 1 of a minute at the earliest: the next tick comes a
    // little after the next such second, where the dispatcher's wake-up falls too, and none in
    // between.
    const QTime time = clock_.now().time();
    const int intoMinute = time.second() * 1000 + time.msec();
    const int tick = 1000 + 5;
    autoSpeakTimer_.start(intoMinute < tick ? tick - intoMinute : 60000 + tick - intoMinute);
}

void TForm1::makeTrayIcon() {
    trayIcon_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/tray.png")), this);
    trayMenu_->setTray(trayIcon_);
    if (blinker_)
        blinker_->setTray(trayIcon_);
    applyTrayVisibility();
}

void TForm1::applyTrayVisibility() {
    // ShowTray true hides the icon; a missing value leaves it shown.
    if (trayIcon_)
        trayIcon_->setVisible(!readBoolSetting(*config_, Setting::ShowTray));
}

void TForm1::readSpeakTime() {
    speakTime_ = SpeakTimeSettings::read(*config_);
}

void TForm1::applyAutoSpeakTimer() {
    const bool on = speakTime_.way != SpeakTimeSettings::WayOff;
    if (on)
        autoSpeakTimer_.start(); // restarts its period when it runs
    else
        autoSpeakTimer_.stop();
    trayMenu_->N1->setChecked(on);
}

void TForm1::setSpeakTimeWay(int way) {
    speakTime_.way = way;
    applyAutoSpeakTimer();
}

void TForm1::quit() {
    releaseHotKeys();
    QCoreApplication::exit(0);
}

void TForm1::N3Click() {
    openProofTime(clock_);
}

void TForm1::loadSkin() {
    if (!applySkin())
        showError(QStringLiteral("皮肤文件丢失"));
}

void TForm1::LogonHotKey() {
    if (!hotkeys_)
        return;
    const HotkeyService::Ids ids =
        hotkeys_->registerHotkeys(readIntegerSetting(*config_, Setting::TrayHotkey),
                                  readIntegerSetting(*config_, Setting::SpeakTimeHotkey));
    trayHotKey_ = ids.tray;
    speakHotKey_ = ids.speakTime;
}

void TForm1::releaseHotKeys() {
    if (hotkeys_)
        hotkeys_->releaseHotkeys();
    trayHotKey_ = speakHotKey_ = 0;
}

void TForm1::tellNoTray() {
    showDesktopNotification(
        TrayHint, QStringLiteral("桌面上没有系统托盘"),
        QStringLiteral("Velmora电脑闹钟仍在后台运行，闹钟照常提醒。请从应用程序菜单打开“Tikora”"
                       "管理任务和设置。%1（GNOME 桌面可安装 AppIndicator 扩展来显示托盘。）")
            // Only the hotkeys that work in this session are named.
            .arg(hotkeys_ ? workingHotkeysSentence(
                                hotkeys_->state(), trayHotKey_, speakHotKey_,
                                readIntegerSetting(*config_, Setting::TrayHotkey),
                                readIntegerSetting(*config_, Setting::SpeakTimeHotkey))
                          : QString()));
}

WorkingHotkeys TForm1::workingHotkeysNow() const {
    if (!hotkeys_)
        return {};
    return workingHotkeys(hotkeys_->state(), trayHotKey_, speakHotKey_,
                          readIntegerSetting(*config_, Setting::TrayHotkey),
                          readIntegerSetting(*config_, Setting::SpeakTimeHotkey));
}

void TForm1::welcome(bool waitedEnough) {
    if (!firstStart_ || welcomed_)
        return;
    if (!waitedEnough && hotkeys_ && hotkeys_->state().kind == HotkeyState::Kind::Asking)
        return;
    welcomed_ = true;
    const bool tray =
        trayIcon_ && trayIcon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
    const StartNotice notice = firstStartNotice(tray, workingHotkeysNow());
    // Until the user closes it: it is said once. Picking it (or its choice) opens the manager.
    showDesktopNotification(
        TrayHint, notice.summary, notice.body,
        {{QStringLiteral("default"), OpenManagerActionText},
         {QStringLiteral("open-manager"), OpenManagerActionText}},
        this, [this](const QString&) { runGuarded([this] { trayMenu_->Pop_SetFormClick(); }); }, 0);
}

void TForm1::WMHotKey(int id) {
    if (id != 0 && id == trayHotKey_) {
        if (!trayIcon_ || !QSystemTrayIcon::isSystemTrayAvailable()) {
            // Without a tray, closing the manager's window would only take away a way back to
            // the monitor: nothing is hidden or closed, and the user learns why.
            showDesktopNotification(
                TrayHint, QStringLiteral("托盘图标无法隐藏或显示"),
                QStringLiteral("桌面上没有系统托盘，托盘热键不起作用。Velmora电脑闹钟仍在后台运行，"
                               "可从应用程序菜单打开“Tikora”。"));
            return;
        }
        if (trayIcon_->isVisible()) {
            trayIcon_->hide();
            x11::closeWindowsTitled(ManagerWindowTitle);
            // Said once in this data folder: how the icon comes back.
            if (!trayHiddenTold(*log_)) {
                recordTrayHiddenTold(*log_);
                const StartNotice notice = trayHiddenNotice(workingHotkeysNow().tray);
                showDesktopNotification(TrayHint, notice.summary, notice.body);
            }
        } else {
            trayIcon_->show();
        }
    } else if (id != 0 && id == speakHotKey_) {
        SpeakTime();
    }
}

void TForm1::WidgetSyncTimerProc() {
    // Runs once for all the notifications that came while it was pending.
    widgetSyncTimer_.stop();
    if (widgets_)
        widgets_->reconcile();
}

void TForm1::readHolidays() {
    // The official holiday schedule: the built-in table, with a newer one an update brought.
    if (const std::optional<QString> problem = loadOfficialCalendar(programFolder_))
        showError(*problem);
}

void TForm1::QzReSet() {
    // A newer holiday schedule may move the official working days: build the table again.
    readHolidays();
    LoadData();
    applyTrayVisibility();
    trayMenu_->updateSiteItems();
    readSpeakTime();
    applyAutoSpeakTimer();
    releaseHotKeys();
    LogonHotKey();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the monitor; every file is already written. Other windows
    // (the missed-tasks window refuses to close) do not hold the end up.
    event->accept();
    quit();
}

} // namespace velmora
