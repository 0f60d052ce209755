#include "monitor/MainForm.h"

#include "monitor/ErrorHandler.h"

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
    connect(bus_, &BusEndpoint::settingsChanged, this, &TForm1::QzReSet);
    connect(bus_, &BusEndpoint::closeRequested, this, &QWidget::close);
    QString why;
    busAvailable_ = bus_->registerOnSessionBus(&why);
    if (!busAvailable_)
        std::fprintf(stderr, "TikoraJk: notifications are unavailable (%s)\n", qPrintable(why));

    log_ = std::make_unique<IniFile>(folder_ + QStringLiteral("Log.ini"));

    readSpeakTime();
    applyAutoSpeakTimer();

    loadSkin();

    notice_ = std::make_unique<IniFile>(folder_ + QStringLiteral("Notice.ini"));
    return true;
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
