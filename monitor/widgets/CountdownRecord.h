// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora {

class TaskFile;

// The desktop countdown's settings, kept in the task file as its first TableCountDown element.
struct CountdownRecord {
    QString Title;
    QString Way; // "1" a moment, "2" a span from the moment of saving
    QString Music;
    QString TipWord;
    QString AlarmBetween;
    int SumSec = 0;
    QString DateTime; // the target as stored (a date-time serial)
    QDateTime Target; // invalid when DateTime is not a number
    // A countdown task of the manager's, shown for want of a desktop countdown of its own: its
    // end rings through the schedule, not through the desktop countdown.
    bool fromTask = false;

    // What the countdown shows when none was ever stored: the time left to the next national
    // college entrance examination (7 June, 09:00) after `now`, named by its year.
    static CountdownRecord defaults(const QDateTime& now);
};

// The start of the next college entrance examination after `now`: 7 June at 09:00 of `now`'s
// year, or of the next year from that moment on.
QDateTime nextGaokao(const QDateTime& now);

// The message for a countdown whose stored moment (`value`, the DateTime of the TableCountDown
// in the task file at `file`) is not a date-time number.
QString describeBadCountdownMoment(const QString& file, const QString& value);

// The first TableCountDown of the file as it is now (the file is read again first). Nothing
// when there is none or the file does not read; `error` then says why, if it did not read.
std::optional<CountdownRecord> readCountdown(TaskFile& file, QString* error = nullptr);

// The manager's countdown that ends next after `now`: of the active CountDown tasks (cycle 8) in
// the document as loaded, the one whose end comes first. What the desktop countdown shows when
// the file holds no TableCountDown. Tasks whose fields do not convert are passed over.
std::optional<CountdownRecord> nextCountdownTask(TaskFile& file, const QDateTime& now);

// What the settings dialog saves.
struct CountdownSettings {
    QString title;
    bool relative = false;
    QDateTime moment; // the absolute target, or the moment of saving for a span
    int sumSec = 0;
    int alarmBetween = -3;
    QString tipWord;
    QString music;
};
// Writes the settings into the file as it is now: the first TableCountDown is updated, or one is
// added when `create` (its GUID from `now`, its ring mode "-3"). Nothing is written when the
// file does not read, or (updating) holds no countdown. Returns the target saved. Throws Error
// when the file cannot be read or written.
QDateTime saveCountdown(TaskFile& file, const CountdownSettings& settings, bool create,
                        const QDateTime& now);

// The time left as the LED shows it: "%.3d-%.2d:%.2d:%.2d" of days, hours, minutes, seconds.
QString countdownText(qint64 seconds);

// Decides, tick by tick, what the countdown shows and when it rings: exactly once as the clock
// passes the target's second, however the ticks fall (late, early, twice in one second); never
// when the window opened after that second.
class CountdownTicker {
public:
    CountdownTicker(const QDateTime& target, const QDateTime& openedAt);
    struct Tick {
        std::optional<QString> display; // new LED text, if it changes
        bool ring = false;
        bool stop = false; // the countdown is over: no more ticks
    };
    Tick tick(const QDateTime& now);

private:
    QDateTime target_;
    qint64 targetSecond_;
    bool armed_;
};

} // namespace velmora
