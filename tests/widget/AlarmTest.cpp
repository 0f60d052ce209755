// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/Alarm.h"

#include "LayoutCheck.h"
#include "core/ServerSettings.h"
#include "monitor/actions/SnoozeQueue.h"
#include "monitor/actions/TrayBlink.h"
#include "platform/OutputCheck.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace velmora;

namespace {

// The shared channel as the windows see it, recording what they ask of it. Files named in
// `playable` open; anything else fails as a missing file does.
class FakeChannel final : public RingtoneChannel {
public:
    // Records the request, runs the hook, and then drops the previous stream even if the new path
    // turns out not to open. After a failed open currentStream() is 0, which is the state in which
    // the tests expect openMemory to follow.
    StreamId openFile(const QString& path) override {
        calls << QStringLiteral("openFile ") + path;
        // The hook runs while the window is still inside its call to open the ringtone, so a test
        // can look at what is on screen at that moment. An unset std::function tests false, so
        // tests without a hook pass straight on.
        if (onOpen)
            onOpen();
        free();
        if (!playable.contains(path))
            return 0;
        // Ids start at 1 and keep growing, which leaves 0 free to mean "no stream". Since an id is
        // not given out twice, a window holding id 1 can tell that the channel has moved on once
        // id 2 is current.
        return current_ = ++last_;
    }
    // Opening from memory has no failure path and does not run onOpen. The bytes go into the log
    // as text, so the provider in the fixture shows up as "openMemory built-in".
    StreamId openMemory(const QByteArray& data) override {
        calls << QStringLiteral("openMemory ") + QString::fromUtf8(data);
        free();
        return current_ = ++last_;
    }
    // Playing with no open stream leaves the channel inactive, so a play after a failed open does
    // not look like sound. The log keeps the two forms apart because the tests tell a restarted
    // clip from a resumed one.
    void play(bool restart) override {
        calls << (restart ? QStringLiteral("play restart") : QStringLiteral("play resume"));
        active_ = current_ != 0;
    }
    bool isActive() const override { return active_; }
    // Leaves active_ as it is: a paused clip still reports itself active. The pause test rests on
    // this, because a continuous window restarts its clip on a tick when the channel is inactive.
    void pause() override { calls << QStringLiteral("pause"); }
    // QString::arg prints a double in its short form, so a volume of 1.0 is logged as "volume 1"
    // and 0.8 as "volume 0.8". The expected call lists are written that way.
    void setVolume(double volume) override { calls << QStringLiteral("volume %1").arg(volume); }
    // Stopping also gives up the stream, so currentStream() is 0 afterwards and no window's id
    // matches it any longer.
    void stop() override {
        calls << QStringLiteral("stop");
        free();
    }
    StreamId currentStream() const override { return current_; }

    // The clip has played to its end.
    void finish() { active_ = false; }
    // Hands over the log and leaves it empty, so an assertion sees just the calls made since the
    // previous take(). Tests also call it for its side effect, to forget the calls made while a
    // window opened.
    QStringList take() { return std::exchange(calls, {}); }
    std::function<void()> onOpen; // called as a ringtone opens

    QSet<QString> playable;
    QStringList calls;

private:
    // Clears the current id and the active flag but not last_, so the next stream gets a fresh id
    // and not one that an older window may still hold.
    void free() {
        current_ = 0;
        active_ = false;
    }
    // Zero while no stream is open; otherwise the id returned by the latest successful open.
    StreamId current_ = 0;
    StreamId last_ = 0;
    // Set by play() when a stream is open, and cleared by stop(), by the next open, or by finish()
    // when a test lets the clip run out.
    bool active_ = false;
};

// The tray needs a picture that is not null, because the blinking tests recognise the blank phase
// by a null icon.
QIcon trayPicture() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// Finds the alarm windows among the application's top-level widgets and keeps the visible ones, so
// a window that is closed but still waiting for its deletion does not count. Qt promises no order
// for that list, so callers compare counts or sort first.
QList<TForm2*> openAlarmWindows() {
    QList<TForm2*> out;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TForm2*>(widget); window && window->isVisible())
            out << window;
    return out;
}

// A window with WA_DeleteOnClose is deleted through a posted event. Sending those events here
// carries the deletion out at once, so a QPointer to a closed window can be checked for null
// without running the event loop.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A port on 127.0.0.1 on which nothing listens.
quint16 closedPort() {
    // Without a port argument listen() takes a free port chosen by the system. The number has to
    // be read before close(), since a server that is not listening reports port 0.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Fixture that hands the alarm windows a recorded channel, a clock moved by hand, a settings file
// in a temporary folder and a real tray blinker and snooze queue. Tests mostly call the timer
// slots themselves and move clock_ alongside, so minutes of ringing or snoozing run without
// waiting.
class AlarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Requests to the local ports must go there directly; a proxy set up on the machine could
        // otherwise answer in their place.
        network_.setProxy(QNetworkProxy::NoProxy);
        // No test reaches past this machine: the page comes from a closed local port unless a
        // test serves it.
        setUpdateServer(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        // These two paths open; any other, such as the missing /music/gone.mp3 in the tests,
        // returns 0 and leads to the built-in ringtone.
        channel_.playable = {QStringLiteral("/music/wake.mp3"), QStringLiteral("/music/other.mp3")};
    }
    // GoogleTest runs this before it destroys the fixture, so windows a test left open are deleted
    // while the channel, clock and queue they were given still exist.
    void TearDown() override {
        // Guarded: deleting a window takes its own top-level parts (a drop-down's popup) along.
        QList<QPointer<TForm2>> windows;
        // Hidden windows are collected as well, unlike in openAlarmWindows(), so one that is
        // closed but not yet deleted does not survive into the next test.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TForm2*>(widget))
                windows << window;
        // data() is null for a window that went along with an earlier one, and deleting null does
        // nothing.
        for (const QPointer<TForm2>& window : windows)
            delete window.data();
        flushDeletes();
    }

    // Sets the host from which windows opened later fetch their page. An empty or blank host means
    // that there is no server and the window draws its own page.
    void setUpdateServer(const QString& host) {
        config_.writeString(QStringLiteral("Server"), QStringLiteral("Update"), host);
    }
    // Writes one numeric option. Some options are read as a window opens, while CloseForm is read
    // again at every auto-close tick, so the moment of the call matters.
    void setConvention(const char* key, int value) {
        config_.writeInteger(QStringLiteral("Convention"), QLatin1String(key), value);
    }

    // Opens a window through AlarmWork as a due alarm does, without the spoken time. The default
    // moment equals the start value of clock_, so the elapsed time begins at zero unless a test
    // moves one of them.
    TForm2* open(int mode, const QString& music = QStringLiteral("/music/wake.mp3"),
                 const QDateTime& time = QDateTime(QDate(2026, 12, 15), QTime(8, 0))) {
        return AlarmWork(services_, QStringLiteral("起床"), time, 0, mode,
                         QStringLiteral("该起床了"), music);
    }

    // Declared ahead of config_, whose path is built from it. Members are destroyed in reverse
    // order, so the settings object is gone before the folder is removed.
    QTemporaryDir dir_;
    IniFile config_{dir_.path() + QStringLiteral("/Config.ini")};
    // Stands still until a test sets or advances it, which makes the elapsed times and clock texts
    // exact.
    ManualClock clock_{QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0))};
    FakeChannel channel_;
    // Has to precede blinker_, which is given its address and works on its icon.
    QSystemTrayIcon tray_{trayPicture()};
    TrayBlinker blinker_{&tray_};
    SnoozeQueue queue_;
    QNetworkAccessManager network_;
    // Number of times the spoken time was asked for. Tests reset it to tell the first ring from a
    // snoozed one.
    int spoken_ = 0;
    // Built after the objects it is given, in member order. The lambdas capture this and reach
    // told_, readAloud_ and dayTable_ when they are called, so it does not matter that those
    // members come later. Tests that need the hearing callbacks assign them here before opening a
    // window.
    AlarmServices services_{channel_,
                            config_,
                            clock_,
                            blinker_,
                            queue_,
                            [this](const QDateTime&) { ++spoken_; },
                            [] { return QByteArray("built-in"); },
                            network_,
                            [this]() -> const DayTable& { return dayTable_; },
                            {},
                            {},
                            [this](const QString& title, const QString& text) {
                                told_ << title + QStringLiteral(": ") + text;
                            },
                            [this](const QString& text, bool afterSpokenTime) {
                                readAloud_ << (afterSpokenTime ? QStringLiteral("after: ")
                                                               : QStringLiteral("now: ")) +
                                                  text;
                            }};
    // The prefix shows which way the text was asked for: "after: " when it is to follow the spoken
    // time, "now: " when nothing is spoken before it.
    QStringList readAloud_;
    // Notifications in the form "title: text", in the order in which they were sent.
    QStringList told_;
    // Handed out by reference, so rows a test puts in before opening a window are the rows that
    // window reads.
    DayTable dayTable_;
};

// ---- Layout and opening -------------------------------------------------------------------

TEST_F(AlarmTest, WindowHasItsLayoutTextsAndInitialSelection) {
    // Built directly and not through AlarmWork, so it still has the caption of the form itself;
    // the window opened below carries the alarm's title.
    TForm2 bare(services_);
    EXPECT_EQ(bare.windowTitle(), QStringLiteral("闹钟提醒"));

    TForm2* w = open(TForm2::RingContinuous);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("起床"));
    EXPECT_EQ(w->size(), QSize(411, 266));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->isModal());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Halving odd sizes such as the 411 pixel width rounds, so the two centres may lie one pixel
    // apart.
    EXPECT_LE((w->frameGeometry().center() - screen.center()).manhattanLength(), 1);

    // Controls are looked up by object name. An entry with {} holds a default QSize, which is
    // invalid, so for it just the presence of the control is checked.
    const struct {
        const char* name;
        QSize size;
    } controls[] = {{"Panel2", {190, 73}},       {"Memo1", {190, 121}},   {"Panel3", {190, 119}},
                    {"EmbeddedWB1", {200, 200}}, {"Panel1", {200, 200}},  {"ComboBox_YanChi", {}},
                    {"Button_YanChi", {}},       {"Button_Control", {}},  {"Button_Close", {}},
                    {"StatusBar1", {}},          {"Label_AlarmTime", {}}, {"Label_HaveBeen", {}},
                    {"Label_Name", {}},          {"Label_birthdate", {}}, {"Label_BirthTip", {}}};
    for (const auto& control : controls) {
        auto* widget = w->findChild<QWidget*>(QLatin1String(control.name));
        // Stops the test here on a missing control, because the next lines read through the
        // pointer.
        ASSERT_NE(widget, nullptr) << control.name;
        if (control.size.isValid()) {
            EXPECT_EQ(widget->size(), control.size) << control.name;
        }
    }
    EXPECT_EQ(w->Label1->text(), QStringLiteral("响铃时间："));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("已过去："));
    EXPECT_EQ(w->Label_AlarmTime->text(), QStringLiteral("08:00:00"));
    EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("该起床了"));
    EXPECT_TRUE(w->Memo1->isReadOnly());

    // The birthday panel lies hidden where the memo is, with its labels.
    EXPECT_TRUE(w->Panel3->isHidden());
    EXPECT_EQ(w->Panel3->geometry().topLeft(), w->Memo1->geometry().topLeft());
    for (QLabel* label : {w->Label_Name, w->Label_birthdate, w->Label_BirthTip})
        EXPECT_EQ(label->parentWidget(), w->Panel3);
    EXPECT_EQ(w->Label3->text(), QStringLiteral("姓名："));
    EXPECT_EQ(w->Label4->text(), QStringLiteral("生日："));
    EXPECT_TRUE(w->Label_BirthTip->font().bold());
    EXPECT_EQ(w->Label_BirthTip->font().pixelSize(), 16);

    // The page: no frame, no scroll bars, above the empty panel.
    EXPECT_EQ(w->EmbeddedWB1->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(w->EmbeddedWB1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(w->EmbeddedWB1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Page and panel share the same rectangle on purpose, which is why the layout test further
    // down names this pair.
    EXPECT_EQ(w->EmbeddedWB1->geometry(), w->Panel1->geometry());

    QStringList items;
    for (int i = 0; i < w->ComboBox_YanChi->count(); ++i)
        items << w->ComboBox_YanChi->itemText(i);
    // The leading zeros matter: the snooze length is read from the first two characters of the
    // item, so "5分钟" in place of "05分钟" would no longer be read as a number.
    EXPECT_EQ(items, (QStringList{"01分钟", "03分钟", "05分钟", "08分钟", "10分钟", "15分钟",
                                  "20分钟", "30分钟", "40分钟", "50分钟", "60分钟"}));
    EXPECT_EQ(w->ComboBox_YanChi->currentText(), QStringLiteral("05分钟"));
    EXPECT_EQ(w->Button_YanChi->text(), QStringLiteral("延迟(&S)"));
    EXPECT_EQ(w->Button_Control->text(), QStringLiteral("暂停响铃(&P)"));
    EXPECT_EQ(w->Button_Close->text(), QStringLiteral("关闭窗口(&C)"));

    EXPECT_EQ(w->StatusBar1->layoutDirection(), Qt::RightToLeft);
    // The panel widths are limits for the texts as well: the silence notes are measured against
    // panel 1 in a later test.
    EXPECT_EQ(w->statusPanel(0)->width(), 198);
    EXPECT_EQ(w->statusPanel(1)->width(), 210);
    // Right to left: the first panel is the right-hand one.
    EXPECT_GT(w->statusPanel(0)->x(), w->statusPanel(1)->x());
    // Before the first tick the panels are empty.
    EXPECT_TRUE(w->statusPanel(0)->text().isEmpty());
    EXPECT_TRUE(w->statusPanel(1)->text().isEmpty());
}

// Opens three windows with the same centred place and compares the offsets between them. The size
// of the step is left to the AlarmPlace test; what counts here is that it goes right and down and
// stays the same.
TEST_F(AlarmTest, AlarmsOfTheSameSecondCascadeSoThatEachCanBeSeen) {
    TForm2* first = open(TForm2::RingSilent);
    TForm2* second = open(TForm2::RingSilent);
    TForm2* third = open(TForm2::RingSilent);
    const QPoint step = second->pos() - first->pos();
    EXPECT_GT(step.x(), 0);
    EXPECT_GT(step.y(), 0);
    EXPECT_EQ(third->pos() - second->pos(), step);
    // A place freed is taken again by the next alarm.
    const QPoint freed = second->pos();
    // The window must be really gone, not just hidden, before the next alarm looks for a free
    // place.
    second->close();
    flushDeletes();
    EXPECT_EQ(open(TForm2::RingSilent)->pos(), freed);
}

// Needs no windows, because cascadedPlace works on plain rectangles: the centred place, the frame
// size, the work area and the corners of the windows already open.
TEST(AlarmPlace, CascadesPastOpenWindowsAndStaysInTheWorkArea) {
    const QRect area(0, 0, 1280, 800);
    const QSize frame(400, 300);
    // Centre for this frame: (1280 - 400) / 2 = 440 and (800 - 300) / 2 = 250.
    const QPoint centre(440, 250);
    struct Case {
        const char* what;
        QPoint centred;
        QList<QPoint> open;
        QPoint expected;
    };
    // A step is 28 pixels both ways. The neighbour at (435, 256) is off by less than a step and
    // still occupies the centre, while (10, 10) does not. In the last row 880 + 400 = 1280 and 500
    // + 300 = 800, so the frame already touches the right and bottom edges and a step to (908,
    // 528) would leave the area.
    const Case cases[] = {
        {"alone: centred", centre, {}, centre},
        {"one there: a step on", centre, {centre}, centre + QPoint(28, 28)},
        {"two there", centre, {centre, centre + QPoint(28, 28)}, centre + QPoint(56, 56)},
        {"a shaken neighbour still counts",
         centre,
         {centre + QPoint(-5, 6)},
         centre + QPoint(28, 28)},
        {"a gap is filled", centre, {centre, centre + QPoint(56, 56)}, centre + QPoint(28, 28)},
        {"elsewhere: no matter", centre, {QPoint(10, 10)}, centre},
        {"at the area's edge: back to its top left",
         QPoint(880, 500),
         {QPoint(880, 500)},
         QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = cascadedPlace(c.centred, frame, area, c.open);
        EXPECT_EQ(at, c.expected);
        // Checks the whole frame and not just its corner, so a place whose right or bottom part
        // sticks out fails too.
        EXPECT_TRUE(area.contains(QRect(at, frame))) << at.x() << "," << at.y();
    }
}

TEST_F(AlarmTest, LayoutIsTidyWithTheProgramsLook) {
    // The longest texts each control shows: an afternoon time in a 12-hour locale, an hour and
    // more elapsed, the longest ring-mode line.
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59)));
    // Sixty minutes gives the widest countdown: the first tick shows 60 * 60 - 1 = 3599 seconds.
    for (int mode : {TForm2::RingContinuous, TForm2::RingOnce, 60}) {
        SCOPED_TRACE(mode);
        TForm2* w = open(mode, QStringLiteral("/music/wake.mp3"),
                         QDateTime(QDate(2026, 12, 15), QTime(12, 59, 59)));
        // The tick comes before the long elapsed text is set, because it writes that label itself
        // and would replace the text.
        w->Timer_RingTimer();
        // One second short of 24 hours: 23 * 60 + 59 = 1439 minutes and 59 seconds.
        w->Label_HaveBeen->setText(QStringLiteral("1439分59秒"));
        test::expectTidyLayout(w, {{QStringLiteral("Panel1"), QStringLiteral("EmbeddedWB1")}});
        delete w;
    }
}

TEST_F(AlarmTest, EveryStateOfTheWindowIsLegibleInLightAndDark) {
    std::function<void(const QString&)> heard;
    // Keeps the answer callback in place of answering, so the case "silent output" can deliver its
    // note after the window is up. Opening the next window overwrites heard, so the callback
    // belongs to the window under test.
    services_.checkHearing = [&](QObject*, bool, int, std::function<void(const QString&)> done) {
        heard = std::move(done);
    };
    const struct {
        const char* state;
        std::function<void(TForm2*)> reach;
    } cases[] = {
        {"ringing", [](TForm2*) {}},
        {"paused", [](TForm2* w) { w->Button_Control->click(); }},
        {"silent output",
         [&](TForm2*) { heard(QStringLiteral("系统音量已静音，闹钟没有声音。")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        TForm2* w = open(TForm2::RingContinuous);
        w->show();
        // Both status panels are empty until the first tick; it fills them so that their texts are
        // part of what is judged.
        w->Timer_RingTimer();
        c.reach(w);
        test::expectLegible(w);
        delete w;
    }
}

TEST_F(AlarmTest, OpeningPlaysTheRingtoneAtTheConfiguredVolumeAndSpeaksOnRequest) {
    // The order of the rows matters, since a volume of -1 leaves the setting as the earlier rows
    // wrote it. The first row therefore has to come first: it is the one that sees no Volume at
    // all and gets the default of 0.5. Set values are percentages, so 80 becomes 0.8 on the
    // channel.
    const struct {
        int mode;
        QString music;
        int volume; // -1: not set
        int speak;
        QStringList calls;
    } cases[] = {
        {-1, "/music/wake.mp3", -1, 0, {"openFile /music/wake.mp3", "play restart", "volume 0.5"}},
        {-2, "/music/wake.mp3", 80, 1, {"openFile /music/wake.mp3", "play restart", "volume 0.8"}},
        // A path that does not open, and a text that is no path, play the built-in ringtone.
        {1,
         "/music/gone.mp3",
         100,
         0,
         {"openFile /music/gone.mp3", "openMemory built-in", "play restart", "volume 1"}},
        {5,
         "默认铃声",
         30,
         1,
         {"openFile 默认铃声", "openMemory built-in", "play restart", "volume 0.3"}},
        {-3, "/music/wake.mp3", -1, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.music.toStdString() + " mode " + std::to_string(c.mode));
        if (c.volume >= 0)
            setConvention("Volume", c.volume);
        channel_.take();
        spoken_ = 0;
        // Calls AlarmWork directly because open() fixes the speak argument at 0, while the rows
        // vary it.
        TForm2* w = AlarmWork(services_, QStringLiteral("t"), clock_.now(), c.speak, c.mode,
                              QStringLiteral("c"), c.music);
        // Compares the order as well: the ringtone is opened, started, and then set to its volume.
        // A silent window makes no call on the channel, yet still speaks the time when asked.
        EXPECT_EQ(channel_.take(), c.calls);
        EXPECT_EQ(spoken_, c.speak);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->ringMode(), c.mode);
        EXPECT_EQ(w->musicPath(), c.music);
        // Without a ringtone the window's stream id is 0, which later keeps it from stopping
        // somebody else's sound.
        EXPECT_EQ(w->stream() != 0, !c.calls.isEmpty());
        // The page is still on its way: opening never waits for the network.
        EXPECT_TRUE(w->EmbeddedWB1->toPlainText().isEmpty());
        delete w;
    }
}

// ---- The ring tick --------------------------------------------------------------------------

TEST_F(AlarmTest, RingTickActsOnTheChannelByRingMode) {
    const QString continuous = QStringLiteral("系统将不间断响铃直至您关闭");
    const QString once = QStringLiteral("系统按照您的设置只播放一次铃声");
    // Two ticks are made for each mode, the first while the clip plays and the second after it
    // ended. For mode 1 the countdown then reads 60 - 2 = 58. Ring-once is the mode that stops its
    // own timer; the silent one goes on ticking to keep its clock up to date.
    const struct {
        int mode;
        QString panel;            // the second status panel after a tick
        QStringList whilePlaying; // channel calls of a tick while the clip plays
        QStringList afterEnd;     // channel calls of a tick after the clip ended
        bool tickingAfterEnd;     // the ring tick still runs after that tick
    } cases[] = {
        {-1, continuous, {}, {"play restart"}, true},
        {-2, once, {}, {}, false},
        {-3, QString(), {}, {}, true},
        {1, QStringLiteral("系统将在58秒后再次响铃"), {}, {}, true},
    };
    // Switches off the shake at opening, so that the tests that are not about it have no window
    // moving.
    setConvention("DouDong", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TForm2* w = open(c.mode);
        EXPECT_TRUE(w->Timer_Ring.isActive());
        EXPECT_EQ(w->Timer_Ring.interval(), 1000);
        // Drops the calls made at opening, so the lists below hold the calls of the ticks alone.
        channel_.take();

        clock_.advanceMs(1000);
        w->Timer_RingTimer();
        EXPECT_EQ(channel_.take(), c.whilePlaying);

        // Ends the clip between the two ticks. The continuous mode notices this on its next tick
        // and restarts it; ring-once takes it as its sign to finish.
        channel_.finish();
        clock_.advanceMs(1000);
        w->Timer_RingTimer();
        EXPECT_EQ(channel_.take(), c.afterEnd);
        EXPECT_EQ(w->statusPanel(1)->text(), c.panel);
        EXPECT_EQ(w->Timer_Ring.isActive(), c.tickingAfterEnd);
        // Every mode keeps the clock and the elapsed time, the last tick of ring-once included.
        EXPECT_EQ(w->Label_HaveBeen->text(), QStringLiteral("0分2秒"));
        EXPECT_EQ(w->statusPanel(0)->text(), QStringLiteral("现在是：2026-12-15  08:00:02"));
        delete w;
        // Puts the clock back because open() always passes 08:00:00, and the next row again
        // expects two seconds.
        clock_.set(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)));
    }
}

// ---- A ringtone nobody hears -----------------------------------------------------------------

TEST_F(AlarmTest, ASilentOutputIsSaidInPlaceOfTheRingingLineAndNotifiedOnceWhileTheTrayBlinks) {
    // One recorded question about whether the ringtone can be heard. The context is guarded
    // because it is the window, which may be gone before the record is.
    struct Ask {
        QPointer<QObject> context;
        bool raise = false;
        int volume = 0;
        std::function<void(const QString&)> done;
    };
    // Collected and answered by hand, so the test decides when the answer arrives, after the
    // window has opened, as with a slow audio query.
    QList<Ask> asks;
    int released = 0;
    services_.checkHearing = [&](QObject* context, bool raise, int volume,
                                 std::function<void(const QString&)> done) {
        asks << Ask{context, raise, volume, std::move(done)};
    };
    // Counts how often a window gives back what it asked for; this is expected exactly when it had
    // asked with raise set.
    services_.releaseHearing = [&] { ++released; };
    const QString muted = QStringLiteral("系统音量已静音，闹钟没有声音。");
    setConvention("DouDong", 0);
    setConvention("Volume", 70);

    const struct {
        int mode;
        bool unmute;
    } cases[] = {{TForm2::RingContinuous, false}, {TForm2::RingOnce, true}, {5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        asks.clear();
        told_.clear();
        released = 0;
        setConvention("RingUnmute", c.unmute ? 1 : 0);
        TForm2* w = open(c.mode);
        // The question is put once, at opening. The ticks below do not repeat it, and the next
        // lines need the entry to exist.
        ASSERT_EQ(asks.size(), 1);
        EXPECT_EQ(asks[0].context, w);
        EXPECT_EQ(asks[0].raise, c.unmute);
        // The question carries the percentage from the settings, 70, and not the 0.7 that the
        // channel would get.
        EXPECT_EQ(asks[0].volume, 70);
        EXPECT_EQ(blinker_.ringingCount(), 1);

        // The answer replaces the ring-mode line at once, without waiting for the next tick.
        asks[0].done(muted);
        EXPECT_EQ(w->statusPanel(1)->text(), muted);
        // A tick normally rewrites the second panel with the ring-mode line. Three of them show
        // that the note holds its place and that the notification is not sent again.
        for (int tick = 0; tick < 3; ++tick) {
            clock_.advanceMs(1000);
            w->Timer_RingTimer();
            EXPECT_EQ(w->statusPanel(1)->text(), muted);
        }
        EXPECT_EQ(told_, QStringList{QStringLiteral("起床: ") + muted});
        EXPECT_EQ(blinker_.ringingCount(), 1) << "the tray icon blinks for a silent ringtone too";

        w->close();
        // Closing gives the output back only if this window had asked to raise it, which follows
        // RingUnmute.
        EXPECT_EQ(released, c.unmute ? 1 : 0);
        clock_.set(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)));
    }

    // An audible answer changes nothing; a silent window asks nothing.
    asks.clear();
    told_.clear();
    TForm2* heard = open(TForm2::RingContinuous);
    ASSERT_EQ(asks.size(), 1);
    // An empty text means that the ringtone can be heard, so the usual line stays and nobody is
    // notified.
    asks[0].done(QString());
    heard->Timer_RingTimer();
    EXPECT_EQ(heard->statusPanel(1)->text(), QStringLiteral("系统将不间断响铃直至您关闭"));
    EXPECT_TRUE(told_.isEmpty());
    asks.clear();
    open(TForm2::RingSilent);
    EXPECT_TRUE(asks.isEmpty());
}

TEST_F(AlarmTest, TheSilenceNotesFitTheRingingLineLayout) {
    TForm2* w = open(TForm2::RingContinuous);
    // An unknown state yields a note only with false as the second argument; the same state with
    // true gives an empty text, as checked below. That is why the pairs here are not
    // interchangeable.
    for (const QString& note :
         {silenceNote(OutputHearing::NoDevice, true), silenceNote(OutputHearing::Muted, true),
          silenceNote(OutputHearing::Unknown, false)}) {
        w->statusPanel(1)->setText(note);
        // Compares the wanted width with the fixed width of the panel, so a longer wording in the
        // notes fails here before it is cut off on screen.
        EXPECT_LE(w->statusPanel(1)->sizeHint().width(), w->statusPanel(1)->width())
            << note.toStdString();
    }
    EXPECT_TRUE(silenceNote(OutputHearing::Audible, true).isEmpty());
    EXPECT_TRUE(silenceNote(OutputHearing::Unknown, true).isEmpty());
}

// Drives a one-minute alarm by ticks while the clock stands still, which shows that the countdown
// counts ticks and does not read the time.
TEST_F(AlarmTest, EveryMinuteModeRingsAgainAtTheSixtyFirstTickAndShakes) {
    setConvention("DouDong", 0);
    TForm2* w = open(1);
    EXPECT_FALSE(w->Timer_DouDong.isActive());
    channel_.take();
    // Tick 1 shows 59 and tick 60 shows 0, still without a sound. The 61st tick rings, starts the
    // count again and takes its own second off, so the panel then reads 59 and not 60.
    for (int tick = 1; tick <= 60; ++tick) {
        w->Timer_RingTimer();
        EXPECT_EQ(w->statusPanel(1)->text(),
                  QStringLiteral("系统将在%1秒后再次响铃").arg(60 - tick));
    }
    EXPECT_TRUE(channel_.take().isEmpty());
    EXPECT_FALSE(w->Timer_DouDong.isActive());

    w->Timer_RingTimer(); // 61 seconds after the first ring
    // A repeat plays without the restart flag, unlike the first ring at opening.
    EXPECT_EQ(channel_.take(), QStringList{"play resume"});
    EXPECT_TRUE(w->Timer_DouDong.isActive()); // shaken whatever DouDong says
    EXPECT_EQ(w->Timer_DouDong.interval(), 300);
    EXPECT_EQ(w->statusPanel(1)->text(), QStringLiteral("系统将在59秒后再次响铃"));
}

TEST_F(AlarmTest, ElapsedTimeCountsFromTheMomentTheAlarmRang) {
    const QDate day(2026, 12, 15);
    // Minutes are not folded into hours: 08:00:00 to 09:15:03 is 75分3秒. Fractions are cut and not
    // rounded, so 999 ms still count as zero, and a moment in the future gives its distance
    // without a sign.
    const struct {
        const char* name;
        QDateTime rang; // the moment the window is given
        QDateTime opened;
        QDateTime now;
        const char* shown; // beside "响铃时间："
        const char* elapsed;
    } cases[] = {
        {"an hour on",
         {day, {8, 0, 0}},
         {day, {8, 0, 0}},
         {day, {9, 15, 3}},
         "08:00:00",
         "75分3秒"},
        {"within the second",
         {day, {8, 0, 0}},
         {day, {8, 0, 0}},
         {day, {8, 0, 0, 999}},
         "08:00:00",
         "0分0秒"},
        // An alarm due every 45 minutes from 15:00 shows the ring at 16:30, not its start.
        {"every 45 minutes",
         {day, {16, 30, 0}},
         {day, {16, 30, 0}},
         {day, {16, 30, 3}},
         "16:30:00",
         "0分3秒"},
        // Left open past midnight: the count goes on growing.
        {"past midnight",
         {day, {23, 59, 50}},
         {day, {23, 59, 50}},
         {day.addDays(1), {0, 10, 0}},
         "23:59:50",
         "10分10秒"},
        // Opened long after the moment it rang (the machine was busy): no day is guessed.
        {"opened 13 hours late",
         {day, {8, 0, 0}},
         {day, {21, 0, 0}},
         {day, {21, 0, 1}},
         "08:00:00",
         "780分1秒"},
        // Opened a moment before its time: the distance.
        {"before its time",
         {day, {8, 0, 0}},
         {day, {7, 59, 59}},
         {day, {7, 59, 59}},
         "08:00:00",
         "0分1秒"},
        // Without a moment the window counts from its opening.
        {"no moment", {}, {day, {8, 0, 0}}, {day, {8, 2, 0}}, "", "2分0秒"},
    };
    setConvention("DouDong", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before opening, since a window that is given no moment counts from the time at which
        // it opened.
        clock_.set(c.opened);
        TForm2* w = open(TForm2::RingSilent, {}, c.rang);
        EXPECT_EQ(w->Label_AlarmTime->text(), QString::fromUtf8(c.shown));
        clock_.set(c.now);
        w->Timer_RingTimer();
        EXPECT_EQ(w->Label_HaveBeen->text(), QString::fromUtf8(c.elapsed));
        EXPECT_EQ(w->statusPanel(0)->text(),
                  QStringLiteral("现在是：") +
                      c.now.toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss")));
        delete w;
    }
}

TEST_F(AlarmTest, AlarmTimeTextRoundTripsInTheUsersLongTimeFormat) {
    const QTime time(17, 8, 5);
    // The locales differ in 12 or 24 hour clock, in separators and in the position and wording of
    // the day-half marker. An afternoon hour with one-digit minutes and seconds shows up a lost
    // marker or lost padding.
    for (const char* name : {"C", "en_US", "zh_CN", "de_DE", "ja_JP", "ko_KR", "ar_EG"}) {
        SCOPED_TRACE(name);
        const QLocale locale{QLatin1String(name)};
        const QString format = longTimeFormat(locale);
        // In Qt's formats t stands for the time zone. A QTime has no zone, so a format that kept
        // it could not be read back.
        EXPECT_FALSE(format.contains(QLatin1Char('t'))) << format.toStdString();
        EXPECT_EQ(parseAlarmTime(alarmTimeText(time, locale), locale), time);
    }
    EXPECT_EQ(longTimeFormat(QLocale::c()), QStringLiteral("HH:mm:ss"));
    // Another format falls back to hours, minutes and seconds; nonsense reads as no time.
    EXPECT_EQ(parseAlarmTime(QStringLiteral("17:08:05"), QLocale(QStringLiteral("en_US"))), time);
    // An invalid QTime is the result for "no time", so callers have to test isValid().
    EXPECT_FALSE(parseAlarmTime(QStringLiteral("默认")).isValid());
}

// ---- Pause, blinking, auto-close, closing ----------------------------------------------------

TEST_F(AlarmTest, PauseAndResumeActOnTheChannelButtonAndTray) {
    TForm2* w = open(TForm2::RingContinuous);
    EXPECT_TRUE(blinker_.TrayIconFlash.isActive());
    // Two blinks are needed: the first sets the normal picture and the second the blank one.
    // Pausing has to start from the blank phase, or the return to the normal picture would prove
    // nothing.
    blinker_.TrayIconFlashTimer();
    blinker_.TrayIconFlashTimer(); // the blank picture is shown now
    ASSERT_TRUE(blinker_.blank());
    channel_.take();

    w->Button_Control->click();
    EXPECT_EQ(channel_.take(), QStringList{"pause"});
    EXPECT_EQ(w->Button_Control->text(), QStringLiteral("继续响铃(&P)"));
    EXPECT_TRUE(w->paused());
    EXPECT_FALSE(blinker_.TrayIconFlash.isActive());
    EXPECT_FALSE(blinker_.blank());
    // Icons have no comparison operator, so equal cache keys are used to show that the very same
    // picture is back.
    EXPECT_EQ(tray_.icon().cacheKey(), blinker_.Image1.cacheKey());

    // A paused clip counts as playing: the continuous mode does not restart it.
    w->Timer_RingTimer();
    EXPECT_TRUE(channel_.take().isEmpty());
    EXPECT_TRUE(w->Timer_Ring.isActive());

    w->Button_Control->click();
    // Resuming carries on where the clip stood; a restart here would begin the ringtone again
    // after a pause.
    EXPECT_EQ(channel_.take(), QStringList{"play resume"});
    EXPECT_EQ(w->Button_Control->text(), QStringLiteral("暂停响铃(&P)"));
    EXPECT_FALSE(w->paused());
    EXPECT_TRUE(blinker_.TrayIconFlash.isActive());
}

// ---- The reminder read aloud ------------------------------------------------------------------

TEST_F(AlarmTest, AReminderAskedToBeReadAloudIsReadAfterTheSpokenTimeAndAgainWhenSnoozed) {
    setConvention("DouDong", 0);
    // Joins the queue to the services, so that a row that falls due opens its window again.
    // Without it the snoozed alarm below would not come back.
    connectSnoozeQueue(services_);
    AlarmExtras reading;
    reading.speakText = true;
    // The spoken time is asked for here, so the text must queue behind it and is logged with
    // "after: ". The next window passes 0 and has its text read straight away.
    AlarmWork(services_, QStringLiteral("吃药"), clock_.now(), 1, -1, QStringLiteral("饭后吃两片"),
              {}, reading);
    EXPECT_EQ(spoken_, 1);
    EXPECT_EQ(readAloud_, QStringList{QStringLiteral("after: 饭后吃两片")});
    readAloud_.clear();
    // Guarded because the snooze button closes the window, which then deletes itself.
    QPointer<TForm2> w = AlarmWork(services_, QStringLiteral("吃药"), clock_.now(), 0, -1,
                                   QStringLiteral("饭后吃两片"), {}, reading);
    EXPECT_EQ(readAloud_, QStringList{QStringLiteral("now: 饭后吃两片")});
    readAloud_.clear();
    AlarmWork(services_, QStringLiteral("吃药"), clock_.now(), 1, -1, QStringLiteral("不读"), {});
    EXPECT_TRUE(readAloud_.isEmpty()) << "off unless the task asks";

    // A snooze keeps the ask: the alarm that comes back reads its text again.
    w->Button_YanChi->click();
    ASSERT_EQ(queue_.SnoozeTable().size(), 1u);
    EXPECT_TRUE(queue_.SnoozeTable().front().extras.speakText);
    queue_.SnoozeTable();
    // The default item is five minutes, so at most 300 ticks are needed; the loop ends as soon as
    // the text is read. It comes back as "now: " because a snoozed alarm does not speak the time.
    for (int second = 0; second < 5 * 60 && readAloud_.isEmpty(); ++second)
        queue_.Timer_YanChiTimer();
    EXPECT_EQ(readAloud_, QStringList{QStringLiteral("now: 饭后吃两片")});
}

// ---- By keyboard ----------------------------------------------------------------------------

TEST_F(AlarmTest, TheWindowIsWorkedByKeyboardMnemonicsTabAndReturn) {
    setConvention("DouDong", 0);
    connectSnoozeQueue(services_);
    QPointer<TForm2> w = open(TForm2::RingContinuous);
    w->activateWindow();
    // Shortcuts and Tab work on the active window, so nothing below has a meaning until the window
    // system has made it active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));

    // Alt+P pauses and resumes, whatever has the focus (a mnemonic presses its button a moment
    // later, as a click shows).
    w->ComboBox_YanChi->setFocus();
    QTest::keyClick(w, Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->paused(); }, 2000));
    QTest::keyClick(w, Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->paused(); }, 2000));

    // Return on a focused button does what that button says, and nothing else.
    w->Button_Control->setFocus();
    QTest::keyClick(w->Button_Control, Qt::Key_Return);
    EXPECT_TRUE(w->paused());
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w->Button_Control, Qt::Key_Return);
    EXPECT_FALSE(w->paused());
    // Return in the minutes list neither snoozes nor closes.
    w->ComboBox_YanChi->setFocus();
    QTest::keyClick(w->ComboBox_YanChi, Qt::Key_Return);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(queue_.SnoozeTable().empty());

    // From the last button Tab comes round to the snooze minutes, chosen by the arrow keys;
    // Alt+S then snoozes for them.
    w->Button_Close->setFocus();
    // The key goes to whichever widget has the focus at that press, since Tab moves it along.
    // Eight presses limit the search, so a broken tab order fails at the next check in place of
    // looping.
    for (int press = 0; press < 8 && !w->ComboBox_YanChi->hasFocus(); ++press)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(w->ComboBox_YanChi->hasFocus());
    // One step down from the default 05分钟 leads to 08分钟, which is 480 seconds in the queue.
    QTest::keyClick(w->ComboBox_YanChi, Qt::Key_Down);
    EXPECT_EQ(w->ComboBox_YanChi->currentText(), QStringLiteral("08分钟"));
    QTest::keyClick(w, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The posted deletion is carried out inside the condition, so the wait ends as soon as
            // the shortcut has closed the window.
            flushDeletes();
            return w.isNull();
        },
        2000));
    ASSERT_EQ(queue_.SnoozeTable().size(), 1u);
    EXPECT_EQ(queue_.SnoozeTable().front().Sec, 8 * 60);

    // Return on 关闭窗口 closes the window.
    QPointer<TForm2> other = open(TForm2::RingContinuous);
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other));
    other->Button_Close->setFocus();
    QTest::keyClick(other->Button_Close, Qt::Key_Return);
    flushDeletes();
    EXPECT_TRUE(other.isNull());
}

TEST_F(AlarmTest, TrayBlinksWhileAnyWindowRingsUnpaused) {
    EXPECT_EQ(blinker_.TrayIconFlash.interval(), 600);
    EXPECT_FALSE(blinker_.TrayIconFlash.isActive());
    TForm2* a = open(TForm2::RingContinuous);
    TForm2* b = open(TForm2::RingSilent);
    TForm2* c = open(TForm2::RingOnce);
    // The silent window counts as well: the tray blinks for an open alarm and not for an audible
    // one.
    EXPECT_EQ(blinker_.ringingCount(), 3);

    // The pictures alternate by the Tag: the normal one first, then the blank one.
    blinker_.TrayIconFlashTimer();
    // The Tag flips on each blink: 0 to 1 shows the normal picture, 1 back to 0 the blank one.
    EXPECT_EQ(blinker_.Tag, 1);
    EXPECT_EQ(tray_.icon().cacheKey(), blinker_.Image1.cacheKey());
    blinker_.TrayIconFlashTimer();
    EXPECT_EQ(blinker_.Tag, 0);
    // The blank phase is a null icon; ending the blinking must therefore put the normal picture
    // back, which is checked further down.
    EXPECT_TRUE(tray_.icon().isNull());

    a->Button_Control->click(); // paused
    // Blinking goes on until the last of the three has fallen silent, here by pausing, by closing
    // and by plain deletion in turn.
    EXPECT_TRUE(blinker_.TrayIconFlash.isActive());
    b->close();
    EXPECT_TRUE(blinker_.TrayIconFlash.isActive());
    delete c; // gone without closing counts as silent too
    EXPECT_FALSE(blinker_.TrayIconFlash.isActive());
    EXPECT_EQ(tray_.icon().cacheKey(), blinker_.Image1.cacheKey());

    a->Button_Control->click(); // resumed
    EXPECT_TRUE(blinker_.TrayIconFlash.isActive());
    a->close();
    EXPECT_FALSE(blinker_.TrayIconFlash.isActive());
    EXPECT_FALSE(blinker_.blank());

    // With no tray the blinker still keeps its phase and its count and merely has no icon to
    // change, so the windows need no special case.
    TrayBlinker withoutTray(nullptr);
    QObject window;
    withoutTray.setRinging(&window, true);
    withoutTray.TrayIconFlashTimer();
    withoutTray.TrayIconFlashTimer();
    EXPECT_TRUE(withoutTray.blank());
    withoutTray.setRinging(&window, false);
    EXPECT_FALSE(withoutTray.blank());
}

TEST_F(AlarmTest, AutoCloseReadsCloseFormAtEveryTick) {
    // CloseForm counts minutes: 2 closes at the 120th tick, and 0 at the first. With the change
    // from 2 to 1 at tick 100 the limit drops to 60, which the count has already passed, so that
    // same tick closes the window. The change to -1 keeps it open through the whole loop.
    const struct {
        int atShow;   // CloseForm when the window is shown; -2: not set
        int changeAt; // the tick before which CloseForm changes, 0: never
        int changeTo;
        int closesAt; // the tick that closes the window, 0: stays open
    } cases[] = {
        {-2, 0, 0, 0},    // never, and the timer does not run
        {0, 0, 0, 1},     // after one second
        {2, 0, 0, 120},   // 120 seconds, paused or not
        {2, 31, 0, 31},   // a change reaches the open window
        {2, 100, 1, 100}, // shortened below the count already reached
        {1, 10, -1, 0},   // switched off again
    };
    setConvention("DouDong", 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3").arg(c.atShow).arg(c.changeAt).arg(c.changeTo).toStdString());
        // The settings file lives through the whole test, so "not set" has to be written as an
        // empty text, or the value of an earlier row would remain.
        config_.writeString(QStringLiteral("Convention"), QStringLiteral("CloseForm"),
                            c.atShow == -2 ? QString() : QString::number(c.atShow));
        QPointer<TForm2> w = open(TForm2::RingContinuous);
        w->Button_Control->click(); // paused windows close all the same
        // The timer starts only if the option is set when the window is shown, so a window opened
        // without it is not reached by a later change.
        EXPECT_EQ(w->Timer1.isActive(), c.atShow != -2);
        if (!w->Timer1.isActive()) {
            delete w;
            continue;
        }
        EXPECT_EQ(w->Timer1.interval(), 1000);
        int closedAt = 0;
        // Goes past the longest limit of 120 ticks, so staying open is seen as a result and not as
        // a loop that ended early.
        for (int tick = 1; tick <= 150 && w->isVisible(); ++tick) {
            if (tick == c.changeAt)
                setConvention("CloseForm", c.changeTo);
            w->Timer1Timer();
            if (!w->isVisible())
                closedAt = tick;
        }
        EXPECT_EQ(closedAt, c.closesAt);
        flushDeletes();
        EXPECT_EQ(w.isNull(), c.closesAt != 0);
        // For a window that closed, the guarded pointer is already null and this does nothing.
        delete w.data();
    }
}

TEST_F(AlarmTest, ClosingStopsTheRingtoneOnlyWhenItIsTheWindowsOwn) {
    setConvention("DouDong", 0);
    TForm2* older = open(TForm2::RingContinuous);
    TForm2* newer = open(TForm2::RingOnce, QStringLiteral("/music/other.mp3"));
    // The newer alarm took the channel over.
    EXPECT_EQ(channel_.currentStream(), newer->stream());
    EXPECT_NE(older->stream(), newer->stream());
    channel_.take();

    older->Button_Close->click();
    // Neither a stop nor a pause may reach the channel, because the clip that is sounding belongs
    // to the other window.
    EXPECT_TRUE(channel_.take().isEmpty());
    EXPECT_TRUE(channel_.isActive());

    newer->close();
    EXPECT_EQ(channel_.take(), QStringList{"stop"});
    flushDeletes();
    EXPECT_TRUE(openAlarmWindows().isEmpty());

    // A silent window never stops another's ringtone, nor does snoozing an older window.
    TForm2* ringing = open(TForm2::RingContinuous);
    TForm2* silent = open(TForm2::RingSilent);
    TForm2* newest = open(TForm2::RingContinuous, QStringLiteral("/music/other.mp3"));
    channel_.take();
    silent->close();
    // Snoozing closes the window too, so the same ownership rule is checked on this second path.
    ringing->Button_YanChi->click();
    EXPECT_TRUE(channel_.take().isEmpty());
    EXPECT_EQ(channel_.currentStream(), newest->stream());
    newest->close();
    EXPECT_EQ(channel_.take(), QStringList{"stop"});
}

// Records each place a window moves to.
class PlaceRecorder : public QObject {
public:
    explicit PlaceRecorder(QWidget* window) { window->installEventFilter(this); }
    // Qt sends the move event after the position has changed, so pos() is the new place. Returning
    // false lets the event go on to the window, which keeps its normal behaviour.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move)
            places << static_cast<QWidget*>(watched)->pos();
        return false;
    }
    QList<QPoint> places;
};

// Runs on real timers, without calls to the slots. DouDong is not set here, so this also shows
// that the shake is on by default.
TEST_F(AlarmTest, ShakeRunsOnTimersAndEndsWhereItStarted) {
    TForm2* w = open(TForm2::RingContinuous);
    // This single-shot timer only delays the start of the shake; shaking() turns true when the run
    // itself begins.
    ASSERT_TRUE(w->Timer_DouDong.isActive());
    EXPECT_TRUE(w->Timer_DouDong.isSingleShot());
    const QPoint start = w->pos();

    // Every place the window takes, in order.
    PlaceRecorder places(w);
    QTimer probe; // proves that the event loop keeps running during the run
    int probeTicks = 0;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] { ++probeTicks; });
    probe.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->shaking(); }, 2000));
    const int ticksBefore = probeTicks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->shaking(); }, 2000));
    probe.stop();

    EXPECT_EQ(w->pos(), start);
    // One round has four places: up, left, down and back to the start. Five rounds give 20 moves,
    // the last of which is the starting point, so the window ends where it was.
    QList<QPoint> round = {{0, -10}, {-20, -10}, {-20, 0}, {0, 0}};
    QList<QPoint> expected;
    for (int i = 0; i < 5; ++i)
        expected << round;
    QList<QPoint> offsets;
    for (const QPoint& place : places.places)
        offsets << place - start;
    // Comparing the whole list also catches a move too many, a skipped one or a wrong order, not
    // just a wrong end position.
    EXPECT_EQ(offsets, expected);
    // The run takes about 340 ms, during which other timers went on firing.
    EXPECT_GT(probeTicks - ticksBefore, 10);

    // No shake when DouDong is off.
    setConvention("DouDong", 0);
    TForm2* still = open(TForm2::RingContinuous);
    EXPECT_FALSE(still->Timer_DouDong.isActive());
}

// ---- Snooze -----------------------------------------------------------------------------------

TEST_F(AlarmTest, SnoozeLengthIsTheItemsFirstTwoDigits) {
    // Two characters are read as a number, and if that fails the length is five minutes. "7分钟"
    // therefore gives 300 and not 420: its first two characters are "7分", which is no number.
    const struct {
        const char* item;
        int seconds;
    } cases[] = {{"01分钟", 60}, {"05分钟", 300}, {"60分钟", 3600},
                 {"分钟", 300},  {"", 300},       {"7分钟", 300}};
    for (const auto& c : cases)
        EXPECT_EQ(SnoozeQueue::snoozeSeconds(QString::fromUtf8(c.item)), c.seconds) << c.item;
}

TEST_F(AlarmTest, TheWindowIsOnScreenBeforeItsRingtoneOpens) {
    // Opening the audio output can take a while: the window shows first, fresh or snoozed.
    setConvention("DouDong", 0);
    connectSnoozeQueue(services_);
    QStringList seenAtOpen;
    // The hook looks for visible windows at the very moment the ringtone is opened; if the window
    // were shown later, the list would stay empty.
    channel_.onOpen = [&] {
        for (TForm2* window : openAlarmWindows())
            seenAtOpen << window->windowTitle();
    };
    QPointer<TForm2> w = AlarmWork(services_, QStringLiteral("先见窗口"), clock_.now(), 0, -1,
                                   QString(), QStringLiteral("/music/wake.mp3"));
    EXPECT_EQ(seenAtOpen, QStringList{QStringLiteral("先见窗口")});
    seenAtOpen.clear();
    w->Button_YanChi->click();
    flushDeletes();
    ASSERT_TRUE(w.isNull());
    // Ticks the queue for up to five minutes, the default length, and stops at the tick that
    // brings the window back.
    for (int tick = 0; tick < 5 * 60 && seenAtOpen.isEmpty(); ++tick)
        queue_.Timer_YanChiTimer();
    EXPECT_EQ(seenAtOpen, QStringList{QStringLiteral("先见窗口")});
    // The hook refers to a local list, while the channel outlives this function, so it is removed
    // before the list goes.
    channel_.onOpen = nullptr;
}

TEST_F(AlarmTest, SnoozedAlarmComesBackAsTheSameAlarmWithoutSpokenTime) {
    setConvention("DouDong", 0);
    connectSnoozeQueue(services_);
    const QString title = QString(150, QChar(0x95f9)); // longer than any old field size
    QPointer<TForm2> first =
        AlarmWork(services_, title, clock_.now(), 1, 2, QStringLiteral("该起床了"),
                  QStringLiteral("/music/wake.mp3"));
    ASSERT_EQ(spoken_, 1);
    spoken_ = 0;
    EXPECT_FALSE(queue_.Timer_YanChi.isActive());

    first->ComboBox_YanChi->setCurrentIndex(first->ComboBox_YanChi->findText("01分钟"));
    first->Button_YanChi->click();
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(queue_.SnoozeTable().size(), 1u);
    // Refers to the row inside the queue's own table, so it may be used only until the ticks below
    // take that row out.
    const SnoozeRow& row = queue_.SnoozeTable().front();
    EXPECT_EQ(row.Title, title);
    EXPECT_EQ(row.Time, QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)));
    EXPECT_EQ(row.Cycle, 2);
    EXPECT_EQ(row.Content, QStringLiteral("该起床了"));
    EXPECT_EQ(row.Music, QStringLiteral("/music/wake.mp3"));
    EXPECT_EQ(row.Sec, 60);
    EXPECT_TRUE(queue_.Timer_YanChi.isActive());
    // It sleeps until the row is due, not a second at a time.
    EXPECT_GT(queue_.Timer_YanChi.remainingTime(), 59000);
    EXPECT_LE(queue_.Timer_YanChi.interval(), 60005);
    {
        // Another snooze keeps the queue's one steady tick: queued rows are not pushed back.
        SnoozeQueue other;
        other.append(row);
        // Restarting a QTimer gives it a new id, so an unchanged id shows that the second row did
        // not start the wait over.
        const int tick = other.Timer_YanChi.timerId();
        other.append(row);
        EXPECT_EQ(other.Timer_YanChi.timerId(), tick);
    }

    channel_.take();
    // Each call of the slot counts one second off the rows, however long the timer would have
    // slept. The clock moves along so that the elapsed time is right afterwards.
    for (int tick = 1; tick < 60; ++tick) {
        clock_.advanceMs(1000);
        queue_.Timer_YanChiTimer();
    }
    EXPECT_TRUE(openAlarmWindows().isEmpty());
    clock_.advanceMs(1000);
    queue_.Timer_YanChiTimer();
    const QList<TForm2*> back = openAlarmWindows();
    ASSERT_EQ(back.size(), 1);
    TForm2* again = back.front();
    EXPECT_EQ(again->windowTitle(), title);
    EXPECT_EQ(again->Label_AlarmTime->text(), QStringLiteral("08:00:00"));
    EXPECT_EQ(again->Memo1->toPlainText(), QStringLiteral("该起床了"));
    EXPECT_EQ(again->ringMode(), 2);
    // A full interval of 2 * 60 seconds, since coming back counts as a ring.
    EXPECT_EQ(again->secondsToNextRing(), 120);
    EXPECT_EQ(channel_.take(),
              (QStringList{"openFile /music/wake.mp3", "play restart", "volume 0.5"}));
    EXPECT_EQ(spoken_, 0);
    EXPECT_TRUE(queue_.SnoozeTable().empty());
    EXPECT_FALSE(queue_.Timer_YanChi.isActive());
    // The first alarm time stays: the elapsed time includes the snooze.
    clock_.advanceMs(1000);
    again->Timer_RingTimer();
    // The 60 seconds of snooze plus one tick make 61 seconds, counted from the original 08:00:00.
    EXPECT_EQ(again->Label_HaveBeen->text(), QStringLiteral("1分1秒"));

    // Snoozed again, it is queued again.
    again->Button_YanChi->click();
    ASSERT_EQ(queue_.SnoozeTable().size(), 1u);
    // The choice of one minute was made in the first window; the new one starts again at its
    // default of five.
    EXPECT_EQ(queue_.SnoozeTable().front().Sec, 300);
    EXPECT_TRUE(queue_.Timer_YanChi.isActive());
}

TEST_F(AlarmTest, SnoozedAlarmKeepsItsMomentAndRingModeAcrossMidnight) {
    // Rang at 12:30, left open until after midnight, snoozed for an hour: it comes back more
    // than twelve hours after the moment it rang, which it still shows and counts from.
    setConvention("DouDong", 0);
    connectSnoozeQueue(services_);
    const QDate day(2026, 12, 15);
    clock_.set(QDateTime(day, QTime(12, 30, 0)));
    QPointer<TForm2> first = AlarmWork(services_, QStringLiteral("午休"), clock_.now(), 0, 7,
                                       QString(), QStringLiteral("/music/wake.mp3"));
    clock_.set(QDateTime(day.addDays(1), QTime(0, 20, 0)));
    first->ComboBox_YanChi->setCurrentText(QStringLiteral("60分钟"));
    first->Button_YanChi->click();
    flushDeletes();
    ASSERT_TRUE(first.isNull());
    ASSERT_EQ(queue_.SnoozeTable().size(), 1u);
    EXPECT_EQ(queue_.SnoozeTable().front().Time, QDateTime(day, QTime(12, 30, 0)));
    EXPECT_EQ(queue_.SnoozeTable().front().Cycle, 7);

    // The hour is counted tick by tick, with the clock going from 00:20 to 01:20 on the next day.
    for (int tick = 0; tick < 3600; ++tick) {
        clock_.advanceMs(1000);
        queue_.Timer_YanChiTimer();
    }
    const QList<TForm2*> back = openAlarmWindows();
    ASSERT_EQ(back.size(), 1);
    TForm2* again = back.front();
    EXPECT_EQ(again->alarmMoment(), QDateTime(day, QTime(12, 30, 0)));
    EXPECT_EQ(again->Label_AlarmTime->text(), QStringLiteral("12:30:00"));
    EXPECT_EQ(again->ringMode(), 7);
    EXPECT_EQ(again->secondsToNextRing(), 7 * 60);
    clock_.advanceMs(1000);
    again->Timer_RingTimer();
    // From 12:30:00 to 01:20:01 on the next day is 12 hours, 50 minutes and one second: 12 * 60 +
    // 50 = 770 minutes. A window that kept a time without its date could not tell this.
    EXPECT_EQ(again->Label_HaveBeen->text(), QStringLiteral("770分1秒"));
    EXPECT_EQ(again->statusPanel(1)->text(), QStringLiteral("系统将在419秒后再次响铃"));
}

TEST_F(AlarmTest, SnoozedAlarmsRingOnceEachAtTheirOwnTime) {
    setConvention("DouDong", 0);
    QList<int> opened; // the tick at which each title came back
    QStringList titles;
    int tick = 0;
    // Wraps the usual reopening to note the tick at which it happened. Both rows are counted by
    // the same queue, and the list shows that neither delays the other.
    queue_.setOpener([&](const SnoozeRow& row) {
        opened << tick;
        titles << row.Title;
        SnoozeWork(services_, row);
    });
    TForm2* one = AlarmWork(services_, QStringLiteral("一"), clock_.now(), 0, -3, QString(),
                            QStringLiteral("/music/wake.mp3"));
    TForm2* three = AlarmWork(services_, QStringLiteral("三"), clock_.now(), 0, -1, QString(),
                              QStringLiteral("/music/gone.mp3"));
    one->ComboBox_YanChi->setCurrentText(QStringLiteral("01分钟"));
    three->ComboBox_YanChi->setCurrentText(QStringLiteral("03分钟"));
    // The older window's own ringtone is queued, not the one sounding now.
    one->Button_YanChi->click();
    three->Button_YanChi->click();
    EXPECT_EQ(queue_.SnoozeTable().front().Music, QStringLiteral("/music/wake.mp3"));
    flushDeletes();
    channel_.take();

    // Counts in the outer variable, which the opener reads through its reference; a loop variable
    // of its own would leave the recorded ticks at zero.
    for (tick = 1; tick <= 200 && queue_.Timer_YanChi.isActive(); ++tick)
        queue_.Timer_YanChiTimer();
    EXPECT_EQ(opened, (QList<int>{60, 180}));
    EXPECT_EQ(titles, (QStringList{"一", "三"}));
    EXPECT_FALSE(queue_.Timer_YanChi.isActive());
    // The silent alarm comes back silent; the other plays its (missing, so built-in) ringtone.
    EXPECT_EQ(channel_.take(), (QStringList{"openFile /music/gone.mp3", "openMemory built-in",
                                            "play restart", "volume 0.5"}));
    QStringList modes;
    for (TForm2* w : openAlarmWindows())
        modes << QString::number(w->ringMode());
    // The order of top-level widgets is not fixed, so the modes are sorted as text before they are
    // compared.
    modes.sort();
    EXPECT_EQ(modes, (QStringList{"-1", "-3"}));
}

// Runs in real time, because the subject is the length of the queue's sleep, which calling the
// slot by hand would bypass.
TEST_F(AlarmTest, TheQueueSleepsUntilItsFirstRowIsDueAndKeepsEveryRowsSecond) {
    SnoozeQueue queue;
    QElapsedTimer since;
    since.start();
    QMap<QString, qint64> openedAt;
    queue.setOpener([&](const SnoozeRow& row) { openedAt[row.Title] = since.elapsed(); });
    const QDateTime rang(QDate(2026, 12, 15), QTime(8, 0));
    queue.append({QStringLiteral("two"), rang, -1, {}, {}, 2, {}});
    // One sleep until the row is due, not a wake-up every second.
    EXPECT_GT(queue.Timer_YanChi.remainingTime(), 1500);
    // Leaves the queue in the middle of its second beat: one beat has passed and the next is due
    // about 0.7 seconds from now.
    QTest::qWait(1300);
    EXPECT_TRUE(openedAt.isEmpty());
    // A row snoozed later counts on the same beat and does not put the first one off; one for
    // the second after lets the sleep run on.
    queue.append({QStringLiteral("one"), rang, -1, {}, {}, 1, {}});
    queue.append({QStringLiteral("three"), rang, -1, {}, {}, 3, {}});
    // "one" has a single second to go and so falls due on the next beat, together with "two". The
    // sleep has to be shortened to less than a second or stay as it was, and not start anew.
    EXPECT_LT(queue.Timer_YanChi.remainingTime(), 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return openedAt.size() == 2; }, 3000));
    // QMap keeps its keys sorted, so this says which rows opened and nothing about their order.
    EXPECT_EQ(openedAt.keys(), (QStringList{"one", "two"}));
    // The few milliseconds below 2000 allow for timers that fire slightly early.
    EXPECT_GE(openedAt.value("two"), 1990);
    EXPECT_LT(openedAt.value("two"), 2600);
    // In the same run: the second opens right after the first, within the same beat.
    EXPECT_NEAR(openedAt.value("one"), openedAt.value("two"), 100);
    ASSERT_EQ(queue.SnoozeTable().size(), 1u);
    // "three" was queued with 3 seconds, and one beat has passed since, so 2 are left and the
    // queue goes back to sleep for them.
    EXPECT_EQ(queue.SnoozeTable().front().Sec, 2);
    EXPECT_TRUE(queue.Timer_YanChi.isActive());
    EXPECT_GT(queue.Timer_YanChi.remainingTime(), 1500);
}

TEST_F(AlarmTest, QueueTimerRunsOnlyWhileRowsExist) {
    SnoozeQueue queue;
    int opened = 0;
    // Counts before it throws, so the failed attempt is included in the number of openings.
    queue.setOpener([&](const SnoozeRow& row) {
        ++opened;
        if (row.Title == QLatin1String("bad"))
            throw std::runtime_error("cannot open");
    });
    EXPECT_FALSE(queue.Timer_YanChi.isActive());
    queue.append(
        {QStringLiteral("bad"), QDateTime(QDate(2026, 12, 15), QTime(8, 0)), -1, {}, {}, 1, {}});
    queue.append(
        {QStringLiteral("good"), QDateTime(QDate(2026, 12, 15), QTime(8, 0)), -1, {}, {}, 1, {}});
    queue.append(
        {QStringLiteral("later"), QDateTime(QDate(2026, 12, 15), QTime(8, 0)), -1, {}, {}, 2, {}});
    EXPECT_TRUE(queue.Timer_YanChi.isActive());
    // A window that fails to open leaves no row behind and does not hold up the others.
    EXPECT_THROW(queue.Timer_YanChiTimer(), std::runtime_error);
    EXPECT_EQ(opened, 2);
    ASSERT_EQ(queue.SnoozeTable().size(), 1u);
    EXPECT_TRUE(queue.Timer_YanChi.isActive());
    queue.Timer_YanChiTimer();
    EXPECT_EQ(opened, 3);
    EXPECT_TRUE(queue.SnoozeTable().empty());
    EXPECT_FALSE(queue.Timer_YanChi.isActive());
}

// ---- The page ---------------------------------------------------------------------------------

// Serves one page to whoever asks and remembers the request lines.
class PageServer : public QTcpServer {
public:
    // With answer set to false the server accepts the connection and reads the request but stays
    // silent, which stands for a server that hangs.
    explicit PageServer(QByteArray page, bool answer = true)
        : page_(std::move(page)), answer_(answer) {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them all.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // A request can arrive in pieces. The blank line marks the end of its header,
                    // and until then the pieces are gathered in request_.
                    if (!request_.contains("\r\n\r\n") || !answer_)
                        return;
                    requestLines << request_.left(request_.indexOf("\r\n"));
                    request_.clear();
                    // Content-Length counts the bytes of the UTF-8 page and not its characters,
                    // which matters with the Chinese text in the tests.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(page_.size()) +
                                  "\r\nConnection: close\r\n\r\n" + page_);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    QList<QByteArray> requestLines;

private:
    QByteArray page_;
    QByteArray request_;
    bool answer_;
};

TEST_F(AlarmTest, PageComesFromTheUpdateServerWithoutScripts) {
    PageServer server(QByteArray("<html><body><p>今日小贴士</p>"
                                 "<script>document.write('脚本')</script></body></html>"));
    ASSERT_TRUE(server.isListening());
    // The host is given with a trailing slash, and the request line expected below still has a
    // single one before the path.
    setUpdateServer(server.host() + QStringLiteral("/"));
    TForm2* w = open(TForm2::RingSilent);
    EXPECT_TRUE(w->EmbeddedWB1->toPlainText().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->EmbeddedWB1->toPlainText().contains(QStringLiteral("今日小贴士")); },
        5000));
    // Comparing the whole list also shows that the page is asked for once.
    EXPECT_EQ(server.requestLines, QList<QByteArray>{"GET /tj/guide.html?6.6.6 HTTP/1.1"});
    // The script must neither run nor have its source shown as text; either would put the word on
    // the page.
    EXPECT_FALSE(w->EmbeddedWB1->toPlainText().contains(QStringLiteral("脚本")));
}

TEST_F(AlarmTest, PageShowsAnOfflineNoteWhenTheServerCannotBeReached) {
    TForm2* w = open(TForm2::RingSilent); // the update server is a closed local port
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->EmbeddedWB1->toPlainText().contains(TForm2::OfflineNote); }, 5000));
}

// What the window's own page shows at 08:00 on 15 December 2026 with one task to come.
void expectDayPage(const TForm2* w) {
    const QString text = w->EmbeddedWB1->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("2026年12月15日"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("农历"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("09:30"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("开会"))) << text.toStdString();
}

TEST_F(AlarmTest, WithoutAnUpdateServerThePageIsTheWindowsOwnAtOnce) {
    DayRow meeting;
    meeting.Type = TaskType::Alarm;
    meeting.Title = QStringLiteral("开会");
    meeting.Date = clock_.now().date();
    // Half past nine lies ahead of the clock's 08:00, so the task is still to come and belongs on
    // the page.
    meeting.Time = QTime(9, 30);
    meeting.Cycle = Cycle::Once;
    dayTable_ = {meeting};
    // A host made of blanks counts as none, just like an empty one.
    for (const char* host : {"", "  "}) {
        SCOPED_TRACE(host);
        setUpdateServer(QLatin1String(host));
        TForm2* w = open(TForm2::RingSilent);
        expectDayPage(w); // no request, no wait
        EXPECT_FALSE(w->EmbeddedWB1->toPlainText().contains(TForm2::OfflineNote));
        delete w;
    }
}

TEST_F(AlarmTest, APageTheServerCannotGiveMakesWayForTheWindowsOwn) {
    DayRow meeting;
    meeting.Type = TaskType::Alarm;
    meeting.Title = QStringLiteral("开会");
    meeting.Date = clock_.now().date();
    meeting.Time = QTime(9, 30);
    meeting.Cycle = Cycle::Once;
    dayTable_ = {meeting};

    // Unreachable: the note says so under the page.
    TForm2* offline = open(TForm2::RingSilent);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return offline->EmbeddedWB1->toPlainText().contains(QStringLiteral("开会")); },
        5000));
    expectDayPage(offline);
    EXPECT_TRUE(offline->EmbeddedWB1->toPlainText().contains(TForm2::OfflineNote));

    // The server answers, but has no such page.
    QTcpServer missing;
    ASSERT_TRUE(missing.listen(QHostAddress::LocalHost));
    QObject::connect(&missing, &QTcpServer::newConnection, [&missing] {
        while (QTcpSocket* socket = missing.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                // The length matches the body: twelve characters of markup and the line break make
                // 13.
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n"
                              "Content-Length: 13\r\nConnection: close\r\n\r\n<h1>404</h1>\n");
                socket->disconnectFromHost();
            });
    });
    setUpdateServer(QStringLiteral("http://127.0.0.1:%1").arg(missing.serverPort()));
    TForm2* w = open(TForm2::RingSilent);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->EmbeddedWB1->toPlainText().contains(QStringLiteral("开会")); }, 5000));
    expectDayPage(w);
    // An error page from the server is replaced and not displayed, although it arrived as a proper
    // HTML reply.
    EXPECT_FALSE(w->EmbeddedWB1->toPlainText().contains(QStringLiteral("404")));
}

TEST_F(AlarmTest, ClosingWhileThePageLoadsIsHarmless) {
    PageServer silent(QByteArray(), false); // accepts and never answers
    setUpdateServer(silent.host());
    QPointer<TForm2> w = open(TForm2::RingSilent);
    // Gives the request time to leave, so that the window is closed with a load under way. The
    // second wait lets late network events arrive after the close.
    QTest::qWait(50);
    w->close();
    QTest::qWait(50);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
}

TEST_F(AlarmTest, TheWindowsOwnPageFitsItsPanelWithoutScrolling) {
    // A full list of long titles, and the note under it (the server is a closed port).
    for (int i = 0; i < 7; ++i) {
        // Seven rows from 09:30 to 15:30, after the clock's 08:00, so none has passed yet.
        DayRow r;
        r.Type = TaskType::CountDown;
        r.Title = QStringLiteral("讨论下一年度的工作计划和预算%1").arg(i);
        r.Date = clock_.now().date();
        r.Time = QTime(9 + i, 30);
        r.Cycle = Cycle::CountDownEnd;
        dayTable_.push_back(r);
    }
    TForm2* w = open(TForm2::RingSilent);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->EmbeddedWB1->toPlainText().contains(TForm2::OfflineNote); }, 5000));
    QTextDocument* page = w->EmbeddedWB1->document();
    // Lays the text out at the width of the visible part, so that the height measured next
    // includes the line breaks the user sees.
    page->setTextWidth(w->EmbeddedWB1->viewport()->width());
    EXPECT_LE(page->size().height(), w->EmbeddedWB1->viewport()->height());
    // The ideal width grows beyond the text width when something cannot be wrapped, which would be
    // cut off because the scroll bars are switched off.
    EXPECT_LE(page->idealWidth(), w->EmbeddedWB1->viewport()->width());
}

TEST(ServerSettingsTest, HostsComeFromConfigAndAreEmptyByDefault) {
    QTemporaryDir dir;
    IniFile config(dir.path() + QStringLiteral("/Config.ini"));
    ServerSettings settings = ServerSettings::read(config);
    EXPECT_TRUE(settings.update.isEmpty());
    EXPECT_TRUE(settings.site.isEmpty());
    EXPECT_FALSE(settings.hasUpdateServer());
    EXPECT_FALSE(settings.hasSite());
    // Without a host the address is an empty QUrl and not a bare path, so callers can test it with
    // isEmpty().
    EXPECT_TRUE(settings.updateUrl(TForm2::GuidePage).isEmpty());
    EXPECT_TRUE(settings.siteUrl(QStringLiteral("/?ver=6.6.6")).isEmpty());

    config.writeString(QStringLiteral("Server"), QStringLiteral("Update"),
                       QStringLiteral("http://127.0.0.1:8081//"));
    config.writeString(QStringLiteral("Server"), QStringLiteral("Site"), QStringLiteral("  "));
    // The settings are a snapshot, so they have to be read again after the file has changed.
    settings = ServerSettings::read(config);
    EXPECT_TRUE(settings.hasUpdateServer());
    // Surplus slashes at the end of the host are dropped, and the path brings its own.
    EXPECT_EQ(settings.updateUrl(QStringLiteral("/soft/alarm/update.inf")).toString(),
              QStringLiteral("http://127.0.0.1:8081/soft/alarm/update.inf"));
    // The question mark in the page name has to stay the start of a query; escaped as part of the
    // path it would ask for another page.
    EXPECT_EQ(settings.updateUrl(TForm2::GuidePage).toString(),
              QStringLiteral("http://127.0.0.1:8081/tj/guide.html?6.6.6"));
    EXPECT_FALSE(settings.hasSite());

    config.writeString(QStringLiteral("Server"), QStringLiteral("Site"),
                       QStringLiteral("www.example.org"));
    // A host without a scheme gets https, while the one above keeps the http it was written with.
    EXPECT_EQ(ServerSettings::read(config).siteUrl(QStringLiteral("/?ver=6.6.6")).toString(),
              QStringLiteral("https://www.example.org/?ver=6.6.6"));
}

} // namespace
