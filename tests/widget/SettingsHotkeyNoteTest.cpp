// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The manager's settings dialog shows what the running monitor says of its hotkeys (the
// desktop's own assignment in a Wayland session, or why there are none), asked over a private
// session bus without holding the dialog up.
#include "manager/SettingsDialog.h"
#include "platform/BusEndpoint.h"
#include "support/PrivateSystemBus.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(SettingsHotkeyNote, ShowsTheMonitorsNoteAndNothingWithoutAMonitor) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()); // before the first use
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Config.ini"));
    {
        // No monitor answers: the dialog opens at once and says nothing more.
        SettingsDialog dialog(ini);
        auto* note = dialog.findChild<QLabel*>(QStringLiteral("hotkeyNote"));
        ASSERT_NE(note, nullptr);
        QTest::qWait(500);
        EXPECT_TRUE(note->isHidden());
        EXPECT_TRUE(note->text().isEmpty());
    }
    BusEndpoint monitor;
    QString why;
    ASSERT_TRUE(monitor.registerOnSessionBus(&why)) << why.toStdString();
    const QString said = QStringLiteral("全局热键在此桌面会话中不可用：桌面拒绝了热键申请。");
    monitor.setHotkeyNote(said);
    SettingsDialog dialog(ini);
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("hotkeyNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return note->text() == said; }, 5000))
        << note->text().toStdString();
    EXPECT_FALSE(note->isHidden());
}

} // namespace
} // namespace velmora
