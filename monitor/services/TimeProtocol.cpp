// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/TimeProtocol.h"

#include "core/DateTimeSerial.h"
#include "core/IniText.h"
#include "core/TaskFields.h"

#include <QLocale>
#include <QTimeZone>
#include <QtEndian>
#include <cmath>

namespace velmora {
namespace {

// Turns server texts into addresses, raw protocol answers into Unix milliseconds, and times into
// display text. Both protocols count seconds from 1900 in 32 bits, so their answers go through
// unwrapSeconds1900() and the 1900-to-1970 offset. For SNTP, ntpTimestamp() makes the stamp that
// sntpRequest() sends, and readSntpReply() accepts only a reply that echoes it. The functions keep
// no state between calls.
constexpr quint16 Rfc868Port = 37;
constexpr quint16 SntpPort = 123;
const QString SntpPrefix = QStringLiteral("ntp:");

std::optional<quint16> parsePort(QStringView text) {
    // Five characters are enough for 65535 and keep toInt() from overflowing. The digit check
    // below turns away signs and spaces that toInt() would accept.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace

std::optional<TimeServer> parseTimeServer(const QString& text) {
    TimeServer server;
    QStringView rest = text;
    if (rest.startsWith(SntpPrefix, Qt::CaseInsensitive)) {
        server.protocol = TimeProtocol::Sntp;
        server.port = SntpPort;
        rest = rest.mid(SntpPrefix.size());
    } else {
        server.port = Rfc868Port;
    }
    QStringView host = rest;
    if (rest.startsWith(u'[')) {
        // "[IPv6]" or "[IPv6]:PORT"
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        // For "[::1]:124" the closing bracket is at index 4, so the host is the three characters
        // "::1" and ":124" remains for the port.
        host = rest.mid(1, close - 1);
        const QStringView after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return std::nullopt;
            const auto port = parsePort(after.mid(1));
            if (!port)
                return std::nullopt;
            server.port = *port;
        }
    } else if (rest.count(u':') == 1) {
        const qsizetype colon = rest.indexOf(u':');
        // With exactly one colon the text after it must be a port, so "host:" is rejected instead
        // of falling back to the default.
        host = rest.left(colon);
        const auto port = parsePort(rest.mid(colon + 1));
        if (!port)
            return std::nullopt;
        server.port = *port;
    }
    // Two colons or more without brackets: a bare IPv6 address.
    if (host.isEmpty())
        return std::nullopt;
    server.host = host.toString();
    return server;
}

const QStringList& timeServerList() {
    // SNTP first: the large public services in China answer best where most users are; then
    // national time laboratories that still serve the Time Protocol on port 37.
    static const QStringList servers = {
        QStringLiteral("ntp:ntp.aliyun.com"),  QStringLiteral("ntp:ntp.tencent.com"),
        QStringLiteral("ntp:ntp.ntsc.ac.cn"),  QStringLiteral("ntp:cn.ntp.org.cn"),
        QStringLiteral("ntp:cn.pool.ntp.org"), QStringLiteral("ntp:asia.pool.ntp.org"),
        QStringLiteral("time.nist.gov"),       QStringLiteral("time-a-g.nist.gov"),
        QStringLiteral("time-b-g.nist.gov"),   QStringLiteral("time-a-wwv.nist.gov"),
        QStringLiteral("ptbtime1.ptb.de"),     QStringLiteral("ptbtime2.ptb.de"),
    };
    return servers;
}

qint64 unwrapSeconds1900(quint32 count) {
    constexpr qint64 Era = qint64(1) << 32;
    // A count of 0 becomes 4294967296, the first second after the wrap, while 2208988800 stays as
    // it is and means 1970-01-01.
    return count < 0x80000000u ? qint64(count) + Era : qint64(count);
}

NetworkTime rfc868Time(quint32 count, qint64 roundTripMs) {
    if (count == 0)
        return {true, 0};
    // Integer division drops the remainder, so a round trip under 2000 ms adds nothing and one of
    // 2000 ms adds one second. A negative trip counts as 0.
    const qint64 halfTripSeconds = std::max<qint64>(roundTripMs, 0) / 2 / 1000;
    return {false, (unwrapSeconds1900(count) - SecondsFrom1900To1970 + halfTripSeconds) * 1000};
}

quint64 ntpTimestamp(qint64 unixMs) {
    const qint64 ms1900 = unixMs + SecondsFrom1900To1970 * 1000;
    const qint64 seconds = ms1900 / 1000; // of the era, wrapped below
    const qint64 ms = ms1900 % 1000;
    // ms is below 1000, so the shift fits in 64 bits and the quotient in 32: 500 ms gives
    // 0x80000000. The cast below drops the era, which unwrapSeconds1900() restores.
    const quint64 fraction = (quint64(ms) << 32) / 1000;
    return (quint64(quint32(seconds)) << 32) | fraction;
}

qint64 unixMsFromNtp(quint64 timestamp) {
    const qint64 seconds = unwrapSeconds1900(quint32(timestamp >> 32)) - SecondsFrom1900To1970;
    // Adding half a unit rounds to the nearest millisecond. 1 ms is stored as 4294967, slightly
    // too little, and plain truncation would read it back as 0. A fraction close to one second may
    // round to 1000, which the sum carries into the next second.
    const qint64 ms = qint64(((timestamp & 0xffffffffu) * 1000 + (quint64(1) << 31)) >> 32);
    return seconds * 1000 + ms;
}

QByteArray sntpRequest(quint64 transmit) {
    QByteArray packet(SntpPacketSize, '\0');
    packet[0] = char((0 << 6) | (4 << 3) | 3); // no leap warning, version 4, client
    // The transmit timestamp fills bytes 40 to 47; a server copies it into the origin field of its
    // reply.
    qToBigEndian<quint64>(transmit, packet.data() + 40);
    return packet;
}

SntpReply readSntpReply(const QByteArray& reply, quint64 transmit, qint64 roundTripMs) {
    if (reply.size() < SntpPacketSize)
        return {SntpFault::Short};
    const auto* bytes = reinterpret_cast<const uchar*>(reply.constData());
    const int leap = bytes[0] >> 6;
    const int version = (bytes[0] >> 3) & 7;
    const int mode = bytes[0] & 7;
    const int stratum = bytes[1];
    const quint64 origin = qFromBigEndian<quint64>(bytes + 24);
    const quint64 received = qFromBigEndian<quint64>(bytes + 32);
    const quint64 sent = qFromBigEndian<quint64>(bytes + 40);
    // This check precedes those on version and stratum so that a stray packet is skipped by the
    // caller instead of ending the query with an error.
    if (mode != 4 || origin != transmit)
        return {SntpFault::NotAnAnswer};
    // Versions 1 to 4 share the fields read here; 0 is no version at all.
    if (version < 1 || version > 4)
        return {SntpFault::BadVersion};
    // Stratum 0 is tested before the leap indicator, so a refusal that also carries leap 3 is
    // still reported as a refusal.
    if (stratum == 0)
        return {SntpFault::Refused};
    // Stratum 16 means unsynchronised, and nothing above it is assigned.
    if (leap == 3 || stratum >= 16)
        return {SntpFault::Unsynchronised};
    if (sent == 0)
        return {SntpFault::NoTime};
    const qint64 serverSent = unixMsFromNtp(sent);
    // With an 80 ms round trip of which the server held the request for 20 ms, 60 ms were spent on
    // the network and 30 ms are added. A missing receive stamp counts as no holding time.
    const qint64 serverHeld =
        received == 0 ? 0 : std::max<qint64>(serverSent - unixMsFromNtp(received), 0);
    const qint64 delay = std::max<qint64>(roundTripMs - serverHeld, 0);
    return {SntpFault::None, serverSent + delay / 2};
}

QDateTime networkLocalTime(const NetworkTime& time) {
    if (time.zero)
        return fromSerial(0);
    return QDateTime::fromMSecsSinceEpoch(time.utcMs, QTimeZone::utc()).toLocalTime();
}

QString dateTimeText(const QDateTime& local) {
    const QLocale locale = QLocale::system();
    QString text = ini::formatDate(local.date(), locale);
    if (local.time() != QTime(0, 0))
        text += u' ' + locale.toString(local.time(), longTimeFormat(locale));
    return text;
}

qint64 secondsBetween(const QDateTime& a, const QDateTime& b) {
    const double days = std::fabs(toSerial(a) - toSerial(b));
    // Day fractions are inexact in a double, so the value is rounded to whole milliseconds before
    // the division truncates; otherwise an exact second could come out one short.
    return qint64(std::llround(days * 86400000.0)) / 1000;
}

QString differenceText(qint64 seconds) {
    // Expects a count that is not negative. 93784 seconds give 1 day, 26 - 24 = 2 hours, 1563 -
    // 1560 = 3 minutes and 4 seconds.
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds / 3600 - days * 24;
    const qint64 minutes = seconds / 60 - (seconds / 3600) * 60;
    return QStringLiteral("相差时间：%1天%2小时%3分%4秒")
        .arg(days)
        .arg(hours)
        .arg(minutes)
        .arg(seconds % 60);
}

} // namespace velmora
