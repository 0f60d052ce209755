// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SessionBus.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// An address of a transport that does not exist: libdbus refuses it at once ("Unknown address
// type") and never autolaunches.
constexpr const char* DisabledAddress = "disabled:";

// A path as a value of a bus address: bytes outside the few that may stand as they are are
// written %XX.
std::string addressValue(const std::string& path) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : path) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            std::strchr("-_/.*", c) != nullptr) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool hasValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

bool preventSessionBusAutolaunch() {
    if (hasValue("DBUS_SESSION_BUS_ADDRESS"))
        return !sessionBusDisabled();
    // The user's bus in the runtime folder: a socket of this user's, as libdbus checks it.
    if (hasValue("XDG_RUNTIME_DIR")) {
        const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/bus";
        struct stat info {};
        if (lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
            info.st_uid == getuid()) {
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + addressValue(socket)).c_str(), 1);
            return true;
        }
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", DisabledAddress, 1);
    return false;
}

bool sessionBusDisabled() {
    const char* value = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return value != nullptr && std::strcmp(value, DisabledAddress) == 0;
}

} // namespace velmora
