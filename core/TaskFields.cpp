// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TaskFields.h"

#include "core/DateTimeSerial.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora {

namespace {
constexpr qint64 MsPerDay = 86400000;

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
} // namespace

std::optional<int> parseTaskInteger(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        const bool sign = i == 0 && (c == u'-' || c == u'+') && trimmed.size() > 1;
        if (!sign && (c < u'0' || c > u'9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

double daySerial(const QDate& date) {
    return double(SerialEpoch.daysTo(date));
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QTime timeOfDay(double serial) {
    const double fraction = std::fabs(serial - std::trunc(serial));
    // To the nearest millisecond (a stored 08:00:00 is a hair below it), but never into the next
    // day: a fraction just below 1 is the day's last second. Then truncated to whole seconds.
    const qint64 ms = std::min<qint64>(std::llround(fraction * MsPerDay), MsPerDay - 1);
    return QTime::fromMSecsSinceStartOfDay(int(ms / 1000 * 1000));
}

QString longTimeFormat(const QLocale& locale) {
    return cleanTimeFormat(locale.timeFormat(QLocale::LongFormat));
}

QString cleanTimeFormat(const QString& format) {
    // The format in pieces: a quoted text, a run of one pattern letter, or one other character.
    struct Piece {
        QString text;
        bool letters = false;
    };
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype end = i + 1;
        if (c == QLatin1Char('\'')) {
            while (end < format.size() && format.at(end) != QLatin1Char('\''))
                ++end;
            end = std::min(end + 1, format.size());
        } else if (isAsciiLetter(c)) {
            while (end < format.size() && format.at(end) == c)
                ++end;
        }
        pieces.push_back({format.mid(i, end - i), isAsciiLetter(c)});
        i = end;
    }
    const bool hasAmPm = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) {
        return p.letters && (p.text.front() == u'a' || p.text.front() == u'A');
    });

    // Keep the fields a time of day is read and written with; the time zone goes, and a day
    // period that Qt does not know ("B") becomes its AM/PM text.
    std::vector<Piece> kept;
    for (const Piece& piece : pieces) {
        if (!piece.letters) {
            kept.push_back(piece);
            continue;
        }
        const QChar letter = piece.text.front();
        if (QStringLiteral("hHmszaApP").contains(letter))
            kept.push_back(piece);
        else if ((letter == u'B' || letter == u'b') && !hasAmPm)
            kept.push_back({QStringLiteral("AP"), true});
    }

    // Brackets left empty, and blanks and commas at either end, were the zone's company.
    const auto blank = [](const Piece& p) {
        return !p.letters && p.text.size() == 1 && p.text.front().isSpace();
    };
    const auto is = [](const Piece& p, const char* chars) {
        return !p.letters && p.text.size() == 1 && QLatin1String(chars).contains(p.text.front());
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < kept.size() && !changed; ++i) {
            if (!is(kept[i], "(["))
                continue;
            std::size_t j = i + 1;
            while (j < kept.size() && blank(kept[j]))
                ++j;
            if (j < kept.size() && is(kept[j], ")]")) {
                kept.erase(kept.begin() + qsizetype(i), kept.begin() + qsizetype(j) + 1);
                changed = true;
            }
        }
    }
    while (!kept.empty() && (blank(kept.front()) || is(kept.front(), ",")))
        kept.erase(kept.begin());
    while (!kept.empty() && (blank(kept.back()) || is(kept.back(), ",")))
        kept.pop_back();

    QString out;
    for (const Piece& piece : kept) {
        // One blank where the zone left two.
        if (blank(piece) && out.endsWith(QLatin1Char(' ')))
            continue;
        out += piece.text;
    }
    const bool hasTime = std::any_of(kept.begin(), kept.end(), [](const Piece& p) {
        return p.letters && (p.text.front() == u'h' || p.text.front() == u'H');
    });
    return hasTime ? out : QStringLiteral("HH:mm:ss");
}

QString alarmTimeText(const QTime& time, const QLocale& locale) {
    const QString format = longTimeFormat(locale);
    const QString text = locale.toString(time, format);
    // A few locales write digits that Qt cannot read back; the window reads its alarm time
    // again (elapsed time, snooze), so those get plain hours, minutes and seconds.
    if (locale.toTime(text, format) != QTime(time.hour(), time.minute(), time.second()))
        return time.toString(QStringLiteral("HH:mm:ss"));
    return text;
}

QTime parseAlarmTime(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    QTime time = locale.toTime(trimmed, longTimeFormat(locale));
    if (!time.isValid())
        time = QTime::fromString(trimmed, QStringLiteral("HH:mm:ss"));
    return time;
}

QString fieldFaultText(const QString& field, const QString& value, const QString& reason) {
    const QString text = QStringLiteral("%1 的值“%2”无效").arg(field, value);
    return reason.isEmpty() ? text : text + QStringLiteral("：") + reason;
}

QString describeSkippedTasks(const QString& file, const std::vector<SkippedTask>& skipped) {
    if (skipped.empty())
        return {};
    QStringList lines;
    lines << QStringLiteral(
                 "任务文件 %1 中有 %2 个任务的设置无法识别，这些任务已被跳过，其他任务照常运行：")
                 .arg(file)
                 .arg(skipped.size());
    // A long list would not fit on the screen: name the first ones and count the rest.
    constexpr std::size_t Shown = 20;
    for (std::size_t i = 0; i < skipped.size() && i < Shown; ++i)
        lines << QStringLiteral("「%1」（GUID %2）：%3")
                     .arg(skipped[i].title, skipped[i].guid,
                          fieldFaultText(skipped[i].field, skipped[i].value, skipped[i].reason));
    if (skipped.size() > Shown)
        lines << QStringLiteral("……另有 %1 个任务").arg(skipped.size() - Shown);
    return lines.join(QLatin1Char('\n'));
}

QString describeTaskNotes(const QString& file, const std::vector<TaskNote>& notes) {
    if (notes.empty())
        return {};
    QStringList lines;
    lines << QStringLiteral("任务文件 %1 中有 %2 个任务的设置有问题，这些任务仍会运行：")
                 .arg(file)
                 .arg(notes.size());
    constexpr std::size_t Shown = 20;
    for (std::size_t i = 0; i < notes.size() && i < Shown; ++i)
        lines << QStringLiteral("「%1」（GUID %2）：%3")
                     .arg(notes[i].title, notes[i].guid, notes[i].text);
    if (notes.size() > Shown)
        lines << QStringLiteral("……另有 %1 个任务").arg(notes.size() - Shown);
    return lines.join(QLatin1Char('\n'));
}

int fadeInSeconds(const QString& text) {
    const std::optional<int> seconds = parseTaskInteger(text);
    if (!seconds || *seconds <= 0)
        return 0;
    return std::clamp(*seconds, MinFadeIn, MaxFadeIn);
}

} // namespace velmora
