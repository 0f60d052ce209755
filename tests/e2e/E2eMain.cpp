// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The entry point of every end-to-end test binary: Qt's core for the process helpers, and one
// virtual display shared by all tests of the binary.

#include "Harness.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new velmora::e2e::VirtualDisplay);
    return RUN_ALL_TESTS();
}
