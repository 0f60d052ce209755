#pragma once

#include "monitor/schedule/DayTable.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmora {

// Which rows of the day table come due, run by run. Each run examines every second after the
// last one examined up to now, so a busy thread or a late timer loses no second, and gives the
// rows in the order they came due; a row fires at most once per run. Only when the wall clock
// moved on further than the running time (the machine slept, or the clock was set forward) is
// the look-back cut to a minute: what came due before that was missed, not owed. When the clock
// has gone back, examining starts again at the current second, so a row that has fired fires
// again when its second comes again.
class DueRows {
public:
    static constexpr int LookBackSeconds = 60;
    // How far the wall clock may run ahead of the running time between two runs before the
    // difference counts as a sleep or a jump rather than a late timer.
    static constexpr qint64 SleepToleranceMs = 10000;

    struct Run {
        std::vector<int> rows; // positions in the table, in table order
        // Seconds are counted on the wall clock: days since the Julian epoch × 86,400 plus the
        // second of the day, as the clock shows them.
        qint64 from = 0;           // the first second examined
        qint64 to = 0;             // the last second examined (now, to the second)
        qint64 skippedSeconds = 0; // seconds before `from` that were never examined (a gap)
        bool clockWentBack = false;
    };

    // Examines the seconds since the last run up to `now`. `monotonicMs` is the running time
    // (a clock that stands still while the machine sleeps); without it every stretch longer than
    // the look-back counts as a gap.
    Run run(const DayTable& table, const QDateTime& now,
            std::optional<qint64> monotonicMs = std::nullopt);

    // Forgets the last second examined: the next run examines its own second only.
    void reset() {
        last_.reset();
        lastMonotonic_.reset();
        fired_.clear();
    }
    // The next run examines every second from `second` on (and nothing before it), read at
    // running time `monotonicMs`.
    void startAt(qint64 second, std::optional<qint64> monotonicMs = std::nullopt);
    // The next run examines `second` too, even when it has been examined already (rows may have
    // been added for it); rows that have fired at that second do not fire again.
    void cover(qint64 second, std::optional<qint64> monotonicMs = std::nullopt);
    std::optional<qint64> lastExamined() const { return last_; }

    // A moment as a wall-clock second, and back.
    static qint64 wallSecond(const QDate& date, const QTime& time);
    static qint64 wallSecond(const QDateTime& moment) {
        return wallSecond(moment.date(), moment.time());
    }
    static QDateTime fromWallSecond(qint64 second);

    // Whether a row is due at one wall-clock second.
    static bool dueAt(const DayRow& row, qint64 second);
    // The first and the last second in [from, to] at which a row is due, if any.
    static std::optional<std::pair<qint64, qint64>> dueWithin(const DayRow& row, qint64 from,
                                                              qint64 to);
    // The first second in [from, to] at which any row of the table is due, if any.
    static std::optional<qint64> nextDue(const DayTable& table, qint64 from, qint64 to);

private:
    std::optional<qint64> last_;
    std::optional<qint64> lastMonotonic_;
    // The rows that fired at the seconds that may be examined again: (second, row).
    std::set<std::pair<qint64, QString>> fired_;
};

} // namespace velmora
