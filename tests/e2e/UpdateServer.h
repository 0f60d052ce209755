// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A local web server for the update tests (update_server.py on 127.0.0.1), serving the files of
// a temporary folder, and the pieces of a manifest.

#include "Harness.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace velmora::e2e {

class UpdateServer {
public:
    // `options` are update_server.py's (--stall PATH, --status PATH=CODE, --tls CERT KEY, ...).
    explicit UpdateServer(const QStringList& options = {}) {
        if (!root_.isValid() || !logDir_.isValid())
            throw std::runtime_error("cannot make the server's folders");
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments(QStringList{QStringLiteral(VELMORA_UPDATE_SERVER),
                                          QStringLiteral("--root"), root_.path(),
                                          QStringLiteral("--log"), logPath()} +
                              options);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(5000) || !process_.waitForReadyRead(10000))
            throw std::runtime_error("the update server did not start");
        port_ = process_.readLine().trimmed().toInt();
        if (port_ <= 0)
            throw std::runtime_error("the update server gave no port");
    }
    ~UpdateServer() {
        process_.kill(); // our own child, by its PID
        process_.waitForFinished(3000);
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    int port() const { return port_; }
    QString base(const QString& scheme = QStringLiteral("http")) const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_);
    }
    // The folder the server serves.
    QString root() const { return root_.path(); }
    // Puts a file on the server at `path` (without the leading "/").
    void put(const QString& path, const QByteArray& data) const {
        const QString file = root_.filePath(path);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
            throw std::runtime_error("cannot write " + file.toStdString());
    }
    // The paths requested so far, in order.
    QStringList requests() const {
        QStringList paths;
        for (const QString& line : logLines())
            if (!line.startsWith(QLatin1String("sent ")))
                paths << line;
        return paths;
    }
    // The --oversize paths whose whole body went out (the client read it all).
    QStringList sentWhole() const {
        QStringList paths;
        for (const QString& line : logLines())
            if (line.startsWith(QLatin1String("sent ")))
                paths << line.mid(5);
        return paths;
    }

private:
    QStringList logLines() const {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString logPath() const { return logDir_.filePath(QStringLiteral("requests.log")); }

    QTemporaryDir root_;
    QTemporaryDir logDir_;
    QProcess process_;
    int port_ = 0;
};

inline QString sha256Hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A program in the folder that records its arguments, one run a line, in `log`.
inline void writeRecordingProgram(const ProgramFolder& folder, const QString& name,
                                  const QString& log) {
    folder.writeFile(
        name, QStringLiteral("#!/bin/sh\necho \"$*\" >> \"%1\"\n").arg(folder.filePath(log)));
    QFile::setPermissions(folder.filePath(name),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace velmora::e2e
