// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <limits.h>
#include <unistd.h>

namespace velmora {

QString programFolder() {
    static const QString folder = [] {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0)
            return QStringLiteral("./");
        const QString exe = QString::fromLocal8Bit(buffer, length);
        return QFileInfo(exe).absolutePath() + QLatin1Char('/');
    }();
    return folder;
}

QString programFile(const QString& name) {
    return programFolder() + name;
}

} // namespace velmora
