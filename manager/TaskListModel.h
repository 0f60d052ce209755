// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/TaskRecord.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QSortFilterProxyModel>
#include <optional>
#include <vector>

namespace velmora {

class Clock;

// The tasks of the task file as a table: type, title, repetition in words, next occurrence,
// state. Reads the file through the shared task library, and the handled marks of Log.ini beside
// it, so that a skipped occurrence is passed over; reload() reads both again.
class TaskListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { TypeColumn, TitleColumn, RepetitionColumn, NextColumn, StateColumn, ColumnCount };
    enum Role {
        SortRole = Qt::UserRole + 1, // the next occurrence in ms since the epoch; none sorts last
        GuidRole,
        TypeRole,      // "Alarm", "Open", "Shut", "CountDown", "Birthday"
        StateRole,     // "active", "done", "missed", "off" (a countdown that ended is done)
        SkippedRole,   // the day of a skipped occurrence still to come (QDate), or null
        SkippableRole, // whether the task's next occurrence can be skipped
    };

    TaskListModel(QString path, const Clock& clock, QObject* parent = nullptr);

    // Reads the file again and recomputes every next occurrence. False, with the reason in
    // error(), when the file does not read; the list then stays as it was.
    bool reload();
    QString error() const { return error_; }
    const QString& path() const { return path_; }
    // Log.ini beside the task file.
    const QString& logPath() const { return logPath_; }

    const TaskRecord* task(const QString& guid) const;
    const TaskRecord& taskAt(int row) const { return tasks_.at(row).record; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Whether "skip the next occurrence" applies to the task: an active repeating task that does
    // not fire all day.
    static bool canSkip(const TaskRecord& task);

private:
    struct Row {
        TaskRecord record;
        QString state; // as shownStateName() says
        std::optional<QDateTime> next;
        std::optional<QDateTime> due; // a done or missed one-time task's own moment
        std::optional<QDate> skipped;
        std::optional<QString> note; // the year of `next` whose holiday schedule is unknown
    };
    QString repetition(const Row& row) const;

    QString path_;
    QString logPath_;
    const Clock& clock_;
    QDateTime now_; // the moment of the last reload, which the texts are said from
    std::vector<Row> tasks_;
    QString error_;
};

// One view on the list: the tasks that are still to come (or off), or only the done and missed
// one-time tasks; of one type or all; whose title contains the search text.
class TaskFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TaskFilter(bool finished, QObject* parent = nullptr);
    void setType(const QString& type); // empty: every type
    void setSearch(const QString& text);

    // The finished tab's time is when the task was due.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool finished_;
    QString type_;
    QString search_;
};

} // namespace velmora
