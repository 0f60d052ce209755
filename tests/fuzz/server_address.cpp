// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Server addresses from Config.ini: an update or web server is https, or plain http on this
// machine alone, and an address taken reads again as itself; a time server has a host and a
// port from 1 to 65535.

#include "FuzzSupport.h"
#include "core/ServerSettings.h"
#include "monitor/services/TimeProtocol.h"

#include <QUrl>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    if (const std::optional<QString> address = serverAddress(text)) {
        const QUrl url(*address);
        FUZZ_CHECK(url.isValid(), *address);
        FUZZ_CHECK(url.scheme() == QStringLiteral("https") ||
                       (url.scheme() == QStringLiteral("http") &&
                        (url.host() == QStringLiteral("127.0.0.1") ||
                         url.host() == QStringLiteral("::1"))),
                   *address);
        FUZZ_CHECK(serverAddress(*address) == address, *address);
        FUZZ_CHECK(!address->endsWith(u'/'), *address);
    }
    if (const std::optional<TimeServer> server = parseTimeServer(text)) {
        FUZZ_CHECK(!server->host.isEmpty(), text);
        FUZZ_CHECK(server->port >= 1, text);
    }
    return 0;
}
