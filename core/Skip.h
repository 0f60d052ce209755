// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/IniFile.h"
#include "core/Refusal.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <optional>
#include <variant>

// Skipping the next occurrence of a repeating task: that day's handled mark in Log.ini, written
// as 2 ([yyyyMMdd] GUID=2). Every reader of the marks takes it as handled, like the 1 the monitor
// writes when a task has rung, so the occurrence is not listed as missed; the monitor builds no
// row for an occurrence still to come whose mark says skipped (a 1 there means it rang before
// the clock was set back, and it rings again). Undoing it writes the mark back to 0.
namespace velmora {

struct TaskRecord;

// The skip marks of Log.ini, read in one pass at the first question, so a list of thousands of
// tasks reads the file once, however long it has grown.
class SkipMarks {
public:
    explicit SkipMarks(const IniFile& log) : log_(log) {}
    bool skipped(const QDate& day, const QString& guid);

private:
    const IniFile& log_;
    std::optional<QSet<QByteArray>> marks_; // "yyyyMMdd\nfolded key"
};

// A task's next occurrence from `now` on, seen past a skipped one.
struct UpcomingOccurrence {
    std::optional<QDateTime> next; // the occurrence that will ring, if any
    std::optional<QDate> skipped;  // the day of a skipped occurrence still to come
};
UpcomingOccurrence upcomingOccurrence(const TaskRecord& task, SkipMarks& marks,
                                      const QDateTime& now);
UpcomingOccurrence upcomingOccurrence(const TaskRecord& task, const IniFile& log,
                                      const QDateTime& now);

// Skips the task's next occurrence (past one already skipped) and returns its day; refuses,
// writing nothing, a task that does not repeat, fires all day, never comes again or has no
// GUID. Throws Error when Log.ini cannot be written.
std::variant<QDate, Refusal> skipNextOccurrence(IniFile& log, const TaskRecord& task,
                                                const QDateTime& now);
// Undoes the skips of the task's occurrences still to come; returns the first day undone, or a
// refusal when nothing was skipped.
std::variant<QDate, Refusal> undoSkip(IniFile& log, const TaskRecord& task, const QDateTime& now);

// The Log.ini section of a day's marks: "yyyyMMdd".
QString markSection(const QDate& day);
// The value of a skipped occurrence's mark.
inline QString skippedMark() {
    return QStringLiteral("2");
}

} // namespace velmora
