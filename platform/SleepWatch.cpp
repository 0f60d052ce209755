// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SleepWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

namespace velmora {
namespace {

const QString Service = QStringLiteral("org.freedesktop.login1");
const QString Path = QStringLiteral("/org/freedesktop/login1");
const QString Manager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

SleepWatch::SleepWatch(QString who, QString why, QObject* parent)
    : QObject(parent), who_(std::move(who)), why_(std::move(why)) {
    // The slot is looked up by name and signature at run time, so renaming it or changing its bool
    // breaks the connection without a compile error.
    QDBusConnection::systemBus().connect(Service, Path, Manager, QStringLiteral("PrepareForSleep"),
                                         this, SLOT(onPrepareForSleep(bool)));
}

SleepWatch::~SleepWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

void SleepWatch::inhibit() {
    // Cleared before the early return: after inhibit(), release(), inhibit() with the first answer
    // still pending, the lock is wanted again and that one request serves it.
    releaseWanted_ = false;
    if (fd_ >= 0 || asking_)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << who_ << why_ << QStringLiteral("delay");
    asking_ = true;
    // As a child of this object the watcher goes with it, so the lambda never runs on a destroyed
    // SleepWatch.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        asking_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError() || !reply.value().isValid())
            return; // no lock: a sleep simply does not wait
        // A descriptor of our own, closed by release(); the reply's copy goes with it.
        const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return;
        // release() came while the answer was pending: keeping this descriptor would hold up a
        // sleep nobody wants delayed.
        if (releaseWanted_ || fd_ >= 0) {
            ::close(fd);
            return;
        }
        fd_ = fd;
    });
}

void SleepWatch::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Back to -1, so holding() turns false, the destructor does not close the number again and
        // inhibit() can ask anew.
        fd_ = -1;
    } else if (asking_) {
        releaseWanted_ = true;
    }
}

// Passes the news on without touching the lock: whoever handles aboutToSleep() calls release()
// when done, and inhibit() again before the next sleep.
void SleepWatch::onPrepareForSleep(bool sleeping) {
    if (sleeping)
        emit aboutToSleep();
    else
        emit resumed();
}

} // namespace velmora
