// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/Autostart.h"

#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace velmora {

QString autostartEntryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/velmora-tikorajk.desktop");
}

bool autostartEnabled() {
    return QFileInfo::exists(autostartEntryPath());
}

QString autostartEntryText(const QString& folder) {
    QFile templ(QStringLiteral(":/packaging/TikoraJk.desktop.in"));
    QString text;
    if (templ.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(templ.readAll());
    text.replace(QLatin1String("@VELMORA_PROGRAM@"), folder + QStringLiteral("/TikoraJk"));
    text.replace(QLatin1String("@VELMORA_FOLDER@"), folder);
    // A program folder of its own carries the icon beside the monitor; a package install puts
    // it in the icon theme.
    const QString icon = folder + QStringLiteral("/TikoraJk.png");
    text.replace(QLatin1String("@VELMORA_ICON@"),
                 QFileInfo::exists(icon) ? icon : QStringLiteral("com.velmora.TikoraJk"));
    return text;
}

bool setAutostart(bool enabled, const QString& folder, QString* why) {
    const QString path = autostartEntryPath();
    if (!enabled) {
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        if (why)
            *why = QStringLiteral("无法删除 %1").arg(path);
        return false;
    }
    const QString text = autostartEntryText(folder);
    if (text.isEmpty()) {
        if (why)
            *why = QStringLiteral("启动项模板丢失");
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // errno is read right after the call that failed: Qt's own text of it is English.
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly);
    int error = errno;
    if (written) {
        errno = 0;
        written = file.write(text.toUtf8()) >= 0 && file.commit();
        error = errno;
    }
    if (!written) {
        if (why)
            *why = fileDeviceErrorText(file.error(), path, error);
        return false;
    }
    return true;
}

} // namespace velmora
