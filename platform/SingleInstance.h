// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace velmora {

// A per-user guard that exists exactly as long as the process that took it: an exclusive lock
// on a file in $XDG_RUNTIME_DIR, or in `fallbackFolder` (the user's data folder, with a trailing
// "/") when that is unset.
class SingleInstance {
public:
    SingleInstance(const QString& name, const QString& fallbackFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another running process holds the guard. A lock file that cannot be
    // made at all does not keep the program from running.
    bool acquired() const { return !heldElsewhere_; }
    // True when the lock file could not be made, opened or locked at all (a folder or an
    // unreadable file in its place): the guard then guards nothing, and the caller needs
    // another one.
    bool unavailable() const { return fd_ < 0 && !heldElsewhere_; }
    const QString& lockPath() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

} // namespace velmora
