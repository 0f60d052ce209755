// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The tray icon's menu: its items in order, the quick reminders, the announcement switch, the
// background and quit items, the web pages and the manager's start, over a recording host.
#include "monitor/services/TrayMenu.h"

#include "core/IniFile.h"
#include "core/TaskFile.h"
#include "monitor/ErrorHandler.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "support/PrivateSystemBus.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace velmora;

namespace {

const char kTasks[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Tasks>\n"
                      "  <Alarm><GUID>A</GUID><Title>起床</Title><State>1</State></Alarm>\n"
                      "</Tasks>\n";

// The main window as the menu sees it; everything it is asked to do goes into `calls`, in order.
class FakeHost : public TrayMenuHost {
public:
    // The folder is joined to the file names as it is, so it must end in a slash, which the
    // fixture's folder() adds.
    explicit FakeHost(const QString& folder)
        : folder_(folder), document_(folder + "Date.xml"), config_(folder + "Config.ini") {}

    const Clock& clock() const override { return clock_; }
    const QString& folder() const override { return folder_; }
    TaskFile* XMLDocument1() override { return &document_; }
    IniFile* ConfigIni() override { return &config_; }
    // Reads the file from disk through a new TaskFile and not through document_, so the logged
    // count shows what had been saved by the time the rebuild was asked for.
    void LoadData() override {
        // What the schedule build would find in the file now.
        TaskFile fresh(document_.path());
        // A file that does not load logs -1. With the one alarm of kTasks and one added reminder
        // the entry is "LoadData 2".
        calls << QStringLiteral("LoadData %1").arg(fresh.load() ? fresh.root().childCount() : -1);
    }
    void SpeakTime() override { calls << "SpeakTime"; }
    void setSpeakTimeWay(int way) override { calls << QStringLiteral("Way %1").arg(way); }
    void quit() override { calls << "quit"; }

    // Compares whole titles, case included: a longer title that merely begins with the wanted one
    // does not match.
    bool windowExists(const QString& title) override { return windows.contains(title); }
    void closeWindows(const QString& title) override { calls << "close " + title; }
    void startProgram(const QString& path) override { calls << "start " + path; }
    void openUrl(const QUrl& url) override { calls << "open " + url.toString(); }

    // The time stands still at 08:00:00.250 unless a test moves it, so values made from the clock
    // can be compared as exact strings.
    ManualClock clock_{QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 250))};
    QStringList windows; // titles of the top-level windows that exist
    QStringList calls;

private:
    QString folder_;
    TaskFile document_;
    IniFile config_;
};

// Gives each test its own folder, tray icon, host and menu. Tests trigger the menu's actions and
// then compare host_->calls, the one log shared by host calls and message boxes, so a single list
// comparison checks both what happened and in what order.
class TrayMenuTest : public ::testing::Test {
protected:
    // The task file is written first, then the icon, the host and the menu are built, since the
    // menu is given both the icon and the host. The icon needs a picture and must be visible,
    // because the box log records its visibility.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        write("Date.xml", kTasks);
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        tray_ = std::make_unique<QSystemTrayIcon>(QIcon(picture));
        tray_->show();
        host_ = std::make_unique<FakeHost>(folder());
        menu_ = std::make_unique<TrayMenu>(tray_.get(), *host_);
        // Takes the place of real message boxes, which would otherwise open on screen. The icon's
        // visibility is read at the moment the box is asked for, so a test can tell whether the
        // icon was hidden before or after it.
        TrayMenu::messageBoxHook = [this](QMessageBox::Icon icon, const QString& caption,
                                          const QString& text) {
            host_->calls << QStringLiteral("box %1 %2 %3 tray %4")
                                .arg(int(icon))
                                .arg(caption, text)
                                .arg(tray_->isVisible() ? "shown" : "hidden");
        };
    }
    // The hook is static and its lambda holds this fixture's address, so leaving it set would let
    // a later box call into a destroyed fixture.
    void TearDown() override { TrayMenu::messageBoxHook = {}; }

    QString folder() const { return dir_.path() + QLatin1Char('/'); }
    // Replaces the whole file, since WriteOnly truncates. The bytes are on disk when the function
    // returns, because the QFile is closed as it goes out of scope. A failed open ends this helper
    // but not the calling test.
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(folder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty, so a check that some text is absent also holds
    // when there is no file.
    QByteArray read(const QString& name) const {
        QFile file(folder() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Lists every action the menu holds, hidden or not, with separators as "-". An item missing
    // from the result has therefore been taken out of the menu, not just made invisible.
    static QStringList captions(const QMenu* menu) {
        QStringList out;
        for (const QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }
    // Builds the entry the hook would log, with the caption fixed to 提示. A Warning saying "x"
    // while the icon is visible gives "box 2 提示 x tray shown".
    static QString box(QMessageBox::Icon icon, const QString& text, const char* tray) {
        return QStringLiteral("box %1 提示 %2 tray %3").arg(int(icon)).arg(text, tray);
    }

    // Members are destroyed in reverse order: the menu goes before the host and icon it was given,
    // and the folder goes last, when nothing uses its files any more.
    QTemporaryDir dir_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<FakeHost> host_;
    std::unique_ptr<TrayMenu> menu_;
};

TEST_F(TrayMenuTest, ItemsInTheirOrderWithoutTheOnesNotWiredYet) {
    TrayMenu& m = *menu_;
    EXPECT_EQ(tray_->toolTip(), QStringLiteral("Velmora电脑闹钟"));
    EXPECT_EQ(tray_->contextMenu(), m.PopupActionBar1);

    EXPECT_EQ(captions(m.PopupActionBar1), (QStringList{"主程序", "快速提醒", "自动报时",
                                                        "语音报时", "后台运行", "帮助", "退出"}));
    // Captions alone would not show that the public members are the actions in the menu. A submenu
    // appears in its parent's list as its menuAction().
    EXPECT_EQ(m.PopupActionBar1->actions(),
              (QList<QAction*>{m.Pop_SetForm, m.N13->menuAction(), m.N1, m.N2, m.N4,
                               m.N5->menuAction(), m.Pop_Close}));
    EXPECT_EQ(captions(m.N13),
              (QStringList{"1分钟", "3分钟", "5分钟", "10分钟", "15分钟", "20分钟", "30分钟"}));
    EXPECT_EQ(m.N13->actions(),
              (QList<QAction*>{m.N14, m.N31, m.N51, m.N101, m.N151, m.N201, m.N301}));
    EXPECT_EQ(captions(m.N5), (QStringList{"官方网站", "问题反馈", "赞助我们"}));
    EXPECT_EQ(m.N5->actions(), (QList<QAction*>{m.N6, m.N7, m.N11}));

    // Items are found by their names.
    for (const char* name : {"Pop_SetForm", "N14", "N301", "N1", "N2", "N4", "N6", "N7", "N11",
                             "Pop_Close", "N9", "N12", "N10", "N3", "N8"})
        EXPECT_NE(m.findChild<QAction*>(name), nullptr) << name;
    // The submenus are looked up from the popup, so they have to be its descendants as well as
    // shown in it.
    EXPECT_EQ(m.PopupActionBar1->findChild<QMenu*>("N13"), m.N13);
    EXPECT_EQ(m.PopupActionBar1->findChild<QMenu*>("N5"), m.N5);

    // Only the announcement switch and the widget items carry a check mark.
    for (QAction* item : {m.N1, m.N9, m.N12, m.N10})
        EXPECT_TRUE(item->isCheckable()) << item->objectName().toStdString();
    for (QAction* item : {m.Pop_SetForm, m.N14, m.N2, m.N3, m.N4, m.N6, m.N8, m.Pop_Close})
        EXPECT_FALSE(item->isCheckable()) << item->objectName().toStdString();
}

TEST_F(TrayMenuTest, LaterItemsTakeTheirPlacesAndLeaveWithTheirHandler) {
    TrayMenu& m = *menu_;
    // Declared before the handlers, which hold it by reference. Each handler copies its own item
    // pointer, because the loop variable is gone by the time of a click.
    QStringList clicked;
    // Wired in another order than the menu's.
    for (QAction* item : {m.N8, m.N10, m.N3, m.N9, m.N12})
        m.setHandler(item, [&clicked, item] { clicked << item->objectName(); });

    EXPECT_EQ(captions(m.PopupActionBar1),
              (QStringList{"主程序", "快速提醒", "桌面时钟", "桌面数字时钟", "桌面倒计时",
                           "自动报时", "语音报时", "校对时间", "后台运行", "帮助", "退出"}));
    EXPECT_EQ(captions(m.N5), (QStringList{"官方网站", "问题反馈", "检查更新", "赞助我们"}));
    // The quick reminders keep their seven items: none of the newly wired ones belongs there.
    EXPECT_EQ(captions(m.N13).size(), 7);

    // This click also toggles the check mark of a checkable action in Qt, yet the mark is expected
    // to be off below because the Tag is still 0.
    m.N9->trigger();
    m.N3->trigger();
    m.N8->trigger();
    EXPECT_EQ(clicked, (QStringList{"N9", "N3", "N8"}));

    // A widget item's check mark follows its Tag, not the click.
    EXPECT_FALSE(m.N9->isChecked());
    TrayMenu::setTag(m.N9, 1);
    EXPECT_TRUE(m.N9->isChecked());
    EXPECT_EQ(TrayMenu::tag(m.N9), 1);
    m.N9->trigger();
    EXPECT_TRUE(m.N9->isChecked());
    TrayMenu::setTag(m.N9, 0);
    EXPECT_FALSE(m.N9->isChecked());

    // An empty handler takes the item out of its menu again, in the main list and in the help
    // submenu alike, while the items around it keep their order.
    m.setHandler(m.N12, {});
    m.setHandler(m.N8, {});
    EXPECT_EQ(captions(m.PopupActionBar1),
              (QStringList{"主程序", "快速提醒", "桌面时钟", "桌面倒计时", "自动报时", "语音报时",
                           "校对时间", "后台运行", "帮助", "退出"}));
    EXPECT_EQ(captions(m.N5), (QStringList{"官方网站", "问题反馈", "赞助我们"}));
}

TEST_F(TrayMenuTest, EachQuickReminderSavesItsTaskRebuildsAndConfirms) {
    const struct {
        QAction* item;
        int minutes;
    } items[] = {{menu_->N14, 1},   {menu_->N31, 3},   {menu_->N51, 5},  {menu_->N101, 10},
                 {menu_->N151, 15}, {menu_->N201, 20}, {menu_->N301, 30}};
    for (const auto& [item, minutes] : items) {
        // Starting again from one alarm keeps the new task at index 1 and the rebuild count at 2
        // in every round.
        write("Date.xml", kTasks);
        host_->calls.clear();
        item->trigger();

        const QString n = QString::number(minutes);
        // The schedule is rebuilt once the task is in the file, then the user is told.
        EXPECT_EQ(host_->calls, (QStringList{"LoadData 2", box(QMessageBox::Question,
                                                               n + "分钟倒计时开始！", "shown")}))
            << item->objectName().toStdString();
        TaskFile file(folder() + "Date.xml");
        ASSERT_TRUE(file.load());
        // Child 0 is the alarm from kTasks, so the reminder must have been appended after it.
        const XmlElement task = file.root().child(1);
        EXPECT_EQ(task.name(), "Alarm");
        // Date and time down to the millisecond, run together: 2026-12-15 08:00:00.250 becomes
        // 20261215 080000 250.
        EXPECT_EQ(task.field("GUID"), "20261215080000250");
        EXPECT_EQ(task.field("Title"), n + "分钟快捷提醒");
        EXPECT_EQ(task.field("Content"), n + "分钟快捷提醒到了！");
        // A day count from 1899-12-30: 2026-01-01 is day 46023, and 15 December comes 348 days
        // later, which makes 46371.
        EXPECT_EQ(task.field("Date"), "46371");
        EXPECT_EQ(task.field("Cycle"), "1");
        EXPECT_EQ(task.field("State"), "1");
        EXPECT_EQ(task.field("AlarmBetween"), "-2");
        EXPECT_EQ(task.field("Music"), "1");
    }
}

TEST_F(TrayMenuTest, AQuickReminderOverAFileThatDoesNotReadChangesNothing) {
    // The Alarm element is closed by the wrong tag, so the XML cannot be parsed.
    const QByteArray broken = "<Tasks><Alarm></Tasks>";
    write("Date.xml", broken);
    // The item's handler catches its error and shows it: nothing is thrown to the caller.
    QStringList errors;
    // Collects the error texts in a local list that the sink holds by reference. The sink is
    // removed further down, before the list goes away.
    setErrorSink([&errors](const QString& text) { errors << text; });
    EXPECT_NO_THROW(menu_->N51->trigger());
    ASSERT_EQ(errors.size(), 1);
    errors.clear();
    // An empty log means the handler stopped before both the rebuild and the confirmation, so the
    // user is not told that a countdown has started.
    EXPECT_TRUE(host_->calls.isEmpty()) << host_->calls.join(" | ").toStdString();
    EXPECT_EQ(read("Date.xml"), broken);

    // Clicked in the menu, the error reaches the user and the monitor goes on.
    QMenu* quick = menu_->N13;
    // popup() returns at once, where exec() would wait for a choice, so the test can go on to send
    // the click. The menu must be on screen before the item's position is used.
    quick->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(quick));
    QTest::mouseClick(quick, Qt::LeftButton, {}, quick->actionGeometry(menu_->N51).center());
    setErrorSink({});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(folder() + "Date.xml")) << errors[0].toStdString();
    EXPECT_TRUE(host_->calls.isEmpty()) << host_->calls.join(" | ").toStdString();
    EXPECT_EQ(read("Date.xml"), broken);
}

TEST_F(TrayMenuTest, AutomaticAnnouncementSwitchesByItsCheckMark) {
    QAction* n1 = menu_->N1;
    EXPECT_FALSE(n1->isChecked()); // the main window checks it at start when Way is not 4

    n1->trigger(); // off -> on
    EXPECT_TRUE(n1->isChecked());
    // A new IniFile reads what was stored on disk. The default of 0 is neither 3 nor 4, so a
    // missing key fails the check.
    EXPECT_EQ(IniFile(folder() + "Config.ini").readInteger("SpeakTime", "Way", 0), 3);
    EXPECT_EQ(host_->calls, QStringList{"Way 3"});

    n1->trigger(); // on -> off
    EXPECT_FALSE(n1->isChecked());
    EXPECT_EQ(IniFile(folder() + "Config.ini").readInteger("SpeakTime", "Way", 0), 4);
    EXPECT_EQ(host_->calls, (QStringList{"Way 3", "Way 4"}));

    // Started with announcements on (Way 1): the first click switches them off.
    IniFile(folder() + "Config.ini").writeInteger("SpeakTime", "Way", 1);
    // setChecked() does not emit triggered(), so this sets the starting state without running the
    // handler. N1Click, called directly, then has to clear the mark itself and store 4.
    n1->setChecked(true);
    menu_->N1Click();
    EXPECT_FALSE(n1->isChecked());
    EXPECT_EQ(IniFile(folder() + "Config.ini").readInteger("SpeakTime", "Way", 0), 4);
    // The rest of the section is left as it was.
    IniFile(folder() + "Config.ini").writeInteger("SpeakTime", "Cycle", 2);
    // This click switches from off to on and rewrites Way. Cycle, written just before, must still
    // be 2 afterwards.
    n1->trigger();
    EXPECT_EQ(IniFile(folder() + "Config.ini").readInteger("SpeakTime", "Cycle", 0), 2);
}

TEST_F(TrayMenuTest, SpeakTimeItemSaysTheTime) {
    menu_->N2->trigger();
    EXPECT_EQ(host_->calls, QStringList{"SpeakTime"});
}

TEST_F(TrayMenuTest, BackgroundWarnsThenHidesTheIconAndClosesTheManager) {
    host_->windows << "Velmora电脑闹钟";
    menu_->N4->trigger();
    // The box entry says "shown" although the icon is hidden by the end, which proves that the
    // warning comes first, while the icon is still there.
    EXPECT_EQ(host_->calls, (QStringList{box(QMessageBox::Warning,
                                             "软件将在后台运行，您可以按热键呼出软件。", "shown"),
                                         "close Velmora电脑闹钟"}));
    EXPECT_FALSE(tray_->isVisible());
}

TEST_F(TrayMenuTest, QuitAsksFirstThenClosesTheManagerAndEndsTheMonitor) {
    // Asks the menu anew each time instead of keeping a pointer, because the box goes away after
    // an answer and the result is then null.
    const auto question = [this]() -> QMessageBox* { return menu_->quitQuestion(); };
    // Presses the button with exactly this caption, mnemonic included, and reports a failure if
    // there is none. The question must be open, as its pointer is used unchecked.
    const auto click = [&](const QString& text) {
        for (QAbstractButton* button : question()->buttons())
            if (button->text() == text) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    };

    // Asked first, with keeping the alarms as the answer Return and Escape give.
    menu_->Pop_Close->trigger();
    ASSERT_NE(question(), nullptr);
    EXPECT_TRUE(question()->isVisible());
    // Since the box is not modal, trigger() returns while the question is still open, and the test
    // can inspect and answer it from the same function.
    EXPECT_FALSE(question()->isModal());
    EXPECT_TRUE(question()->text().startsWith(QStringLiteral("退出后，闹钟将不再响铃")));
    ASSERT_NE(question()->defaultButton(), nullptr);
    EXPECT_EQ(question()->defaultButton()->text(), QStringLiteral("取消(&C)"));
    EXPECT_EQ(question()->escapeButton(),
              static_cast<QAbstractButton*>(question()->defaultButton()));
    ASSERT_NE(question()->checkBox(), nullptr);
    EXPECT_EQ(question()->checkBox()->text(), QStringLiteral("不再询问(&D)"));
    EXPECT_TRUE(host_->calls.isEmpty()) << host_->calls.join('|').toStdString();
    // Once at a time.
    QMessageBox* first = question();
    // A second click while the question is open must keep the same box, not stack another on top.
    menu_->Pop_Close->trigger();
    EXPECT_EQ(question(), first);

    click(QStringLiteral("取消(&C)"));
    // The box need not be gone as soon as the click returns. qWaitFor runs the event loop until it
    // is, for at most two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return question() == nullptr; }, 2000));
    EXPECT_TRUE(host_->calls.isEmpty()) << host_->calls.join('|').toStdString();

    // Quitting without "不再询问" asks again next time; with it, Config.ini keeps the answer.
    for (const bool dontAsk : {false, true}) {
        // The round without the tick comes first: the ticked round stores the answer, after which
        // the question no longer appears.
        SCOPED_TRACE(dontAsk);
        host_->calls.clear();
        menu_->Pop_Close->trigger();
        ASSERT_NE(question(), nullptr);
        question()->checkBox()->setChecked(dontAsk);
        click(QStringLiteral("退出(&Q)"));
        EXPECT_EQ(host_->calls, (QStringList{"close Velmora电脑闹钟", "quit"}));
        // Unlike going to the background, quitting leaves the icon visible.
        EXPECT_TRUE(tray_->isVisible());
        // Checked both ways: the key has to be absent after the first round and present after the
        // second.
        EXPECT_EQ(read("Config.ini").contains("AskBeforeQuit=0"), dontAsk);
        EXPECT_TRUE(QTest::qWaitFor([&] { return question() == nullptr; }, 2000));
    }
    host_->calls.clear();
    // With the stored answer the click goes straight to closing the manager and quitting, and no
    // box is created.
    menu_->Pop_Close->trigger();
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(host_->calls, (QStringList{"close Velmora电脑闹钟", "quit"}));
}

TEST_F(TrayMenuTest, WebPagesOnTheConfiguredSite) {
    const struct {
        const char* config;
        QString site;
    } sites[] = {
        {"[Server]\nSite=http://127.0.0.1:9\n", "http://127.0.0.1:9"},
        {"[Server]\nSite=127.0.0.1:9/\n", "https://127.0.0.1:9"},
    };
    for (const auto& [config, site] : sites) {
        write("Config.ini", config);
        host_->calls.clear();
        // Emitted by hand in place of opening the submenu, so the menu can bring its items in line
        // with the Config.ini just written.
        emit menu_->N5->aboutToShow();
        for (QAction* item : {menu_->N6, menu_->N7, menu_->N11})
            EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        menu_->N6->trigger();
        menu_->N7->trigger();
        menu_->N11->trigger();
        EXPECT_EQ(host_->calls, (QStringList{"open " + site + "/?ver=6.6.6",
                                             "open " + site + "/?page_id=13&ver=6.6.6",
                                             "open " + site + "/?page_id=141&ver=SoftTray"}))
            << config;
    }
}

TEST_F(TrayMenuTest, WebPagesAreUnavailableWhileNoSiteIsSet) {
    // No Config.ini at all, then a blank site, then a site that is removed again.
    const struct {
        // A null pointer means that no file is written. That step has to come first, because each
        // later step only overwrites Config.ini and none deletes it.
        const char* config;
        bool enabled;
    } steps[] = {{nullptr, false},
                 {"[Server]\nSite=  \nUpdate=http://127.0.0.1:9\n", false},
                 {"[Server]\nSite=127.0.0.1:9\n", true},
                 {"[Server]\n", false}};
    for (const auto& [config, enabled] : steps) {
        SCOPED_TRACE(config ? config : "no Config.ini");
        if (config)
            write("Config.ini", config);
        // The same menu object goes through all the steps, so the items must follow the file in
        // both directions: enabled once a site appears, disabled again when it is removed.
        emit menu_->PopupActionBar1->aboutToShow();
        for (QAction* item : {menu_->N6, menu_->N7, menu_->N11})
            EXPECT_EQ(item->isEnabled(), enabled) << item->objectName().toStdString();
        if (!enabled) {
            // A click that reaches a handler all the same opens nothing.
            host_->calls.clear();
            // Calls the handlers directly, past the disabled items, so they have to check for a
            // site themselves.
            menu_->N6Click();
            menu_->N7Click();
            menu_->N11Click();
            EXPECT_TRUE(host_->calls.isEmpty()) << host_->calls.join(' ').toStdString();
        }
    }
}

TEST_F(TrayMenuTest, ManagerStartsFromTheItemAndTheIconUnlessItsWindowExists) {
    const QString start = "start " + folder() + "Tikora";
    menu_->Pop_SetForm->trigger();
    EXPECT_EQ(host_->calls, QStringList{start});

    host_->calls.clear();
    // Of the four ways to activate the icon, Trigger and DoubleClick start the manager, hence two
    // entries. The host lists no window after a start, so the second one is not held back.
    emit tray_->activated(QSystemTrayIcon::Trigger);
    emit tray_->activated(QSystemTrayIcon::DoubleClick);
    emit tray_->activated(QSystemTrayIcon::Context);
    emit tray_->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(host_->calls, (QStringList{start, start}));

    host_->calls.clear();
    host_->windows << "Velmora电脑闹钟";
    menu_->Pop_SetForm->trigger();
    emit tray_->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(host_->calls.isEmpty());

    // A window whose title only contains the manager's is not it.
    host_->windows = QStringList{"Velmora电脑闹钟任务监控"};
    // The list is replaced, leaving just the longer title, so the manager counts as not running
    // and is started.
    menu_->Pop_SetFormClick();
    EXPECT_EQ(host_->calls, QStringList{start});
}

TEST_F(TrayMenuTest, TheMenuOutlivesItsTrayIcon) {
    // Deletes the icon while the menu still has it. The item, the balloon and the menu's own
    // destruction must then all cope without it.
    tray_.reset();
    menu_->N2->trigger();
    menu_->showBalloon("x");
    menu_.reset();
    // Just the spoken time is logged: the balloon makes no call on the host.
    EXPECT_EQ(host_->calls, QStringList{"SpeakTime"});
}

} // namespace

namespace {

TEST_F(TrayMenuTest, ConfirmationAndWarningBoxesLeaveEveryOtherWindowUsable) {
    // Without the hook the menu opens real message boxes, which this test needs to examine.
    TrayMenu::messageBoxHook = {};
    // A box that kept the loop to itself would hang the test: close whatever modal box there
    // is after a moment, and fail.
    bool wasModal = false;
    QTimer guard;
    // The timer fires only while an event loop runs. A modal box would run one inside trigger(),
    // so the guard would close it and record the fact; with a non-modal box trigger() simply
    // returns.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            wasModal = true;
            modal->close();
        }
    });
    guard.start(200);
    // Finds the boxes through the application's window list, as the test is handed no pointer to
    // them. Invisible ones are left out, so a closed box does not count in the next round.
    const auto boxes = [] {
        QList<QMessageBox*> found;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
                found << box;
        return found;
    };
    for (QAction* item : {menu_->N14, menu_->N4}) {
        SCOPED_TRACE(item->text().toStdString());
        item->trigger();
        const QList<QMessageBox*> shown = boxes();
        EXPECT_FALSE(wasModal);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0]->windowModality(), Qt::NonModal);
        EXPECT_EQ(shown[0]->parentWidget(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        shown[0]->close();
        // Carries out deletions that are waiting for the event loop, so a box freed that way is
        // gone before the next item is tried.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A notification service on the bus that keeps every Notify it is sent and answers it.
class RecordingNotifications : public QDBusVirtualObject {
public:
    // Registers itself for every call to this path, so no adaptor or generated interface is
    // needed. It keeps its own handle to the connection.
    explicit RecordingNotifications(QDBusConnection bus) : bus_(std::move(bus)) {
        bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this);
    }
    // Returning true marks the call as handled, so the reply must be sent here. It is the number
    // of notifications kept so far, and serves as the id that Notify returns: the first one gets
    // 1.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == u"Notify")
            notified << message;
        connection.send(message.createReply(QVariant::fromValue(uint(notified.size()))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    QList<QDBusMessage> notified;

private:
    QDBusConnection bus_;
};

// The balloon hint goes out as our own desktop notification: the one application name, the
// icon and the desktop entry, as every other notice of ours (Qt's own would carry the
// program's file name).
TEST(TrayMenuBalloon, IsADesktopNotificationUnderTheApplicationsName) {
    // A bus of its own keeps the test away from the desktop's real notification service and leaves
    // the service name free to be taken.
    test::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()); // before the first use
    QDBusConnection service = bus.connect(QStringLiteral("notifications"));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    RecordingNotifications notifications(service);
    QTemporaryDir dir;
    FakeHost host(dir.path() + u'/');
    // There is no tray icon here at all, so the notification cannot depend on one.
    TrayMenu menu(nullptr, host);
    menu.showBalloon(QStringLiteral("您可以右键点击这里恢复显示。"));
    // The service lives in this same thread and receives the message only while events are
    // processed, which the wait does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.notified.isEmpty(); }, 2000));
    const QList<QVariant> args = notifications.notified[0].arguments();
    // Notify takes eight arguments: application name, replaced id, icon, summary, body, actions,
    // hints and timeout. The indexes below follow that order.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("Velmora电脑闹钟"));
    EXPECT_FALSE(args[2].toString().isEmpty()) << "an icon";
    EXPECT_EQ(args[3].toString(), QStringLiteral("提示"));
    EXPECT_EQ(args[4].toString(), QStringLiteral("您可以右键点击这里恢复显示。"));
    QVariantMap hints;
    // The hints arrive as a still packed D-Bus map and have to be unpacked before a key can be
    // looked up.
    args[6].value<QDBusArgument>() >> hints;
    EXPECT_EQ(hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("com.velmora.TikoraJk"));
    // The timeout is in milliseconds, so the notice asks to stay for three seconds.
    EXPECT_EQ(args[7].toInt(), 3000);
}

} // namespace
