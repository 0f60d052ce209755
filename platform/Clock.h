#pragma once

#include <QDateTime>

namespace velmora {

// Where every rule takes "now" from. The programs use the system clock; tests set the time.
class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time, to the millisecond.
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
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
    void set(const QDateTime& moment) { now_ = moment; }
    void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }

private:
    QDateTime now_;
};

} // namespace velmora
