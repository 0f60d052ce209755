#pragma once

#include "monitor/settings/IniFile.h"

#include <QString>
#include <QUrl>

namespace velmora {

// The monitor's version, as the vendor's server and web site expect it in their queries.
inline const QString ProgramVersion = QStringLiteral("6.6.6");

// The vendor's two hosts: the update server (update manifest, notice file, the page of the
// alarm window) and the web site (pages opened in the default browser). Config.ini section
// `Server`, keys `Update` and `Site`; read at each use, so that a changed file counts at once.
struct ServerSettings {
    static inline const QString DefaultUpdate = QStringLiteral("http://update.velmora.example");
    static inline const QString DefaultSite = QStringLiteral("http://www.velmora.example");

    QString update = DefaultUpdate; // scheme and host (and port), no trailing slash
    QString site = DefaultSite;

    static ServerSettings read(const IniFile& config) {
        const QString section = QStringLiteral("Server");
        return {host(config.readString(section, QStringLiteral("Update"), DefaultUpdate),
                     DefaultUpdate),
                host(config.readString(section, QStringLiteral("Site"), DefaultSite), DefaultSite)};
    }

    // An address on the update server; `pathAndQuery` starts with a slash.
    QUrl updateUrl(const QString& pathAndQuery) const { return QUrl(update + pathAndQuery); }
    // An address on the web site; `pathAndQuery` starts with a slash.
    QUrl siteUrl(const QString& pathAndQuery) const { return QUrl(site + pathAndQuery); }

private:
    // A blank value counts as missing; a bare host name is taken as http; a trailing slash is
    // dropped so that paths join cleanly.
    static QString host(QString value, const QString& def) {
        value = value.trimmed();
        while (value.endsWith(QLatin1Char('/')))
            value.chop(1);
        if (value.isEmpty())
            return def;
        if (!value.contains(QLatin1String("://")))
            value.prepend(QLatin1String("http://"));
        return value;
    }
};

} // namespace velmora
