// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <functional>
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

// Who is logged on, for the log-off: the login session's id ($XDG_SESSION_ID, else the
// session logind put this process in; empty when there is none).
struct PowerSession {
    QString sessionId;
};

// The login session of this process: $XDG_SESSION_ID, else the session whose scope holds the
// process (from /proc/self/cgroup, which is how logind knows a process's session).
PowerSession currentPowerSession();
// The session named by a cgroup file's text ("…/session-3.scope" gives "3"); empty for none.
QString sessionFromCgroup(const QString& cgroupText);

// The systemd command for a kind:
//   Shutdown        systemctl poweroff
//   ForcedShutdown  systemctl poweroff -i          (ignores inhibitors)
//   Sleep           systemctl suspend
//   Hibernate       systemctl hibernate
//   Restart         systemctl reboot
//   LogOff          loginctl terminate-session <session id>
// A value outside the kinds, or a log-off without a valid session id (letters and digits only),
// gives an empty command: never all of the user's sessions.
PowerCommand powerCommand(PowerKind kind, const PowerSession& session);

// How a power command ended: ok when it exited with status 0; else what went wrong, in the
// user's words (the command's own message when it gave one).
struct PowerOutcome {
    bool ok = false;
    QString message;
};

// Starts the kind's command for this process's session, found through PATH and started without
// a shell, and calls `done` once it has ended (from the event loop; nothing waits for it). A
// command that is missing or cannot start calls `done` at once with the reason.
void runPowerAction(PowerKind kind, const std::function<void(const PowerOutcome&)>& done);

} // namespace velmora
