// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/TrayMenu.h"

#include "core/IniFile.h"
#include "core/ServerSettings.h"
#include "core/SettingKeys.h"
#include "monitor/ErrorHandler.h"
#include "monitor/services/QuickReminder.h"
#include "platform/Clock.h"
#include "platform/DesktopNotification.h"
#include "platform/Launcher.h"
#include "platform/X11Windows.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>

namespace velmora {
namespace {

// Builds the tray icon's menu and carries out its commands through the host, which supplies the
// settings, the alarm document, the clock and access to windows. A click goes from the action to
// run(), which looks the handler up in handlers_ and calls it under runGuarded(). The same table
// decides what is visible: arrange() rebuilds the menus from order_ and leaves out items without a
// handler, so it has to run after a change to handlers_ or pending_. Message boxes are shown
// without waiting for an answer.
const QString Hint = QStringLiteral("Velmora电脑闹钟");
const QString Caption = QStringLiteral("提示");
constexpr int BalloonTimeoutMs = 3000;

} // namespace

bool TrayMenuHost::windowExists(const QString& title) {
    return !x11::findTopLevelWindows(title).empty();
}

void TrayMenuHost::closeWindows(const QString& title) {
    x11::closeWindowsTitled(title);
}

void TrayMenuHost::startProgram(const QString& path) {
    startDetached(path);
}

void TrayMenuHost::openUrl(const QUrl& url) {
    // The full encoding hands the desktop a plain ASCII address in which spaces and Chinese
    // characters are percent-escaped.
    openWithDefaultHandler(url.toString(QUrl::FullyEncoded));
}

TrayMenu::TrayMenu(QSystemTrayIcon* tray, TrayMenuHost& host, QObject* parent)
    : QObject(parent), PopupActionBar1(new QMenu),
      Pop_SetForm(item("Pop_SetForm", QStringLiteral("主程序"))),
      N13(new QMenu(QStringLiteral("快速提醒"), PopupActionBar1)),
      N14(item("N14", QStringLiteral("1分钟"))), N31(item("N31", QStringLiteral("3分钟"))),
      N51(item("N51", QStringLiteral("5分钟"))), N101(item("N101", QStringLiteral("10分钟"))),
      N151(item("N151", QStringLiteral("15分钟"))), N201(item("N201", QStringLiteral("20分钟"))),
      N301(item("N301", QStringLiteral("30分钟"))),
      N9(item("N9", QStringLiteral("桌面时钟"), true)),
      N12(item("N12", QStringLiteral("桌面数字时钟"), true)),
      N10(item("N10", QStringLiteral("桌面倒计时"), true)),
      N1(item("N1", QStringLiteral("自动报时"), true)), N2(item("N2", QStringLiteral("语音报时"))),
      N3(item("N3", QStringLiteral("校对时间"))), N4(item("N4", QStringLiteral("后台运行"))),
      N5(new QMenu(QStringLiteral("帮助"), PopupActionBar1)),
      N6(item("N6", QStringLiteral("官方网站"))), N7(item("N7", QStringLiteral("问题反馈"))),
      N8(item("N8", QStringLiteral("检查更新"))), N11(item("N11", QStringLiteral("赞助我们"))),
      Pop_Close(item("Pop_Close", QStringLiteral("退出"))), host_(host) {
    PopupActionBar1->setObjectName(QStringLiteral("PopupActionBar1"));
    N13->setObjectName(QStringLiteral("N13"));
    N5->setObjectName(QStringLiteral("N5"));

    // The fixed order of every item, also of those that are not in the menu yet.
    QMenu* const top = PopupActionBar1;
    // Each entry pairs an item with the menu it belongs to. The submenus take part through their
    // own menuAction(), which gives them a place among the top-level items.
    order_ = {{Pop_SetForm, top},
              {N13->menuAction(), top},
              {N14, N13},
              {N31, N13},
              {N51, N13},
              {N101, N13},
              {N151, N13},
              {N201, N13},
              {N301, N13},
              {N9, top},
              {N12, top},
              {N10, top},
              {N1, top},
              {N2, top},
              {N3, top},
              {N4, top},
              {N5->menuAction(), top},
              {N6, N5},
              {N7, N5},
              {N8, N5},
              {N11, N5},
              {Pop_Close, top}};

    // N9, N12, N10, N3 and N8 have no entry here, so they stay out of the menu until setHandler()
    // gives them one.
    handlers_ = {
        {Pop_SetForm, [this] { Pop_SetFormClick(); }},
        {N14, [this] { N14Click(); }},
        {N31, [this] { N31Click(); }},
        {N51, [this] { N51Click(); }},
        {N101, [this] { N101Click(); }},
        {N151, [this] { N151Click(); }},
        {N201, [this] { N201Click(); }},
        {N301, [this] { N301Click(); }},
        {N1, [this] { N1Click(); }},
        {N2, [this] { N2Click(); }},
        {N4, [this] { N4Click(); }},
        {N6, [this] { N6Click(); }},
        {N7, [this] { N7Click(); }},
        {N11, [this] { N11Click(); }},
        {Pop_Close, [this] { Pop_CloseClick(); }},
    };
    // Needs order_ and handlers_ complete, as it reads both.
    arrange();
    // The web pages need a site; the settings may change at any time, so the items are brought
    // up to date each time the menu opens.
    updateSiteItems();
    connect(PopupActionBar1, &QMenu::aboutToShow, this, &TrayMenu::updateSiteItems);
    connect(N5, &QMenu::aboutToShow, this, &TrayMenu::updateSiteItems);

    setTray(tray);
}

void TrayMenu::setTray(QSystemTrayIcon* tray) {
    // Null is accepted: the menu then works without an icon, and the other methods test tray_
    // before they use it.
    tray_ = tray;
    if (!tray_)
        return;
    tray_->setToolTip(Hint);
    tray_->setContextMenu(PopupActionBar1);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons are ignored here; the context menu set above is opened by Qt
                // itself.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    runGuarded([this] { Pop_SetFormClick(); });
            });
}

TrayMenu::~TrayMenu() {
    // The menu is detached before it is deleted, and only if the tray still shows this one, so a
    // menu set by someone else stays in place.
    if (tray_ && tray_->contextMenu() == PopupActionBar1)
        tray_->setContextMenu(nullptr);
    delete PopupActionBar1; // the submenus with it; the items belong to this object
}

QAction* TrayMenu::item(const char* name, const QString& caption, bool checkable) {
    // The action's parent is this object and not a menu, so arrange() can take it out of a menu
    // and put it back without destroying it.
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    connect(action, &QAction::triggered, this,
            [this, action](bool checked) { run(action, checked); });
    return action;
}

void TrayMenu::run(QAction* item, bool checked) {
    // The menu flips a checkable item before it reports the click; the handler decides by the
    // mark as it was and sets it itself.
    if (item->isCheckable())
        item->setChecked(!checked);
    // value() returns a copy, so the running handler stays alive even if it replaces or removes
    // its own entry through setHandler().
    if (const auto handler = handlers_.value(item))
        runGuarded(handler);
}

// An empty function removes the entry, and with it the item from the menu. The action itself
// survives and keeps its tag and mark.
void TrayMenu::setHandler(QAction* item, std::function<void()> handler) {
    if (handler)
        handlers_.insert(item, std::move(handler));
    else
        handlers_.remove(item);
    arrange();
}

bool TrayMenu::hasHandler(QAction* item) const {
    // A missing entry yields an empty function, which converts to false.
    return bool(handlers_.value(item));
}

// Puts a temporary item above the fixed ones. It lives until its owner is destroyed or the
// returned action is deleted; the action belongs to this object. Its handler is called directly
// and not through run().
QAction* TrayMenu::addPendingItem(const QString& text, QObject* owner,
                                  std::function<void()> handler) {
    auto* action = new QAction(text, this);
    action->setObjectName(QStringLiteral("PendingItem"));
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] {
        if (handler)
            handler();
    });
    // The action is the connection's context, so if it is deleted first the connection goes with
    // it and the owner's end cannot delete it twice.
    connect(owner, &QObject::destroyed, action, [this, action] {
        delete action;
        arrange();
    });
    pending_.push_back(action);
    arrange();
    return action;
}

void TrayMenu::arrange() {
    // actions() returns a list of its own, so removing entries during the loop does not disturb
    // it.
    for (QMenu* menu : {PopupActionBar1, N13, N5})
        for (QAction* action : menu->actions())
            menu->removeAction(action);
    // Pending actions can be deleted elsewhere, which leaves null pointers behind. They are
    // dropped before the loop below would add them to the menu.
    std::erase_if(pending_, [](const QPointer<QAction>& action) { return action.isNull(); });
    for (const QPointer<QAction>& action : pending_)
        PopupActionBar1->addAction(action);
    if (!pending_.empty()) {
        // The separator is made once and reused. With no pending item it is not added, so the menu
        // does not open with a line.
        if (!pendingSeparator_) {
            pendingSeparator_ = new QAction(this);
            pendingSeparator_->setSeparator(true);
        }
        PopupActionBar1->addAction(pendingSeparator_);
    }
    // The submenus are filled before the top level because the next loop decides by their contents
    // whether to show them.
    for (const Place& place : order_)
        if (place.menu != PopupActionBar1 && hasHandler(place.item))
            place.menu->addAction(place.item);
    for (const Place& place : order_) {
        if (place.menu != PopupActionBar1)
            continue;
        // A submenu is shown while it holds an item.
        const bool shown = place.item == N13->menuAction()  ? !N13->actions().isEmpty()
                           : place.item == N5->menuAction() ? !N5->actions().isEmpty()
                                                            : hasHandler(place.item);
        if (shown)
            PopupActionBar1->addAction(place.item);
    }
}

int TrayMenu::tag(const QAction* item) {
    // An item that was given no tag reads as 0.
    return item->data().toInt();
}

void TrayMenu::setTag(QAction* item, int tag) {
    item->setData(tag);
    // Tag and mark change together: 1 checks the item and any other number clears it.
    item->setChecked(tag == 1);
}

void TrayMenu::showBalloon(const QString& text) {
    // Through the desktop's notifications, under the one application name with the icon and the
    // desktop entry, like every other notification of ours; Qt's own balloon only where there
    // is no session bus.
    if (!showDesktopNotification(Hint, Caption, text, BalloonTimeoutMs) && tray_)
        tray_->showMessage(Caption, text, QSystemTrayIcon::Information, BalloonTimeoutMs);
}

void TrayMenu::showBox(QMessageBox::Icon icon, const QString& text) {
    // A hook that is set receives the message in place of the user, and no window is created.
    if (messageBoxHook) {
        messageBoxHook(icon, Caption, text);
        return;
    }
    // Without an owner and not modal: a box hidden under an always-on-top alarm window must not
    // keep the user from closing, snoozing or pausing it, or from cancelling a power countdown.
    auto* box = new QMessageBox(icon, Caption, text, QMessageBox::Ok);
    // Nothing owns the box once this method returns, so it has to delete itself when it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void TrayMenu::Pop_SetFormClick() {
    // The manager is found by its window title. While such a window exists, nothing is started and
    // the window is left as it is.
    if (host_.windowExists(ManagerWindowTitle))
        return;
    // The name is appended directly, so folder() has to end with a path separator.
    host_.startProgram(host_.folder() + QStringLiteral("Tikora"));
}

void TrayMenu::quickReminder(int minutes) {
    // The reminder has to be in the document before LoadData() is called, and the confirmation
    // follows both steps.
    appendQuickReminder(*host_.XMLDocument1(), host_.clock().now(), minutes);
    host_.LoadData();
    showBox(QMessageBox::Question, quickReminderConfirmation(minutes));
}

void TrayMenu::N1Click() {
    // The mark still shows the state before the click, because run() restored it. A checked item
    // therefore switches to 4, off, and an unchecked one to 3, tip window and voice.
    const int way = N1->isChecked() ? 4 : 3;
    writeIntegerSetting(*host_.ConfigIni(), Setting::SpeakTimeWay, way);
    // The choice goes to the settings file and to the host, so the announcement in memory follows
    // without a new read of the file.
    host_.setSpeakTimeWay(way);
    N1->setChecked(way == 3);
}

void TrayMenu::N2Click() {
    host_.SpeakTime();
}

void TrayMenu::N4Click() {
    // showBox() returns at once, so the icon is hidden and the manager's windows are closed while
    // the message is still on the screen.
    showBox(QMessageBox::Warning, QStringLiteral("软件将在后台运行，您可以按热键呼出软件。"));
    if (tray_)
        tray_->hide();
    host_.closeWindows(ManagerWindowTitle);
}

void TrayMenu::updateSiteItems() {
    // The settings are read again on each call. Without a site the three items remain visible but
    // cannot be chosen.
    const bool site = ServerSettings::read(*host_.ConfigIni()).hasSite();
    for (QAction* item : {N6, N7, N11})
        item->setEnabled(site);
}

void TrayMenu::openSitePage(const QString& pathAndQuery) {
    const ServerSettings servers = ServerSettings::read(*host_.ConfigIni());
    // The site is checked once more at the click, since the settings may have changed after the
    // menu opened; without one nothing happens.
    if (servers.hasSite())
        host_.openUrl(servers.siteUrl(pathAndQuery));
}

void TrayMenu::N6Click() {
    openSitePage(QStringLiteral("/?ver=") + ProgramVersion);
}

void TrayMenu::N7Click() {
    openSitePage(QStringLiteral("/?page_id=13&ver=") + ProgramVersion);
}

void TrayMenu::N11Click() {
    openSitePage(QStringLiteral("/?page_id=141&ver=SoftTray"));
}

void TrayMenu::Pop_CloseClick() {
    // With the question switched off, quitting follows the click directly.
    if (!readBoolSetting(*host_.ConfigIni(), Setting::AskBeforeQuit)) {
        quitNow();
        return;
    }
    // Asked once at a time; the question is not modal, so a ringing alarm can still be closed.
    if (quitQuestion_) {
        quitQuestion_->raise();
        quitQuestion_->activateWindow();
        return;
    }
    // NoButton leaves out the standard buttons; the two added below carry their own captions and
    // roles.
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("退出"), QuitQuestionText,
                                QMessageBox::NoButton);
    box->setObjectName(QStringLiteral("quitQuestion"));
    QPushButton* quit = box->addButton(QStringLiteral("退出(&Q)"), QMessageBox::AcceptRole);
    QPushButton* stay = box->addButton(QStringLiteral("取消(&C)"), QMessageBox::RejectRole);
    // Return or Escape keeps the alarms.
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    auto* dontAsk = new QCheckBox(QStringLiteral("不再询问(&D)"), box);
    dontAsk->setObjectName(QStringLiteral("dontAsk"));
    box->setCheckBox(dontAsk);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // The cancel button ends here too, and then a tick in the check box is not saved, so the next
    // attempt to quit asks again.
    connect(box, &QMessageBox::buttonClicked, this, [this, quit, dontAsk](QAbstractButton* button) {
        if (button != quit)
            return;
        // Only saving the choice runs inside this guard; quitNow() is a separate step after it.
        runGuarded([&] {
            if (dontAsk->isChecked())
                writeBoolSetting(*host_.ConfigIni(), Setting::AskBeforeQuit, false);
        });
        quitNow();
    });
    // The box deletes itself on closing, so this member must not outlive it as a plain pointer:
    // the next quit command tests it to see whether the question is still open.
    quitQuestion_ = box;
    box->show();
}

void TrayMenu::quitNow() {
    // The manager's windows are asked to close first, while this program is still running to do
    // it.
    host_.closeWindows(ManagerWindowTitle);
    host_.quit();
}

} // namespace velmora
