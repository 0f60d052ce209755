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

// The postponed alarms of this run (nothing is kept on disk). Timer_YanChi ticks once a
// second while there are rows; each tick counts every row down by one second and hands the
// rows that reach 0 to the opener, which brings the alarm window back.
class SnoozeQueue : public QObject {
    Q_OBJECT

public:
    using Opener = std::function<void(const SnoozeRow&)>;

    explicit SnoozeQueue(QObject* parent = nullptr);

    void setOpener(Opener opener) { opener_ = std::move(opener); }

    // Appends a row and starts Timer_YanChi.
    void append(SnoozeRow row);

    // The tick: counts every row down; a row that reaches 0 leaves the table and its alarm is
    // opened. The timer stops when the table is left empty.
    void Timer_YanChiTimer();

    const std::vector<SnoozeRow>& SnoozeTable() const { return rows_; }

    // The snooze length chosen in the alarm window's list, in seconds: the first two
    // characters of the item as minutes ("05分钟" is 300), 5 minutes when they are no number.
    static int snoozeSeconds(const QString& item);

    QTimer Timer_YanChi; // 1000 ms, runs while the table has rows

private:
    std::vector<SnoozeRow> rows_;
    Opener opener_;
};

} // namespace velmora
