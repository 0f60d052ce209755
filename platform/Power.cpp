// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Power.h"

#include "platform/FileIo.h"
#include "platform/SystemErrorText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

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

QString sessionFromCgroup(const QString& cgroupText) {
    static const QRegularExpression scope(QStringLiteral("/session-([A-Za-z0-9]+)\\.scope(/|$)"));
    for (const QString& line : cgroupText.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = scope.match(line.trimmed());
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

PowerSession currentPowerSession() {
    const QString fromEnvironment = qEnvironmentVariable("XDG_SESSION_ID");
    if (validSessionId(fromEnvironment))
        return {fromEnvironment};
    const FileRead cgroup = readRegularFile(QStringLiteral("/proc/self/cgroup"), 64 << 10);
    if (!cgroup.bytes)
        return {};
    return {sessionFromCgroup(QString::fromUtf8(*cgroup.bytes))};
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
    case PowerKind::LogOff:
        if (validSessionId(session.sessionId))
            return {QStringLiteral("loginctl"),
                    {QStringLiteral("terminate-session"), session.sessionId}};
        return {};
    }
    // A value outside the kinds does nothing.
    return {};
}

void runPowerAction(PowerKind kind, const std::function<void(const PowerOutcome&)>& done) {
    const PowerCommand command = powerCommand(kind, currentPowerSession());
    if (command.program.isEmpty()) {
        done({false, kind == PowerKind::LogOff ? QStringLiteral("找不到当前的登录会话，无法注销。")
                                               : QStringLiteral("未知的电源操作。")});
        return;
    }
    const QString program = QStandardPaths::findExecutable(command.program);
    if (program.isEmpty()) {
        done({false, QStringLiteral("找不到系统的电源命令 %1。").arg(command.program)});
        return;
    }
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(command.arguments);
    process->setWorkingDirectory(QStringLiteral("/"));
    process->setStandardInputFile(QProcess::nullDevice());
    const QString shown = command.program + QLatin1Char(' ') + command.arguments.join(u' ');
    QObject::connect(
        process, &QProcess::finished, process,
        [process, done, shown](int exitCode, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status == QProcess::NormalExit && exitCode == 0) {
                done({true, {}});
                return;
            }
            QString said = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            if (said.isEmpty())
                said = QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
            QString message =
                status == QProcess::NormalExit
                    ? QStringLiteral("%1 被拒绝（退出状态 %2）").arg(shown).arg(exitCode)
                    : QStringLiteral("%1 意外终止").arg(shown);
            if (!said.isEmpty())
                message += QStringLiteral("：") + said;
            done({false, message});
        });
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, done, shown, program](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return; // a crash is reported by finished
            process->deleteLater();
            done({false,
                  QStringLiteral("%1 无法启动：%2").arg(shown, processErrorText(error, program))});
        });
    process->start();
}

} // namespace velmora
