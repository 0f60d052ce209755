#include "monitor/MainForm.h"

#include "monitor/ErrorHandler.h"
#include "monitor/actions/MissWork.h"
#include "monitor/schedule/MissedTasks.h"
#include "platform/Error.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <cstdio>

namespace velmora {
namespace {

const QString Convention = QStringLiteral("Convention");

} // namespace

TForm1::TForm1(const Clock& clock, QString programFolder, QWidget* parent)
    : QWidget(parent), clock_(clock), folder_(std::move(programFolder)) {
    setWindowTitle(ApplicationTitle);
    dispatchTimer_.setInterval(1000);
    speakClipTimer_.setInterval(100);
    reloadTimer_.setInterval(24 * 60 * 60 * 1000);
    autoSpeakTimer_.setInterval(1000);
    updateCheckTimer_.setInterval(15000);
    widgetSyncTimer_.setInterval(100);
}

TForm1::~TForm1() = default;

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
    trayIcon_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/tray.png")), this);
    trayIcon_->setToolTip(TrayHint);
    applyTrayVisibility();

    bus_ = new BusEndpoint(this);
    connect(bus_, &BusEndpoint::reloadDataRequested, this, &TForm1::QzReLoadData);
    connect(bus_, &BusEndpoint::settingsChanged, this, &TForm1::QzReSet);
    connect(bus_, &BusEndpoint::closeRequested, this, &QWidget::close);
    QString why;
    busAvailable_ = bus_->registerOnSessionBus(&why);
    if (!busAvailable_)
        std::fprintf(stderr, "TikoraJk: notifications are unavailable (%s)\n", qPrintable(why));

    // The first schedule build the task file just loaded; then one every 24 hours from now.
    buildSchedule();
    connect(&reloadTimer_, &QTimer::timeout, this, &TForm1::LoadData);
    reloadTimer_.start();

    log_ = std::make_unique<IniFile>(folder_ + QStringLiteral("Log.ini"));

    readSpeakTime();
    applyAutoSpeakTimer();

    LoadMiss();

    loadSkin();

    notice_ = std::make_unique<IniFile>(folder_ + QStringLiteral("Notice.ini"));
    return true;
}

void TForm1::LoadData() {
    if (!document_->load()) {
        // Tell the user; the schedule is empty until the file reads again.
        dayTable_.clear();
        dispatchTimer_.stop();
        showError(document_->lastError());
        return;
    }
    buildSchedule();
}

void TForm1::buildSchedule() {
    ScheduleBuild build = buildDayTable(*document_, clock_.now());
    dayTable_ = std::move(build.rows);
    if (dayTable_.empty())
        dispatchTimer_.stop();
    else
        dispatchTimer_.start(); // restarts its period when it runs
    if (!build.skipped.empty())
        showError(describeSkippedTasks(document_->path(), build.skipped));
}

void TForm1::AppData(int i, const QDate& WorkDate) {
    const XmlElement task = document_->root().child(i);
    try {
        dayTable_.push_back(makeDayRow(task, i, WorkDate));
    } catch (const TaskFieldError& error) {
        throw Error(describeSkippedTasks(
            document_->path(), {{i, task.field(QStringLiteral("Title")),
                                 task.field(QStringLiteral("GUID")), error.field, error.value}}));
    }
}

void TForm1::LoadMiss() {
    // The document was loaded for the first build a moment ago; a file that did not parse has
    // been reported and holds no task.
    if (!document_->isLoaded())
        return;
    const QDateTime now = clock_.now();
    const IniFile::Section handled =
        log_->readSection(now.date().toString(QStringLiteral("yyyyMMdd")));
    const MissedScan scan = findMissedTasks(
        *document_, now, [&handled](const QString& guid) { return handled.readBool(guid, false); });
    if (!scan.skipped.empty())
        showError(describeSkippedTasks(document_->path(), scan.skipped));
    if (scan.missed.empty())
        return;

    // Missed one-time tasks are reported once only: mark them before they are listed.
    std::vector<TaskRef> retired;
    for (const MissedTask& task : scan.missed)
        if (task.retire)
            retired.push_back({task.guid, task.id});
    try {
        setTaskStates(*document_, retired, QStringLiteral("4"));
    } catch (const Error& error) {
        showError(error.text());
    }

    missWindow_ = new TForm4(*log_, clock_);
    for (const MissedTask& task : scan.missed)
        missWindow_->MissList(task.type, task.title, task.content, task.workDate, task.workTime,
                              task.guid);
    if (config_->readBool(Convention, QStringLiteral("MissWork"), true))
        missWindow_->show();
}

void TForm1::applyTrayVisibility() {
    // ShowTray true hides the icon; a missing value leaves it shown.
    trayIcon_->setVisible(!config_->readBool(Convention, QStringLiteral("ShowTray"), false));
}

void TForm1::readSpeakTime() {
    speakTime_ = SpeakTimeSettings::read(*config_);
}

void TForm1::applyAutoSpeakTimer() {
    if (speakTime_.way == SpeakTimeSettings::WayOff)
        autoSpeakTimer_.stop();
    else
        autoSpeakTimer_.start(); // restarts its period when it runs
}

void TForm1::loadSkin() {
    QFile skin(QStringLiteral(":/style/velmora.qss"));
    if (!skin.open(QIODevice::ReadOnly)) {
        showError(QStringLiteral("皮肤文件丢失"));
        return;
    }
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
}

void TForm1::QzReSet() {
    applyTrayVisibility();
    readSpeakTime();
    applyAutoSpeakTimer();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the monitor; every file is already written.
    event->accept();
    QApplication::quit();
}

} // namespace velmora
