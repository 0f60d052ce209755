// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop widgets on the offscreen platform: the analog clock and LED controls, the three
// desktop windows with their shared behaviour, the two dialogs, and the widget manager behind
// the tray items, over a recording main window.
#include "monitor/widgets/DesktopWidgets.h"

#include "LayoutCheck.h"
#include "TypingCheck.h"
#include "core/IniFile.h"
#include "core/TaskFile.h"
#include "core/WindowPlaces.h"
#include "monitor/ErrorHandler.h"
#include "monitor/schedule/TaskDispatch.h"
#include "monitor/services/TrayMenu.h"
#include "monitor/widgets/TableClockSet.h"
#include "monitor/widgets/TableSet.h"
#include "platform/StyleSheet.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>
#include <memory>

using namespace velmora;

namespace {

// Moments of one fixed day, Tuesday 15 December 2026, so expected dates, weekdays and day counts
// stay constant.
QDateTime at(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2026, 12, 15), QTime(h, m, s, ms));
}

// The assertion ends this helper alone: on failure the calling test is marked failed but runs on
// without the look.
void loadStyleSheet() {
    ASSERT_TRUE(velmora::applyStyleSheet());
}

// Every visible child lies inside its parent and no two visible siblings overlap (but for the
// picture the others are drawn over).
void expectTidy(QWidget* parent, const QString& background = QStringLiteral("Image1")) {
    // Direct children are enough, as geometry() is relative to the parent. isHidden() tells an
    // explicit hide from a parent that is not on screen yet, and isWindow() leaves out menus and
    // dialogs that are merely owned by the widget.
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QList<QWidget*> shown;
    for (QWidget* c : children)
        if (!c->isHidden() && !c->isWindow())
            shown << c;
    for (QWidget* c : shown) {
        EXPECT_TRUE(parent->rect().contains(c->geometry()))
            << parent->objectName().toStdString() << " / " << c->objectName().toStdString();
        // Comparing the names makes a pair count once instead of twice. Two siblings must have
        // different object names to be compared at all. The background picture is exempt from the
        // overlap check, but it still has to lie inside the parent.
        for (QWidget* other : shown)
            if (other != c && c->objectName() < other->objectName() &&
                c->objectName() != background && other->objectName() != background) {
                EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                    << c->objectName().toStdString() << " overlaps "
                    << other->objectName().toStdString();
            }
    }
}

// Stands in for the main window on both sides the widgets talk to: the tray menu's host and the
// receiver of alarms. It holds the clock, task file and settings the tests steer, and turns
// started programs and alarms into lines of text in calls. The other actions do nothing.
class FakeMain : public TrayMenuHost, public TaskActions {
public:
    // The folder must end in a slash, because the file names are simply appended to it.
    explicit FakeMain(const QString& folder)
        : folder_(folder), document_(folder + "Date.xml"), config_(folder + "Config.ini") {}
    const Clock& clock() const override { return clock_; }
    const QString& folder() const override { return folder_; }
    TaskFile* XMLDocument1() override { return &document_; }
    IniFile* ConfigIni() override { return &config_; }
    void LoadData() override {}
    void SpeakTime() override {}
    void setSpeakTimeWay(int) override {}
    void quit() override {}
    // Answers from the list a test fills, so a test decides whether the manager's window seems to
    // be open.
    bool windowExists(const QString& title) override { return windows.contains(title); }
    void closeWindows(const QString&) override {}
    void startProgram(const QString& path) override { calls << "start " + path; }
    void openUrl(const QUrl&) override {}

    void AlarmWork(const QString& Title, const QDateTime& AlarmTime, int SpeakTimeBool,
                   int AlarmBetween, const QString& Content, const QString& Music) override {
        // One line per alarm with the fields split by bars: title, moment, speak flag, ring
        // interval, content, music. Tests compare this text literally, so a change of format or
        // order here breaks them.
        calls << QStringLiteral("alarm %1|%2|%3|%4|%5|%6")
                     .arg(Title, AlarmTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                     .arg(SpeakTimeBool)
                     .arg(AlarmBetween)
                     .arg(Content, Music);
    }
    void OpenWork(int, const QString&, const OpenedTask&) override {}
    void ShutWork(int, int, int) override {}
    void BirthDayAlarm(const QString&, const BirthDate&, const QDateTime&, int, bool, int, int,
                       const QString&) override {}

    // Time stands still until a test sets it. The 250 milliseconds make remainders fall just short
    // of a full second, which shows whether a countdown rounds down.
    ManualClock clock_{at(8, 0, 0, 250)};
    QStringList windows;
    // The fixture's message box hook and error sink write here too, so the list holds alarms,
    // boxes, errors and program starts in the order they happened. Tests that compare the whole
    // list therefore also catch an unexpected extra call.
    QStringList calls;
    QString folder_;
    TaskFile document_;
    IniFile config_;
};

// Builds the chain the widgets need, from settings folder to main window, tray icon, tray menu and
// manager, for each test anew. Windows are reached through the manager's Form6(), Form7() and
// Form9(), which give null while a window is closed.
class DesktopWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // An empty but well-formed document, so load() succeeds and the tests begin without
        // countdown records.
        writeDate("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n</Root>\n");
        main_ = std::make_unique<FakeMain>(dir_.path() + "/");
        ASSERT_TRUE(main_->document_.load());
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        tray_ = std::make_unique<QSystemTrayIcon>(QIcon(picture));
        // The menu needs the icon and the main window, and the manager needs the menu, so this
        // order of creation cannot be changed.
        menu_ = std::make_unique<TrayMenu>(tray_.get(), *main_);
        widgets_ = std::make_unique<DesktopWidgets>(*main_, *main_, *menu_);
        // Message boxes become recorded lines instead of stopping the test in a modal loop. The
        // hook is static and captures this fixture, which is why TearDown() has to clear it.
        TForm10::messageBoxHook = [this](const QString& caption, const QString& text) {
            main_->calls << "box " + caption + " " + text;
        };
        setErrorSink([this](const QString& text) { main_->calls << "error " + text; });
    }
    void TearDown() override {
        // The manager goes first and the deferred deletions are carried out at once, while the
        // main window, the menu and the hooks still exist for a destructor to use. Only then are
        // the hooks emptied and the style sheet dropped, so the next test begins with neither.
        widgets_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TForm10::messageBoxHook = {};
        TForm8::fileDialogHook = {};
        setErrorSink({});
        qApp->setStyleSheet({});
    }
    // Replaces the whole file, since opening for writing truncates it. The FakeMain's loaded
    // document is not refreshed here; tests that call this later count on the widgets reading the
    // file again.
    void writeDate(const QByteArray& text) {
        QFile f(dir_.filePath("Date.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The fallback text tells a key that was not written from one written as "0" or as empty.
    QString config(const QString& section, const QString& key) {
        return main_->config_.readString(section, key, "(none)");
    }
    // Carries out pending deleteLater() calls. No event loop runs between a test's statements, so
    // a closed window would otherwise still exist when it is counted or its pointer is checked.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    static QSize screen() { return QGuiApplication::primaryScreen()->size(); }
    // Counts the existing top-level windows of one class, hidden ones included, so a window left
    // behind after a recreation shows up as a second one.
    template <class W> static int count() {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<W*>(w))
                ++n;
        return n;
    }
    static void mouse(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
        // The local position is worked out from where the widget is now, which matters in a drag,
        // as the window moves under the pointer. For a widget at (400, 50) the global point (470,
        // 120) becomes (70, 70). sendEvent() delivers at once, so the effect can be checked on the
        // next line.
        QMouseEvent e(type, QPointF(global - w->mapToGlobal(QPoint(0, 0))), QPointF(global), button,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // Members are destroyed in reverse order, so what is used by a later member outlives it, and
    // the folder is removed last.
    QTemporaryDir dir_;
    std::unique_ptr<FakeMain> main_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<TrayMenu> menu_;
    std::unique_ptr<DesktopWidgets> widgets_;
};

} // namespace

// ---- the analog clock control ---------------------------------------------------------------

TEST(BmpClockControl, StartsAsDocumented) {
    // The clock is declared before the control because the control goes on reading it and must not
    // outlive it.
    ManualClock clock(at(10, 0, 0));
    TBmpClock c(nullptr, clock);
    EXPECT_EQ(c.size(), QSize(100, 100));
    EXPECT_EQ(c.Picture().size(), QSize(100, 100));
    EXPECT_EQ(c.Picture().pixelColor(0, 0), QColor(255, 0, 255)); // the magenta surround
    EXPECT_EQ(c.TransParentColor(), 0xFF00FFu);
    EXPECT_FALSE(c.TransParent());
    EXPECT_EQ(c.Interval(), 100);
    EXPECT_TRUE(c.Active());
    EXPECT_TRUE(c.timer().isActive());
    EXPECT_EQ(c.BackGroundStyle(), bgPicture);
    EXPECT_TRUE(c.AutoCenter());
    EXPECT_EQ(c.ThemeStyle(), tsNone);
    EXPECT_EQ(c.RoundX(), 25);
    EXPECT_EQ(c.GMT(), 8);
    EXPECT_EQ(c.LocalGMT(), 8); // TZ=Asia/Shanghai
    EXPECT_EQ(c.Center()->X(), 50);
    const struct {
        THand* hand;
        int radius, back, width;
        // A TColor keeps red in its lowest byte: 0xFF0000 is the blue of the minute hand and
        // 0x0000FF the red of the second hand.
        TColor color;
    } hands[] = {{c.HourHand(), 25, 6, 2, 0x008000},
                 {c.MinuteHand(), 30, 6, 2, 0xFF0000},
                 {c.SecondHand(), 38, 11, 1, 0x0000FF}};
    for (const auto& h : hands) {
        EXPECT_EQ(h.hand->Radius(), h.radius);
        EXPECT_EQ(h.hand->BackRadius(), h.back);
        EXPECT_EQ(h.hand->Width(), h.width);
        EXPECT_EQ(h.hand->Color(), h.color);
    }
    EXPECT_EQ(c.CenterMark()->PointSize(), 4);
    EXPECT_EQ(c.CenterMark()->FillColor(), clBlack);
    EXPECT_EQ(c.CenterMark()->PenColor(), clWhite);

    // An empty picture is accepted without changing the size, while a real one sets the control to
    // its own measures.
    QImage empty;
    c.setPicture(empty);
    EXPECT_EQ(c.size(), QSize(100, 100));
    QImage big(150, 150, QImage::Format_RGB32);
    big.fill(Qt::white);
    c.setPicture(big);
    EXPECT_EQ(c.size(), QSize(150, 150));

    // Enabling drives both the timer and the active flag, so a disabled clock does not keep
    // stepping and an enabled one resumes by itself.
    c.setEnabled(false);
    EXPECT_FALSE(c.timer().isActive());
    EXPECT_FALSE(c.Active());
    c.setEnabled(true);
    EXPECT_TRUE(c.timer().isActive());
    EXPECT_TRUE(c.Active());
}

TEST(BmpClockControl, PaintsHandsMarkAndKeyedBackgroundPixelByPixel) {
    // At three o'clock both hands lie along the axes, so single pixels can be named without
    // working out slanted lines.
    ManualClock clock(at(3, 0, 0));
    TBmpClock c(nullptr, clock);
    // An odd size gives the face a true middle pixel at (50, 50). The white square covers 20 to 79
    // in both directions, and magenta stays around it as the colour to be keyed out.
    QImage face(101, 101, QImage::Format_RGB32);
    face.fill(QColor(255, 0, 255));
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 80; ++x)
            face.setPixelColor(x, y, Qt::white);
    c.setPicture(face);
    // Without the centre mark and the second hand, the pixels near the middle belong to the two
    // hands under test.
    c.setCenterPoint(false);
    c.setSecondHandEnabled(false);
    c.setColor(QColor(10, 20, 30));
    QImage frame = c.composeFrame();
    // Not keyed: the magenta stays.
    EXPECT_EQ(frame.pixelColor(2, 2), QColor(255, 0, 255));
    c.setTransParent(true);
    frame = c.composeFrame();
    EXPECT_EQ(frame.pixelColor(2, 2), QColor(10, 20, 30));
    EXPECT_EQ(frame.pixelColor(25, 25), QColor(Qt::white));
    // 03:00: the minute hand (blue, 30 long, tail 6) points up from (50, 50), the hour hand
    // (green, 25 long) to the right.
    const QColor blue(0, 0, 255), green(0, 128, 0);
    // The minute hand reaches from 50 - 30 = 20 down to its tail's end at 50 + 6 = 56, so 21, 40
    // and 55 are inside and 58 is past it.
    EXPECT_EQ(frame.pixelColor(50, 21), blue);
    EXPECT_EQ(frame.pixelColor(50, 40), blue);
    EXPECT_EQ(frame.pixelColor(50, 55), blue);
    EXPECT_NE(frame.pixelColor(50, 58), blue);
    // The hour hand ends at 50 + 25 = 75, which puts 74 inside and 78 outside; its tail reaches
    // back to 44, so 45 is covered.
    EXPECT_EQ(frame.pixelColor(74, 50), green);
    EXPECT_NE(frame.pixelColor(78, 50), green);
    EXPECT_EQ(frame.pixelColor(45, 50), green);
    // With the hole, the tail lies on the hand's own side: nothing drawn below the centre.
    c.setRoundHole(true);
    frame = c.composeFrame();
    EXPECT_NE(frame.pixelColor(50, 55), blue);
    EXPECT_EQ(frame.pixelColor(50, 40), blue);
    EXPECT_NE(frame.pixelColor(50, 50), blue);
    // The centre mark: a filled circle of radius 4 with a white rim, drawn over the hands.
    c.setCenterPoint(true);
    frame = c.composeFrame();
    // (51, 51) is well inside the radius of 4, while (50, 46) is exactly 4 above the centre and so
    // on the rim.
    EXPECT_EQ(frame.pixelColor(51, 51), QColor(Qt::black));
    EXPECT_EQ(frame.pixelColor(50, 46), QColor(Qt::white));
    // The face shows another zone's time: one hour back puts the hour hand at 2 o'clock.
    c.setLocalGMT(9);
    frame = c.composeFrame();
    EXPECT_NE(frame.pixelColor(74, 50), green);
}

TEST(BmpClockControl, EventsFollowTheRepaintInOrder) {
    // A tenth of a second before the hour: the next step to 10:00:00 changes second, minute and
    // hour together.
    ManualClock clock(at(9, 59, 59, 900));
    TBmpClock c(nullptr, clock);
    c.Loaded();
    QStringList seen;
    c.OnSecond = [&](TBmpClock*, quint16 s) { seen << QString("second %1").arg(s); };
    c.OnMinute = [&](TBmpClock*, quint16 m) { seen << QString("minute %1").arg(m); };
    c.OnHour = [&](TBmpClock*, quint16 h) { seen << QString("hour %1").arg(h); };
    c.OnTime = [&](TBmpClock*) { seen << "time"; };
    // The clock has not moved since loading, so no unit has changed and the step reports just the
    // time.
    c.StepTimeTimer();
    EXPECT_EQ(seen, QStringList{"time"});
    seen.clear();
    // The units are reported from the smallest to the largest, and the general time event comes
    // last.
    clock.set(at(10, 0, 0, 0));
    c.StepTimeTimer();
    EXPECT_EQ(seen, (QStringList{"second 0", "minute 0", "hour 10", "time"}));
    // The events follow the local time, not the zone the face shows.
    c.setLocalGMT(9);
    seen.clear();
    clock.set(at(10, 0, 1, 0));
    c.StepTimeTimer();
    EXPECT_EQ(seen, (QStringList{"second 1", "time"}));
}

// ---- the LED control ------------------------------------------------------------------------

TEST(LedControl, SettersAcceptOnlyPossibleGeometry) {
    // A setter that refuses a value keeps the old one. The limits tie height, width and thickness
    // together, so the order of the calls below decides what is accepted.
    TLEDFontNum led;
    EXPECT_EQ(led.size(), QSize(47, 38));
    EXPECT_EQ(led.Text(), "00");
    // An even height does not fit the segments, so 30 is raised to 31.
    led.setWordHeight(30);
    EXPECT_EQ(led.WordHeight(), 31);
    led.setThick(9);
    EXPECT_EQ(led.Thick(), 3); // 18 ≥ 17
    led.setWordWidth(6);
    EXPECT_EQ(led.WordWidth(), 17); // not wider than two thicknesses
    led.setWordWidth(7);
    EXPECT_EQ(led.WordWidth(), 7);
    // The width has to grow before the thickness: at width 7, a thickness of 4 needs more than 8
    // and would be refused.
    led.setWordWidth(17);
    led.setThick(4); // 31 − 16 + 1 = 16 is even
    EXPECT_EQ(led.Thick(), 4);
    led.setThick(5); // 31 − 20 + 1 = 12: even, and 19 < 31
    EXPECT_EQ(led.Thick(), 5);
    led.setWordHeight(19); // not higher than 4 × 5 − 1
    EXPECT_EQ(led.WordHeight(), 31);
}

TEST(LedControl, DrawsLitAndUnlitSegmentsAndSizesItself) {
    loadStyleSheet();
    QWidget parent;
    auto* led = new TLEDFontNum(&parent);
    parent.show();
    // With margins of 2, a cell of 17 by 29 and a gap of 4, the sizes below can be worked out by
    // hand.
    led->setOffSetX(2);
    led->setOffSetY(2);
    led->setThick(4);
    led->setSpace(4);
    led->setText("000-00:00:00");
    EXPECT_EQ(led->size(), QSize(210, 33));
    led->setText("8.");
    // 2 + 17 + 2 = 21 wide and 2 + 29 + 2 = 33 high: the point adds no cell of its own.
    EXPECT_EQ(led->size(), QSize(21, 33));
    const QColor light = toQColor(led->LightColor()), bg = toQColor(led->BGColor());
    QImage img = led->image();
    // Every point of every segment of "8" and of the point is lit; the colon dots are not.
    const ledfont::Segments d = ledfont::CalcSegments(2, 2, 17, 29, 4);
    // Eight polygons of six corners follow one another in the array, corner i of a polygon being
    // at polygon * 6 + i. Corners that fall outside the image are skipped.
    for (int polygon = 0; polygon < 8; ++polygon)
        for (int i = 0; i < 6; ++i) {
            const QPoint p = d[polygon * 6 + i];
            if (img.rect().contains(p)) {
                EXPECT_EQ(img.pixelColor(p), light) << polygon << " " << i;
            }
        }
    // Index 48 is the first corner after those eight polygons, where the colon's dots begin; one
    // pixel further in is inside the dot.
    EXPECT_EQ(img.pixelColor(d[8 * 6] + QPoint(1, 1)), bg);
    // "1" lights only the right segments; unlit ones appear in DarkColor when asked for.
    led->setText("1");
    img = led->image();
    // (10, 3) is halfway across the cell and one pixel below its upper edge, inside the top
    // segment that "1" leaves unlit.
    const QPoint topMiddle(2 + 8, 2 + 1);
    EXPECT_EQ(img.pixelColor(topMiddle), bg);
    // (13, 10) is 6 left of the cell's right edge and 8 below its top, inside the upper right
    // segment.
    EXPECT_EQ(img.pixelColor(2 + 17 - 6, 2 + 8), light);
    led->setDrawDarkColor(true);
    img = led->image();
    EXPECT_EQ(img.pixelColor(topMiddle), toQColor(led->DarkColor()));
    // A dark colour equal to the background draws nothing unlit; a light colour equal to it
    // lights nothing.
    led->setDarkColor(led->BGColor());
    led->setText("7");
    // "7" leaves the middle segment unlit, and (10, 18) lies in it; with both colours equal, no
    // trace of it may remain.
    EXPECT_EQ(led->image().pixelColor(2 + 8, 2 + 16), bg);
    led->setLightColor(led->BGColor());
    led->setText("8");
    EXPECT_EQ(led->image().pixelColor(topMiddle), bg);
    // Blanks take cells too; an empty text leaves only the margins.
    led->setText("   ");
    // Three cells, two gaps and both margins: 51 + 8 + 4 = 63.
    EXPECT_EQ(led->width(), 3 * 17 + 2 * 4 + 4);
    led->setText("");
    // No characters means minus one gap, so the width is 4 - 4 = 0, while the height stays.
    EXPECT_EQ(led->size(), QSize(2 * 2 - 4, 33));
}

// ---- the desktop windows --------------------------------------------------------------------

TEST_F(DesktopWidgetsTest, StartUpOpensAllThreeAtTheirDefaultPlaces) {
    loadStyleSheet();
    widgets_->openAtStart();
    ASSERT_TRUE(widgets_->Form6() && widgets_->Form7() && widgets_->Form9());
    // Beside the manager's window where the screen has room, else below its title bar and
    // buttons (this screen is narrow).
    const WidgetPlaces places =
        defaultWidgetPlaces(QGuiApplication::primaryScreen()->availableGeometry());
    // The expected places come from the same function and the same screen, so the check holds
    // whatever size the platform's screen has.
    EXPECT_EQ(widgets_->Form6()->pos(), places.tableClock);
    EXPECT_EQ(widgets_->Form9()->pos(), places.numClock);
    EXPECT_EQ(widgets_->Form7()->pos(), places.countDown);
    // The strip at the top of the manager's default frame, with its title bar and buttons. The
    // widgets have to leave this strip free; they may lie over the rest of that window.
    const QRect managerTop(
        managerDefaultFrame(QGuiApplication::primaryScreen()->availableGeometry()).topLeft(),
        QSize(ManagerDefaultSize.width(), ManagerTopStripHeight));
    for (QWidget* widget :
         {static_cast<QWidget*>(widgets_->Form6()), static_cast<QWidget*>(widgets_->Form7()),
          static_cast<QWidget*>(widgets_->Form9())})
        EXPECT_FALSE(widget->frameGeometry().intersects(managerTop))
            << widget->objectName().toStdString();
    EXPECT_EQ(widgets_->Form6()->size(), QSize(150, 150));
    EXPECT_EQ(widgets_->Form9()->size(), QSize(200, 75));
    EXPECT_EQ(widgets_->Form7()->size(), QSize(240, 76));
    EXPECT_EQ(widgets_->Form6()->windowTitle(), "桌面时钟");
    EXPECT_EQ(widgets_->Form9()->windowTitle(), "桌面数字时钟");
    EXPECT_EQ(widgets_->Form7()->windowTitle(), "桌面倒计时");
    // The tray item's tag and its check mark both say whether the widget is open, and the two have
    // to agree.
    for (QAction* item : {menu_->N9, menu_->N10, menu_->N12}) {
        EXPECT_EQ(TrayMenu::tag(item), 1);
        EXPECT_TRUE(item->isChecked());
    }
    // In the tray menu, after the quick reminders, in their order.
    const QList<QAction*> items = menu_->PopupActionBar1->actions();
    const int first = int(items.indexOf(menu_->N9));
    ASSERT_GE(first, 0);
    // Taking four neighbouring entries also proves that nothing has slipped in between the
    // widgets' items or before N1.
    EXPECT_EQ(items.mid(first, 4), (QList<QAction*>{menu_->N9, menu_->N12, menu_->N10, menu_->N1}));
    for (DesktopWindow* w : std::initializer_list<DesktopWindow*>{
             widgets_->Form6(), widgets_->Form7(), widgets_->Form9()}) {
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(w->windowFlags().testFlag(Qt::Tool)); // no taskbar or pager entry
        EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        expectTidy(w);
        test::expectLegible(w);
        // See-through outside the face or the panel's corners, solid inside.
        EXPECT_FALSE(w->mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(w->mask().contains(QPoint(w->width() / 2, w->height() / 2)));
    }
    // The settings hold no opacity yet, so these are the defaults. The settings dialog starts its
    // slider from the same 235 and 210.
    EXPECT_EQ(widgets_->Form9()->windowOpacity(), 235 / 255.0);
    EXPECT_NEAR(widgets_->Form7()->windowOpacity(), 210 / 255.0, 1e-3);
    // The clock keeps its grey surround out and its hands on the face.
    TForm6* clock = widgets_->Form6();
    // Alpha 0 near the corner means the surround is cut away, and 255 at (75, 30) means the face
    // itself is solid.
    const QImage frame = clock->BmpClock1->composeFrame();
    EXPECT_EQ(qAlpha(frame.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(75, 30)), 255);
    EXPECT_EQ(clock->BmpClock1->HourHand()->Color(), clNone);
    EXPECT_EQ(clock->BmpClock1->SecondHand()->Width(), 0);
    const QStringList menu = {"置顶", "固定", "隐藏时钟", "主界面"};
    QStringList captions;
    for (QAction* a : clock->PopupMenu->actions())
        captions << a->text();
    EXPECT_EQ(captions, menu);
}

TEST_F(DesktopWidgetsTest, NoWidgetOpensWhenTheirFlagsAreOff) {
    // The countdown uses two sections: its open flag is in TableCountDown, while its place,
    // opacity and topmost flag are in CountDown. Writing the flag to the wrong one would leave the
    // window opening as before.
    for (const char* section : {"TableClock", "TableCountDown", "NumClock"})
        main_->config_.writeBool(section, "open", false);
    widgets_->openAtStart();
    EXPECT_FALSE(widgets_->Form6() || widgets_->Form7() || widgets_->Form9());
    for (QAction* item : {menu_->N9, menu_->N10, menu_->N12}) {
        EXPECT_EQ(TrayMenu::tag(item), 0);
        EXPECT_FALSE(item->isChecked());
    }
}

TEST_F(DesktopWidgetsTest, StoredPositionsAreCheckedAgainstTheScreen) {
    const QSize s = screen();
    // Left and top are judged separately. A left edge 41 pixels inside the right border is kept,
    // while a top of -106 is too far out and is replaced on its own.
    main_->config_.writeInteger("TableClock", "left", s.width() - 41);
    main_->config_.writeInteger("TableClock", "top", -106);
    main_->config_.writeInteger("NumClock", "top", -51);
    // 356 does not fit one byte; what remains of it is 356 - 256 = 100.
    main_->config_.writeInteger("NumClock", "AlphaBlendValue", 256 + 100);
    main_->config_.writeInteger("NumClock", "HourStyle", 24);
    widgets_->openAtStart();
    EXPECT_EQ(widgets_->Form6()->pos(), QPoint(s.width() - 41, 50));
    // The stored top of -51 is refused and no left is stored, so both coordinates fall back.
    EXPECT_EQ(widgets_->Form9()->pos(), QPoint(s.width() - 260, 300));
    EXPECT_NEAR(widgets_->Form9()->windowOpacity(), 100 / 255.0, 1e-3); // low 8 bits
    EXPECT_EQ(widgets_->Form9()->Tag, 24);
}

TEST_F(DesktopWidgetsTest, DragMovesAndWritesThePositionOnceAtTheEnd) {
    widgets_->openAtStart();
    TForm6* w = widgets_->Form6();
    const QPoint start = w->pos();
    // The events go to the clock control that covers the window, as a real press would; the window
    // has to move although its child receives the mouse.
    QWidget* face = w->BmpClock1;
    const QPoint press = start + QPoint(70, 70);
    mouse(face, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    // Both moves are measured from the press, not from one another: the end is (-50, 20), not the
    // sum (-80, 30).
    mouse(face, QEvent::MouseMove, press + QPoint(-30, 10), Qt::NoButton, Qt::LeftButton);
    mouse(face, QEvent::MouseMove, press + QPoint(-50, 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w->pos(), start + QPoint(-50, 20));
    EXPECT_EQ(config("TableClock", "left"), "(none)"); // not while dragging
    mouse(face, QEvent::MouseButtonRelease, press + QPoint(-50, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(config("TableClock", "left").toInt(), start.x() - 50);
    EXPECT_EQ(config("TableClock", "top").toInt(), start.y() + 20);

    // The right button never moves it.
    const QPoint now = w->pos();
    mouse(face, QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    mouse(face, QEvent::MouseMove, press + QPoint(40, 40), Qt::NoButton, Qt::RightButton);
    mouse(face, QEvent::MouseButtonRelease, press + QPoint(40, 40), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(w->pos(), now);

    // Locked: nothing moves and nothing is written; two clicks unlock it again.
    w->N3->trigger();
    EXPECT_EQ(w->N3->text(), "解除固定");
    EXPECT_EQ(config("TableClock", "Fixed"), "1");
    // The file's bytes are compared, which would also reveal values being written to it. The
    // snapshot is taken after locking, as that step itself writes the Fixed flag.
    QFile file(dir_.filePath("Config.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // The same gesture that would move an unlocked window; in the locked state even the release
    // must not store a position.
    mouse(face, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    mouse(face, QEvent::MouseMove, press + QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
    mouse(face, QEvent::MouseButtonRelease, press + QPoint(40, 40), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(w->pos(), now);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    w->N3->trigger();
    EXPECT_EQ(w->N3->text(), "固定");
    EXPECT_EQ(config("TableClock", "Fixed"), "0");
}

TEST_F(DesktopWidgetsTest, TopmostOnAndOffRecreatesAnOrdinaryWindowAtTheSavedPlace) {
    // A stored place, away from the fallback, shows that the recreated window reads its position
    // from the settings.
    main_->config_.writeInteger("CountDown", "left", 100);
    main_->config_.writeInteger("CountDown", "top", 120);
    widgets_->openAtStart();
    // The guarded pointer turns null when the window is destroyed, which tells a new window from
    // an old one with changed flags.
    QPointer<TForm7> old = widgets_->Form7();
    old->N3->trigger();
    EXPECT_EQ(old->N3->text(), "取消置顶");
    EXPECT_TRUE(old->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(config("CountDown", "AllTop"), "1");
    // A new window made now comes up topmost.
    old->N3->trigger();
    // Switching topmost off replaces the window, while switching it on kept the old one. The old
    // window is deleted later, so without settling it would still be alive and be counted.
    settle();
    EXPECT_TRUE(old.isNull());
    TForm7* now = widgets_->Form7();
    ASSERT_TRUE(now);
    EXPECT_EQ(config("CountDown", "AllTop"), "0");
    EXPECT_FALSE(now->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(now->N3->text(), "置顶");
    EXPECT_EQ(now->pos(), QPoint(100, 120));
    EXPECT_EQ(count<TForm7>(), 1);
    // The replacement is not a closing: the tray item must still say that the countdown is open.
    EXPECT_EQ(TrayMenu::tag(menu_->N10), 1);
}

TEST_F(DesktopWidgetsTest, HideTrayToggleAndReconciliationKeepTagsAndFlags) {
    widgets_->openAtStart();
    // Hide: open written false, the item unchecked.
    widgets_->Form9()->N2->trigger();
    settle();
    // Hiding from the window's own menu has to do the same as its tray item: close the window,
    // store the flag and clear the mark.
    EXPECT_FALSE(widgets_->Form9());
    EXPECT_EQ(config("NumClock", "open"), "0");
    EXPECT_EQ(TrayMenu::tag(menu_->N12), 0);
    EXPECT_FALSE(menu_->N12->isChecked());
    // A reconciliation leaves it closed while the flag is false.
    widgets_->reconcile();
    EXPECT_FALSE(widgets_->Form9());

    // The tray item twice: open, then closed, leaving open = false.
    menu_->N9->trigger();
    settle();
    // The clock was open from the start, so the first click closes it and the second opens it
    // again.
    EXPECT_FALSE(widgets_->Form6());
    EXPECT_FALSE(menu_->N9->isChecked());
    EXPECT_EQ(config("TableClock", "open"), "0");
    menu_->N9->trigger();
    EXPECT_TRUE(widgets_->Form6());
    EXPECT_TRUE(menu_->N9->isChecked());
    EXPECT_EQ(config("TableClock", "open"), "1");
    EXPECT_EQ(count<TForm6>(), 1);
    menu_->N9->trigger();
    settle();
    EXPECT_EQ(count<TForm6>(), 0);
    EXPECT_EQ(config("TableClock", "open"), "0");

    // The manager changed the flags: open what is set, close what is cleared, keep the rest.
    QPointer<TForm7> countdown = widgets_->Form7();
    // The flags are changed in the settings alone, with no menu involved; reconcile() has to find
    // the differences by itself.
    main_->config_.writeBool("TableClock", "open", true);
    main_->config_.writeBool("NumClock", "open", true);
    widgets_->reconcile();
    settle();
    EXPECT_TRUE(widgets_->Form6() && widgets_->Form9());
    // The same pointer proves that an open window whose flag is still set is left alone rather
    // than closed and made again.
    EXPECT_EQ(widgets_->Form7(), countdown.data());
    main_->config_.writeBool("TableCountDown", "open", false);
    widgets_->reconcile();
    settle();
    EXPECT_TRUE(countdown.isNull());
    EXPECT_EQ(TrayMenu::tag(menu_->N10), 0);
    // The clock and the digital clock remain. Counting the three classes together also reveals a
    // duplicate.
    EXPECT_EQ(count<TForm6>() + count<TForm7>() + count<TForm9>(), 2);
}

TEST_F(DesktopWidgetsTest, MainItemStartsTheManagerUnlessItsWindowExists) {
    widgets_->openAtStart();
    // With this title in the list the manager counts as running, so the menu item starts nothing.
    main_->windows << "Velmora电脑闹钟";
    widgets_->Form6()->Z1->trigger();
    EXPECT_TRUE(main_->calls.isEmpty());
    main_->windows.clear();
    // Another widget's menu leads to the same action, and the program is started from the folder
    // the main window names.
    widgets_->Form7()->N6->trigger();
    EXPECT_EQ(main_->calls, QStringList{"start " + main_->folder_ + "Tikora"});
}

TEST_F(DesktopWidgetsTest, DigitalClockShowsTimeDateAndHalfOfDay) {
    // Half past midnight is the awkward case of the 12-hour clock: hour 0 has to be shown as 12
    // and still count as the first half of the day.
    main_->clock_.set(at(0, 30, 0));
    widgets_->openAtStart();
    TForm9* w = widgets_->Form9();
    // Three blanks stand in until the first step. The tests call the timer's handler themselves
    // instead of waiting out the second.
    EXPECT_EQ(w->LEDFontNum1->Text(), "   ");
    EXPECT_EQ(w->timer.interval(), 1000);
    EXPECT_TRUE(w->timer.isActive());
    w->NumClockTimerProc();
    EXPECT_EQ(w->LEDFontNum1->Text(), "12:30:00");
    EXPECT_EQ(w->LEDFontNum1->size(), QSize(136, 33));
    EXPECT_EQ(w->Label1->text(), "2026年12月15日");
    EXPECT_EQ(w->Label2->text(), QStringLiteral("星期二"));
    EXPECT_EQ(w->Label3->text(), QStringLiteral("上午"));
    w->Tag = 13; // no style: the digits stay, the labels go on
    // The hour changes although the digits may not, so the label for the half of the day shows
    // that the rest of the handler still runs.
    main_->clock_.set(at(13, 0, 0));
    w->NumClockTimerProc();
    EXPECT_EQ(w->LEDFontNum1->Text(), "12:30:00");
    EXPECT_EQ(w->Label3->text(), QStringLiteral("下午"));
    loadStyleSheet();
    expectTidy(w);
    // The 24-hour clock shows no half of the day.
    w->Tag = 24;
    w->NumClockTimerProc();
    EXPECT_EQ(w->LEDFontNum1->Text(), "13:00:00");
    EXPECT_TRUE(w->Label3->text().isEmpty());
    expectTidy(w);
}

TEST_F(DesktopWidgetsTest, PersonalSettingsPreviewApplyAndSave) {
    loadStyleSheet();
    widgets_->openAtStart();
    TForm9* clock = widgets_->Form9();
    {
        // Each dialog lives in its own block, so it is gone before the next one opens on the same
        // window.
        TForm10 dialog(TForm10::ForNumClock, main_->config_, clock);
        dialog.show();
        EXPECT_EQ(dialog.size(), QSize(348, 103));
        expectTidy(&dialog);
        EXPECT_EQ(dialog.TrackBar1->value(), 235);
        EXPECT_TRUE(dialog.Radio_12->isChecked());
        dialog.TrackBar1->setValue(100);
        EXPECT_NEAR(clock->windowOpacity(), 100 / 255.0, 1e-3); // at once
        // Cancelling writes nothing. It does not take back the preview either, as the next dialog
        // shows.
        dialog.Button_CancelClick();
        EXPECT_EQ(config("NumClock", "AlphaBlendValue"), "(none)");
    }
    {
        TForm10 dialog(TForm10::ForNumClock, main_->config_, clock);
        dialog.show();
        dialog.Radio_24->click();
        dialog.Button_SaveAndGo->click();
        dialog.Button_Save->click();
        // Two buttons were clicked and one box was recorded, so just one of them confirms with a
        // message.
        EXPECT_EQ(main_->calls, QStringList{"box 提示 保存成功！"});
        EXPECT_EQ(clock->Tag, 24);
        EXPECT_EQ(config("NumClock", "HourStyle"), "24");
        // The slider was not touched in this dialog: the 100 is carried over from the first one's
        // preview.
        EXPECT_EQ(config("NumClock", "AlphaBlendValue"), "100");
    }
    main_->calls.clear();
    {
        TForm10 dialog(TForm10::ForCountDown, main_->config_, widgets_->Form7());
        dialog.show();
        // The choice between 12 and 24 hours has no meaning for a countdown, so the shared dialog
        // hides it in this mode.
        EXPECT_TRUE(dialog.Radio_12->isHidden() && dialog.Radio_24->isHidden() &&
                    dialog.sLabel1->isHidden());
        EXPECT_EQ(dialog.TrackBar1->value(), 210);
        dialog.TrackBar1->setValue(180);
        dialog.Button_Save->click();
        EXPECT_EQ(main_->calls, QStringList{"box 提示 保存成功！"});
        EXPECT_EQ(config("CountDown", "AlphaBlendValue"), "180");
        // The digital clock's value is checked again to show that the two modes save to separate
        // sections.
        EXPECT_EQ(config("NumClock", "AlphaBlendValue"), "100");
    }
}

TEST_F(DesktopWidgetsTest, SettingsDialogsLayoutIsTidyWithTheProgramsLook) {
    loadStyleSheet();
    widgets_->openAtStart();
    for (const TForm10::Mode mode : {TForm10::ForNumClock, TForm10::ForCountDown}) {
        SCOPED_TRACE(mode);
        // Both modes use one dialog class, which works on the window it is given; the cast gives
        // the two branches a common type.
        QWidget* window = mode == TForm10::ForNumClock ? static_cast<QWidget*>(widgets_->Form9())
                                                       : widgets_->Form7();
        TForm10 dialog(mode, main_->config_, window);
        dialog.show();
        test::expectTidyLayout(&dialog);
    }
    TForm8 dialog(*widgets_);
    // The constructor leaves the stored values to fill(), which has to run before the dialog is
    // shown or saved.
    dialog.fill();
    dialog.show();
    test::expectTidyLayout(&dialog);
    // With the custom interval's panel and a long ringtone path.
    dialog.Button_UserDefined->click();
    // The hook answers in place of the file dialog, which would otherwise wait for a user. The
    // long path tests whether the layout holds when a field's content is wider than the field.
    TForm8::fileDialogHook = [] { return QStringLiteral("/home/user/音乐/铃声/清晨的鸟鸣.mp3"); };
    dialog.Button_ChooseClick();
    test::expectTidyLayout(&dialog);
}

TEST_F(DesktopWidgetsTest, TheCountdownsDateAndTimeTakeTypingAndTheDateItsCalendar) {
    TForm8 dialog(*widgets_);
    dialog.fill();
    dialog.show();
    // Typing goes to the active window, so the dialog is activated and waited for before keys are
    // sent.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    expectEveryTimeFieldTakesTyping(&dialog, "TForm8");
    int calendars = 0;
    expectEveryCalendarOpensByKeyboard(&dialog, "TForm8", &calendars);
    // The date has a calendar to open and the time has none, so exactly one must be found.
    EXPECT_EQ(calendars, 1);
}

TEST_F(DesktopWidgetsTest, OpacityShowsInATipBelowTheThumbWhileDragged) {
    loadStyleSheet();
    widgets_->openAtStart();
    TForm10 dialog(TForm10::ForNumClock, main_->config_, widgets_->Form9());
    dialog.show();
    QSlider* bar = dialog.TrackBar1;
    // Qt's tip window is a private class, so it is found by its class name among the visible
    // top-level widgets. Null means that no tip is showing.
    const auto tip = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    // The thumb is not a widget. Its rectangle is asked of the style with the slider's present
    // state, then moved to screen coordinates to be comparable with the tip's position.
    const auto thumb = [bar] {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        const QRect r =
            bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
        return QRect(bar->mapToGlobal(r.topLeft()), r.size());
    };
    EXPECT_EQ(tip(), nullptr);
    // Marking the slider as held makes the position changes below count as dragging, without mouse
    // events that would depend on the thumb's exact place.
    bar->setSliderDown(true);
    for (const int value : {100, 200}) {
        bar->setSliderPosition(value);
        const QWidget* shown = tip();
        ASSERT_NE(shown, nullptr) << value;
        EXPECT_EQ(QToolTip::text(), QString::number(value));
        const QRect handle = thumb();
        // The tip has to begin at or below the thumb's lower edge and may start at most one thumb
        // width to the side of its centre.
        EXPECT_GE(shown->y(), handle.bottom()) << "the tip covers the thumb";
        EXPECT_LE(std::abs(shown->x() - handle.center().x()), handle.width()) << "not below it";
    }
    bar->setSliderDown(false);
    // A tip does not have to vanish at once, so up to two seconds are allowed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip() == nullptr; }, 2000));
    EXPECT_EQ(dialog.TrackBar1->value(), 200);
}

TEST_F(DesktopWidgetsTest, CountdownWithoutRecordCountsToTheNextGaokao) {
    widgets_->openAtStart();
    TForm7* w = widgets_->Form7();
    EXPECT_EQ(w->Label1->text(), "距离2027高考仅剩");
    // The label is centred in the window's width of 240, whatever width the font gives its text.
    EXPECT_EQ(w->Label1->x(), (240 - w->Label1->width()) / 2);
    EXPECT_TRUE(w->timer.isActive());
    w->CountDownTimerProc(); // at 08:00:00.250 on 15 December 2026
    // From 15 December to 7 June are 16 + 31 + 28 + 31 + 30 + 31 + 7 = 174 days, and the target is
    // at 09:00. The rest of 59 minutes and 59.75 seconds is cut down, not rounded.
    EXPECT_EQ(w->LEDFontNum1->Text(), "174-00:59:59");
    EXPECT_TRUE(w->timer.isActive());
    EXPECT_TRUE(main_->calls.isEmpty());
}

TEST_F(DesktopWidgetsTest, TheManagersNextCountdownShowsUntilTheWidgetHasOneOfItsOwn) {
    widgets_->openAtStart();
    TForm7* w = widgets_->Form7();
    EXPECT_EQ(w->Label1->text(), "距离2027高考仅剩");
    // Builds one record of the manager. Date is a day number, in which 46372 is 16 December 2026,
    // and a time of 0.5 is noon.
    auto countdown = [](const char* guid, const char* title, const char* date, const char* state) {
        return QByteArray("<CountDown><GUID>") + guid + "</GUID><Title>" + title +
               "</Title><Date>" + date + "</Date><Time>0.5</Time><Cycle>8</Cycle><State>" + state +
               "</State><Content>考完了</Content></CountDown>";
    };
    // The manager saves countdowns (one switched off, one that has ended) and says so.
    writeDate("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>" +
              countdown("A", "期末考试", "46373", "1") + countdown("B", "关掉的", "46371", "0") +
              countdown("C", "已过去", "46370", "1") + countdown("D", "考驾照", "46372", "1") +
              "</Root>\n");
    // Of the four, B on the 15th is switched off and C on the 14th is over. D on the 16th comes
    // before A on the 17th, so D is shown although it stands last in the file.
    widgets_->tasksChanged();
    EXPECT_EQ(widgets_->Form7(), w); // the same window, counting anew
    EXPECT_EQ(w->Label1->text(), "考驾照");
    w->CountDownTimerProc(); // 08:00:00.250 on 15 December; ends 16 December at 12:00
    // 1 day, 3 hours, 59 minutes and 59.75 seconds remain, shown without the fraction.
    EXPECT_EQ(w->LEDFontNum1->Text(), "001-03:59:59");
    // Its end rings through the schedule, not a second time through the widget.
    main_->clock_.set(QDateTime(QDate(2026, 12, 16), QTime(12, 0, 0, 500)));
    // Half a second past the end, a countdown of the widget's own would have rung by now; this one
    // belongs to the manager.
    w->CountDownTimerProc();
    EXPECT_TRUE(main_->calls.isEmpty()) << main_->calls.join('\n').toStdString();

    // A desktop countdown of its own wins, read on the widgets' notification.
    main_->clock_.set(at(9, 0, 0));
    // The manager's record stays in the file, so the new title shows precedence and not a lack of
    // choice. 46371.5 is noon on the 15th, still ahead of nine o'clock.
    writeDate("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>" +
              countdown("D", "考驾照", "46372", "1") +
              "<TableCountDown><Title>回家</Title><DateTime>46371.5</DateTime><Way>1</Way>"
              "</TableCountDown></Root>\n");
    widgets_->reconcile();
    EXPECT_EQ(w->Label1->text(), "回家");
    widgets_->tasksChanged(); // stays with its own
    EXPECT_EQ(w->Label1->text(), "回家");
}

TEST_F(DesktopWidgetsTest, ACountdownMomentThatIsNoNumberIsToldInChineseNamingFileAndField) {
    writeDate("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><TableCountDown><Title>考试"
              "</Title><DateTime>abc</DateTime><Way>1</Way></TableCountDown></Root>\n");
    widgets_->openAtStart();
    TForm7* w = widgets_->Form7();
    // One error, not one for each attempt to read the field.
    ASSERT_EQ(main_->calls.size(), 1);
    const QString error = main_->calls[0];
    EXPECT_TRUE(error.startsWith("error ")) << error.toStdString();
    // File, element, field and the offending text have to appear, so a user can find the place to
    // correct.
    for (const char* part : {"Date.xml", "TableCountDown", "DateTime", "“abc”"})
        EXPECT_TRUE(error.contains(QString::fromUtf8(part))) << part << ": " << error.toStdString();
    EXPECT_FALSE(error.contains("floating point"));
    // Without a valid moment there is nothing to count to, so the timer stays off and the error is
    // not repeated each second.
    EXPECT_FALSE(w->timer.isActive());
}

TEST_F(DesktopWidgetsTest, CountdownSettingsCreateThenUpdateAndTheAlarmRingsOnce) {
    loadStyleSheet();
    widgets_->openAtStart();
    // The saved record takes both its identifier and its start from this moment, so the
    // milliseconds return in the checks below.
    main_->clock_.set(at(10, 0, 0, 250));
    {
        TForm8 dialog(*widgets_);
        dialog.fill();
        dialog.show();
        EXPECT_EQ(dialog.size(), QSize(433, 254));
        EXPECT_EQ(dialog.windowTitle(), "桌面倒计时设置");
        expectTidy(&dialog);
        // No desktop countdown is stored yet, so saving will add a record instead of changing one.
        EXPECT_EQ(dialog.saveMode, TForm8::Create);
        EXPECT_TRUE(dialog.RadioButton1->isChecked());
        EXPECT_FALSE(dialog.ComboBox_Day->isEnabled());
        // The two radio buttons switch between a fixed date and a duration, and the fields of the
        // other way are disabled.
        dialog.RadioButton2->click();
        EXPECT_TRUE(dialog.ComboBox_Day->isEnabled());
        EXPECT_FALSE(dialog.DateTimePicker1->isEnabled());
        dialog.Edit_Title->setText("下课");
        dialog.Edit_TipWord->setText("下课了");
        dialog.ComboBox_Min->setEditText("1");
        dialog.ComboBox_Sec->setEditText("30");
        dialog.Button_AlwayAlarm->click();
        dialog.Button_SaveClick();
        EXPECT_TRUE(dialog.saved());
    }
    // A separate reader loads the file from disk, so the checks see what was really written.
    TaskFile file(dir_.filePath("Date.xml"));
    ASSERT_TRUE(file.load());
    XmlElement e = file.root().child(0);
    EXPECT_EQ(e.name(), "TableCountDown");
    EXPECT_EQ(e.field("AlarmBetween"), "-3");
    // The identifier is the moment of saving, from the year down to milliseconds: 2026-12-15
    // 10:00:00.250.
    EXPECT_EQ(e.field("GUID"), "20261215100000250");
    // One minute and 30 seconds make 90, which puts the end at 10:01:30.250.
    EXPECT_EQ(e.field("SumSec"), "90");

    // The window made anew reads it and rings once, within 10:01:30.
    widgets_->recreate(DesktopWidget::CountDown);
    settle();
    EXPECT_EQ(count<TForm7>(), 1);
    TForm7* w = widgets_->Form7();
    EXPECT_EQ(w->Label1->text(), "下课");
    // 1.245 seconds remain, shown as one.
    main_->clock_.set(at(10, 1, 29, 5));
    w->CountDownTimerProc();
    EXPECT_EQ(w->LEDFontNum1->Text(), "000-00:00:01");
    main_->clock_.set(at(10, 1, 30, 5)); // before the target's millisecond, within its second
    w->CountDownTimerProc();
    // Two more steps, one in the same second and one after it, must not ring again.
    main_->clock_.set(at(10, 1, 30, 900));
    w->CountDownTimerProc();
    main_->clock_.set(at(10, 1, 31, 5));
    w->CountDownTimerProc();
    // Comparing the whole list proves a single alarm. With no ringtone chosen, the default's name
    // is passed on.
    EXPECT_EQ(main_->calls,
              QStringList{"alarm 桌面倒计时|2026-12-15 10:01:30|0|-3|下课了|默认铃声"});
    EXPECT_EQ(w->LEDFontNum1->Text(), "000-00:00:00");
    EXPECT_FALSE(w->timer.isActive());

    // Opened again: update mode, the stored ring mode selected; saving stores the choice.
    {
        TForm8 dialog(*widgets_);
        dialog.fill();
        EXPECT_EQ(dialog.saveMode, TForm8::Update);
        EXPECT_TRUE(dialog.RadioButton2->isChecked());
        EXPECT_TRUE(dialog.Button_NoAlarm->isChecked());
        EXPECT_TRUE(dialog.Panel_UserDefined->isHidden());
        EXPECT_EQ(dialog.ComboBox_UserDefined->currentText(), "5");
        EXPECT_EQ(dialog.ComboBox_Min->currentText(), "1");
        EXPECT_EQ(dialog.ComboBox_Sec->currentText(), "30");
        dialog.Button_UserDefined->click();
        dialog.ComboBox_UserDefined->setEditText("10");
        // Replaces the file dialog with a fixed answer; TearDown() clears the hook again.
        TForm8::fileDialogHook = [] { return QStringLiteral("/music/ring.mp3"); };
        dialog.Button_ChooseClick();
        // Going back to a fixed date enables the two pickers and makes the typed duration count no
        // more.
        dialog.RadioButton1->click();
        dialog.DateTimePicker1->setDate(QDate(2026, 12, 16));
        dialog.DateTimePicker2->setTime(QTime(18, 0, 0));
        dialog.Button_SaveClick();
    }
    ASSERT_TRUE(file.load());
    e = file.root().child(0);
    // Still one record: updating changed the existing element instead of adding a second.
    EXPECT_EQ(file.root().childCount(), 1);
    EXPECT_EQ(e.field("AlarmBetween"), "10");
    EXPECT_EQ(e.field("Way"), "1");
    EXPECT_EQ(e.field("Music"), "/music/ring.mp3");
    // 46372 is 16 December and 0.75 of a day is 18:00.
    EXPECT_EQ(e.field("DateTime"), "46372.75");
    widgets_->recreate(DesktopWidget::CountDown);
    settle();
    // A third dialog reads the record back, which checks loading of the custom interval, the
    // chosen file and the time against what was saved.
    TForm8 dialog(*widgets_);
    dialog.fill();
    EXPECT_TRUE(dialog.Button_UserDefined->isChecked());
    EXPECT_FALSE(dialog.Panel_UserDefined->isHidden());
    EXPECT_EQ(dialog.ComboBox_UserDefined->currentText(), "10");
    EXPECT_EQ(dialog.ComboBox_Music->currentText(), "/music/ring.mp3");
    EXPECT_EQ(dialog.DateTimePicker2->time(), QTime(18, 0, 0));
}

TEST_F(DesktopWidgetsTest, ACountdownFileThatDoesNotParseIsReportedAndNeverWritten) {
    widgets_->openAtStart();
    // The inner element is not closed, so the text is no well-formed document. It is written after
    // the widgets have opened, so that the error counted below comes from the dialog.
    const QByteArray broken = "<Root><TableCountDown></Root>";
    writeDate(broken);
    TForm8 dialog(*widgets_);
    dialog.fill();
    dialog.Button_SaveClick();
    EXPECT_FALSE(dialog.saved());
    // Filling and saving together give one error, so saving after a failed load adds no second
    // message.
    ASSERT_EQ(main_->calls.size(), 1);
    EXPECT_TRUE(main_->calls[0].startsWith("error "));
    QFile f(dir_.filePath("Date.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Byte for byte the same: a user's damaged file is kept for repair rather than being replaced
    // by a new document.
    EXPECT_EQ(f.readAll(), broken);
}
