// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Skip.h"

#include "core/IniFile.h"
#include "core/IniText.h"
#include "core/Occurrences.h"
#include "core/TaskFields.h"
#include "core/TaskNames.h"
#include "core/TaskRecord.h"

namespace velmora {
namespace {

// Skips reach this many occurrences ahead at most: a skipped one, then the next.
constexpr int Lookahead = 8;

bool marked(const IniFile& log, const QString& guid, qint64 second) {
    const QDate day = fromWallSecond(second).date();
    return log.readString(markSection(day), ini::storableKey(guid), QString()).trimmed() ==
           skippedMark();
}
bool marked(SkipMarks& marks, const QString& guid, qint64 second) {
    return marks.skipped(fromWallSecond(second).date(), guid);
}

} // namespace

QString markSection(const QDate& day) {
    return day.toString(QStringLiteral("yyyyMMdd"));
}

bool SkipMarks::skipped(const QDate& day, const QString& guid) {
    if (!marks_) {
        // Every "key=2" line with its section; the marks of a day are its section's keys.
        marks_.emplace();
        QByteArray section;
        const QByteArray text = log_.readAll();
        for (const QByteArray& raw : text.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith('[')) {
                const qsizetype end = line.indexOf(']');
                section = end > 0 ? line.mid(1, end - 1).trimmed() : QByteArray();
                continue;
            }
            const qsizetype equals = line.indexOf('=');
            if (equals <= 0 || line.mid(equals + 1).trimmed() != skippedMark().toLatin1())
                continue;
            marks_->insert(section + '\n' +
                           ini::foldedKey(QString::fromUtf8(line.left(equals).trimmed())));
        }
    }
    return marks_->contains(markSection(day).toLatin1() + '\n' +
                            ini::foldedKey(ini::storableKey(guid)));
}

UpcomingOccurrence upcomingOccurrence(const TaskRecord& task, const IniFile& log,
                                      const QDateTime& now) {
    SkipMarks marks(log);
    return upcomingOccurrence(task, marks, now);
}

UpcomingOccurrence upcomingOccurrence(const TaskRecord& task, SkipMarks& log,
                                      const QDateTime& now) {
    UpcomingOccurrence upcoming;
    if (task.field(FieldState) != StateActive || !now.isValid())
        return upcoming;
    try {
        const TaskSchedule schedule = TaskSchedule::of(task);
        const QString guid = task.field(FieldGuid);
        std::optional<qint64> at = schedule.next(wallSecond(now));
        // Only a day's single occurrence can be skipped by its mark; a task that fires all day
        // and a task without a GUID are never skipped.
        if (canBeSkipped(schedule.cycle()) && !guid.isEmpty()) {
            for (int i = 0; at && i < Lookahead && marked(log, guid, *at); ++i) {
                if (!upcoming.skipped)
                    upcoming.skipped = fromWallSecond(*at).date();
                at = schedule.next((*at / SecondsPerDay + 1) * SecondsPerDay);
            }
        }
        if (at)
            upcoming.next = fromWallSecond(*at);
    } catch (const TaskFieldError&) {
    }
    return upcoming;
}

std::variant<QDate, Refusal> skipNextOccurrence(IniFile& log, const TaskRecord& task,
                                                const QDateTime& now) {
    const std::optional<Cycle> cycle = cycleOf(task.field(FieldCycle));
    if (!cycle || !repeats(*cycle))
        return Refusal(RefusalCode::SkipNeedsRepeat);
    if (!canBeSkipped(*cycle))
        return Refusal(RefusalCode::SkipAllDay);
    const QString guid = task.field(FieldGuid);
    if (guid.isEmpty())
        return Refusal(RefusalCode::SkipNeedsGuid);
    const UpcomingOccurrence upcoming = upcomingOccurrence(task, log, now);
    if (!upcoming.next)
        return Refusal(RefusalCode::SkipNoNext);
    const QDate day = upcoming.next->date();
    log.writeString(markSection(day), ini::storableKey(guid), skippedMark());
    return day;
}

std::variant<QDate, Refusal> undoSkip(IniFile& log, const TaskRecord& task, const QDateTime& now) {
    const QString guid = task.field(FieldGuid);
    std::optional<QDate> first;
    try {
        const TaskSchedule schedule = TaskSchedule::of(task);
        std::optional<qint64> at = schedule.next(wallSecond(now));
        for (int i = 0; at && !guid.isEmpty() && i < Lookahead; ++i) {
            if (marked(log, guid, *at)) {
                const QDate day = fromWallSecond(*at).date();
                log.writeString(markSection(day), ini::storableKey(guid), QStringLiteral("0"));
                if (!first)
                    first = day;
            }
            at = schedule.next((*at / SecondsPerDay + 1) * SecondsPerDay);
        }
    } catch (const TaskFieldError&) {
    }
    if (!first)
        return Refusal(RefusalCode::SkipNothing);
    return *first;
}

} // namespace velmora
