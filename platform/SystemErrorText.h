// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusError>
#include <QFileDevice>
#include <QProcess>
#include <QString>

namespace velmora {

// The reason for an operating-system error (an errno value) in the user's words: the programs
// speak Chinese whatever the locale, and the C library's own texts are English. An error
// without a text of its own is named by its symbol and number.
QString systemErrorText(int error);

// The text of the errno that the operation just before left, read at once.
QString lastSystemErrorText();

// Why a program could not be run, in the user's words, for what QProcess reports (its own text
// is the C library's English). QProcess keeps no errno of a start that failed, so for
// FailedToStart the program itself is looked at: missing, a folder, not executable, a script
// whose interpreter is missing, or else a file the system cannot run. `program` is what was
// started (a path, or a name looked up in PATH). The reason does not name the program; the
// caller's sentence does.
QString processErrorText(QProcess::ProcessError error, const QString& program);

// What went wrong with a file that Qt reports by its error kind (QFile, QSaveFile), naming the
// file: "无法打开 <file>". `systemError` is the errno read right after the failing call; when it
// is not 0 its reason follows: "无法打开 <file>：没有权限".
QString fileDeviceErrorText(QFileDevice::FileError error, const QString& fileName,
                            int systemError = 0);

// Why a call over the bus failed, in the user's words: the bus's and the services' own texts are
// English. The error's name follows in brackets, for a search or a report. An errno that a
// systemd service names ("System.Error.EBUSY") is told as systemErrorText() tells it.
QString busErrorText(const QDBusError& error);

} // namespace velmora
