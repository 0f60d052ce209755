// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts a server that prints where it listens as its first line (Xvfb -displayfd 1,
// dbus-daemon --print-address=1) and returns that line; empty when none came within 10 s.
inline QString startServer(QProcess& process, const QString& program, const QStringList& args) {
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardOutput);
    process.start(program, args);
    while (!process.canReadLine())
        if (!process.waitForReadyRead(10000))
            return {};
    return QString::fromUtf8(process.readLine()).trimmed();
}
