// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/TimeProtocol.h"

#include "support/LocalTimeServers.h"

#include <QTimeZone>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Checks the conversions behind the time client without any network: server texts to protocol,
// host and port, 32-bit counts and 64-bit NTP timestamps to UTC milliseconds, and times and
// differences to display text. Most tests walk a table of inputs with expected results. The SNTP
// tests take packets from LocalSntpServer::reply(), alter single fields and pass them to
// readSntpReply() with the request's transmit stamp and the measured round trip.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

} // namespace

TEST(TimeProtocolTest, ServerTextsGiveProtocolHostAndPort) {
    struct Case {
        const char* text;
        std::optional<TimeServer> server;
    };
    // Without a port in the text the protocol's own applies: 37 here, 123 for the ntp: form below.
    const auto rfc = [](const char* host, quint16 port = 37) {
        return TimeServer{TimeProtocol::Rfc868, QString::fromUtf8(host), port};
    };
    const auto ntp = [](const char* host, quint16 port = 123) {
        return TimeServer{TimeProtocol::Sntp, QString::fromUtf8(host), port};
    };
    // The prefix is matched in any case and brackets separate an IPv6 address from its port:
    // "ntp:[::1]:999" gives Sntp, "::1" and 999. Without brackets several colons mean a bare
    // address, so "fe80::1" is all host. An empty host, an empty port or one outside 1 to 65535
    // gives no server.
    const Case cases[] = {
        {"time.nist.gov", rfc("time.nist.gov")},
        {"127.0.0.1:1037", rfc("127.0.0.1", 1037)},
        {" time.nist.gov", rfc(" time.nist.gov")}, // taken as written
        {"ntp:ntp.aliyun.com", ntp("ntp.aliyun.com")},
        {"NTP:127.0.0.1:10123", ntp("127.0.0.1", 10123)},
        {"[::1]:37", rfc("::1")},
        {"[::1]", rfc("::1")},
        {"fe80::1", rfc("fe80::1")},
        {"ntp:[::1]:999", ntp("::1", 999)},
        {"时间.中国", rfc("时间.中国")},
        {"", std::nullopt},
        {"ntp:", std::nullopt},
        {":37", std::nullopt},
        {"host:", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {"host:3x", std::nullopt},
        {"host:-1", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseTimeServer(QString::fromUtf8(c.text)), c.server) << c.text;
}

TEST(TimeProtocolTest, TheListHoldsTwelveServersThatAllRead) {
    const QStringList& list = timeServerList();
    EXPECT_EQ(list.size(), 12);
    // removeDuplicates() returns how many entries it removed and changes its list, hence the copy.
    EXPECT_EQ(QStringList(list).removeDuplicates(), 0);
    for (const QString& server : list)
        EXPECT_TRUE(parseTimeServer(server).has_value()) << server.toStdString();
    EXPECT_EQ(parseTimeServer(list.first())->protocol, TimeProtocol::Sntp);
}

TEST(TimeProtocolTest, CountsReadAcrossThe2036Wrap) {
    struct Case {
        quint32 count;
        QDateTime moment;
    };
    // The top bit decides the era. With it set, the count runs from 1900: 0x80000000 is 61505152
    // seconds before 1970, in January 1968. With it clear, 2^32 is added: 1 is two seconds after
    // 0xffffffff, because 0 falls between them. The cast in the 2040 row drops that same 2^32.
    const Case cases[] = {
        {2208988800u, utc(1970, 1, 1)},
        {2398291200u, utc(1976, 1, 1)},
        {0x80000000u, utc(1968, 1, 20, 3, 14, 8)},
        {0xffffffffu, utc(2036, 2, 7, 6, 28, 15)},
        {1u, utc(2036, 2, 7, 6, 28, 17)},
        {quint32(utc(2040, 6, 1, 12).toSecsSinceEpoch() + SecondsFrom1900To1970),
         utc(2040, 6, 1, 12)},
        {0x7fffffffu, utc(2104, 2, 26, 9, 42, 23)},
    };
    for (const Case& c : cases) {
        // A round trip of 0 leaves the bare conversion, with no travel time added.
        const NetworkTime time = rfc868Time(c.count, 0);
        EXPECT_FALSE(time.zero);
        EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(time.utcMs, QTimeZone::utc()), c.moment)
            << c.count;
    }
}

TEST(TimeProtocolTest, HalfTheRoundTripIsAddedInWholeSeconds) {
    const quint32 count = 3000000000u;
    const qint64 base = rfc868Time(count, 0).utcMs;
    // Half of 1999 ms is under a second and adds nothing; half of 2000 is exactly one second, and
    // half of 5999 still counts as two.
    EXPECT_EQ(rfc868Time(count, 1999).utcMs, base);
    EXPECT_EQ(rfc868Time(count, 2000).utcMs, base + 1000);
    EXPECT_EQ(rfc868Time(count, 5999).utcMs, base + 2000);
}

TEST(TimeProtocolTest, AnAnswerOfZeroIsNoTimeShownAsTheFirstDay) {
    // The 3000 ms round trip would add a second to a real count; a zero answer must ignore it and
    // stay at midnight.
    const NetworkTime time = rfc868Time(0, 3000);
    EXPECT_TRUE(time.zero);
    const QDateTime local = networkLocalTime(time);
    EXPECT_EQ(local.date(), QDate(1899, 12, 30));
    EXPECT_EQ(local.time(), QTime(0, 0));
    const QString text = dateTimeText(local);
    EXPECT_TRUE(text.contains(QStringLiteral("1899"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u':')) << "midnight shows the date alone";
    // Against a local time of today: about a century.
    EXPECT_GT(secondsBetween(local, QDateTime(QDate(2026, 12, 15), QTime(8, 0))),
              qint64(126) * 365 * 86400);
}

TEST(TimeProtocolTest, NetworkTimeIsShownInLocalTime) {
    // Asia/Shanghai (the tests' zone) is UTC+8.
    const NetworkTime time =
        rfc868Time(quint32(utc(2026, 12, 15).toSecsSinceEpoch() + SecondsFrom1900To1970), 0);
    // Midnight UTC on the 15th is 08:00 on the same day in that zone.
    EXPECT_EQ(networkLocalTime(time), QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
    const QString text = dateTimeText(networkLocalTime(time));
    EXPECT_TRUE(text.contains(QStringLiteral("2026"))) << text.toStdString();
    // Whether the hour is padded depends on the format in use, so both forms pass.
    EXPECT_TRUE(text.contains(QStringLiteral("08:00:00")) ||
                text.contains(QStringLiteral("8:00:00")))
        << text.toStdString();
}

TEST(TimeProtocolTest, DifferenceIsTheSameAheadAndBehind) {
    const QDateTime server(QDate(2026, 12, 15), QTime(8, 0, 0));
    // 90061 seconds, one of each unit, so a unit that is swapped or dropped shows in the text.
    const qint64 distance = 86400 + 3600 + 60 + 1;
    for (qint64 sign : {1, -1}) {
        const QDateTime local = server.addSecs(sign * distance);
        EXPECT_EQ(differenceText(secondsBetween(server, local)),
                  QStringLiteral("相差时间：1天1小时1分1秒"));
    }
    // Milliseconds are cut off, not rounded.
    EXPECT_EQ(secondsBetween(server, server.addMSecs(1999)), 1);
    // The cut goes towards zero on either side: 999 ms is 0 seconds, not 1.
    EXPECT_EQ(secondsBetween(server.addMSecs(-999), server), 0);
}

TEST(TimeProtocolTest, DifferenceTextSplitsSecondsWithoutPadding) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "相差时间：0天0小时0分0秒"},
        {59, "相差时间：0天0小时0分59秒"},
        {3599, "相差时间：0天0小时59分59秒"},
        {86399, "相差时间：0天23小时59分59秒"},
        {qint64(86400) * 46000 + 7, "相差时间：46000天0小时0分7秒"},
    };
    // Days are the largest unit and grow without limit. The 46000-day row is about 3.97 billion
    // seconds, beyond a signed 32-bit integer, so the seconds must stay 64-bit.
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(differenceText(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(TimeProtocolTest, NtpTimestampsRoundTripAcrossEras) {
    // 06:28:15 and 06:28:16 on 7 February 2036 are the last second of the first era and the first
    // of the next, where the seconds field returns to 0.
    for (const QDateTime& moment :
         {utc(1970, 1, 1), utc(2026, 12, 15, 0, 0, 1), utc(2036, 2, 7, 6, 28, 15),
          utc(2036, 2, 7, 6, 28, 16), utc(2050, 1, 1, 12, 30)}) {
        // 321 ms has no exact binary fraction. Cutting it off in both directions would give back
        // 320, so the exact match requires rounding along the way.
        const qint64 ms = moment.toMSecsSinceEpoch() + 321;
        EXPECT_EQ(unixMsFromNtp(ntpTimestamp(ms)), ms)
            << moment.toString(Qt::ISODate).toStdString();
    }
}

TEST(TimeProtocolTest, SntpRequestIsAVersionFourClientPacket) {
    const quint64 transmit = 0x0123456789abcdefull;
    const QByteArray request = sntpRequest(transmit);
    // An ASSERT, since the reads at offset 40 below need all 48 bytes.
    ASSERT_EQ(request.size(), 48);
    // 0x23 is 00 100 011 in bits: leap indicator 0, version 4, mode 3 for a client.
    EXPECT_EQ(uchar(request[0]), 0x23);
    EXPECT_EQ(qFromBigEndian<quint64>(request.constData() + 40), transmit);
    // Together with the first byte and the eight transmit bytes this accounts for the whole
    // packet: no other field is filled in.
    EXPECT_EQ(request.mid(1, 39), QByteArray(39, '\0'));
}

TEST(TimeProtocolTest, SntpReplyGivesTheServerTimePlusHalfTheDelay) {
    // The request is stamped in 2026 and the server answers from 2040, in the next NTP era, so the
    // result has to come from the server's stamp and not from the local one.
    const quint64 transmit = ntpTimestamp(utc(2026, 12, 15).toMSecsSinceEpoch());
    const qint64 server = utc(2040, 3, 1, 10).toMSecsSinceEpoch();
    QByteArray reply = test::LocalSntpServer::reply(transmit, 2, server);
    SntpReply read = readSntpReply(reply, transmit, 200);
    EXPECT_EQ(read.fault, SntpFault::None);
    // Half of the 200 ms round trip.
    EXPECT_EQ(read.utcMs, server + 100);
    // The server held the request 50 ms: only the rest of the round trip is travel.
    qToBigEndian<quint64>(ntpTimestamp(server - 50), reply.data() + 32);
    // 250 ms less the 50 held leaves 200 of travel, so half of it is again 100.
    read = readSntpReply(reply, transmit, 250);
    EXPECT_EQ(read.utcMs, server + 100);
}

TEST(TimeProtocolTest, SntpRepliesThatAreNotTakenSayWhy) {
    const quint64 transmit = 0x1111222233334444ull;
    const qint64 ms = utc(2026, 12, 15).toMSecsSinceEpoch();
    QByteArray noTime = test::LocalSntpServer::reply(transmit, 1, ms);
    // Clears the reply's transmit timestamp, the field the time is read from.
    qToBigEndian<quint64>(0, noTime.data() + 40);
    const auto version = [&](int v) {
        QByteArray packet = test::LocalSntpServer::reply(transmit, 1, ms);
        // The version sits in bits 3 to 5; the mask 0x38 clears just those, so leap indicator and
        // mode stay as built. Version 5 puts in 0x28.
        packet[0] = char((uchar(packet[0]) & ~0x38) | (v << 3));
        return packet;
    };
    // Each rejected packet departs from an acceptable reply in one respect, so the fault can be
    // traced to it: one byte too few, a stamp that is not the request's, a client's mode, and so
    // on. Stratum 0 is a refusal, while 16 and above, like leap indicator 3, mean the server has
    // no synchronised time.
    const std::pair<QByteArray, SntpFault> cases[] = {
        {test::LocalSntpServer::reply(transmit, 1, ms).left(47), SntpFault::Short},
        {test::LocalSntpServer::reply(transmit + 1, 1, ms), SntpFault::NotAnAnswer},
        {test::LocalSntpServer::reply(transmit, 1, ms, 0, 3), SntpFault::NotAnAnswer},
        {version(0), SntpFault::BadVersion},
        {version(5), SntpFault::BadVersion},
        {version(7), SntpFault::BadVersion},
        {test::LocalSntpServer::reply(transmit, 0, ms), SntpFault::Refused},
        {test::LocalSntpServer::reply(transmit, 1, ms, 3), SntpFault::Unsynchronised},
        {test::LocalSntpServer::reply(transmit, 16, ms), SntpFault::Unsynchronised},
        {test::LocalSntpServer::reply(transmit, 255, ms), SntpFault::Unsynchronised},
        {noTime, SntpFault::NoTime},
        // Older versions that read alike, and the last assigned stratum, are taken.
        {version(3), SntpFault::None},
        {version(1), SntpFault::None},
        {test::LocalSntpServer::reply(transmit, 15, ms), SntpFault::None},
    };
    int i = 0;
    for (const auto& [packet, fault] : cases)
        EXPECT_EQ(readSntpReply(packet, transmit, 10).fault, fault) << i++;
}
