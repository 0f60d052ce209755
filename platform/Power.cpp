#include "platform/Power.h"

#include "platform/Launcher.h"

#include <QStandardPaths>
#include <unistd.h>

namespace velmora {
namespace {

// A systemd session id is made of ASCII letters and digits only.
bool validSessionId(const QString& id) {
    if (id.isEmpty())
        return false;
    for (QChar c : id) {
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

} // namespace

std::optional<PowerKind> powerKindFromNumber(int number) {
    if (number < static_cast<int>(PowerKind::Shutdown) ||
        number > static_cast<int>(PowerKind::LogOff))
        return std::nullopt;
    return static_cast<PowerKind>(number);
}

PowerSession currentPowerSession() {
    return {qEnvironmentVariable("XDG_SESSION_ID"), static_cast<unsigned>(::getuid())};
}

PowerCommand powerCommand(PowerKind kind, const PowerSession& session) {
    const QString systemctl = QStringLiteral("systemctl");
    switch (kind) {
    case PowerKind::Shutdown:
        return {systemctl, {QStringLiteral("poweroff")}};
    case PowerKind::ForcedShutdown:
        return {systemctl, {QStringLiteral("poweroff"), QStringLiteral("-i")}};
    case PowerKind::Sleep:
        return {systemctl, {QStringLiteral("suspend")}};
    case PowerKind::Hibernate:
        return {systemctl, {QStringLiteral("hibernate")}};
    case PowerKind::Restart:
        return {systemctl, {QStringLiteral("reboot")}};
    case PowerKind::LogOff: {
        const QString loginctl = QStringLiteral("loginctl");
        if (validSessionId(session.sessionId))
            return {loginctl, {QStringLiteral("terminate-session"), session.sessionId}};
        return {loginctl, {QStringLiteral("terminate-user"), QString::number(session.userId)}};
    }
    }
    // A value outside the kinds does nothing.
    return {};
}

bool runPowerAction(PowerKind kind) {
    const PowerCommand command = powerCommand(kind, currentPowerSession());
    if (command.program.isEmpty())
        return false;
    const QString program = QStandardPaths::findExecutable(command.program);
    if (program.isEmpty())
        return false;
    return startDetached(program, command.arguments, QStringLiteral("/"));
}

} // namespace velmora
