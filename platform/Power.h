#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

// What a power task does when its countdown ends; the numbers are the task file's.
enum class PowerKind {
    Shutdown = 0,
    ForcedShutdown = 1,
    Sleep = 2,
    Hibernate = 3,
    Restart = 4,
    LogOff = 5,
};

// The kind a task file number stands for; none for a number outside 0 to 5.
std::optional<PowerKind> powerKindFromNumber(int number);

// The program (a name looked up in PATH) and the arguments that perform a power action.
struct PowerCommand {
    QString program;
    QStringList arguments;
    bool operator==(const PowerCommand&) const = default;
};

// Who is logged on, for the log-off: the login session's id ($XDG_SESSION_ID, may be empty)
// and the user's id.
struct PowerSession {
    QString sessionId;
    unsigned userId = 0;
};

// The session of this process: $XDG_SESSION_ID and the real user id.
PowerSession currentPowerSession();

// The systemd command for a kind:
//   Shutdown        systemctl poweroff
//   ForcedShutdown  systemctl poweroff -i          (ignores inhibitors)
//   Sleep           systemctl suspend
//   Hibernate       systemctl hibernate
//   Restart         systemctl reboot
//   LogOff          loginctl terminate-session <session id>, or, when the session id is
//                   missing or not a valid one (letters and digits only),
//                   loginctl terminate-user <user id>
// A value outside the kinds gives an empty command.
PowerCommand powerCommand(PowerKind kind, const PowerSession& session);

// Starts the kind's command for this process's session, found through PATH and started
// detached without a shell. Returns whether it started; false when the program is not in PATH
// or the value is not a kind.
bool runPowerAction(PowerKind kind);

} // namespace velmora
