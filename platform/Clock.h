// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <chrono>

namespace velmora {

// Where every rule takes "now" from. The programs use the system clock; tests set the time.
class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time, to the millisecond.
    virtual QDateTime now() const = 0;
    // Milliseconds of a clock that nobody sets and that stands still while the machine sleeps:
    // how long the program has really been running between two readings. Clocks without one
    // follow the wall clock.
    virtual qint64 monotonicMs() const { return now().toMSecsSinceEpoch(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override {
        // CLOCK_MONOTONIC: it does not count the time the machine sleeps.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // The one clock the programs share.
    static const Clock& instance() {
        static const SystemClock clock;
        return clock;
    }
};

// A clock that stands still until told otherwise.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = {}) : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    qint64 monotonicMs() const override { return monotonic_; }
    // The wall clock jumps there, or the machine slept until then: the running time stays.
    void set(const QDateTime& moment) { now_ = moment; }
    // The program was awake (if busy) until then: both clocks move on.
    void runUntil(const QDateTime& moment) {
        monotonic_ += now_.msecsTo(moment);
        now_ = moment;
    }
    void advanceMs(qint64 ms) {
        now_ = now_.addMSecs(ms);
        monotonic_ += ms;
    }

private:
    QDateTime now_;
    qint64 monotonic_ = 0;
};

} // namespace velmora
