// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ClockWatch.h"

#include <QDBusConnection>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace velmora {

ClockWatch::ClockWatch(QObject* parent) : QObject(parent) {
    fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        arm();
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &ClockWatch::onTimerFd);
    }
    // logind says when the machine goes to sleep and when it is back.
    QDBusConnection::systemBus().connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(onPrepareForSleep(bool)));
}

ClockWatch::~ClockWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

void ClockWatch::arm() {
    // An absolute expiry far away that is cancelled whenever the realtime clock is set.
    itimerspec expiry{};
    expiry.it_value.tv_sec = INT32_MAX;
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry, nullptr);
}

void ClockWatch::onTimerFd() {
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
    if (n < 0 && errno == ECANCELED) {
        arm();
        emit clockChanged();
    } else if (n < 0 && errno == EAGAIN) {
        return;
    } else {
        arm();
    }
}

void ClockWatch::onPrepareForSleep(bool sleeping) {
    if (!sleeping)
        emit clockChanged();
}

} // namespace velmora
