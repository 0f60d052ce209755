// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace velmora {

// How a time server is asked: the Time Protocol (a 32-bit count of seconds over TCP, port 37)
// or SNTP (UDP, port 123) for a server written "ntp:HOST".
enum class TimeProtocol { Rfc868, Sntp };

struct TimeServer {
    TimeProtocol protocol = TimeProtocol::Rfc868;
    QString host;
    quint16 port = 37;
    bool operator==(const TimeServer&) const = default;
};

// Reads a server text: "HOST", "HOST:PORT", "[IPv6]:PORT" or a bare IPv6 address; the prefix
// "ntp:" (any case) asks by SNTP, port 123 unless one is given. The host is taken as written.
// Nothing for an empty host or a port that is not a number from 1 to 65535.
std::optional<TimeServer> parseTimeServer(const QString& text);

// The servers the window offers, the first one the default.
const QStringList& timeServerList();

// Seconds between 1900-01-01 and 1970-01-01 (UTC).
constexpr qint64 SecondsFrom1900To1970 = 2208988800;

// Seconds since 1900-01-01 00:00 UTC of a 32-bit count that wraps on 2036-02-07 06:28:16 UTC:
// counts below 2^31 belong to the era after the wrap (2036 to 2104), the others to 1968-2036.
qint64 unwrapSeconds1900(quint32 count);

// What a server said the time is. A Time Protocol answer of 0 tells no time at all.
struct NetworkTime {
    bool zero = false; // the server answered 0
    qint64 utcMs = 0;  // Unix time in milliseconds, when not zero
};

// A Time Protocol answer received roundTripMs after the connection was requested: the count,
// plus half the round trip in whole seconds.
NetworkTime rfc868Time(quint32 count, qint64 roundTripMs);

// SNTP: a 64-bit NTP timestamp (seconds since 1900 with the wrap above, and a binary fraction)
// from Unix milliseconds and back.
quint64 ntpTimestamp(qint64 unixMs);
qint64 unixMsFromNtp(quint64 timestamp);

constexpr int SntpPacketSize = 48;

// A client request (version 4, mode 3) that carries `transmit` as its transmit timestamp.
QByteArray sntpRequest(quint64 transmit);

// Why an SNTP reply is not taken.
enum class SntpFault {
    None,
    Short,          // fewer than 48 bytes
    NotAnAnswer,    // not a server's answer to our request (mode, or another request's origin)
    BadVersion,     // a version this client does not read (0, or above 4)
    Refused,        // kiss-of-death (stratum 0)
    Unsynchronised, // the server's own clock is not set (leap indicator 3, stratum 16 or more)
    NoTime,         // a transmit timestamp of 0
};

struct SntpReply {
    SntpFault fault = SntpFault::None;
    qint64 utcMs = 0; // the time when the reply arrived
};

// Checks a reply to the request that carried `transmit` and, when it is taken, gives the
// server's time at the moment it arrived, roundTripMs after the request left: its transmit
// time plus half of the round trip less the server's own processing time.
SntpReply readSntpReply(const QByteArray& reply, quint64 transmit, qint64 roundTripMs);

// The local date and time of a network time; a zero answer gives 1899-12-30 00:00.
QDateTime networkLocalTime(const NetworkTime& time);

// A date-time as the window shows it: the date in the user's short format (four-digit year),
// then the time in the user's long format; the time is left out at midnight exactly.
QString dateTimeText(const QDateTime& local);

// The whole seconds between two local date-times, counted on the absolute difference of their
// day-number values in whole milliseconds, truncated.
qint64 secondsBetween(const QDateTime& a, const QDateTime& b);

// "相差时间：D天H小时M分S秒" for a number of seconds.
QString differenceText(qint64 seconds);

} // namespace velmora
