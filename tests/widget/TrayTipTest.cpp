// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The announcement's tip window: where it appears, its slide in, countdown and slide out, the
// close button that slides it out, and the voice once it is in place.
#include "monitor/services/TrayTip.h"

#include "LayoutCheck.h"

#include <QFontInfo>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

class TrayTipTest : public ::testing::Test {
protected:
    void TearDown() override {
        delete tip_.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A window as the announcement opens it; the tests drive its timers by hand.
    TForm11* open(int tag = 0) {
        tip_ = new TForm11;
        tip_->Tag = tag;
        QObject::connect(tip_, &TForm11::SpeakTime, [this] { ++speaks_; });
        tip_->show();
        tip_->Timer1.stop();
        tip_->Timer3.stop();
        // This platform draws a 2-pixel frame: the window is 60 pixels high from its top.
        EXPECT_EQ(tip_->frameGeometry().height(), 60);
        return tip_;
    }

    // In place: the first step that finds the window's top at least 12 pixels above where it
    // would touch the bottom (bottom - 60 - 12) stops the slide and moves it once more.
    static constexpr int StepsIn = 12;
    static int placeY() { return bottom() - 7 * StepsIn; }

    void slideIn() {
        for (int tick = 0; tick < StepsIn; ++tick)
            tip_->Timer3Timer();
    }

    // Lets deferred deletes happen.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    static int bottom() {
        const QRect area = TForm11::workArea();
        return area.y() + area.height();
    }

    QPointer<TForm11> tip_;
    int speaks_ = 0;
};

TEST_F(TrayTipTest, AToolWindowBelowTheWorkAreaAtTheRight) {
    tip_ = new TForm11;
    const QRect area = TForm11::workArea();
    EXPECT_EQ(tip_->windowTitle(), QStringLiteral("报时"));
    EXPECT_EQ(tip_->size(), QSize(232, 56));
    EXPECT_TRUE(tip_->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(tip_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(tip_->pos(), QPoint(area.x() + area.width() - 232 - 15, bottom()));
    EXPECT_EQ(tip_->Label1->pos(), QPoint(8, 8));
    EXPECT_EQ(tip_->Label2->pos(), QPoint(8, 31));
    for (QLabel* label : {tip_->Label1, tip_->Label2}) {
        EXPECT_EQ(label->font().pixelSize(), 12);
        EXPECT_EQ(label->font().families(),
                  (QStringList{QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei")}));
    }
    // The stand-in for the first family is the one installed.
    EXPECT_EQ(QFontInfo(tip_->Label1->font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
}

TEST_F(TrayTipTest, ShowingStartsTheSlideAndTheCountdown) {
    tip_ = new TForm11;
    tip_->show();
    EXPECT_TRUE(tip_->Timer3.isActive());
    EXPECT_TRUE(tip_->Timer1.isActive());
    EXPECT_FALSE(tip_->Timer2.isActive());
    EXPECT_EQ(tip_->Timer3.interval(), 50);
    EXPECT_EQ(tip_->Timer1.interval(), 1000);
    EXPECT_EQ(tip_->Timer2.interval(), 50);
    EXPECT_EQ(tip_->countdown(), 6);
    // On its own timers it gets into place in steps of 50 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tip_->Timer3.isActive(); }, 2000));
    EXPECT_EQ(tip_->y(), placeY());
}

TEST_F(TrayTipTest, SlidesUpSevenPixelsATickUntilInPlace) {
    open();
    const int x = tip_->x();
    // At the eleventh step its top is at bottom - 70, still below bottom - 72.
    for (int tick = 1; tick <= StepsIn; ++tick) {
        tip_->Timer3.start();
        tip_->Timer3Timer();
        EXPECT_EQ(tip_->y(), bottom() - 7 * tick) << tick;
        EXPECT_EQ(tip_->x(), x);
        EXPECT_EQ(tip_->Timer3.isActive(), tick < StepsIn) << tick;
    }
    EXPECT_EQ(speaks_, 0); // Tag 0: no voice
}

TEST_F(TrayTipTest, WithTag1SpeaksOnceInPlace) {
    open(1);
    for (int tick = 1; tick < StepsIn; ++tick)
        tip_->Timer3Timer();
    EXPECT_EQ(speaks_, 0);
    tip_->Timer3Timer();
    EXPECT_EQ(speaks_, 1);

    // And on its own timers, once.
    delete tip_.data();
    tip_ = new TForm11;
    tip_->Tag = 1;
    int speaks = 0;
    QObject::connect(tip_, &TForm11::SpeakTime, [&] { ++speaks; });
    tip_->show();
    QTest::qWait(900);
    EXPECT_EQ(speaks, 1);
    EXPECT_EQ(tip_->y(), placeY());
}

TEST_F(TrayTipTest, CountsSixSecondsDownThenSlidesOutAndFreesItself) {
    open();
    slideIn();
    for (int tick = 1; tick <= 6; ++tick) {
        tip_->Timer1.start();
        tip_->Timer1Timer();
        EXPECT_EQ(tip_->countdown(), 6 - tick);
        EXPECT_FALSE(tip_->Timer2.isActive()) << tick;
    }
    tip_->Timer1Timer(); // the seventh second
    EXPECT_TRUE(tip_->Timer2.isActive());
    EXPECT_FALSE(tip_->Timer1.isActive());
    tip_->Timer2.stop();

    // Down seven pixels a tick; the tick that finds it 20 pixels below the work area closes it.
    int ticks = 0;
    while (tip_->isVisible() && ticks < 100) {
        const int y = tip_->y();
        tip_->Timer2Timer();
        ++ticks;
        const bool last = y >= bottom() + 20;
        if (!last) {
            EXPECT_EQ(tip_->y(), y + 7) << ticks;
        }
        EXPECT_EQ(tip_->isVisible(), !last) << ticks;
        EXPECT_EQ(tip_->label1Tag(), last ? 1 : 0) << ticks;
    }
    EXPECT_EQ(ticks, 16); // from bottom - 84 to bottom + 21, then the closing tick
    ASSERT_TRUE(tip_);
    EXPECT_FALSE(tip_->Timer2.isActive());
    settle();
    EXPECT_FALSE(tip_) << "the window was not freed";
}

TEST_F(TrayTipTest, ClosingByTheUserSlidesOutFirst) {
    open();
    slideIn();
    tip_->Timer1.start();
    EXPECT_FALSE(tip_->close());
    settle();
    ASSERT_TRUE(tip_);
    EXPECT_TRUE(tip_->isVisible());
    EXPECT_TRUE(tip_->Timer2.isActive());
    EXPECT_EQ(tip_->label1Tag(), 0);
    // It slides out on its own timer and is gone once out of sight.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip_.isNull(); }, 3000));
}

TEST_F(TrayTipTest, ClosingWhileSlidingInSlidesOut) {
    open(1);
    tip_->Timer3.start();
    for (int tick = 1; tick <= 3; ++tick)
        tip_->Timer3Timer();
    tip_->close();
    EXPECT_FALSE(tip_->Timer3.isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip_.isNull(); }, 3000));
    EXPECT_EQ(speaks_, 0);
}

struct WayCase {
    int way;
    bool window;
    int tag;
    bool speaksAtOnce;
};

TEST_F(TrayTipTest, AnnouncesTheWayTheSettingsSay) {
    const Announcement due{true, QStringLiteral("现在是下午3点整"),
                           QStringLiteral("您的电脑已经运行了1小时2分钟")};
    const WayCase cases[] = {
        {1, true, 0, false},  {2, false, 0, true},  {3, true, 1, false},
        {4, false, 0, false}, {0, false, 0, false}, {5, false, 0, false},
    };
    for (const WayCase& c : cases) {
        int speaks = 0;
        tip_ = announce(due, c.way, [&] { ++speaks; });
        EXPECT_EQ(!tip_.isNull(), c.window) << "way " << c.way;
        EXPECT_EQ(speaks, c.speaksAtOnce ? 1 : 0) << "way " << c.way;
        if (tip_) {
            EXPECT_TRUE(tip_->isVisible());
            EXPECT_EQ(tip_->Tag, c.tag);
            EXPECT_EQ(tip_->Label1->text(), due.text);
            EXPECT_EQ(tip_->Label2->text(), due.runningTime);
            EXPECT_EQ(tip_->windowTitle(), QStringLiteral("报时"));
            // Way 3 speaks once the window is in place, and only then.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !tip_->Timer3.isActive(); }, 2000));
            QTest::qWait(100);
            EXPECT_EQ(speaks, c.tag == 1 ? 1 : 0) << "way " << c.way;
            delete tip_.data();
        }
    }
    // Nothing when the rule found nothing due.
    int speaks = 0;
    EXPECT_EQ(announce(Announcement{false, {}, due.runningTime}, 3, [&] { ++speaks; }), nullptr);
    EXPECT_EQ(announce(Announcement{false, {}, due.runningTime}, 2, [&] { ++speaks; }), nullptr);
    EXPECT_EQ(speaks, 0);
}

TEST_F(TrayTipTest, KeepsItsFontsAndLayoutWithTheProgramsLook) {
    TForm11* tip = open();
    tip->Label1->setText(QStringLiteral("现在时间：晚上11点59分"));
    tip->Label2->setText(QStringLiteral("电脑已运行：23小时59分钟"));
    for (QLabel* label : {tip->Label1, tip->Label2}) {
        EXPECT_EQ(label->font().pixelSize(), 12) << label->objectName().toStdString();
        EXPECT_EQ(QFontInfo(label->font()).family(), QStringLiteral("WenQuanYi Micro Hei"));
    }
    test::expectTidyLayout(tip);
}

} // namespace
