// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/TaskListModel.h"

#include "core/IniFile.h"
#include "core/Occurrences.h"
#include "core/Skip.h"
#include "core/TaskNames.h"
#include "manager/TaskEditing.h"
#include "manager/TaskTexts.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <limits>

namespace velmora {

// logPath_ is worked out from path_, not from the parameter, which has been moved from by then;
// path_ must therefore stay declared before logPath_. The log is looked for in the folder of the
// task file.
TaskListModel::TaskListModel(QString path, const Clock& clock, QObject* parent)
    : QAbstractTableModel(parent), path_(std::move(path)),
      logPath_(QFileInfo(path_).dir().filePath(QStringLiteral("Log.ini"))), clock_(clock) {}

// Reads the file before touching the model: on failure the old rows stay as they were, error_
// holds the reason and the result is false.
bool TaskListModel::reload() {
    std::vector<TaskRecord> records;
    try {
        records = loadTasks(path_);
    } catch (const Error& error) {
        error_ = error.text();
        return false;
    }
    error_.clear();
    const QDateTime now = clock_.now();
    // One moment serves the whole list and is kept for data(), so the remaining time shown is
    // counted from the same moment that the next occurrences were worked out for.
    now_ = now;
    const IniFile logFile(logPath_);
    SkipMarks log(logFile); // each day's marks read once for the whole list
    // From here to endResetModel() the rows are replaced as a whole; views drop their indexes, and
    // pointers from task() no longer hold.
    beginResetModel();
    tasks_.clear();
    for (TaskRecord& record : records) {
        // The next occurrence that will ring: a skipped one is passed over.
        UpcomingOccurrence upcoming = upcomingOccurrence(record, log, now);
        std::optional<QString> note = holidayNote(record, upcoming.next);
        const QString state = shownStateName(record, upcoming.next.has_value());
        std::optional<QDateTime> due;
        // Only a finished task that does not repeat gets a time of its own, and only if its record
        // decodes with a valid date and time. Otherwise `due` stays empty and the column shows
        // "-".
        if (state == u"done" || state == u"missed")
            if (const std::optional<NewTask> task = decodeTask(record);
                task && !repeats(task->repeat) && task->date.isValid() && task->time.isValid())
                due = QDateTime(task->date, task->time);
        // The record is moved into the row last, since the note, the state and the due time are
        // all read from it.
        tasks_.push_back(Row{std::move(record), state, std::move(upcoming.next), std::move(due),
                             std::move(upcoming.skipped), std::move(note)});
    }
    endResetModel();
    return true;
}

// Searches from the top, so the first of two equal ids wins. The pointer goes into the model's own
// rows: use it before the next reload() and do not keep it.
const TaskRecord* TaskListModel::task(const QString& guid) const {
    for (const Row& row : tasks_)
        if (row.record.field(FieldGuid) == guid)
            return &row.record;
    return nullptr;
}

int TaskListModel::rowCount(const QModelIndex& parent) const {
    // The rows of a table have no children, so a valid parent must give 0.
    return parent.isValid() ? 0 : int(tasks_.size());
}

int TaskListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Needs a cycle that can be read and skipped, and a record that is itself active; the state shown
// in the list, which also depends on a next occurrence, is not used.
bool TaskListModel::canSkip(const TaskRecord& task) {
    const std::optional<Cycle> cycle = cycleOf(task.field(FieldCycle));
    return cycle && canBeSkipped(*cycle) && taskStateName(task) == u"active";
}

QString TaskListModel::repetition(const Row& row) const {
    return listedRepetition(row.record, row.skipped, row.note);
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = tasks_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TypeColumn:
            return taskTypeText(taskTypeName(row.record));
        case TitleColumn:
            return row.record.field(FieldTitle);
        case RepetitionColumn:
            return repetition(row);
        case NextColumn:
            // "明天 07:30，还有 16 小时"; a finished task's own time.
            if (row.next)
                return occurrenceText(*row.next, now_);
            return row.due ? momentText(*row.due) : QStringLiteral("-");
        case StateColumn:
            return taskStateText(row.state);
        }
        return {};
    case Qt::ToolTipRole:
        if (index.column() == RepetitionColumn && (row.skipped || row.note))
            return repetition(row);
        // The cell counts relative to now, and the tip gives the exact moment.
        if (index.column() == NextColumn && row.next)
            return momentText(*row.next);
        return {};
    case Qt::ForegroundRole:
        // A task that is off is greyed: its text halfway to the list's background, in light
        // and dark schemes alike, and still legible (4.5:1).
        if (row.state == u"off") {
            // The palette is asked for on each call, so a change of colour scheme is followed.
            const QPalette palette = QGuiApplication::palette();
            const QColor text = palette.color(QPalette::Text);
            const QColor base = palette.color(QPalette::Base);
            // The text's part of the mix; the background has the other 0.4. Black on white gives
            // 0.4 in each channel, a grey of 102 out of 255.
            constexpr float share = 0.6f;
            return QColor::fromRgbF(text.redF() * share + base.redF() * (1 - share),
                                    text.greenF() * share + base.greenF() * (1 - share),
                                    text.blueF() * share + base.blueF() * (1 - share));
        }
        return {};
    case SortRole: {
        // The next occurrence comes first, then a finished task's own time. With neither, the
        // largest number puts the row after those with a time in ascending order.
        const std::optional<QDateTime>& at = row.next ? row.next : row.due;
        return at ? at->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    }
    case GuidRole:
        return row.record.field(FieldGuid);
    // The stored name, not the translated text of the column: TaskFilter::setType() must be given
    // the same name to match.
    case TypeRole:
        return taskTypeName(row.record);
    case StateRole:
        return row.state;
    case SkippedRole:
        return row.skipped ? QVariant(*row.skipped) : QVariant();
    case SkippableRole:
        return canSkip(row.record);
    }
    return {};
}

QVariant TaskListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // In the order of the columns, one name for each; a new column needs its name here, or the
    // index below runs past the end.
    static const char16_t* const names[] = {u"类型", u"标题", u"重复", u"下次时间", u"状态"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(names[section]) : QVariant();
}

// `finished` splits the list in two: a filter passes either the done and missed tasks or all the
// others, so two filters over one model show every task once.
TaskFilter::TaskFilter(bool finished, QObject* parent)
    : QSortFilterProxyModel(parent), finished_(finished) {
    setSortRole(TaskListModel::SortRole);
    setDynamicSortFilter(true);
}

void TaskFilter::setType(const QString& type) {
    type_ = type;
    invalidateFilter();
}

void TaskFilter::setSearch(const QString& text) {
    // A search of nothing but spaces becomes empty and so hides no row.
    search_ = text.trimmed();
    invalidateFilter();
}

bool TaskFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
    // Column 0 will do for state and type, as the model answers those roles alike in every column;
    // the title is display text and needs its own column.
    const QModelIndex index = sourceModel()->index(row, 0, parent);
    const QString state = index.data(TaskListModel::StateRole).toString();
    const bool finished = state == u"done" || state == u"missed";
    if (finished != finished_)
        return false;
    if (!type_.isEmpty() && index.data(TaskListModel::TypeRole).toString() != type_)
        return false;
    if (!search_.isEmpty() && !sourceModel()
                                   ->index(row, TaskListModel::TitleColumn, parent)
                                   .data()
                                   .toString()
                                   .contains(search_, Qt::CaseInsensitive))
        return false;
    return true;
}

bool TaskFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // By the column's text (the time column by the moment), then by time, then in file order.
    if (left.column() != TaskListModel::NextColumn) {
        // Compares by the user's language, not by character codes. Equal texts, such as two tasks
        // of the same type, fall through to the time.
        const int order =
            QString::localeAwareCompare(left.data().toString(), right.data().toString());
        if (order != 0)
            return order < 0;
    }
    // The indexes may be in any column; the time is taken from column 0 of the same row, in
    // milliseconds.
    const qint64 a = left.sibling(left.row(), 0).data(TaskListModel::SortRole).toLongLong();
    const qint64 b = right.sibling(right.row(), 0).data(TaskListModel::SortRole).toLongLong();
    if (a != b)
        return a < b;
    // These are rows of the source model, which keeps the order of the file. The last tie is
    // settled by them, so different rows never compare as equal.
    return left.row() < right.row();
}

QVariant TaskFilter::headerData(int section, Qt::Orientation orientation, int role) const {
    // In the finished list the column holds the time a task was due, so it gets another heading;
    // the other headings come from the model.
    if (finished_ && orientation == Qt::Horizontal && role == Qt::DisplayRole &&
        section == TaskListModel::NextColumn)
        return QStringLiteral("到期时间");
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

} // namespace velmora
