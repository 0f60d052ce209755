// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/IniFile.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace velmora {

// The monitor's version, as the vendor's server and web site expect it in their queries.
inline const QString ProgramVersion = QStringLiteral("6.6.6");

// The address of a server as Config.ini names it (`[Server] Update` or `Site`): scheme, host,
// port and any path, without a trailing slash. A bare host name means https. Plain http is taken
// only for this machine (127.0.0.1, ::1), where nobody between can change what
// arrives, as downloads require (transportAllowed()). Nothing for a blank value, for text that
// is no address, and for an address of another scheme or of plain http elsewhere.
std::optional<QString> serverAddress(const QString& value);

// The vendor's two hosts: the update server (update manifest, notice file, the page of the
// alarm window) and the web site (pages opened in the default browser). Config.ini section
// `Server`, keys `Update` and `Site`; read at each use, so that a changed file counts at once.
// Both are empty unless set: without an update server the alarm window shows its own page, and
// without a site the menu's web pages are unavailable.
struct ServerSettings {
    // No host unless Config.ini names one.
    static inline const QString DefaultUpdate;
    static inline const QString DefaultSite;

    QString update = DefaultUpdate; // scheme and host (and port), no trailing slash; empty: none
    QString site = DefaultSite;

    static ServerSettings read(const IniFile& config) {
        const QString section = QStringLiteral("Server");
        return {host(config.readString(section, QStringLiteral("Update"), DefaultUpdate)),
                host(config.readString(section, QStringLiteral("Site"), DefaultSite))};
    }

    bool hasUpdateServer() const { return !update.isEmpty(); }
    // What a check for updates asked for by the user says when there is no update server.
    static inline const QString NoUpdateServerText =
        QStringLiteral("没有设置更新服务器，请在 Config.ini 的 [Server] Update 中填写。");
    bool hasSite() const { return !site.isEmpty(); }

    // An address on the update server; `pathAndQuery` starts with a slash. Empty without a
    // server.
    QUrl updateUrl(const QString& pathAndQuery) const { return join(update, pathAndQuery); }
    // An address on the web site; `pathAndQuery` starts with a slash. Empty without a site.
    QUrl siteUrl(const QString& pathAndQuery) const { return join(site, pathAndQuery); }

private:
    // A value that serverAddress() refuses is no host.
    static QString host(const QString& value) { return serverAddress(value).value_or(QString()); }
    static QUrl join(const QString& host, const QString& pathAndQuery) {
        return host.isEmpty() ? QUrl() : QUrl(host + pathAndQuery);
    }
};

} // namespace velmora
