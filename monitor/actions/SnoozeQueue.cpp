// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/SnoozeQueue.h"

#include "monitor/ErrorHandler.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <exception>

namespace velmora {

SnoozeQueue::SnoozeQueue(QObject* parent) : QObject(parent) {
    Timer_YanChi.setSingleShot(true);
    Timer_YanChi.setTimerType(Qt::PreciseTimer);
    connect(&Timer_YanChi, &QTimer::timeout, this, guarded([this] { wake(); }));
}

int SnoozeQueue::snoozeSeconds(const QString& item) {
    bool ok = false;
    const int minutes = item.left(2).toInt(&ok, 10);
    return (ok ? minutes : 5) * 60;
}

qint64 SnoozeQueue::sinceBeatMs() const {
    // The running clock, which stands still while the machine sleeps, as timers do.
    return QDeadlineTimer::current(Qt::PreciseTimer).deadline() - beatMs_;
}

void SnoozeQueue::append(SnoozeRow row) {
    if (rows_.empty()) {
        beatMs_ = QDeadlineTimer::current(Qt::PreciseTimer).deadline();
    } else {
        // The whole seconds the queued rows have waited are counted first, so that the new row
        // counts from now on the same beat; the queued rows keep the second they are due at.
        const qint64 seconds = sinceBeatMs() / 1000;
        beatMs_ += seconds * 1000;
        for (SnoozeRow& queued : rows_)
            queued.Sec -= int(seconds);
    }
    const bool soonest = std::all_of(rows_.begin(), rows_.end(),
                                     [&](const SnoozeRow& r) { return r.Sec > row.Sec; });
    rows_.push_back(std::move(row));
    if (soonest || !Timer_YanChi.isActive())
        arm();
}

void SnoozeQueue::arm() {
    if (rows_.empty()) {
        Timer_YanChi.stop();
        return;
    }
    int first = rows_.front().Sec;
    for (const SnoozeRow& row : rows_)
        first = std::min(first, row.Sec);
    // A little after the beat's second, so that the count has reached it.
    Timer_YanChi.start(int(std::max<qint64>(0, qint64(first) * 1000 - sinceBeatMs() + 5)));
}

void SnoozeQueue::wake() {
    const qint64 seconds = sinceBeatMs() / 1000;
    beatMs_ += seconds * 1000;
    countDown(int(std::max<qint64>(seconds, 1)));
}

void SnoozeQueue::Timer_YanChiTimer() {
    beatMs_ = QDeadlineTimer::current(Qt::PreciseTimer).deadline();
    countDown(1);
}

void SnoozeQueue::countDown(int seconds) {
    // Due rows leave the table before their windows open, so that a window that fails to open
    // cannot leave a row behind that never falls due again.
    std::vector<SnoozeRow> due;
    for (auto row = rows_.begin(); row != rows_.end();) {
        row->Sec -= seconds;
        if (row->Sec <= 0) {
            due.push_back(std::move(*row));
            row = rows_.erase(row);
        } else {
            ++row;
        }
    }
    arm();
    if (!opener_)
        return;
    // Every due alarm is opened even when one of them fails; the first failure is passed on.
    std::exception_ptr failure;
    for (const SnoozeRow& row : due) {
        try {
            opener_(row);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace velmora
