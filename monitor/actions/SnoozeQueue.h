// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/TaskFields.h"
#include "monitor/schedule/DayTable.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace velmora {

// One postponed alarm, as its window was when the user pressed "延迟".
struct SnoozeRow {
    QString Title;      // the window's caption
    QDateTime Time;     // the moment the alarm rang first, which the window showed
    int Cycle = -1;     // the ring mode
    QString Content;    // the window's text
    QString Music;      // the ringtone path
    int Sec = 0;        // seconds left until the alarm rings again
    AlarmExtras extras; // the ring's rise and the text read aloud, as the alarm had them
};

// The postponed alarms of this run (nothing is kept on disk). The rows count down together on
// one steady beat of seconds, but Timer_YanChi sleeps until the second at which the first of
// them is due and counts the seconds slept then, so that nothing wakes in between; the seconds
// are counted on the running clock, as a timer that ticked each second would have counted
// them. The rows that reach 0 are handed to the opener, which brings the alarm window back.
class SnoozeQueue : public QObject {
    Q_OBJECT

public:
    using Opener = std::function<void(const SnoozeRow&)>;

    explicit SnoozeQueue(QObject* parent = nullptr);

    void setOpener(Opener opener) { opener_ = std::move(opener); }

    // Appends a row and arms Timer_YanChi for the first row due.
    void append(SnoozeRow row);

    // One second passes: counts every row down by one; a row that reaches 0 leaves the table
    // and its alarm is opened. The timer stops when the table is left empty.
    void Timer_YanChiTimer();

    const std::vector<SnoozeRow>& SnoozeTable() const { return rows_; }

    // The snooze length chosen in the alarm window's list, in seconds: the first two
    // characters of the item as minutes ("05分钟" is 300), 5 minutes when they are no number.
    static int snoozeSeconds(const QString& item);

    QTimer Timer_YanChi; // single shot, armed for the first row due while the table has rows

private:
    // Counts the rows down by the seconds of the beat that have passed since the last count,
    // opens those due and arms the timer again.
    void wake();
    void countDown(int seconds);
    void arm();
    qint64 sinceBeatMs() const;

    std::vector<SnoozeRow> rows_;
    qint64 beatMs_ = 0; // the running clock at the last second counted
    Opener opener_;
};

} // namespace velmora
