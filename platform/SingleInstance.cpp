// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SingleInstance.h"

#include <QByteArray>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora {

SingleInstance::SingleInstance(const QString& name, const QString& fallbackFolder) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString folder =
        runtime.isEmpty() ? fallbackFolder : QString::fromLocal8Bit(runtime) + QLatin1Char('/');
    path_ = folder + name + QStringLiteral(".lock");
    const QByteArray native = path_.toLocal8Bit();
    // Open without creating first: a second instance must not create anything.
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    // Any failed open leads here, not just a missing file. Without O_EXCL, two processes starting
    // together open the same file, and flock() picks the winner.
    if (fd < 0)
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read errno before close() can change it. Any other error leaves both members at their
        // defaults, which unavailable() reports.
        heldElsewhere_ = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

SingleInstance::~SingleInstance() {
    // Closing drops the lock; the file stays behind, unlocked, for the next start.
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace velmora
