// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// One rule for the address of a server in Config.ini: a bare host is https, plain http only on
// this machine, for the update server and the web site alike.

#include "core/ServerSettings.h"

#include "core/IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(ServerAddressTest, BareHostsAreHttpsAndPlainHttpOnlyOnThisMachine) {
    const struct {
        const char* value;
        const char* address; // nullptr: no server
    } cases[] = {
        {"", nullptr},
        {"   ", nullptr},
        {"updates.example.org", "https://updates.example.org"},
        {"  updates.example.org/  ", "https://updates.example.org"},
        {"127.0.0.1:9/", "https://127.0.0.1:9"},
        {"https://updates.example.org//", "https://updates.example.org"},
        {"https://updates.example.org:8443/mirror/", "https://updates.example.org:8443/mirror"},
        {"http://updates.example.org", nullptr},
        {"http://127.0.0.2:8080", nullptr},
        {"http://127.0.0.1:8081//", "http://127.0.0.1:8081"},
        {"http://[::1]:8081", "http://[::1]:8081"},
        {"http://localhost:8000", nullptr}, // a name: the resolver decides where it leads
        {"ftp://updates.example.org", nullptr},
        {"file:///etc", nullptr},
        {"https://", nullptr},
        {"https://updates.example.org/?page=1", nullptr},
        {"https://updates example.org", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::optional<QString> address = serverAddress(QString::fromUtf8(c.value));
        ASSERT_EQ(address.has_value(), c.address != nullptr) << address.value_or("").toStdString();
        if (address) {
            EXPECT_EQ(*address, QString::fromUtf8(c.address));
        }
    }
}

TEST(ServerAddressTest, TheUpdateServerAndTheSiteFollowTheSameRule) {
    QTemporaryDir dir;
    IniFile config(dir.filePath(QStringLiteral("Config.ini")));
    EXPECT_FALSE(ServerSettings::read(config).hasUpdateServer());
    EXPECT_FALSE(ServerSettings::read(config).hasSite());
    const QString section = QStringLiteral("Server");
    for (const char* key : {"Update", "Site"})
        config.writeString(section, QString::fromLatin1(key), QStringLiteral("www.example.org"));
    ServerSettings servers = ServerSettings::read(config);
    EXPECT_EQ(servers.updateUrl(QStringLiteral("/tj/guide.html?6.6.6")),
              QUrl(QStringLiteral("https://www.example.org/tj/guide.html?6.6.6")));
    EXPECT_EQ(servers.siteUrl(QStringLiteral("/?ver=6.6.6")),
              QUrl(QStringLiteral("https://www.example.org/?ver=6.6.6")));
    for (const char* key : {"Update", "Site"})
        config.writeString(section, QString::fromLatin1(key),
                           QStringLiteral("http://www.example.org"));
    servers = ServerSettings::read(config);
    EXPECT_FALSE(servers.hasUpdateServer());
    EXPECT_FALSE(servers.hasSite());
    EXPECT_TRUE(servers.updateUrl(QStringLiteral("/soft/alarm/update.inf")).isEmpty());
}

} // namespace
