// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Widget tests run on Qt's offscreen platform inside the monitor's own application class, so
// that the monitor's last net for errors is in place (a test fails when an error reaches it),
// and with the monitor's own look (its style sheet and font), so that the windows are measured
// as users see them.
#include "monitor/ErrorHandler.h"
#include "monitor/Skin.h"

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Stay off any real session bus: a test must never claim the running monitor's name.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    velmora::MonitorApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!velmora::applySkin()) {
        std::fprintf(stderr, "the built-in style sheet is missing\n");
        return 1;
    }
    // Every handler catches its own errors: one that crosses the event loop fails the test.
    velmora::setEscapedErrorHook([](const QString& what) {
        ADD_FAILURE() << "an error crossed Qt's event dispatch: " << what.toStdString();
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
