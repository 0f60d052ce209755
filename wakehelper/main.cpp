// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// velmora-wakealarm: sets and clears the wake alarm of the computer's first hardware clock for
// the monitor, which runs it as root through pkexec before the machine sleeps and after it wakes.
//
//   velmora-wakealarm set EPOCH     wake the computer at EPOCH (whole seconds since the epoch,
//                                   in the future and at most a year ahead)
//   velmora-wakealarm clear EPOCH   clear the wake alarm, but only while it still holds EPOCH:
//                                   the one the monitor set, never another program's
//
// "set" writes 0 and then EPOCH (the clock refuses a new alarm while one is pending). When an
// earlier alarm still to come is pending, it is kept: the computer wakes then anyway, and
// another program's wake is not lost.
//
// It takes nothing else: no path, no setting, nothing of its environment or of its caller. The
// file it writes is fixed when it is built; only the test build, which is never installed, is
// built with a stand-in file.
//
// Exit status: 0 done, 2 arguments refused, 3 the wake alarm cannot be read or written. It prints
// one line saying what it did, and on failure a reason in Chinese on standard error.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

#ifdef VELMORA_WAKEALARM_STANDIN
constexpr const char* WakeAlarmFile = VELMORA_WAKEALARM_STANDIN;
#else
constexpr const char* WakeAlarmFile = "/sys/class/rtc/rtc0/wakealarm";
#endif

constexpr long long MaxAhead = 366LL * 86400; // a year, leap day included

enum Exit { Done = 0, Refused = 2, Failed = 3 };

// A whole number of seconds: digits only, at most 12 of them.
std::optional<long long> parseEpoch(const char* text) {
    const std::size_t length = std::strlen(text);
    if (length == 0 || length > 12)
        return std::nullopt;
    long long value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The pending alarm: a number while one is set, nothing when it is clear (the clock shows an
// empty line then). Sets `failed` when the file cannot be read.
std::optional<long long> readAlarm(bool& failed) {
    failed = false;
    const int fd = ::open(WakeAlarmFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        failed = true;
        return std::nullopt;
    }
    char buffer[64] = {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n < 0) {
        failed = true;
        return std::nullopt;
    }
    std::string text(buffer, std::size_t(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        return std::nullopt;
    return parseEpoch(text.c_str());
}

bool writeAlarm(long long value) {
    // Never created: the file is the clock's, or the test's stand-in that the test made.
    const int fd = ::open(WakeAlarmFile, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0)
        return false;
    const std::string text = std::to_string(value) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

// The reasons a person reads (the monitor shows them after its own words), in Chinese: the C
// library gives them in English.
const char* errorText(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "没有权限";
    case ENOENT:
        return "这台电脑的硬件时钟没有唤醒功能";
    case EROFS:
        return "文件系统是只读的";
    case EINVAL:
        return "硬件时钟不接受这个时间";
    case EBUSY:
        return "硬件时钟正忙";
    case EIO:
        return "读写硬件时钟时出错";
    case ENODEV:
    case ENXIO:
        return "没有这个设备";
    case ELOOP:
        return "唤醒文件是一个链接";
    default:
        return nullptr;
    }
}

int fail(const char* what) {
    const int error = errno;
    if (const char* text = errorText(error))
        std::fprintf(stderr, "velmora-wakealarm：%s：%s\n", what, text);
    else
        std::fprintf(stderr, "velmora-wakealarm：%s：错误 %d\n", what, error);
    return Failed;
}

int usage() {
    std::fputs("用法：velmora-wakealarm set 时刻 | clear 时刻（时刻为自 1970-01-01 起的秒数）\n",
               stderr);
    return Refused;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return usage();
    const std::string command = argv[1];
    const std::optional<long long> epoch = parseEpoch(argv[2]);
    if ((command != "set" && command != "clear") || !epoch)
        return usage();

    bool unreadable = false;
    const std::optional<long long> pending = readAlarm(unreadable);
    if (unreadable)
        return fail("无法读取唤醒时间");

    if (command == "clear") {
        if (pending != epoch) {
            std::puts("nothing to clear");
            return Done;
        }
        if (!writeAlarm(0))
            return fail("无法清除唤醒时间");
        std::puts("cleared");
        return Done;
    }

    const long long now = std::time(nullptr);
    if (*epoch <= now || *epoch > now + MaxAhead) {
        std::fputs("velmora-wakealarm：唤醒时间必须在将来，最多一年之后\n", stderr);
        return Refused;
    }
    if (pending && *pending > now && *pending < *epoch) {
        std::printf("kept %lld\n", *pending);
        return Done;
    }
    if (!writeAlarm(0) || !writeAlarm(*epoch))
        return fail("无法设置唤醒时间");
    std::printf("set %lld\n", *epoch);
    return Done;
}
