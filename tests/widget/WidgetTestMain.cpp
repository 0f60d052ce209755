// Widget tests run on Qt's offscreen platform inside the monitor's own application class, so
// that the central error handler is the one under test.
#include "monitor/ErrorHandler.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Stay off any real session bus: a test must never claim the running monitor's name.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    velmora::MonitorApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
