// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QUrl>
#include <functional>
#include <vector>

class QAction;
class QMenu;

namespace velmora {

class Clock;
class IniFile;
class TaskFile;

// The title of the manager program's main window; it exists exactly while the manager runs.
inline const QString ManagerWindowTitle = QStringLiteral("Velmora电脑闹钟");

// What the tray menu needs from the monitor's main window. clock() to SpeakTime() carry the
// names and signatures of the main window's own members; setSpeakTimeWay() and quit() are to
// be added there. The desktop operations reach the real desktop unless a subclass (a test)
// replaces them.
class TrayMenuHost {
public:
    virtual ~TrayMenuHost() = default;

    virtual const Clock& clock() const = 0;
    // The monitor's own folder, with a trailing "/".
    virtual const QString& folder() const = 0;
    // The task file (Date.xml) the schedule is built from.
    virtual TaskFile* XMLDocument1() = 0;
    // Config.ini.
    virtual IniFile* ConfigIni() = 0;
    // Rebuilds today's table from the task file as it is now.
    virtual void LoadData() = 0;
    // Says the current time aloud.
    virtual void SpeakTime() = 0;
    // Sets the automatic announcement's mode in memory (Config.ini is already written): timer 4
    // runs unless the mode is 4 (off).
    virtual void setSpeakTimeWay(int way) = 0;
    // Ends the monitor.
    virtual void quit() = 0;

    // Whether a top-level window with exactly this title exists.
    virtual bool windowExists(const QString& title);
    // Asks every top-level window with exactly this title to close.
    virtual void closeWindows(const QString& title);
    // Starts a program detached; the result is not checked.
    virtual void startProgram(const QString& path);
    // Opens a web address in the default browser; the result is not checked.
    virtual void openUrl(const QUrl& url);
};

// The tray icon's menu PopupActionBar1 and its handlers. The items are kept in one fixed order;
// an item is in the menu exactly while it has a handler, so items whose handlers come with
// other features (the desktop widgets, "校对时间", "检查更新") appear in their places once
// setHandler() gives them one.
class TrayMenu : public QObject {
    Q_OBJECT

public:
    // `tray` carries the menu; it gets the hint, and its click and double click start the
    // manager. `host` must outlive the menu; `tray` may go first.
    TrayMenu(QSystemTrayIcon* tray, TrayMenuHost& host, QObject* parent = nullptr);
    ~TrayMenu() override;
    // The icon made later, once a notification area appeared (the menu had none until then).
    void setTray(QSystemTrayIcon* tray);

    // Gives an item its handler (an empty one takes the item out of the menu) and puts the
    // menu in order again.
    void setHandler(QAction* item, std::function<void()> handler);
    bool hasHandler(QAction* item) const;

    // The widget items' state: 1 while the widget's window exists, 0 otherwise; the item's
    // check mark follows it.
    static int tag(const QAction* item);
    static void setTag(QAction* item, int tag);

    // An item at the top of the menu for as long as `owner` lives (a power countdown that is
    // running, shown or moved away: its cancel item). Items are kept in the order added.
    QAction* addPendingItem(const QString& text, QObject* owner, std::function<void()> handler);

    // A balloon hint on the tray icon ("提示", information, 3 seconds).
    void showBalloon(const QString& text);

    // Starts the manager program unless its window exists (also the icon's click and double
    // click).
    void Pop_SetFormClick();
    // The quick reminders.
    void N14Click() { quickReminder(1); }
    void N31Click() { quickReminder(3); }
    void N51Click() { quickReminder(5); }
    void N101Click() { quickReminder(10); }
    void N151Click() { quickReminder(15); }
    void N201Click() { quickReminder(20); }
    void N301Click() { quickReminder(30); }
    // Switches the automatic announcement on or off, by N1's check mark.
    void N1Click();
    // Says the time now.
    void N2Click();
    // Goes into the background: only the hotkeys reach the monitor afterwards.
    void N4Click();
    // The vendor's web pages: home, feedback, sponsoring. Without a site in Config.ini they
    // do nothing, and updateSiteItems() disables them.
    void N6Click();
    void N7Click();
    void N11Click();
    // Closes the manager's window and ends the monitor, after asking (no alarm rings once it
    // has ended) unless Config.ini says not to ask.
    void Pop_CloseClick();
    static inline const QString QuitQuestionText =
        QStringLiteral("退出后，闹钟将不再响铃，任务也不再执行，直到再次启动 Velmora电脑闹钟。\n"
                       "确定要退出吗？");
    // The question while it is shown.
    QMessageBox* quitQuestion() const { return quitQuestion_; }
    // Enables the web-page items exactly while Config.ini names a site; runs whenever the menu
    // opens.
    void updateSiteItems();

    // Where the modal boxes go (the background warning, the quick reminder confirmation);
    // empty: a message box without owner, with an OK button, that keeps the event loop going.
    using MessageBoxHook =
        std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)>;
    static inline MessageBoxHook messageBoxHook;
    // Shows a box of the monitor's (or hands it to the hook) without holding up anything.
    static void showBox(QMessageBox::Icon icon, const QString& text);

    QSystemTrayIcon* TrayIcon1() const { return tray_; }

    // The menu, owned here; the submenus and items are named as their object names.
    QMenu* const PopupActionBar1;
    QAction* const Pop_SetForm;
    QMenu* const N13; // 快速提醒
    QAction* const N14;
    QAction* const N31;
    QAction* const N51;
    QAction* const N101;
    QAction* const N151;
    QAction* const N201;
    QAction* const N301;
    QAction* const N9;  // 桌面时钟
    QAction* const N12; // 桌面数字时钟
    QAction* const N10; // 桌面倒计时
    QAction* const N1;  // 自动报时
    QAction* const N2;
    QAction* const N3; // 校对时间
    QAction* const N4;
    QMenu* const N5; // 帮助
    QAction* const N6;
    QAction* const N7;
    QAction* const N8; // 检查更新
    QAction* const N11;
    QAction* const Pop_Close;

private:
    QAction* item(const char* name, const QString& caption, bool checkable = false);
    void run(QAction* item, bool checked);
    // Puts the items that have a handler into the menus, in the fixed order.
    void arrange();
    void quickReminder(int minutes);
    void openSitePage(const QString& pathAndQuery);
    void quitNow();

    QPointer<QSystemTrayIcon> tray_;
    TrayMenuHost& host_;
    QHash<QAction*, std::function<void()>> handlers_;
    struct Place {
        QAction* item;
        QMenu* menu; // the menu the item goes into
    };
    std::vector<Place> order_;
    std::vector<QPointer<QAction>> pending_; // addPendingItem()'s, above a separator
    QAction* pendingSeparator_ = nullptr;
    QPointer<QMessageBox> quitQuestion_;
};

} // namespace velmora
