// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/SnoozeQueue.h"

#include "monitor/ErrorHandler.h"

#include <exception>

namespace velmora {

SnoozeQueue::SnoozeQueue(QObject* parent) : QObject(parent) {
    Timer_YanChi.setInterval(1000);
    connect(&Timer_YanChi, &QTimer::timeout, this, guarded([this] { Timer_YanChiTimer(); }));
}

int SnoozeQueue::snoozeSeconds(const QString& item) {
    bool ok = false;
    const int minutes = item.left(2).toInt(&ok, 10);
    return (ok ? minutes : 5) * 60;
}

void SnoozeQueue::append(SnoozeRow row) {
    rows_.push_back(std::move(row));
    // One steady tick for the whole queue: a new row does not push back the queued ones.
    if (!Timer_YanChi.isActive())
        Timer_YanChi.start();
}

void SnoozeQueue::Timer_YanChiTimer() {
    // Due rows leave the table before their windows open, so that a window that fails to open
    // cannot leave a row behind that never falls due again.
    std::vector<SnoozeRow> due;
    for (auto row = rows_.begin(); row != rows_.end();) {
        if (--row->Sec <= 0) {
            due.push_back(std::move(*row));
            row = rows_.erase(row);
        } else {
            ++row;
        }
    }
    if (rows_.empty())
        Timer_YanChi.stop();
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
