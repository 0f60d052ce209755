// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop widgets' rules without windows: the analog clock's geometry and events, the LED
// cell's polygons and layout, the digital clock's texts, the stored position check, and the
// countdown's record, display and ringing.
#include "core/DateTimeSerial.h"
#include "core/TaskFile.h"
#include "core/WindowPlaces.h"
#include "monitor/widgets/BmpClock.h"
#include "monitor/widgets/CountdownRecord.h"
#include "monitor/widgets/DesktopWindow.h"
#include "monitor/widgets/NumClock.h"
#include "monitor/widgets/myLEDFont.h"
#include "platform/Error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <numbers>

using namespace velmora;
using namespace velmora::clockface;

namespace {

constexpr double Pi = std::numbers::pi;

// Every moment built here falls on 15 December 2026, in local time. The countdown tests lean on
// that day: its serial number is 46371, so noon is stored as 46371.5 and 18:00 as 46371.75.
QDateTime at(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2026, 12, 15), QTime(h, m, s, ms));
}

} // namespace

TEST(ClockFace, HandAngles) {
    // 15:30: past 2π, used as it is (465°, drawn as 105°).
    EXPECT_DOUBLE_EQ(hourAngle(15, 30), 15.5 * 2 * Pi / 12);
    // The minute hand stands on whole minutes until the minute changes.
    EXPECT_DOUBLE_EQ(minuteAngle(QTime(10, 7, 59, 900).minute()), 7 * 2 * Pi / 60);
    // The sweep goes in hundredths of a second; the jump in whole seconds.
    EXPECT_DOUBLE_EQ(secondAngle(12, 345, false), 1234 * 2 * Pi / 6000);
    // In jump mode the 999 ms are dropped before the angle is taken: 12 whole seconds at 6° each
    // give 72°.
    EXPECT_DOUBLE_EQ(secondAngle(12, 999, true), 72 * Pi / 180);
    // The same moment in sweep mode keeps the hundredths, cut and not rounded: 12 * 100 + 99 =
    // 1299 of the 6000 in a turn. Rounding 999 ms up would give 1300 and fail here.
    EXPECT_DOUBLE_EQ(secondAngle(12, 999, false), 1299 * 2 * Pi / 6000);
}

TEST(ClockFace, CentreHandsAndRounding) {
    // With the flag set, the given point is ignored and the middle comes from the size by
    // whole-number division: 151 / 2 = 75, the same as 150 / 2.
    EXPECT_EQ(centre(true, QSize(151, 150), QPoint(50, 50)), QPoint(75, 75));
    EXPECT_EQ(centre(false, QSize(151, 150), QPoint(40, 60)), QPoint(40, 60));
    // At 12 o'clock: with the hole from 8 to 28 pixels out, without it from 8 behind.
    EXPECT_EQ(handLine(QPoint(75, 75), 0, 28, 8, true), QLine(75, 67, 75, 47));
    // Y grows downwards, so a hand at 12 ends at 75 - 28 = 47. The flag only moves the start: 75 -
    // 8 = 67 leaves the hole open, while 75 + 8 = 83 gives the hand a tail on the far side of the
    // centre.
    EXPECT_EQ(handLine(QPoint(75, 75), 0, 28, 8, false), QLine(75, 83, 75, 47));
    // At 3 o'clock, the hand lies along x.
    EXPECT_EQ(handLine(QPoint(75, 75), Pi / 2, 28, 8, false), QLine(67, 75, 103, 75));
    // Halves go to the even neighbour.
    EXPECT_EQ(roundHalfEven(2.5), 2);
    // This one alone proves little, since rounding halves up also gives 4. The cases 2.5 and -2.5
    // tell the rules apart: std::round would give 3 and -3.
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(-2.5), -2);
    EXPECT_EQ(roundHalfEven(2.51), 3);
    // 30° from 12 with radius 10 from (50, 50): x = 55 exactly.
    EXPECT_EQ(handLine(QPoint(50, 50), Pi / 6, 10, 0, false).p2(), QPoint(55, 41));
}

TEST(ClockFace, ZonesAndTimeShown) {
    const QDateTime local = at(9, 30, 0);
    EXPECT_EQ(displayedTime(local, 8, 8).time(), QTime(9, 30));
    // The second argument is added and the third taken away: 9:30 + 8 - 9 = 8:30. Swapping the two
    // would show 10:30.
    EXPECT_EQ(displayedTime(local, 8, 9).time(), QTime(8, 30));
    // The shift is made on the full date and time, so 0:30 goes back across midnight to 23:30.
    // Only the time of day is compared.
    EXPECT_EQ(displayedTime(at(0, 30, 0), 8, 9).time(), QTime(23, 30));

    // Offsets come out as whole hours, with halves going to the even neighbour: 5:30 gives 6, 4:30
    // gives 4 and 5:45 gives 6. The winter date matters for Los Angeles, which stands at -8 in
    // December but at -7 in summer.
    const struct {
        const char* zone;
        int hours;
    } zones[] = {{"Asia/Shanghai", 8}, {"America/Los_Angeles", -8}, {"Asia/Kolkata", 6},
                 {"Asia/Kabul", 4},    {"Asia/Kathmandu", 6},       {"UTC", 0}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        const QDateTime moment(QDate(2026, 12, 15), QTime(12, 0), QTimeZone(z.zone));
        EXPECT_EQ(localZoneHours(moment), z.hours);
    }
}

// Points near the edges pin each shape down. In the circle, (75, 1) lies 74 pixels from the middle
// and is inside a radius of 75, while (2, 2) lies about 103 away and is outside.
TEST(ClockFace, Regions) {
    const QSize size(150, 150);
    EXPECT_EQ(themeRegion(tsAuto, size, 25, 25), themeRegion(tsNone, size, 25, 25));
    EXPECT_EQ(themeRegion(tsNone, size, 25, 25), QRegion(0, 0, 150, 150));
    const QRegion circle = themeRegion(tsCircle, size, 25, 25);
    EXPECT_TRUE(circle.contains(QPoint(75, 75)));
    EXPECT_TRUE(circle.contains(QPoint(75, 1)));
    EXPECT_FALSE(circle.contains(QPoint(2, 2)));
    const QRegion round = themeRegion(tsRoundRect, size, 40, 40);
    EXPECT_FALSE(round.contains(QPoint(0, 0)));
    EXPECT_FALSE(round.contains(QPoint(149, 149)));
    // This point and (10, 10) show that 40 is the full width of the corner's ellipse, so its
    // radius is 20. The curve then meets the top edge at x = 20, and (10, 10) is about 14 from the
    // corner's centre at (20, 20). With a radius of 40 both points would be cut off.
    EXPECT_TRUE(round.contains(QPoint(20, 0)));
    EXPECT_TRUE(round.contains(QPoint(0, 75)));
    EXPECT_TRUE(round.contains(QPoint(10, 10)));
}

// tickEvents compares the time with the last reported one and also updates that record, so the
// calls below depend on each other and must stay in this order.
TEST(ClockFace, EventsComeInOrderAndOnlyOnChange) {
    Reported last{9, 59, 59};
    using E = Event;
    // Milliseconds do not count as a change: 9:59:59.900 is still the reported second, and just
    // the Time event comes, as it does on each tick here.
    EXPECT_EQ(tickEvents(QTime(9, 59, 59, 900), last), std::vector<E>{E::Time});
    EXPECT_EQ(tickEvents(QTime(10, 0, 0), last),
              (std::vector<E>{E::Second, E::Minute, E::Hour, E::Time}));
    EXPECT_EQ(last.hour, 10);
    EXPECT_EQ(last.minute, 0);
    EXPECT_EQ(last.second, 0);
    // Only the second differs from the 10:00:00 recorded by the call before, so neither Minute nor
    // Hour is sent again.
    EXPECT_EQ(tickEvents(QTime(10, 0, 1), last), (std::vector<E>{E::Second, E::Time}));
    // A control never loaded starts from zeros: its first tick reports what differs.
    Reported fresh;
    // Hour and second are zero on both sides, so a first tick at 0:05:00 reports the minute but no
    // Second or Hour.
    EXPECT_EQ(tickEvents(QTime(0, 5, 0), fresh), (std::vector<E>{E::Minute, E::Time}));
}

TEST(LedFont, CellPolygonsPointByPoint) {
    // A cell of width 17, height 29, thickness 3 at (0, 0).
    const ledfont::Segments d = ledfont::CalcSegments(0, 0, 17, 29, 3);
    // Rows 0 to 6 are the strokes, clockwise from the top with the middle one last; row 7 is the
    // decimal point, rows 8 and 9 the colon's upper and lower dots. Each polygon fills six slots,
    // and those with fewer corners repeat one of them, so the array can be indexed as polygon * 6
    // + point.
    const std::vector<std::vector<QPoint>> expected = {
        {{2, 0}, {4, 2}, {9, 2}, {11, 0}, {11, 0}, {11, 0}},
        {{13, 1}, {11, 3}, {11, 11}, {13, 13}, {13, 13}, {13, 13}},
        {{13, 15}, {11, 17}, {11, 25}, {13, 27}, {13, 27}, {13, 27}},
        {{11, 28}, {9, 26}, {4, 26}, {2, 28}, {2, 28}, {2, 28}},
        {{0, 27}, {2, 25}, {2, 17}, {0, 15}, {0, 15}, {0, 15}},
        {{0, 13}, {2, 11}, {2, 3}, {0, 1}, {0, 1}, {0, 1}},
        {{3, 13}, {2, 14}, {3, 15}, {10, 15}, {11, 14}, {10, 13}},
        {{15, 26}, {15, 29}, {18, 29}, {18, 26}, {15, 26}, {15, 26}},
        {{15, 6}, {18, 6}, {18, 9}, {15, 9}, {15, 9}, {15, 9}},
        {{15, 20}, {18, 20}, {18, 23}, {15, 23}, {15, 23}, {15, 23}},
    };
    for (int polygon = 0; polygon < 10; ++polygon)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(d[polygon * 6 + i], expected[polygon][i]) << polygon << " " << i;

    // Moved cells move every point; the lower colon dot halves Y with the height.
    const ledfont::Segments moved = ledfont::CalcSegments(21, 11, 17, 29, 3);
    EXPECT_EQ(moved[0], QPoint(23, 11));
    // The lower dot does not simply move down with the cell. At the origin its top is (0 + 29 + 1)
    // / 2 + 5 = 20; at y = 11 it is 41 / 2 + 5 = 25 in whole numbers, not 20 + 11 = 31.
    EXPECT_EQ(moved[9 * 6], QPoint(21 + 15, (11 + 29 + 1) / 2 + 1 + 7 - 3));
    // Point 2 is the corner opposite to point 0: the dot is 3 wide and 3 high, so (36, 25) becomes
    // (39, 28).
    EXPECT_EQ(moved[9 * 6 + 2], QPoint(39, 28));

    // Thickness 1: the middle segment is the flat one.
    const ledfont::Segments thin = ledfont::CalcSegments(0, 0, 9, 13, 1);
    // The six points collapse into two, (2, 6) and (5, 6), so the polygon has no height and is
    // just a line.
    const QPoint middle[] = {{2, 6}, {2, 6}, {2, 6}, {5, 6}, {5, 6}, {5, 6}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(thin[6 * 6 + i], middle[i]) << i;
}

// Marks take no cell of their own. Each is stored as the count of characters before it, so 2 in
// "12:34" means the second cell, counted from one.
TEST(LedFont, PointsAndColonsMarkTheCellBefore) {
    const ledfont::Layout clock = ledfont::layout("12:34");
    EXPECT_EQ(clock.cells, "1234");
    EXPECT_EQ(clock.colons, std::vector<int>{2});
    const ledfont::Layout both = ledfont::layout("12.:5");
    EXPECT_EQ(both.cells, "125");
    EXPECT_EQ(both.points, std::vector<int>{2});
    EXPECT_EQ(both.colons, std::vector<int>{2});
    // Points are counted while the colons still stand, colons after every point is gone.
    const ledfont::Layout later = ledfont::layout("1.2:3.4");
    // In "1.2:3.4" the first point follows one character. With it removed the text is "12:3.4",
    // where four characters, the colon among them, precede the second point: hence 4, although
    // only three cells come before it. With both points gone, "12:34" puts the colon after cell 2.
    EXPECT_EQ(later.points, (std::vector<int>{1, 4}));
    EXPECT_EQ(later.colons, std::vector<int>{2});
    const ledfont::Layout countdown = ledfont::layout("000-00:00:00");
    // The dash is a cell like a digit, so three day digits, the dash and six time digits make ten.
    EXPECT_EQ(countdown.cells.size(), 10);
    // Width is cells * 17, plus a gap between neighbours, plus both margins: 10 * 17 + 9 * 4 + 2 *
    // 2 = 210. Height is the cell plus both margins: 29 + 4 = 33.
    EXPECT_EQ(ledfont::autoSize(10, 2, 2, 17, 29, 4), QSize(210, 33));
    EXPECT_EQ(ledfont::autoSize(3, 2, 2, 17, 29, 6), QSize(67, 33));
    // With no cells the gap count is -1, so the width is 0 - 4 + 8 = 4. An empty text still yields
    // a positive size.
    EXPECT_EQ(ledfont::autoSize(0, 4, 4, 17, 29, 4), QSize(4, 37));
    EXPECT_EQ(ledfont::autoSize(6, 2, 2, 17, 29, 6), QSize(136, 33));
}

TEST(NumClockTexts, HourStylesDateAndHalfOfDay) {
    // The edges of the 12-hour style are midnight and noon: both show 12, and only the half of the
    // day tells them apart. In the 24-hour style the half is an empty text.
    const struct {
        QTime time;
        int style;
        const char* led;
        const char* half;
    } cases[] = {
        {QTime(0, 30, 0), 12, "12:30:00", "上午"},   {QTime(12, 0, 0), 12, "12:00:00", "下午"},
        {QTime(23, 59, 59), 12, "11:59:59", "下午"}, {QTime(15, 4, 5), 12, "03:04:05", "下午"},
        {QTime(11, 59, 59), 12, "11:59:59", "上午"}, {QTime(9, 5, 7), 24, "09:05:07", ""},
        {QTime(0, 0, 0), 24, "00:00:00", ""},        {QTime(15, 0, 0), 24, "15:00:00", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time.toString().toStdString());
        EXPECT_EQ(numclock::ledText(c.time, c.style), QString(c.led));
        EXPECT_EQ(numclock::amPmText(c.time, c.style), QString::fromUtf8(c.half));
    }
    // The weekday in Chinese, whatever the system's locale says (the tests run under C.UTF-8).
    EXPECT_EQ(numclock::weekdayText(QDate(2026, 12, 19)), QStringLiteral("星期六"));
    // Sunday must read 日; 天, also in common use, would fail here.
    EXPECT_EQ(numclock::weekdayText(QDate(2026, 12, 20)), QStringLiteral("星期日"));
    // A style that is neither 12 nor 24 yields no text at all, so the result has to be checked
    // before it is used.
    EXPECT_FALSE(numclock::ledText(QTime(9, 5, 7), 13));
    EXPECT_EQ(numclock::dateText(QDate(2013, 5, 7)), "2013年05月07日");
}

TEST(DesktopPosition, WidgetsNeverPlacedStartWhereTheyCoverNoWindowOfOurs) {
    struct Case {
        QRect area;
        bool sideBySide; // room for the manager and the widgets' column side by side
    };
    // The areas are what is left of a screen, so some start below a panel at y = 27 or 32, and the
    // last starts at x = 1920. Places computed from the width alone, without adding the area's
    // origin, would fall outside that one.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, true},    {{0, 27, 1920, 1053}, true}, {{0, 0, 1366, 768}, true},
        {{0, 0, 1280, 800}, true},     {{0, 0, 1024, 768}, false},  {{0, 32, 800, 568}, false},
        {{1920, 0, 1280, 1024}, true}, // the primary screen to the right of another
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2+%3+%4")
                         .arg(c.area.width())
                         .arg(c.area.height())
                         .arg(c.area.x())
                         .arg(c.area.y())
                         .toStdString());
        const QRect manager = managerDefaultFrame(c.area);
        EXPECT_TRUE(c.area.contains(manager)) << manager.x() << ',' << manager.y();
        // The frame includes the window's decoration and the geometry does not. So the size is
        // capped by the area less a border on both sides, and less the title bar and one border in
        // height; otherwise the frame could stick out on a small screen.
        EXPECT_EQ(managerDefaultGeometry(c.area).size(),
                  ManagerDefaultSize.boundedTo(
                      c.area.size() - QSize(2 * FrameBorder, FrameTitleHeight + FrameBorder)));
        // The title bar with the close box, and the row with "设置".
        const QRect topStrip(manager.topLeft(), QSize(manager.width(), ManagerTopStripHeight));
        const WidgetPlaces places = defaultWidgetPlaces(c.area);
        const QRect widgets[] = {QRect(places.tableClock, TableClockSize),
                                 QRect(places.countDown, CountDownSize),
                                 QRect(places.numClock, NumClockSize)};
        for (const QRect& widget : widgets) {
            EXPECT_TRUE(c.area.contains(widget)) << widget.x() << ',' << widget.y();
            EXPECT_FALSE(widget.intersects(topStrip)) << widget.x() << ',' << widget.y();
            // Where there is no room side by side, a widget may lie over the manager's lower part.
            // Its top strip stays free in every case, so the close box and the settings row can be
            // reached.
            if (c.sideBySide) {
                EXPECT_FALSE(widget.intersects(manager)) << widget.x() << ',' << widget.y();
            }
        }
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                EXPECT_FALSE(widgets[i].intersects(widgets[j])) << i << " and " << j;
    }
    // A wide screen keeps the places the widgets always had.
    const WidgetPlaces wide = defaultWidgetPlaces({0, 0, 1920, 1080});
    EXPECT_EQ(wide.tableClock, QPoint(1920 - 225, 50));
    EXPECT_EQ(wide.countDown, QPoint(1920 - 280, 230));
    EXPECT_EQ(wide.numClock, QPoint(1920 - 260, 330));
}

TEST(DesktopPosition, StoredPositionIsCheckedStrictly) {
    const QSize screen(1920, 1080);
    // Each coordinate is checked by itself, and its limits belong to the allowed range. {10, 1031}
    // keeps its x and gets only a new top, as 1030 = 1080 - 50 is the last one allowed. A value
    // out of range goes to the widget's default place and not to the nearest limit.
    const struct {
        const DesktopPlacement* place;
        QPoint stored;
        QPoint shown;
    } cases[] = {
        {&TableClockPlacement, {1880, 50}, {1880, 50}}, // width − 40 stays
        {&TableClockPlacement, {1879, 50}, {1879, 50}},
        {&TableClockPlacement, {1881, 50}, {1695, 50}}, // past it: width − 225
        {&TableClockPlacement, {-100, -105}, {-100, -105}},
        {&TableClockPlacement, {-101, -106}, {1695, 50}},
        {&TableClockPlacement, {10, 1031}, {10, 50}},
        {&NumClockPlacement, {1865, -50}, {1865, -50}},
        {&NumClockPlacement, {1866, -51}, {1660, 300}}, // top resets to 300, not 330
        {&NumClockPlacement, {-141, 1030}, {1660, 1030}},
        {&CountDownPlacement, {-170, 100}, {-170, 100}},
        {&CountDownPlacement, {-171, 1031}, {1640, 230}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(settingKey(c.place->left).section.toStdString());
        EXPECT_EQ(checkedPosition(*c.place, screen, c.stored.x(), c.stored.y()), c.shown);
    }
}

TEST(Countdown, Display) {
    // The text is days, hours, minutes and seconds, each taken from what the larger unit leaves
    // over.
    EXPECT_EQ(countdownText(86400 + 2 * 3600 + 3 * 60 + 4), "001-02:03:04");
    // Three digits are the least for the days, not the most: the thousandth day widens the text
    // instead of being cut.
    EXPECT_EQ(countdownText(1000 * 86400), "1000-00:00:00");
    EXPECT_EQ(countdownText(0), "000-00:00:00");
}

TEST(Countdown, RingsOnceAsTheClockPassesItsSecond) {
    // The 250 ms are there on purpose. Ringing goes by whole seconds, so a tick at 10:01:30.005
    // already rings, though the exact target is still 245 ms away.
    const QDateTime target = at(10, 1, 30, 250);
    const struct {
        const char* name;
        // The moment of opening decides whether a late tick may ring. Opened at 10:01:28, a first
        // tick past the target at 10:01:31.020 still rings; opened at 10:01:31, the target's
        // second was already over and the countdown stops in silence.
        QDateTime opened;
        std::vector<QDateTime> ticks;
        int rings;
        int ringsAtTick; // index of the ringing tick
    } cases[] = {
        {"every second",
         at(10, 1, 27, 5),
         {at(10, 1, 28, 5), at(10, 1, 29, 5), at(10, 1, 30, 5), at(10, 1, 31, 5), at(10, 1, 32, 5)},
         1,
         2},
        {"a tick skips the second", at(10, 1, 28), {at(10, 1, 29, 990), at(10, 1, 31, 20)}, 1, 1},
        {"two ticks in the second",
         at(10, 1, 28),
         {at(10, 1, 30, 10), at(10, 1, 30, 990), at(10, 1, 31, 500)},
         1,
         0},
        {"opened in the second",
         at(10, 1, 30, 600),
         {at(10, 1, 30, 700), at(10, 1, 31, 700)},
         1,
         0},
        {"opened after it", at(10, 1, 31), {at(10, 1, 31, 500), at(10, 1, 32)}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountdownTicker ticker(target, c.opened);
        int rings = 0;
        bool stopped = false;
        // No tick is sent after a stop. Each case must therefore reach its ring before or together
        // with the stop, and must have stopped by its last tick.
        for (std::size_t i = 0; i < c.ticks.size() && !stopped; ++i) {
            const CountdownTicker::Tick tick = ticker.tick(c.ticks[i]);
            if (tick.ring) {
                ++rings;
                EXPECT_EQ(int(i), c.ringsAtTick);
            }
            stopped = tick.stop;
            if (stopped) {
                EXPECT_EQ(tick.display, QString("000-00:00:00"));
            }
        }
        EXPECT_EQ(rings, c.rings);
        EXPECT_TRUE(stopped);
    }
    // Before the target: the whole seconds left, rounded down.
    CountdownTicker ticker(target, at(9, 0, 0));
    // 1.999 seconds are left here and are cut to 1; one millisecond earlier exactly 2 are left.
    // The second call goes back in time, so the display has to come from the moment passed in and
    // not from the tick before.
    EXPECT_EQ(ticker.tick(at(10, 1, 28, 251)).display, QString("000-00:00:01"));
    EXPECT_EQ(ticker.tick(at(10, 1, 28, 250)).display, QString("000-00:00:02"));
}

// Gives each test a temporary directory of its own with one Date.xml in it. The file does not
// exist until write() is called, and the directory goes away with the fixture.
class CountdownFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path() const { return dir_.filePath("Date.xml"); }
    void write(const QByteArray& text) {
        QFile f(path());
        // A fatal assertion in a helper leaves only the helper, so the test itself would go on
        // after a failed open.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read() const {
        QFile f(path());
        // A file that can't be opened reads as empty, so a check that some text is absent would
        // also pass if the file were gone.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

TEST_F(CountdownFileTest, ReadsTheFirstCountdownOnly) {
    write("<?xml version=\"1.0\"?><Root><Alarm><Title>x</Title></Alarm>"
          "<TableCountDown><Title>考试</Title><DateTime>46371.5</DateTime><Way>1</Way>"
          "<SumSec>abc</SumSec><AlarmBetween>10</AlarmBetween></TableCountDown>"
          "<TableCountDown><Title>second</Title></TableCountDown></Root>");
    TaskFile file(path());
    const std::optional<CountdownRecord> r = readCountdown(file);
    // The assertion must come before the fields are read, since r is empty when the file holds no
    // countdown.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Title, "考试");
    // The whole part of 46371.5 is the day and the fraction the time of day, so .5 is noon.
    EXPECT_EQ(r->Target, QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    // Text that is no number counts as zero seconds and does not make the record unreadable.
    EXPECT_EQ(r->SumSec, 0);
    EXPECT_EQ(r->AlarmBetween, "10");
    EXPECT_EQ(r->TipWord, ""); // missing: empty
    // Reading adds nothing to the file.
    file.save();
    EXPECT_FALSE(read().contains("TipWord"));

    // The file is replaced under the same TaskFile object, so readCountdown must take it from the
    // disk again; with the content read earlier it would still find a countdown.
    write("<Root><Alarm/></Root>");
    EXPECT_FALSE(readCountdown(file));
}

TEST(CountdownDefault, CountsToTheNextGaokaoAndNamesItsYear) {
    // The year changes at 09:00 on 7 June exactly: one millisecond before, the target is still
    // this year's, and at 09:00 itself it is already the next year's. New Year does not move it.
    struct Case {
        QDateTime now;
        int year;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 15), QTime(10, 0)), 2027},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0)), 2027},
        {QDateTime(QDate(2027, 6, 7), QTime(8, 59, 59, 999)), 2027},
        {QDateTime(QDate(2027, 6, 7), QTime(9, 0)), 2028}, // it has begun: next year's
        {QDateTime(QDate(2027, 12, 31), QTime(23, 59, 59)), 2028},
        {QDateTime(QDate(2028, 2, 29), QTime(12, 0)), 2028},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODateWithMs).toStdString());
        const CountdownRecord r = CountdownRecord::defaults(c.now);
        const QDateTime target(QDate(c.year, 6, 7), QTime(9, 0));
        EXPECT_EQ(r.Target, target);
        EXPECT_EQ(r.Title, QStringLiteral("距离%1高考仅剩").arg(c.year));
        // The stored form reads back as the same moment.
        EXPECT_EQ(fromSerial(*parseNumber(r.DateTime)), target);
        // Way "1" marks an absolute moment and "2" one counted from a start, as the saving test
        // below shows.
        EXPECT_EQ(r.Way, "1");
        EXPECT_EQ(r.AlarmBetween, "-3");
    }
}

TEST_F(CountdownFileTest, CreateThenUpdate) {
    write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n  "
          "<Alarm><Title>起床</Title></Alarm>\n</Root>\n");
    TaskFile file(path());
    CountdownSettings s;
    s.title = "回家";
    s.relative = true;
    s.moment = at(10, 0, 0, 250);
    s.sumSec = 90;
    s.alarmBetween = -1;
    s.tipWord = "到了";
    s.music = "默认铃声";
    // In relative mode the target is the moment plus the seconds: 10:00:00.250 + 90 s =
    // 10:01:30.250, milliseconds kept. The last argument is the current time, and the GUID is made
    // from it.
    EXPECT_EQ(saveCountdown(file, s, true, s.moment), at(10, 1, 30, 250));
    // A second TaskFile reads the result from the disk, so the checks don't depend on what the
    // first one holds in memory.
    TaskFile check(path());
    ASSERT_TRUE(check.load());
    // The new countdown goes behind the alarm already there; the line breaks and blanks between
    // elements are not counted as children.
    XmlElement e = check.root().child(1);
    ASSERT_EQ(e.name(), "TableCountDown");
    const char* order[] = {"GUID",         "Title",  "Way",     "DateTime",
                           "AlarmBetween", "SumSec", "TipWord", "Music"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(e.child(i).name(), order[i]);
    // The creation time written without separators: 2026 12 15, 10 00 00, then 250 ms.
    EXPECT_EQ(e.field("GUID"), "20261215100000250");
    EXPECT_EQ(e.field("AlarmBetween"), "-3"); // a new countdown is silent whatever was chosen
    EXPECT_EQ(e.field("Way"), "2");
    EXPECT_EQ(e.field("SumSec"), "90");
    EXPECT_EQ(readCountdown(check)->Target, at(10, 1, 30, 250));
    EXPECT_EQ(check.root().child(0).field("Title"), "起床");

    // Updating writes the chosen ring mode and an absolute moment, and adds nothing.
    s.relative = false;
    // The 90 seconds are still in s, but an absolute countdown leaves them out: the stored
    // 46371.75 is 18:00 sharp.
    s.moment = at(18, 0, 0);
    s.alarmBetween = 10;
    saveCountdown(file, s, false, at(11, 0, 0));
    ASSERT_TRUE(check.load());
    EXPECT_EQ(check.root().childCount(), 2);
    // load() has read the file again, so the element is fetched anew before its fields are
    // compared.
    e = check.root().child(1);
    EXPECT_EQ(e.field("AlarmBetween"), "10");
    EXPECT_EQ(e.field("Way"), "1");
    EXPECT_EQ(e.field("DateTime"), "46371.75");
    // The update was saved at 11:00, yet the GUID still carries the time of creation, so the
    // record keeps its identity.
    EXPECT_EQ(e.field("GUID"), "20261215100000250");
}

TEST_F(CountdownFileTest, AFileThatDoesNotParseIsNeverWritten) {
    const QByteArray broken = "<Root><Alarm></Root>";
    write(broken);
    TaskFile file(path());
    CountdownSettings s;
    s.moment = at(18, 0, 0);
    // Creating and updating must both fail with an error before anything is written; the unclosed
    // Alarm makes the text unreadable as XML, and the user's file has to survive byte for byte.
    EXPECT_THROW(saveCountdown(file, s, true, at(9, 0, 0)), Error);
    EXPECT_THROW(saveCountdown(file, s, false, at(9, 0, 0)), Error);
    EXPECT_EQ(read(), broken);
    // Updating a file without a countdown changes nothing.
    write("<Root><Alarm/></Root>");
    // An invalid date is how the caller learns that there was nothing to update; no error is
    // thrown, as the file itself is well formed.
    EXPECT_FALSE(saveCountdown(file, s, false, at(9, 0, 0)).isValid());
    EXPECT_EQ(read(), "<Root><Alarm/></Root>");
}
