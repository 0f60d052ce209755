// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/ServerSettings.h"

#include "core/Download.h"

namespace velmora {

// Normalises a configured server address to a URL string without trailing slashes, or refuses it,
// so that a path can be appended directly.
std::optional<QString> serverAddress(const QString& value) {
    QString address = value.trimmed();
    const bool withScheme = address.contains(QLatin1String("://"));
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    if (address.isEmpty() || (withScheme && !address.contains(QLatin1String("://"))))
        return std::nullopt; // blank, or a scheme without a host
    if (!withScheme)
        address.prepend(QLatin1String("https://"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.hasQuery() || url.hasFragment() || !transportAllowed(url))
        return std::nullopt;
    return address;
}

} // namespace velmora
