// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/DateTimeSerial.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velmora {

namespace {

// Converts between local date-times and day-count serials, and between doubles and their text
// form. Both readers of serials, fromSerial() and dateFromSerial(), go through split(), so they
// agree on the day even when rounding carries a time over midnight. formatNumber() and
// parseNumber() work on plain ASCII with "." and consult no locale, so text written on one machine
// reads the same on another. Failure shows in the return value: an invalid date, nullopt, an empty
// string, or 0 from toSerial().
constexpr qint64 kMsPerDay = 86'400'000;
// 0001-01-01 and 10000-01-01 as serials: the range of dates a serial may name.
constexpr double kFirstSerial = -693'593.0;
constexpr double kEndSerial = 2'958'466.0;

QDate epoch() {
    return SerialEpoch;
}

struct Split {
    QDate date;
    QTime time;
};

// Round to the millisecond first, then split into the day and the time of day.
std::optional<Split> split(double serial) {
    // The lower bound lies one day further down because a negative fraction counts forward:
    // -693593.75 is 18:00 on 0001-01-01 and passes, while -693594 is the day before and fails.
    if (!std::isfinite(serial) || serial <= kFirstSerial - 1.0 || serial >= kEndSerial)
        return std::nullopt;
    // Rounding before the split lets the time carry into the day: 1.9999999999 becomes 172800000
    // ms, which is day 2 at 00:00. Splitting first could leave 86400000 ms, which is no valid
    // QTime.
    const qint64 total = std::llround(serial * double(kMsPerDay));
    const qint64 days = total / kMsPerDay; // truncates toward zero
    // The absolute value keeps the time of day non-negative: -1.25 is -108000000 ms, giving day -1
    // and 21600000 ms, or 06:00.
    const qint64 ms = std::llabs(total) % kMsPerDay;
    return Split{epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms))};
}

} // namespace

double toSerial(const QDateTime& local) {
    if (!local.isValid())
        return 0.0;
    const QDateTime t = local.timeSpec() == Qt::LocalTime ? local : local.toLocalTime();
    // Counts calendar days between dates, not elapsed time, so a 23 or 25 hour day still adds
    // exactly 1.
    const double days = double(epoch().daysTo(t.date()));
    const double fraction = double(t.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Negative serials count the fraction forward from the start of their day.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime fromSerial(double serial) {
    const auto parts = split(serial);
    if (!parts)
        return {};
    return QDateTime(parts->date, parts->time);
}

QDate dateFromSerial(double serial) {
    const auto parts = split(serial);
    return parts ? parts->date : QDate();
}

QString formatNumber(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Negative zero compares equal to 0.0 too, so it is written without a sign.
    if (value == 0.0)
        return QStringLiteral("0");

    // 15 significant digits in scientific form, "d.dddddddddddddde±x": locale-free.
    char buf[64];
    // 14 digits after the point plus the one before it make 15. The longest result is far shorter
    // than the buffer, so the error code needs no check.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
    const std::string_view sci(buf, std::size_t(res.ptr - buf));
    const std::size_t ePos = sci.find('e');
    const bool negative = sci.front() == '-';
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c >= '0' && c <= '9')
            digits += c;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());

    std::string out;
    if (negative)
        out += '-';
    // Exponents -5 to 14 are written out in full, others with "E": 1e14 gives "100000000000000"
    // and 1e15 gives "1E15".
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            out += "0.";
            // For 0.00012 the digits are "12" and the exponent is -4, so three zeros go in
            // between.
            out.append(std::size_t(-exponent - 1), '0');
            out += digits;
        } else {
            // 41574.6054166667 has exponent 4, so five digits stand before the point; 1500 has
            // digits "15" and exponent 3, so two zeros are appended.
            const std::size_t intDigits = std::size_t(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits);
                out += '.';
                out += digits.substr(intDigits);
            }
        }
    } else {
        out += digits.front();
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

std::optional<double> parseNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 400)
        return std::nullopt;
    std::string s;
    s.reserve(std::size_t(trimmed.size()));
    for (QChar c : trimmed) {
        const char16_t u = c.unicode();
        if (u > 0x7f)
            return std::nullopt;
        s += char(u);
    }

    // [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits]
    std::size_t i = 0;
    const bool negative = s[i] == '-';
    if (s[i] == '+' || s[i] == '-')
        ++i;
    // The sign is left out of the range given to from_chars(), which rejects a leading "+", and is
    // applied again at the end.
    const std::size_t numberStart = i;
    auto isDigit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    std::size_t mantissaDigits = 0;
    while (isDigit(i))
        ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (isDigit(i))
            ++i, ++mantissaDigits;
    }
    // Turns away ".", "-" and also "INF" and "NAN", so the special words formatNumber() writes do
    // not read back as numbers.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!isDigit(i))
            return std::nullopt;
        while (isDigit(i))
            ++i;
    }
    if (i != s.size())
        return std::nullopt;

    double value = 0.0;
    const char* first = s.data() + numberStart;
    const char* last = s.data() + s.size();
    const auto res = std::from_chars(first, last, value, std::chars_format::general);
    // The syntax is already checked, so what fails here is a value a double cannot hold, such as
    // 1E999.
    if (res.ec != std::errc() || res.ptr != last)
        return std::nullopt;
    return negative ? -value : value;
}

QString makeGuid(const QDateTime& moment) {
    if (!moment.isValid())
        return {};
    // Two is a minimum width: 7 ms gives "07" and 250 ms gives "250", so the identifier has 16 or
    // 17 characters.
    return moment.toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral("%1").arg(moment.time().msec(), 2, 10, QLatin1Char('0'));
}

} // namespace velmora
