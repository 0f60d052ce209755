// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Launcher.h"

#include "platform/FileIo.h"
#include "platform/SessionBus.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace velmora {

namespace {

// What the desktop's handler gets: a local file as a file URL, anything else as typed.
QUrl urlOf(const QString& target, OpenKind kind) {
    if (kind == OpenKind::Document)
        return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
    return QUrl::fromUserInput(target);
}

QString cannotOpen(const QString& target, const QString& why) {
    return QStringLiteral("无法打开“%1”：%2").arg(target, why);
}

} // namespace

bool startDetached(const QString& program, const QStringList& arguments,
                   const QString& workingDirectory) {
    const QString folder =
        workingDirectory.isEmpty() ? QFileInfo(program).absolutePath() : workingDirectory;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    if (sessionBusDisabled()) {
        // The address that keeps this process off an autolaunched bus is ours alone: a program
        // started from here gets the environment this one was given.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        process.setProcessEnvironment(environment);
    }
    return process.startDetached();
}

OpenKind openKindOf(const QString& target) {
    if (target.trimmed().isEmpty())
        return OpenKind::Missing;
    const QFileInfo info(target);
    if (!info.exists()) {
        const bool path = target.startsWith(QLatin1Char('/')) ||
                          target.startsWith(QLatin1Char('~')) ||
                          target.startsWith(QLatin1Char('.'));
        return path ? OpenKind::Missing : OpenKind::Address;
    }
    if (!info.isFile() || !info.isExecutable())
        return OpenKind::Document;
    // Its first bytes, opened without waiting: a FIFO put in its place is never read.
    const QByteArray head = readFileStart(target, 4).bytes.value_or(QByteArray());
    return head.startsWith("\x7f"
                           "ELF") ||
                   head.startsWith("#!")
               ? OpenKind::Program
               : OpenKind::Document;
}

bool openWithDefaultHandler(const QString& target) {
    const OpenKind kind = openKindOf(target);
    switch (kind) {
    case OpenKind::Program:
        return startDetached(QFileInfo(target).absoluteFilePath());
    case OpenKind::Document:
    case OpenKind::Address: {
        const QUrl url = urlOf(target, kind);
        if (!url.isValid())
            return false;
        const QString handler = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!handler.isEmpty())
            return startDetached(handler, {url.toString(QUrl::FullyEncoded)}, QDir::homePath());
        return QDesktopServices::openUrl(url);
    }
    case OpenKind::Missing:
        break;
    }
    return false;
}

namespace {
// How long the desktop's handler may take to say that it could not open something.
constexpr qint64 HandlerStartMs = 1500;
} // namespace

void openTarget(const QString& target, QObject* context,
                std::function<void(const QString& message)> failed) {
    const QPointer<QObject> guard(context);
    const auto tell = [guard, failed](const QString& message) {
        if (guard && failed)
            QTimer::singleShot(0, guard.data(), [failed, message] { failed(message); });
    };
    const OpenKind kind = openKindOf(target);
    if (kind == OpenKind::Missing) {
        tell(target.trimmed().isEmpty() ? QStringLiteral("无法打开：没有给出要打开的文件或网址。")
                                        : cannotOpen(target, QStringLiteral("文件不存在。")));
        return;
    }
    if (kind == OpenKind::Program) {
        if (!startDetached(QFileInfo(target).absoluteFilePath()))
            tell(cannotOpen(target, QStringLiteral("程序无法启动。")));
        return;
    }
    const QUrl url = urlOf(target, kind);
    if (!url.isValid()) {
        tell(cannotOpen(target, QStringLiteral("这不是文件，也不是网址。")));
        return;
    }
    const QString handler = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (handler.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            tell(cannotOpen(target, QStringLiteral("桌面没有能打开它的程序。")));
        return;
    }
    // The handler's exit status tells whether anything opened it. The process object has no
    // parent: should the monitor end first, the handler and what it started live on.
    auto* process = new QProcess;
    process->setProgram(handler);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setWorkingDirectory(QDir::homePath());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto told = std::make_shared<bool>(false);
    const auto tellOnce = [tell, told](const QString& message) {
        if (!*told) {
            *told = true;
            tell(message);
        }
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, target, tellOnce](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         tellOnce(cannotOpen(target, QStringLiteral("无法启动 xdg-open。")));
                         process->deleteLater();
                     });
    auto started = std::make_shared<QElapsedTimer>();
    QObject::connect(process, &QProcess::started, process, [started] { started->start(); });
    QObject::connect(
        process, &QProcess::finished, process,
        [process, target, tellOnce, started](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status != QProcess::NormalExit || code == 0)
                return;
            // 1 to 3: a wrong call, no such file, no program for it: nothing was opened. Any
            // other status is a failure to open only while it comes at once; a handler that
            // opened the file in a program it waits for (a terminal editor) hands on that
            // program's exit status, which is not the task's.
            const bool notOpened = code >= 1 && code <= 3;
            if (!notOpened && started->isValid() && started->elapsed() > HandlerStartMs)
                return;
            tellOnce(cannotOpen(target, code == 2 ? QStringLiteral("文件不存在。")
                                        : code == 3 ? QStringLiteral("桌面没有能打开它的程序。")
                                                    : QStringLiteral("打开它的程序报告了错误。")));
        });
    process->start();
}

} // namespace velmora
