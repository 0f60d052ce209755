// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop widgets' see-through parts on a real X server (a private Xvfb, Qt's xcb platform),
// without and with a compositing manager (xcompmgr): clicks beside the clock face must reach the
// window below, so the window takes input only on its opaque pixels in both cases.
#include "PrivateXvfb.h"
#include "core/IniFile.h"
#include "core/TaskFile.h"
#include "monitor/widgets/NumClock.h"
#include "monitor/widgets/TableClock.h"
#include "platform/Compositor.h"
#include "platform/InputShape.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace velmora {
namespace {

class Host : public WidgetHost {
public:
    explicit Host(const QString& folder)
        : config_(folder + "Config.ini"), tasks_(folder + "Date.xml") {}
    const Clock& clock() const override { return clock_; }
    IniFile& config() override { return config_; }
    TaskFile& taskFile() override { return tasks_; }
    void AlarmWork(const QString&, const QDateTime&, int, int, const QString&,
                   const QString&) override {}
    void startManager() override {}
    void widgetHidden(DesktopWidget) override {}
    void recreate(DesktopWidget) override {}

private:
    ManualClock clock_{QDateTime(QDate(2026, 12, 15), QTime(10, 8, 30))};
    IniFile config_;
    TaskFile tasks_;
};

bool waitFor(const std::function<bool()>& condition, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The input shape the server holds for the window once it is shown and cut to its face (the
// native window as it is now: QWidget::winId() may still name one that went).
std::optional<QRegion> settledInputShape(DesktopWindow* window) {
    const auto shape = [window] { return inputShapeOf(window->windowHandle()->winId()); };
    waitFor([&] { return shape() && shape()->boundingRect() != window->rect(); }, 2000);
    return shape();
}

std::optional<QRegion> shownInputShape(DesktopWindow* window) {
    window->FormShow();
    return settledInputShape(window);
}

TEST(DesktopShapeX11, WidgetsTakeClicksOnlyOnTheirFaceWithAndWithoutACompositor) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Host host(dir.path() + "/");
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        QProcess compositor;
        if (composited) {
            compositor.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(compositor.waitForStarted(5000));
            ASSERT_TRUE(waitFor(compositorRunning, 5000)) << "xcompmgr did not take the screen";
        } else {
            ASSERT_FALSE(compositorRunning());
        }

        QPointer<TForm6> clock = new TForm6(host);
        EXPECT_EQ(clock->perPixelAlpha(), composited);
        const std::optional<QRegion> shape = shownInputShape(clock);
        ASSERT_TRUE(shape);
        EXPECT_EQ(*shape, opaqueRegion(clock->BmpClock1->background()));
        EXPECT_TRUE(shape->contains(QPoint(75, 75))); // the face
        for (const QPoint corner : {QPoint(2, 2), QPoint(147, 2), QPoint(2, 147), QPoint(147, 147)})
            EXPECT_FALSE(shape->contains(corner)) << corner.x() << "," << corner.y();

        // The digital clock's rounded corners likewise.
        QPointer<TForm9> digital = new TForm9(host);
        const std::optional<QRegion> panel = shownInputShape(digital);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(panel->contains(QPoint(100, 37)));
        EXPECT_FALSE(panel->contains(QPoint(0, 0)));
        EXPECT_FALSE(panel->contains(QPoint(199, 74)));

        // Made topmost, the window keeps its input shape.
        clock->topmostClick();
        const std::optional<QRegion> topmost = settledInputShape(clock);
        ASSERT_TRUE(topmost);
        EXPECT_FALSE(topmost->contains(QPoint(2, 2)));

        delete clock.data();
        delete digital.data();
        if (composited) {
            compositor.terminate();
            compositor.waitForFinished(5000);
        }
    }
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    return velmora::test::runTestsOnPrivateXvfb<QApplication>(argc, argv);
}
