// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The time synchronisation window against time servers on 127.0.0.1 and a stand-in time service
// on a private bus; the machine's clock is never set.
#include "monitor/services/ProofTime.h"

#include "LayoutCheck.h"
#include "monitor/ErrorHandler.h"
#include "platform/Clock.h"
#include "platform/StyleSheet.h"
#include "support/LocalTimeServers.h"
#include "support/PrivateSystemBus.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <cerrno>
#include <gtest/gtest.h>

using namespace velmora;
using test::LocalSntpServer;
using test::LocalTimeProtocolServer;

namespace {

struct Box {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

class ProofTimeTest : public ::testing::Test {
protected:
    // The order counts: the bus must run before its address can be exported, and the service needs
    // that address to take its place on the bus.
    static void SetUpTestSuite() {
        bus_ = new test::PrivateBus;
        ASSERT_TRUE(bus_->running());
        // A window made without its own setter reaches this bus, never the machine's.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_->address().toUtf8());
        service_ = new test::StandInTimeService(bus_->address());
        ASSERT_TRUE(service_->ready());
    }
    // The service goes first because it is connected to the bus; a pointer left null by a failed
    // setup is harmless to delete.
    static void TearDownTestSuite() {
        delete service_;
        delete bus_;
    }

    // The sink and the hook capture this fixture, so they are valid only until TearDown takes them
    // out again.
    void SetUp() override {
        setErrorSink([this](const QString& text) { errors_ << text; });
        TForm5::messageBoxHook = [this](QMessageBox::Icon icon, const QString& caption,
                                        const QString& text) {
            boxes_.push_back({icon, caption, text});
        };
        // The service outlives each test, so a mode such as "denied" or a recorded call would
        // otherwise leak into the next one.
        service_->setMode(QStringLiteral("ok"));
        service_->clearCalls();
        server_.setTime(serverTime_);
    }
    // Windows go first, while the sink, the hook and the clock they use still exist. A window that
    // has already freed itself reads as null in its QPointer, and deleting null does nothing. Only
    // then are the process-wide hooks emptied, since they point into a fixture about to be
    // destroyed.
    void TearDown() override {
        for (const QPointer<TForm5>& form : forms_)
            delete form.data();
        setErrorSink({});
        TForm5::messageBoxHook = {};
        // The style sheet belongs to the application, so the one applied by the layout test would
        // change the measurements of later tests.
        qApp->setStyleSheet({});
    }

    // A window whose clock is set through the stand-in service; `direct` is the way used when
    // the bus has no time service.
    TForm5* open(const QString& busName = QStringLiteral("timedate"),
                 SystemClockSetter::DirectSetter direct = {}) {
        auto* setter = new SystemClockSetter(bus_->connect(busName), std::move(direct));
        auto* form = new TForm5(clock_, setter);
        form->show();
        // Registered at once, so that TearDown frees the window even when a failed ASSERT leaves
        // the test early.
        forms_ << form;
        return form;
    }
    // setEditText changes the typed text only and adds no entry, which lets a test check that the
    // list keeps its length.
    static void use(TForm5* form, const QString& server) { form->ComboBox->setEditText(server); }
    // Runs the event loop while it waits, so the servers in this same process can answer. It
    // returns false when the window is still working after ms. The window is read through a plain
    // pointer and must stay alive for the whole wait.
    static bool waitIdle(TForm5* form, int ms = 8000) {
        return QTest::qWaitFor([form] { return !form->working(); }, ms);
    }

    static inline test::PrivateBus* bus_ = nullptr;
    static inline test::StandInTimeService* service_ = nullptr;
    // 08:00:00 in Shanghai.
    const QDateTime serverTime_{QDate(2026, 12, 15), QTime(0, 0, 0), QTimeZone::utc()};
    // The same moment as serverTime_ on a Shanghai wall clock: 00:00 UTC plus 8 hours. It carries
    // no zone of its own, so QDateTime treats it as local time.
    const QDateTime serverLocal_{QDate(2026, 12, 15), QTime(8, 0, 0)};
    // Starts level with the server, so the difference is zero until a test moves one of them. It
    // is declared after serverLocal_ because members are built in that order and it is initialised
    // from that one.
    ManualClock clock_{serverLocal_};
    LocalTimeProtocolServer server_;
    QStringList errors_;
    std::vector<Box> boxes_;
    // QPointer turns null when a window deletes itself, which is what makes the delete in TearDown
    // correct for closed windows too.
    QList<QPointer<TForm5>> forms_;
};

TEST_F(ProofTimeTest, LayoutAndTextsHoldUnderTheMonitorsStyleSheet) {
    ASSERT_TRUE(velmora::applyStyleSheet());
    TForm5* form = open();
    // Lets the pending show and layout events run, so that the geometry read below is the final
    // one.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("校对时间"));
    EXPECT_EQ(form->size(), QSize(404, 153));
    test::expectNamedControls(form);
    test::expectLegible(form);
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form->sLabel1->text(), QStringLiteral("服务器地址："));
    EXPECT_EQ(form->sLabel2->text(), QStringLiteral("网络时间："));
    EXPECT_EQ(form->sLabel3->text(), QStringLiteral("本地时间："));
    EXPECT_EQ(form->sLabel4->text(), QStringLiteral("相差时间："));
    EXPECT_EQ(form->sButton1->text(), QStringLiteral("获取时间"));
    EXPECT_EQ(form->sButton2->text(), QStringLiteral("校对时间"));
    EXPECT_EQ(form->sButton3->text(), QStringLiteral("退出"));
    EXPECT_TRUE(form->ComboBox->isEditable());
    // DifferenceIsTheSameWhetherTheClockIsAheadOrBehind relies on the same number to show that a
    // typed server is not added.
    EXPECT_EQ(form->ComboBox->count(), 12);
    EXPECT_EQ(form->ComboBox->currentIndex(), 0);
    EXPECT_EQ(form->ComboBox->currentText(), timeServerList().first());

    // The window's own controls: inside it, none over another, each wide enough for its text.
    const QList<QWidget*> controls = {form->sLabel1,  form->ComboBox, form->sPanel1,
                                      form->sButton1, form->sButton2, form->sButton3};
    // Compares each control with each other one; the control itself is skipped because a rectangle
    // always intersects itself.
    for (QWidget* control : controls) {
        EXPECT_TRUE(form->rect().contains(control->geometry()))
            << control->objectName().toStdString();
        for (QWidget* other : controls) {
            if (other != control) {
                EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                    << control->objectName().toStdString() << " / "
                    << other->objectName().toStdString();
            }
        }
    }
    // sizeHint() is the room the text and the button's frame need in the current style, so a
    // narrower button would cut its caption.
    for (QPushButton* button : {form->sButton1, form->sButton2, form->sButton3})
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    EXPECT_GE(form->sLabel1->width(), form->sLabel1->sizeHint().width());
    // The result labels: inside the panel, one under another, in the labels' type.
    const QList<QLabel*> results = {form->sLabel2, form->sLabel3, form->sLabel4};
    // geometry() is relative to the parent, so these labels are held against the panel's contents
    // and not against the window's rectangle.
    for (QLabel* label : results) {
        EXPECT_TRUE(form->sPanel1->contentsRect().contains(label->geometry()))
            << label->objectName().toStdString();
        EXPECT_EQ(label->font().pixelSize(), 12);
        EXPECT_GE(label->height(), label->sizeHint().height());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    // QRect::bottom() is y + height - 1: a label at y 10 with height 16 ends at 25, and a next one
    // starting at 26 passes.
    EXPECT_LE(form->sLabel2->geometry().bottom(), form->sLabel3->y());
    EXPECT_LE(form->sLabel3->geometry().bottom(), form->sLabel4->y());
    // The longest result fits.
    form->sLabel4->setText(differenceText(qint64(46000) * 86400 + 86399));
    // The text set above stands for 46000 days, 23 hours, 59 minutes and 59 seconds. The qint64
    // there is needed: 46000 * 86400 is 3974400000, more than a 32-bit int holds.
    EXPECT_GE(form->sLabel4->width(), form->sLabel4->sizeHint().width());
}

TEST_F(ProofTimeTest, AnEmptyBoxWarnsAndAsksNobody) {
    TForm5* form = open();
    use(form, QString());
    // Both buttons need a server, so each must give the warning by itself; that makes the two
    // boxes counted below.
    form->sButton1Click();
    form->sButton2Click();
    ASSERT_EQ(boxes_.size(), 2u);
    for (const Box& box : boxes_) {
        EXPECT_EQ(box.icon, QMessageBox::Question);
        EXPECT_EQ(box.caption, QStringLiteral("警告"));
        EXPECT_EQ(box.text, QStringLiteral("服务器地址不能为空！"));
    }
    EXPECT_FALSE(form->working());
    // A query started by mistake would reach the server only once the event loop runs, so the
    // counters are read after a short wait.
    QTest::qWait(50);
    EXPECT_EQ(server_.connections(), 0);
    EXPECT_TRUE(service_->calls().isEmpty());
}

TEST_F(ProofTimeTest, DifferenceIsTheSameWhetherTheClockIsAheadOrBehind) {
    TForm5* form = open();
    const QString typed = server_.address();
    use(form, typed);
    // 90061 seconds, one of each unit, so that a wrong divisor or a swapped unit shows in the
    // text.
    const qint64 distance = 86400 + 3600 + 60 + 1;
    for (qint64 sign : {1, -1}) {
        // Ahead, the clock reads 09:01:01 on the 16th; behind, 06:58:59 on the 14th. Both must
        // give the same text, as the sign is dropped.
        clock_.set(serverLocal_.addSecs(sign * distance));
        QTest::mouseClick(form->sButton1, Qt::LeftButton);
        // The window counts as working as soon as the click returns. Without that, waitIdle would
        // succeed at once and the labels would be read before the answer.
        EXPECT_TRUE(form->working());
        ASSERT_TRUE(waitIdle(form));
        EXPECT_EQ(form->sLabel4->text(), QStringLiteral("相差时间：1天1小时1分1秒"));
        EXPECT_EQ(form->sLabel2->text(), QStringLiteral("网络时间：") + dateTimeText(serverLocal_));
        EXPECT_EQ(form->sLabel3->text(), QStringLiteral("本地时间：") + dateTimeText(clock_.now()));
        EXPECT_EQ(form->networkTime(), serverLocal_);
    }
    // The typed server was used as written and did not join the list.
    EXPECT_EQ(server_.connections(), 2);
    EXPECT_EQ(form->ComboBox->count(), 12);
    // findText returns -1 for a text that is not in the list.
    EXPECT_EQ(form->ComboBox->findText(typed), -1);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
    EXPECT_TRUE(service_->calls().isEmpty()) << "a query alone never sets the clock";
}

TEST_F(ProofTimeTest, SntpServersAreAskedWithTheirPrefix) {
    LocalSntpServer sntp;
    // The server is set 1 hour and 5 seconds behind the clock, while the text expected below reads
    // 1 hour and 4 seconds, one second under the distance set here.
    sntp.setTime(serverTime_.addSecs(-3600 - 5));
    TForm5* form = open();
    use(form, sntp.address());
    form->sButton1Click();
    ASSERT_TRUE(waitIdle(form));
    // One request at this server shows that the address as typed, prefix included, led to an SNTP
    // query and that it was not repeated.
    EXPECT_EQ(sntp.requests(), 1);
    EXPECT_EQ(form->sLabel4->text(), QStringLiteral("相差时间：0天1小时0分4秒"));
}

TEST_F(ProofTimeTest, AnAnswerOfZeroShowsTheFirstDayAndNeverSetsTheClock) {
    // The server answers with a count of zero, which arrives as a complete answer and not as an
    // error.
    server_.setCount(0);
    TForm5* form = open();
    use(form, server_.address());
    form->sButton1Click();
    ASSERT_TRUE(waitIdle(form));
    EXPECT_TRUE(form->sLabel2->text().contains(QStringLiteral("1899")))
        << form->sLabel2->text().toStdString();
    // From the end of 1899 to December 2026 is a little over 46000 days, so checking the leading
    // digits is enough without fixing the rest.
    EXPECT_TRUE(form->sLabel4->text().startsWith(QStringLiteral("相差时间：46")))
        << form->sLabel4->text().toStdString();

    // Setting the clock is query, set, query. With a zero answer the middle step must drop out
    // silently: no call to the service, no success box and no error.
    form->sButton2Click();
    ASSERT_TRUE(waitIdle(form));
    EXPECT_EQ(server_.connections(), 3); // both queries of the setting were made
    EXPECT_TRUE(service_->calls().isEmpty());
    EXPECT_TRUE(boxes_.empty()) << "no success";
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ProofTimeTest, QueryErrorsAreShownAndTheLabelsKeepTheirTexts) {
    TForm5* form = open();
    use(form, server_.address());
    // One good query first, so that the labels hold real results; labels still in their opening
    // state could not show that an error leaves them alone.
    form->sButton1Click();
    ASSERT_TRUE(waitIdle(form));
    const QStringList before = {form->sLabel2->text(), form->sLabel3->text(),
                                form->sLabel4->text()};

    QString refused;
    {
        // Port 0 lets the system pick a free port. The listener is closed at the end of the block,
        // so its number then belongs to a port where nobody listens and the connection is refused.
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost, 0);
        refused = QStringLiteral("127.0.0.1:%1").arg(gone.serverPort());
    }
    LocalTimeProtocolServer shortAnswer;
    shortAnswer.setMode(LocalTimeProtocolServer::Mode::Short);
    // Three ways to fail: no connection, an answer that is too short, and a name that cannot be
    // resolved, as the top-level domain "invalid" is reserved for that.
    const QStringList servers = {refused, shortAnswer.address(),
                                 QStringLiteral("no-such-host.invalid")};
    for (const QString& server : servers) {
        errors_.clear();
        use(form, server);
        // Each button must report exactly one error. For the setting this means that it stops at
        // its failed first query and does not go on to the second, which would add another.
        for (QPushButton* button : {form->sButton1, form->sButton2}) {
            button->click();
            ASSERT_TRUE(waitIdle(form));
        }
        ASSERT_EQ(errors_.size(), 2) << server.toStdString();
        EXPECT_TRUE(errors_[0].contains(server)) << errors_[0].toStdString();
        EXPECT_EQ(
            QStringList({form->sLabel2->text(), form->sLabel3->text(), form->sLabel4->text()}),
            before);
    }
    EXPECT_TRUE(service_->calls().isEmpty());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProofTimeTest, WhileAServerKeepsSilentTheWindowStaysResponsiveAndCanClose) {
    LocalTimeProtocolServer silent;
    silent.setMode(LocalTimeProtocolServer::Mode::Silent);
    TForm5* form = open();
    use(form, silent.address());
    form->sButton1Click();
    // Both querying buttons are locked while an answer is awaited, so no second query can overlap
    // the first; the way out stays open.
    EXPECT_FALSE(form->sButton1->isEnabled());
    EXPECT_FALSE(form->sButton2->isEnabled());
    EXPECT_TRUE(form->sButton3->isEnabled());
    // Counts how often the event loop gets its turn. At 100 ms a tick, 15 ticks mean about a
    // second and a half in which the window could react; a read that blocked the thread would
    // leave the count near zero.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    ASSERT_TRUE(waitIdle(form));
    EXPECT_GE(ticks, 15);
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains(QStringLiteral("没有回答"))) << errors_[0].toStdString();
    EXPECT_TRUE(form->sButton1->isEnabled());

    // "退出" while waiting: the window goes, and nothing is reported later.
    errors_.clear();
    // Starts a query that is still pending when the window is closed below.
    form->sButton2Click();
    QPointer<TForm5> gone = form;
    QTest::mouseClick(form->sButton3, Qt::LeftButton);
    // One second is the limit for the window to be freed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 1000));
    // Waits until the read timeout of the abandoned query has passed, plus a margin, so that a
    // late report would be in errors_ by now.
    QTest::qWait(TimeClient::ReadTimeoutMs + 300);
    EXPECT_TRUE(errors_.isEmpty());
    EXPECT_TRUE(service_->calls().isEmpty());
}

TEST_F(ProofTimeTest, SettingTheClockGoesThroughTheTimeService) {
    TForm5* form = open();
    use(form, server_.address());
    // Ten minutes behind, so there is something to correct. The manual clock does not follow the
    // call; only the call itself is recorded.
    clock_.set(serverLocal_.addSecs(-600));
    form->sButton2Click();
    ASSERT_TRUE(waitIdle(form));
    const QStringList calls = service_->calls();
    ASSERT_EQ(calls.size(), 1);
    // The recorded call is three words: the time in microseconds since 1970, whether it is
    // relative, and whether the user may be asked. The expected value is milliseconds times 1000,
    // and the tolerance of 2e6 is two seconds.
    const QStringList fields = calls[0].split(u' ');
    // The fields are indexed below, so a call of another form has to end the test here.
    ASSERT_EQ(fields.size(), 3);
    // The network time, absolute, the user may be asked for a password.
    EXPECT_NEAR(double(fields[0].toLongLong()), double(serverTime_.toMSecsSinceEpoch()) * 1000,
                2e6);
    EXPECT_EQ(fields[1], QStringLiteral("false"));
    EXPECT_EQ(fields[2], QStringLiteral("true"));
    EXPECT_EQ(server_.connections(), 2); // and asked again afterwards
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("校对时间成功！"));
    EXPECT_EQ(boxes_[0].caption, ApplicationTitle);
    EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ProofTimeTest, AClockThatMayNotBeSetIsExplained) {
    struct Case {
        const char* mode;
        const char* part; // of the message
    };
    const Case cases[] = {
        {"ntp", "timedatectl set-ntp false"},
        {"denied", "授权"},
    };
    TForm5* form = open();
    use(form, server_.address());
    for (const Case& c : cases) {
        boxes_.clear();
        service_->setMode(QString::fromUtf8(c.mode));
        form->sButton2Click();
        ASSERT_TRUE(waitIdle(form));
        ASSERT_EQ(boxes_.size(), 1u) << c.mode;
        EXPECT_EQ(boxes_[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8(c.part)))
            << boxes_[0].text.toStdString();
        EXPECT_FALSE(boxes_[0].text.contains(QStringLiteral("成功")));
        // The difference shown is the one after the failed attempt.
        EXPECT_EQ(form->sLabel4->text(), QStringLiteral("相差时间：0天0小时0分0秒"));
    }
    // Both refusals came from the service itself: one call for each case, with no second try.
    EXPECT_EQ(service_->calls().size(), 2);
}

TEST_F(ProofTimeTest, WithoutATimeServiceTheDirectWayIsTriedWhereThereIsOne) {
    // A bus on which nobody owns the time service's name.
    test::PrivateBus empty;
    ASSERT_TRUE(empty.running());
    // Like open(), but on the bus without a time service and without showing the window. The query
    // and the setting do not depend on its being visible.
    const auto openOn = [&](SystemClockSetter::DirectSetter direct) {
        auto* setter = new SystemClockSetter(empty.connect(QStringLiteral("empty")), direct);
        auto* form = new TForm5(clock_, setter);
        forms_ << form;
        use(form, server_.address());
        return form;
    };
    // Collects the microseconds handed to the direct way, one entry for each time it is called.
    QList<qint64> direct;
    struct Case {
        int error;
        const char* part;
    };
    // The direct setter returns 0 for success or an errno value. EPERM reads as no time service
    // being available, since this process may not set the clock itself; another error such as
    // EINVAL is reported as a failure.
    for (const Case& c :
         {Case{EPERM, "没有可用的时间服务"}, Case{0, "校对时间成功！"}, Case{EINVAL, "失败"}}) {
        boxes_.clear();
        // The case is copied into the function because the window that keeps it lives on until
        // TearDown, past this round of the loop.
        TForm5* form = openOn([&, c](qint64 usec) {
            direct << usec;
            return c.error;
        });
        form->sButton2Click();
        ASSERT_TRUE(waitIdle(form));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_TRUE(boxes_[0].text.contains(QString::fromUtf8(c.part)))
            << boxes_[0].text.toStdString();
    }
    // One call for each case, so direct[1] below belongs to the case that succeeded.
    ASSERT_EQ(direct.size(), 3);
    EXPECT_NEAR(double(direct[1]), double(serverTime_.toMSecsSinceEpoch()) * 1000, 2e6);

    // No direct way at all.
    boxes_.clear();
    // An empty function stands for no direct way; it must not be called, and the user reads the
    // same explanation as after EPERM.
    TForm5* form = openOn({});
    form->sButton2Click();
    ASSERT_TRUE(waitIdle(form));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("没有可用的时间服务")));
    EXPECT_TRUE(service_->calls().isEmpty());
}

TEST_F(ProofTimeTest, OnlyTheMachinesOwnBusLeadsToTheDirectWay) {
    // No address in the environment means the system's default bus, so it counts as the machine's
    // own.
    EXPECT_TRUE(SystemClockSetter::isMachineSystemBus({}));
    EXPECT_TRUE(SystemClockSetter::isMachineSystemBus("unix:path=/run/dbus/system_bus_socket"));
    // A private bus without a time service must not lead to the direct way, or a program running
    // against a test bus could change the real clock.
    EXPECT_FALSE(SystemClockSetter::isMachineSystemBus(bus_->address().toUtf8()));
}

TEST_F(ProofTimeTest, EachOpeningIsAWindowOfItsOwnThatGoesWhenClosed) {
    // openProofTime builds its own setter, which finds the private bus through the environment
    // variable set in SetUpTestSuite.
    QPointer<TForm5> first = openProofTime(clock_);
    QPointer<TForm5> second = openProofTime(clock_);
    forms_ << first << second;
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    first->close(); // the close box frees it too
    // Carries out the deferred deletion now; without it the window would live until control
    // returned to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second);
}

} // namespace
