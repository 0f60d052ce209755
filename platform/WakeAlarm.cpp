// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/WakeAlarm.h"

#include "platform/SystemErrorText.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace velmora {
namespace {

// Runs the wake alarm helper through pkexec as a child process and reports one outcome through
// `done`. Setting and clearing share this path and differ in the command word alone. A missing
// pkexec or helper is reported before the call returns; otherwise the end of the process, a failed
// start or the deadline timer answers, whichever comes first. The three handlers share one flag,
// so later answers are dropped. The process is the parent of the timer and the context of the
// connections, so deleting it ends them too.
void runHelper(const QString& helperPath, const QString& command, qint64 epoch,
               const std::function<void(const WakeAlarmOutcome&)>& done) {
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        done({false, QStringLiteral("找不到 pkexec（请安装 pkexec 或 policykit-1 软件包）")});
        return;
    }
    // Whether the helper is there at all is pkexec's to find out too, but a clear word beats
    // pkexec's.
    if (!QFileInfo(helperPath).isExecutable()) {
        done({false, QStringLiteral("唤醒助手 %1 没有安装").arg(helperPath)});
        return;
    }
    // Not owned by anything: a helper that does not end when killed (it runs as root) must not
    // hold up whoever would delete it; it deletes itself once it has ended.
    auto* process = new QProcess;
    process->setProgram(pkexec);
    // Passed as a list without a shell, so a helper path with spaces stays one argument; the epoch
    // goes as decimal text.
    process->setArguments({helperPath, command, QString::number(epoch)});
    process->setWorkingDirectory(QStringLiteral("/"));
    // With an open pipe as its input a child that reads would wait; the null device gives it end
    // of file at once.
    process->setStandardInputFile(QProcess::nullDevice());
    // Shared through a pointer because each handler holds its own copy of `answer`; a plain
    // captured bool would be separate in each.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [answered, done](const WakeAlarmOutcome& outcome) {
        if (*answered)
            return;
        *answered = true;
        done(outcome);
    };
    auto* deadline = new QTimer(process);
    deadline->setSingleShot(true);
    // The process is not deleted here: its end, whether from the kill or its own, still arrives at
    // the finished handler, which deletes it and whose answer is then dropped.
    QObject::connect(deadline, &QTimer::timeout, process, [process, answer] {
        process->kill();
        answer({false,
                QStringLiteral("唤醒助手在 %1 秒内没有完成").arg(WakeAlarmDeadline.count() / 1000),
                true});
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer](int exitCode, QProcess::ExitStatus status) {
                         // Deferred because this runs inside the process's own signal and its
                         // error output is still read below.
                         process->deleteLater();
                         if (status == QProcess::NormalExit && exitCode == 0) {
                             answer({true, {}});
                             return;
                         }
                         // Trimmed before the split, so a leading blank line does not become the
                         // text: "\nfirst\nsecond" gives "first".
                         const QString said =
                             QString::fromLocal8Bit(process->readAllStandardError())
                                 .trimmed()
                                 .section(u'\n', 0, 0);
                         QString problem;
                         // The exit status comes first, since an exit code means something only
                         // after a normal exit. 126 and 127 are how pkexec reports a refusal, so
                         // they must be told apart from the helper's codes; a code such as 5
                         // reaches the last branch and is named in the text.
                         if (status != QProcess::NormalExit)
                             problem = QStringLiteral("唤醒助手意外终止");
                         else if (exitCode == 126 || exitCode == 127)
                             problem = QStringLiteral("系统没有允许运行唤醒助手（polkit 授权）");
                         else if (exitCode == 3)
                             problem = QStringLiteral("无法写入硬件时钟的唤醒时间");
                         else
                             problem =
                                 QStringLiteral("唤醒助手拒绝了请求（退出状态 %1）").arg(exitCode);
                         if (!said.isEmpty())
                             problem += QStringLiteral("：") + said;
                         answer({false, problem});
                     });
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, answer, pkexec](QProcess::ProcessError error) {
            // A crash, the one caused by kill() included, is also followed by finished and is
            // handled there. A failed start has no finished signal, so the process must be deleted
            // here.
            if (error != QProcess::FailedToStart)
                return;
            process->deleteLater();
            answer({false,
                    QStringLiteral("无法启动 pkexec：%1").arg(processErrorText(error, pkexec))});
        });
    process->start();
    deadline->start(WakeAlarmDeadline);
}

} // namespace

void setWakeAlarm(const QString& helperPath, qint64 epoch,
                  const std::function<void(const WakeAlarmOutcome&)>& done) {
    runHelper(helperPath, QStringLiteral("set"), epoch, done);
}

void clearWakeAlarm(const QString& helperPath, qint64 epoch,
                    const std::function<void(const WakeAlarmOutcome&)>& done) {
    runHelper(helperPath, QStringLiteral("clear"), epoch, done);
}

} // namespace velmora
