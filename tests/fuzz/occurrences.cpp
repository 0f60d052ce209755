// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The occurrence engine over any task fields and any moment: the next occurrence lies at or
// after the moment and is an occurrence with none between, the previous one likewise before it,
// occurrences come in order, and every answer comes at once (a hang is a fault too).
// Input: eight bytes of moment (wall-clock seconds, folded into the years 1 to 9999), then lines
// "Field=Value" (Cycle, Time, Date, CycleSet, StartStopDate, Content, Calendar).

#include "core/Occurrences.h"

#include "FuzzSupport.h"
#include "core/TaskFields.h"

#include <QHash>

using namespace velmora;

namespace {

QString at(qint64 second) {
    return QString::number(second) + u' ' + fromWallSecond(second).toString(Qt::ISODate);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader reader(fuzz::bytes(data, size));
    const quint64 raw = reader.take<quint64>();
    QHash<QString, QString> fields;
    for (const QString& line : QString::fromUtf8(reader.rest()).split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && !fields.contains(line.left(eq)))
            fields.insert(line.left(eq), line.mid(eq + 1));
    }
    TaskSchedule schedule;
    try {
        schedule = TaskSchedule::read([&](const QString& name) { return fields.value(name); });
    } catch (const TaskFieldError&) {
        return 0;
    }

    const qint64 first = wallSecond(QDate(1, 1, 1), QTime(0, 0));
    const qint64 last = wallSecond(QDate(9999, 12, 31), QTime(23, 59, 59));
    const qint64 from = first + qint64(raw % quint64(last - first + 1));
    const QString task = QStringList(fields.keys()).join(u',') + QStringLiteral("\n") +
                         [&] {
                             QString text;
                             for (auto it = fields.begin(); it != fields.end(); ++it)
                                 text += it.key() + u'=' + it.value() + u'\n';
                             return text;
                         }() +
                         QStringLiteral("from ") + at(from);

    // The next four occurrences, each the first at or after the second after the one before.
    qint64 lower = from;
    std::optional<qint64> next = schedule.next(from);
    for (int step = 0; next && step < 4; ++step) {
        FUZZ_CHECK(*next >= lower, task + QStringLiteral("\nnext ") + at(*next));
        FUZZ_CHECK(schedule.previous(*next) == next, task + QStringLiteral("\nnext ") + at(*next));
        FUZZ_CHECK(schedule.firstWithin(lower, *next) == next,
                   task + QStringLiteral("\nnext ") + at(*next));
        FUZZ_CHECK(schedule.occursOn(fromWallSecond(*next).date()),
                   task + QStringLiteral("\nnext ") + at(*next));
        const std::optional<qint64> after = *next < last ? schedule.next(*next + 1) : std::nullopt;
        FUZZ_CHECK(!after || *after > *next, task + QStringLiteral("\nafter ") + at(*next));
        lower = *next + 1;
        next = after;
    }
    if (const std::optional<qint64> previous = schedule.previous(from)) {
        FUZZ_CHECK(*previous <= from, task + QStringLiteral("\nprevious ") + at(*previous));
        FUZZ_CHECK(schedule.next(*previous) == previous,
                   task + QStringLiteral("\nprevious ") + at(*previous));
        FUZZ_CHECK(schedule.lastWithin(*previous, from) == previous,
                   task + QStringLiteral("\nprevious ") + at(*previous));
    }

    // Listed as local times: a wall-clock second that a change to summer time skips shows an
    // hour later, so the order holds and the range within that hour.
    const QDateTime start = fromWallSecond(from);
    const qint64 end = from + 40 * SecondsPerDay;
    const std::vector<QDateTime> some = schedule.between(start, fromWallSecond(end), 50);
    for (std::size_t i = 0; i < some.size(); ++i) {
        const qint64 second = wallSecond(some[i]);
        FUZZ_CHECK(second >= from - 3600 && second <= end + 3600,
                   task + QStringLiteral("\nlisted ") + at(second));
        FUZZ_CHECK(i == 0 || some[i] >= some[i - 1],
                   task + QStringLiteral("\nlisted ") + at(second));
    }
    return 0;
}
