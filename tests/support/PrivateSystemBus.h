// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A private bus standing in for the system bus, with a stand-in time service on it, for tests
// that set the clock: nothing here reaches the machine's own bus or clock. Both processes are
// stopped by their PIDs when the objects go.

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

namespace velmora::test {

// dbus-daemon on the tests' own configuration: anyone may own any name, and nothing installed on
// the machine is activated on it.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--config-file=" VELMORA_TEST_BUS_CONFIG),
                              QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        daemon_.start();
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.terminate(); // by its PID
        if (!daemon_.waitForFinished(3000))
            daemon_.kill();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    // A connection of this process to the bus, under its own name.
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
};

// The stand-in time service on a bus; its mode can change between calls.
class StandInTimeService {
public:
    explicit StandInTimeService(const QString& busAddress) {
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments({QStringLiteral(VELMORA_TESTS_SUPPORT "/standin-timedated.py"),
                               busAddress, dir_.filePath(QStringLiteral("mode")),
                               dir_.filePath(QStringLiteral("calls"))});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        ready_ = process_.waitForStarted(5000) && process_.waitForReadyRead(10000) &&
                 process_.readLine().trimmed() == "ready";
    }
    ~StandInTimeService() {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
    }
    StandInTimeService(const StandInTimeService&) = delete;
    StandInTimeService& operator=(const StandInTimeService&) = delete;

    bool ready() const { return ready_; }
    // "ok", "ntp" or "denied".
    void setMode(const QString& mode) {
        QFile file(dir_.filePath(QStringLiteral("mode")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(mode.toUtf8());
    }
    // The SetTime calls so far: "USEC RELATIVE INTERACTIVE", one a line.
    QStringList calls() const {
        QFile file(dir_.filePath(QStringLiteral("calls")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    void clearCalls() { QFile::remove(dir_.filePath(QStringLiteral("calls"))); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    bool ready_ = false;
};

// A stand-in logind on a private system bus, which says when the machine sleeps and wakes:
// say("sleep") or say("wake") sends PrepareForSleep(true or false).
class StandInLogind {
public:
    StandInLogind() {
        if (!bus_.running())
            throw std::runtime_error("cannot start a private system bus");
        logind_.setProgram("/usr/bin/python3");
        logind_.setArguments({"-c", R"(
import sys, dbus, dbus.lowlevel
bus = dbus.bus.BusConnection(sys.argv[1])
bus.request_name('org.freedesktop.login1')
print('ready', flush=True)
for line in sys.stdin:
    msg = dbus.lowlevel.SignalMessage('/org/freedesktop/login1',
                                      'org.freedesktop.login1.Manager', 'PrepareForSleep')
    msg.append(line.strip() == 'sleep', signature='b')
    bus.send_message(msg)
    bus.flush()
)",
                              bus_.address()});
        logind_.start();
        if (!logind_.waitForStarted(5000) || !logind_.waitForReadyRead(10000)) {
            const std::string why = logind_.readAllStandardError().toStdString();
            stop();
            throw std::runtime_error("cannot start the stand-in logind: " + why);
        }
    }
    ~StandInLogind() { stop(); }
    void stop() {
        if (logind_.state() == QProcess::NotRunning)
            return;
        logind_.closeWriteChannel();
        if (!logind_.waitForFinished(2000))
            logind_.kill();
        logind_.waitForFinished(2000);
    }
    QString address() const { return bus_.address(); }
    void say(const char* what) {
        logind_.write(QByteArray(what) + '\n');
        logind_.waitForBytesWritten(1000);
    }

private:
    PrivateBus bus_;
    QProcess logind_;
};

} // namespace velmora::test
