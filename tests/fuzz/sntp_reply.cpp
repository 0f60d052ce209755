// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// An SNTP server's reply: any datagram is taken or refused with its fault, and a time taken
// lies within the round trip of what the server sent, in the eras a 32-bit count can name.
// Input: a flag byte (whether the reply answers our request), two bytes of round trip in ms,
// then the datagram.

#include "FuzzSupport.h"
#include "monitor/services/TimeProtocol.h"

#include <QtEndian>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader reader(fuzz::bytes(data, size));
    const bool ours = reader.take<quint8>() & 1;
    const qint64 roundTripMs = reader.take<quint16>();
    const QByteArray reply = reader.rest();
    // Our request's transmit stamp; echoed as the reply's origin when it answers us.
    quint64 transmit = ntpTimestamp(1'780'000'000'000);
    if (ours && reply.size() >= SntpPacketSize)
        transmit = qFromBigEndian<quint64>(reply.constData() + 24);

    const SntpReply read = readSntpReply(reply, transmit, roundTripMs);
    if (read.fault != SntpFault::None)
        return 0;
    const quint64 sent = qFromBigEndian<quint64>(reply.constData() + 40);
    const qint64 serverSent = unixMsFromNtp(sent);
    FUZZ_CHECK(read.utcMs >= serverSent && read.utcMs <= serverSent + roundTripMs / 2,
               QString::number(read.utcMs));
    const qint64 eraStart = (0x80000000LL - SecondsFrom1900To1970) * 1000;
    const qint64 eraEnd = eraStart + 0x100000000LL * 1000;
    FUZZ_CHECK(serverSent >= eraStart && serverSent <= eraEnd, QString::number(serverSent));
    // The stamp of a moment of the era reads back as that moment (the era's end, reached by
    // rounding its last fraction of a second up, is the next era's start).
    if (serverSent < eraEnd)
        FUZZ_CHECK(unixMsFromNtp(ntpTimestamp(serverSent)) == serverSent,
                   QString::number(serverSent));

    const QDateTime local = networkLocalTime({false, read.utcMs});
    dateTimeText(local);
    differenceText(secondsBetween(local, QDateTime(QDate(2026, 5, 1), QTime(8, 0))));
    return 0;
}
