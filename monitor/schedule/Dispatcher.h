#pragma once

#include "monitor/schedule/DayTable.h"

#include <QDateTime>
#include <optional>
#include <vector>

namespace velmora {

// Which rows of the day table come due, run by run. Each run examines every second after the
// last one examined up to now, looking back at most a minute, so a busy thread or a late timer
// loses no second; a row fires at most once per run. When the clock has gone back, examining
// starts again at the current second, so a row that has fired fires again when its second
// comes again.
class DueRows {
public:
    static constexpr int LookBackSeconds = 60;

    struct Run {
        std::vector<int> rows; // positions in the table, in table order
        // Seconds are counted on the wall clock: days since the Julian epoch × 86,400 plus the
        // second of the day, as the clock shows them.
        qint64 from = 0;           // the first second examined
        qint64 to = 0;             // the last second examined (now, to the second)
        qint64 skippedSeconds = 0; // seconds before `from` that were never examined (a gap)
        bool clockWentBack = false;
    };

    // Examines the seconds since the last run up to `now`.
    Run run(const DayTable& table, const QDateTime& now);

    // Forgets the last second examined: the next run examines its own second only.
    void reset() { last_.reset(); }
    std::optional<qint64> lastExamined() const { return last_; }

    // A moment as a wall-clock second, and back.
    static qint64 wallSecond(const QDate& date, const QTime& time);
    static qint64 wallSecond(const QDateTime& moment) {
        return wallSecond(moment.date(), moment.time());
    }
    static QDateTime fromWallSecond(qint64 second);

    // Whether a row is due at one wall-clock second.
    static bool dueAt(const DayRow& row, qint64 second);

private:
    std::optional<qint64> last_;
};

} // namespace velmora
