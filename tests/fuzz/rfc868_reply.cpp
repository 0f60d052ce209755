// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A Time Protocol server's answer: any four bytes are a count of seconds in one of the two eras
// around the 2036 wrap, and the time shown is that count plus half the round trip.
// Input: four bytes of count (network order), two bytes of round trip in ms.

#include "FuzzSupport.h"
#include "monitor/services/TimeProtocol.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader reader(fuzz::bytes(data, size));
    const quint32 count = reader.take<quint32>();
    const qint64 roundTripMs = reader.take<quint16>();

    const qint64 seconds = unwrapSeconds1900(count);
    FUZZ_CHECK(seconds >= 0x80000000LL && seconds < 0x80000000LL + 0x100000000LL,
               QString::number(seconds));
    FUZZ_CHECK(quint32(seconds) == count, QString::number(seconds));
    const NetworkTime time = rfc868Time(count, roundTripMs);
    FUZZ_CHECK(time.zero == (count == 0), QString::number(count));
    if (!time.zero) {
        const qint64 expected = (seconds - SecondsFrom1900To1970 + roundTripMs / 2000) * 1000;
        FUZZ_CHECK(qAbs(time.utcMs - expected) <= 1000, QString::number(time.utcMs));
    }
    const QDateTime local = networkLocalTime(time);
    FUZZ_CHECK(local.isValid(), QString::number(count));
    dateTimeText(local);
    differenceText(secondsBetween(local, QDateTime(QDate(2026, 5, 1), QTime(8, 0))));
    return 0;
}
