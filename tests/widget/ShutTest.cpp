// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/Shut.h"

#include "LayoutCheck.h"
#include "monitor/ErrorHandler.h"
#include "platform/StyleSheet.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Records what would be spoken; a clip's bytes are its name.
class FakeClipPlayer final : public ClipPlayer {
public:
    // Writes into the fixture's own log, so spoken clips and power actions stand in one list and
    // their order can be compared.
    explicit FakeClipPlayer(QStringList& log) : log_(log) {}
    void play(const QByteArray& clip) override { log_ << "play " + QString::fromLatin1(clip); }
    void stop() override { log_ << QStringLiteral("stop"); }

private:
    QStringList& log_;
};

// Power actions and the monitor's end are recorded, never performed.
class ShutTest : public ::testing::Test {
protected:
    void SetUp() override {
        setErrorSink([this](const QString& text) { errors_ << text; });
    }
    // The windows are deleted while the services, the player and the error sink they use still
    // exist. Tests may have closed some already; their QPointers are null then.
    void TearDown() override {
        for (const QPointer<TForm3>& form : forms_)
            delete form.data();
        setErrorSink({});
    }

    TForm3* open(int speak, int ahead, int kind) {
        TForm3* form = ShutWork(services_, speak, ahead, kind);
        // Kept so that TearDown also frees windows whose test ended early.
        forms_ << form;
        return form;
    }
    // One tick of the countdown; false once the window has gone.
    static bool tick(const QPointer<TForm3>& form) {
        if (!form)
            return false;
        // Calls the timer's slot directly, so a countdown of many seconds runs in no time. The
        // deferred deletion is then carried out here, and the result tells whether this tick was
        // the window's last.
        form->Timer1Timer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !form.isNull();
    }
    static QString shown(const TForm3* form) { return form->Label_Count->text(); }
    static void expectKindTextAfterCount(const TForm3* form) {
        // The text after the number follows the number's right edge at a fixed gap of 7 pixels, so
        // it has to move whenever the number gains or loses a digit.
        EXPECT_EQ(form->Label2->x(), form->Label_Count->x() + form->Label_Count->width() + 7)
            << shown(form).toStdString();
        EXPECT_GE(form->Label_Count->width(),
                  form->Label_Count->fontMetrics().horizontalAdvance(shown(form)));
    }
    // Counts power actions of any kind, since the entries read "run 0" to "run 5"; ends() looks
    // for the exact entry.
    int runs() const { return log_.filter(QStringLiteral("run ")).size(); }
    int ends() const { return log_.count(QStringLiteral("end")); }

    QStringList log_;
    QStringList errors_;
    // Refers to log_, which is declared above it and therefore outlives it.
    FakeClipPlayer player_{log_};
    // Replaces the four things a countdown reaches outside its window: the player, the clip
    // reader, the power command and the monitor's end. The clip reader returns the clip's name as
    // its bytes, which is why the log reads "play 10wav".
    ShutServices services_{
        player_,
        [](const QString& name) { return name.toLatin1(); },
        [this](PowerKind kind, const std::function<void(const PowerOutcome&)>& done) {
            log_ << QStringLiteral("run %1").arg(static_cast<int>(kind));
            // Called before the command is answered, while the window still shows what it had at
            // zero.
            if (atRun_)
                atRun_();
            // A function put here by the test works as the switch for holding answers back. It is
            // overwritten with the window's callback, which the test then calls in its place.
            if (answer_)
                answer_ = done; // answered later by the test
            else
                done(outcome_);
        },
        [this] { log_ << QStringLiteral("end"); },
    };
    QList<QPointer<TForm3>> forms_;
    std::function<void()> atRun_;    // looks at the window when its action runs
    PowerOutcome outcome_{true, {}}; // how the power command ends
    // Set to a non-empty function to hold the command's end back; the window's callback is
    // then stored here.
    std::function<void(const PowerOutcome&)> answer_;
};

TEST_F(ShutTest, EachKindHasItsTextsItsActionAndItsEnd) {
    struct Case {
        int kind;
        const char* caption;
        const char* text;
        QStringList log; // what happens at zero
    };
    const Case cases[] = {
        {0, "定时关机", "秒后关机", {"run 0", "end"}},
        {1, "定时强制关机", "秒后强制关机", {"run 1", "end"}},
        // The computer wakes up again: the monitor goes on.
        {2, "定时睡眠", "秒后睡眠", {"run 2"}},
        {3, "定时休眠", "秒后休眠", {"run 3"}},
        {4, "定时重启", "秒后重启", {"run 4", "end"}},
        {5, "定时注销", "秒后注销", {"run 5", "end"}},
        // No such kind: nothing runs, the user is told, the monitor goes on.
        {6, "定时关机", "秒后关机", {}},
        {-1, "定时关机", "秒后关机", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        log_.clear();
        errors_.clear();
        // A warning time of 2 takes three ticks: two that show 2 and 1, and the third, which
        // reaches zero and acts.
        QPointer<TForm3> form = open(0, 2, c.kind);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(form->Label2->text(), QString::fromUtf8(c.text));
        ASSERT_TRUE(tick(form));
        ASSERT_TRUE(tick(form));
        EXPECT_TRUE(log_.isEmpty());
        EXPECT_FALSE(tick(form)); // the window goes at zero
        // The whole log is compared, so a monitor that ended after sleep or hibernation, or an
        // action run for an unknown kind, would show up here.
        EXPECT_EQ(log_, c.log);
        if (c.kind >= 0 && c.kind <= 5) {
            EXPECT_TRUE(errors_.isEmpty());
        } else {
            ASSERT_EQ(errors_.size(), 1);
            // The message must name the number that was passed, because the window itself shows
            // the texts of kind 0 for it.
            EXPECT_TRUE(errors_[0].contains(QString::number(c.kind))) << errors_[0].toStdString();
            EXPECT_TRUE(errors_[0].contains(QStringLiteral("未知")));
        }
    }
}

TEST_F(ShutTest, APowerCommandThatFailsOrIsRefusedLeavesTheMonitorRunning) {
    // The command answers at once with a failure, so the window is gone within the same tick.
    outcome_ = {false, QStringLiteral("找不到系统的电源命令 systemctl。")};
    QPointer<TForm3> form = open(0, 0, 0);
    EXPECT_FALSE(tick(form));
    EXPECT_EQ(log_, QStringList{"run 0"}); // tried, and the monitor did not end
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains(QStringLiteral("systemctl")));

    // The command runs, and only its answer decides: the window is gone meanwhile, and the
    // monitor waits; a refusal (an inhibitor) is shown and the monitor goes on.
    log_.clear();
    errors_.clear();
    answer_ = [](const PowerOutcome&) {};
    form = open(0, 0, 0);
    // True although the window is hidden: the object has to live on because the command still
    // holds its callback.
    ASSERT_TRUE(tick(form));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(log_, QStringList{"run 0"});
    // The answer arrives after the window was hidden. It must bring up the error and free the
    // window without ending the monitor.
    answer_({false, QStringLiteral("Operation inhibited")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(log_, QStringList{"run 0"});
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains(QStringLiteral("Operation inhibited")));

    // Once the command has succeeded, the monitor ends.
    log_.clear();
    // Set anew because answer_ still holds the callback of the window that has just been freed.
    answer_ = [](const PowerOutcome&) {};
    form = open(0, 0, 4);
    ASSERT_TRUE(tick(form));
    answer_({true, {}});
    EXPECT_EQ(log_, (QStringList{"run 4", "end"}));
}

TEST_F(ShutTest, WindowLayoutAndTextsHoldUnderTheMonitorsStyleSheet) {
    ASSERT_TRUE(velmora::applyStyleSheet());
    TForm3* form = open(0, 30, 0);
    EXPECT_EQ(form->size(), QSize(333, 146));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("您的电脑将在"));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("请注意保存未保存的文档，避免丢失！"));
    const std::pair<const char*, const char*> buttons[] = {
        {"sButton1", "立即执行"}, {"sButton2", "延迟1分钟"}, {"sButton3", "延迟5分钟"},
        {"sButton4", "确定"},     {"sButton5", "取消任务"},
    };
    for (const auto& [name, text] : buttons) {
        auto* button = form->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(text));
        EXPECT_TRUE(form->rect().contains(button->geometry())) << name;
        // An autoDefault button would take Enter whenever it has the focus, and Enter is meant to
        // cancel.
        EXPECT_FALSE(button->autoDefault()) << name;
    }
    EXPECT_EQ(form->Label_Count->font().pixelSize(), 28);
    EXPECT_EQ(form->Label_Count->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(form->Label1->font().pixelSize(), 21);
    EXPECT_EQ(form->Label2->font().pixelSize(), 21);
    for (QLabel* label : {form->Label1, form->Label_Count, form->Label2, form->Label3})
        EXPECT_TRUE(form->rect().contains(label->geometry())) << label->objectName().toStdString();
    // The count is there from the start.
    EXPECT_EQ(shown(form), QStringLiteral("30"));
    // Checked before the first tick too, as the number and the text behind it are placed when the
    // window opens.
    expectKindTextAfterCount(form);
    // Enter takes the safe way: it cancels, and nothing is powered off.
    QTest::keyClick(form, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(runs(), 0);
}

TEST_F(ShutTest, CountsFromAheadDownToZeroAndActsAheadPlusOneTicksAfterOpening) {
    QPointer<TForm3> form = open(0, 12, 4);
    EXPECT_TRUE(form->Timer1.isActive());
    // Only the setting of the real timer is checked here; the ticks below are called by hand.
    EXPECT_EQ(form->Timer1.interval(), 1000);
    int previousX = form->Label2->x();
    // The first tick still shows the opening number: with 12 ahead, ticks 1 to 12 show 12 down to
    // 1, and tick 13 shows 0.
    for (int shows = 12; shows >= 1; --shows) {
        ASSERT_TRUE(tick(form));
        EXPECT_EQ(shown(form), QString::number(shows));
        expectKindTextAfterCount(form);
        if (shows == 9) { // one digit fewer: the text moves left
            EXPECT_LT(form->Label2->x(), previousX);
        }
        previousX = form->Label2->x();
        EXPECT_TRUE(log_.isEmpty()) << shows;
        EXPECT_TRUE(form->Timer1.isActive());
    }
    // The window is gone once the last tick returns, so its number is read from inside the power
    // action.
    QString shownAtRun;
    atRun_ = [&] { shownAtRun = shown(form); };
    EXPECT_FALSE(tick(form)); // the thirteenth tick shows 0 and acts
    EXPECT_EQ(shownAtRun, QStringLiteral("0"));
    EXPECT_EQ(log_, QStringList({"run 4", "end"}));
}

TEST_F(ShutTest, TheTimerDrivesTheCountdown) {
    // No tick() here: the action can come only from Timer1 firing by itself. With nothing ahead
    // the first tick acts, after about a second.
    open(0, 0, 3);
    EXPECT_TRUE(QTest::qWaitFor([this] { return runs() > 0; }, 5000))
        << "the countdown never acted";
    EXPECT_EQ(log_, QStringList({"run 3"}));
}

TEST_F(ShutTest, ANegativeWarningTimeActsAtTheFirstTick) {
    // A negative count is already past zero and must be treated like it, not counted further down.
    QPointer<TForm3> form = open(0, -5, 2);
    EXPECT_FALSE(tick(form));
    EXPECT_EQ(log_, QStringList({"run 2"}));
}

TEST_F(ShutTest, SpeaksTheLastTenSecondsAndZeroAfterTheAction) {
    QPointer<TForm3> form = open(1, 20, 2);
    // Ten ticks show 20 down to 11, leaving the loop below to start at ten.
    for (int shows = 20; shows >= 11; --shows)
        ASSERT_TRUE(tick(form));
    EXPECT_TRUE(log_.isEmpty()); // nothing spoken above ten
    while (tick(form)) {
    }
    // Zero is spoken after the action was started. Kind 2 does not end the monitor, so the clip is
    // the last entry.
    EXPECT_EQ(log_, QStringList({"play 10wav", "play 9wav", "play 8wav", "play 7wav", "play 6wav",
                                 "play 5wav", "play 4wav", "play 3wav", "play 2wav", "play 1wav",
                                 "run 2", "play 0wav"}));
}

TEST_F(ShutTest, OnlyTheFlagOneSpeaks) {
    // The flag is compared with 1 exactly; other values that are not zero stay silent too.
    for (int flag : {0, 2, -1}) {
        log_.clear();
        QPointer<TForm3> form = open(flag, 3, 2);
        while (tick(form)) {
        }
        EXPECT_EQ(log_, QStringList({"run 2"})) << flag;
    }
}

TEST_F(ShutTest, TheMonitorEndsOnceTheSpokenZeroHasPlayed) {
    QPointer<TForm3> form = open(1, 0, 0);
    // Called directly and not through tick(), since the window outlives this tick and is looked at
    // before it is freed.
    form->Timer1Timer();
    // The command has already succeeded, yet "end" is missing: ending the monitor now would cut
    // the spoken zero short.
    EXPECT_EQ(log_, QStringList({"run 0", "play 0wav"}));
    EXPECT_FALSE(form->isVisible());
    // The player's report that the clip is over releases the end and the window.
    emit player_.finished(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(log_, QStringList({"run 0", "play 0wav", "end"}));
    EXPECT_TRUE(form.isNull());
}

TEST_F(ShutTest, ASpokenZeroThatNeverReportsHoldsTheEndOnlyBriefly) {
    QPointer<TForm3> form = open(1, 0, 5);
    form->Timer1Timer();
    EXPECT_EQ(ends(), 0);
    // No report from the player comes in this test, so the end has to come from the window's own
    // time limit, SpokenZeroWaitMs. The 3000 ms on top are only slack for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([this] { return ends() > 0; }, TForm3::SpokenZeroWaitMs + 3000))
        << "the monitor never ended";
    EXPECT_EQ(ends(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form.isNull(); }, 3000)) << "the window stayed";
    // A report that arrives after the time limit must not end the monitor a second time.
    emit player_.finished(true);
    EXPECT_EQ(ends(), 1);
}

TEST_F(ShutTest, ExecuteNowShowsZeroAndActsAtTheNextTick) {
    QPointer<TForm3> form = open(0, 30, 1);
    // Six ticks show 30 down to 25 and leave a count of 24, far from zero.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(tick(form));
    EXPECT_EQ(shown(form), QStringLiteral("25"));
    // The click only brings the count to zero; the action is left to the next tick, so it takes
    // the same path as an ordinary countdown.
    QTest::mouseClick(form->sButton1, Qt::LeftButton);
    EXPECT_TRUE(log_.isEmpty());
    QString shownAtRun;
    atRun_ = [&] { shownAtRun = shown(form); };
    EXPECT_FALSE(tick(form));
    EXPECT_EQ(shownAtRun, QStringLiteral("0"));
    EXPECT_EQ(log_, QStringList({"run 1", "end"}));
}

TEST_F(ShutTest, DelaysAddToTheCountLeft) {
    // When 5 is on show the count left is already 4, as each tick shows the number and then takes
    // one off. One minute more gives 4 + 60 = 64, five minutes 4 + 300 = 304.
    const std::pair<const char*, int> cases[] = {{"sButton2", 64}, {"sButton3", 304}};
    for (const auto& [name, next] : cases) {
        QPointer<TForm3> form = open(0, 30, 0);
        while (shown(form) != QStringLiteral("5"))
            ASSERT_TRUE(tick(form));
        QTest::mouseClick(form->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
        ASSERT_TRUE(tick(form));
        EXPECT_EQ(shown(form), QString::number(next)) << name;
        expectKindTextAfterCount(form);
        EXPECT_TRUE(log_.isEmpty());
        // Its timer is running, so the window is removed before the next case opens another.
        delete form.data();
    }
}

TEST_F(ShutTest, OkMovesTheWindowDownAndTheCountdownGoesOn) {
    QPointer<TForm3> form = open(0, 1, 3);
    const int x = form->x();
    QTest::mouseClick(form->sButton4, Qt::LeftButton);
    // Down to y = 1000, or as far as the screen keeps the window whole.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    // bottom() is the last row inside the rectangle, hence the + 1. On a desktop of 1080 rows from
    // 0 and a frame 146 high, 1080 - 146 = 934 is less than 1000, so the window goes to 934.
    EXPECT_EQ(form->pos(),
              QPoint(x, std::min(1000, desktop.bottom() + 1 - form->frameGeometry().height())));
    EXPECT_TRUE(desktop.contains(form->frameGeometry()));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Timer1.isActive());
    // Moving the window must not touch the count: with 1 ahead, one tick shows 1 and the next one
    // acts.
    ASSERT_TRUE(tick(form));
    EXPECT_FALSE(tick(form));
    EXPECT_EQ(log_, QStringList({"run 3"}));
}

TEST_F(ShutTest, TheKeyboardStartsOnCancelSoEnterOrSpaceNeverPowersOff) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QPointer<TForm3> form = open(0, 30, 0);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        EXPECT_EQ(form->focusWidget(), form->sButton5);
        EXPECT_TRUE(form->sButton5->isDefault());
        // Sent to the widget with the focus, as a real key press would be, so a wrong starting
        // focus would trigger another button.
        QTest::keyClick(form->focusWidget(), key);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull()) << key;
    }
    EXPECT_EQ(runs(), 0);
}

TEST_F(ShutTest, AMovedAwayCountdownComesBackAndIsMarkedRunningUntilZeroOrClosed) {
    QPointer<TForm3> form = open(0, 1, 3);
    const QPoint centred = form->pos();
    // The object returned here lives only as long as the countdown can still be cancelled; others
    // can watch it to learn when that is over.
    QPointer<QObject> counting = form->whileCounting();
    ASSERT_FALSE(counting.isNull());
    form->sButton4Click();
    ASSERT_NE(form->pos(), centred);
    form->showAgain();
    EXPECT_EQ(form->pos(), centred);
    EXPECT_EQ(form->focusWidget(), form->sButton5);
    ASSERT_TRUE(tick(form));
    EXPECT_FALSE(counting.isNull());
    answer_ = [](const PowerOutcome&) {}; // the command has not answered yet
    // The window survives this tick while it waits for the command, so the marker has to go at
    // zero and not with the window.
    tick(form);
    EXPECT_TRUE(counting.isNull()); // at zero there is nothing left to cancel
    // Lets the waiting window finish before the second part of the test starts.
    answer_(PowerOutcome{true, {}});

    QPointer<TForm3> closed = open(0, 30, 0);
    counting = closed->whileCounting();
    closed->sButton5Click();
    EXPECT_TRUE(counting.isNull());
}

TEST_F(ShutTest, CancellingOrClosingTakesNoAction) {
    // The button and the window's close box are separate paths, and both must stop the countdown
    // and free the window.
    const std::function<void(TForm3*)> ways[] = {
        [](TForm3* form) { QTest::mouseClick(form->sButton5, Qt::LeftButton); },
        [](TForm3* form) { form->close(); },
    };
    for (const auto& cancel : ways) {
        QPointer<TForm3> form = open(1, 3, 0);
        ASSERT_TRUE(tick(form));
        cancel(form);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull());
    }
    // Escape is not a way out.
    QPointer<TForm3> form = open(0, 3, 0);
    // The window stays and goes on counting, so a stray Escape neither hides nor cancels it.
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Timer1.isActive());
    delete form.data();
    // The timer fires every 1000 ms; a window that had only been hidden would still count in this
    // time.
    QTest::qWait(1500); // long enough for a tick of any window left behind
    EXPECT_EQ(runs(), 0);
    EXPECT_EQ(ends(), 0);
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ShutTest, EachWindowCountsAndActsForItself) {
    QPointer<TForm3> sleep = open(0, 1, 2);
    // Both windows share the services and the log but each has its own count. After one tick, this
    // one shows 3 with 2 left, and the other window's reaching zero must not change that.
    QPointer<TForm3> hibernate = open(0, 3, 3);
    ASSERT_TRUE(tick(sleep));
    ASSERT_TRUE(tick(hibernate));
    EXPECT_FALSE(tick(sleep));
    EXPECT_EQ(log_, QStringList({"run 2"}));
    EXPECT_EQ(shown(hibernate), QStringLiteral("3"));
    EXPECT_EQ(hibernate->count(), 2);
}

TEST(VoiceClips, TheCountdownsNumbersAreInTheProgram) {
    // These are the names the countdown asks for, from "0wav" to "10wav". A clip must begin with
    // RIFF, the opening of a WAV file, so an entry that is missing or of another format is
    // noticed.
    for (int number = 0; number <= 10; ++number) {
        const QByteArray clip = readVoiceClip(QString::number(number) + QStringLiteral("wav"));
        EXPECT_TRUE(clip.startsWith("RIFF")) << number;
    }
    // An unknown name gives empty bytes.
    EXPECT_TRUE(readVoiceClip(QStringLiteral("-1wav")).isEmpty());
    EXPECT_TRUE(readVoiceClip(QStringLiteral("99wav")).isEmpty());
}

TEST_F(ShutTest, LayoutIsTidyForEveryKindWithTheProgramsLook) {
    for (int kind = 0; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        // Three digits give the number more width than the short countdowns do, and the captions
        // differ in length from kind to kind.
        TForm3* form = open(0, 300, kind);
        test::expectTidyLayout(form);
    }
}

} // namespace
