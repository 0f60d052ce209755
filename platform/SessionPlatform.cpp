// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SessionPlatform.h"

#include <QByteArray>
#include <cstdlib>

namespace velmora {
namespace {

// Missing and empty variables both come back as nullopt; text of blanks alone still comes back as
// a value.
std::optional<QString> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return QString::fromLocal8Bit(value);
}

// Blanks count as unset here, so a DISPLAY of " " passes variable() but does not select xcb below.
bool isSet(const std::optional<QString>& value) {
    return value && !value->trimmed().isEmpty();
}

QString nativeWaylandNote() {
    return QStringLiteral(
        "当前桌面会话（Wayland）不允许程序摆放和抖动窗口：桌面时钟、数字时钟和"
        "桌面倒计时会出现在桌面安排的位置，不能保持拖放后的位置；闹钟窗口不会抖动。"
        "闹钟和提醒照常工作。");
}

} // namespace

SessionEnvironment SessionEnvironment::current() {
    return {variable("QT_QPA_PLATFORM"), variable("WAYLAND_DISPLAY"), variable("DISPLAY")};
}

bool isWaylandSession(const SessionEnvironment& session) {
    return isSet(session.waylandDisplay);
}

PlatformChoice choosePlatform(const SessionEnvironment& session) {
    if (isSet(session.qtPlatform)) {
        // The user's choice, left as it is; "wayland" or "wayland-egl", possibly with fallbacks
        // ("wayland;xcb"), puts the windows on the compositor.
        const QString first = session.qtPlatform->section(u';', 0, 0).trimmed();
        // Only the first entry decides: "wayland;xcb" counts as native, "xcb;wayland" does not.
        const bool wayland = first.startsWith(QLatin1String("wayland"));
        return {QString(), wayland, wayland ? nativeWaylandNote() : QString()};
    }
    // Must come before the Wayland test: with XWayland both variables are set, and the other order
    // would run the windows natively and show the note.
    if (isSet(session.x11Display))
        return {QStringLiteral("xcb"), false, QString()};
    if (isWaylandSession(session))
        return {QStringLiteral("wayland"), true, nativeWaylandNote()};
    // No display found: the empty platform leaves the decision to Qt.
    return {};
}

} // namespace velmora
