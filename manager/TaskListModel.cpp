#include "manager/TaskListModel.h"

#include "core/Holidays.h"
#include "core/IniFile.h"
#include "core/Occurrences.h"
#include "core/Skip.h"
#include "manager/TaskEditing.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

namespace velmora {

TaskListModel::TaskListModel(QString path, const Clock& clock, QObject* parent)
    : QAbstractTableModel(parent), path_(std::move(path)),
      logPath_(QFileInfo(path_).dir().filePath(QStringLiteral("Log.ini"))), clock_(clock) {}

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
    const IniFile logFile(logPath_);
    SkipMarks log(logFile); // each day's marks read once for the whole list
    beginResetModel();
    tasks_.clear();
    for (TaskRecord& record : records) {
        // The next occurrence that will ring: a skipped one is passed over.
        UpcomingOccurrence upcoming = upcomingOccurrence(record, log, now);
        std::optional<QString> note;
        const std::optional<Cycle> cycle = cycleOf(record.field(QStringLiteral("Cycle")));
        if (upcoming.next && cycle && followsHolidays(*cycle))
            note = unpublishedYearNote(upcoming.next->date().year());
        tasks_.push_back(Row{std::move(record), std::move(upcoming.next),
                             std::move(upcoming.skipped), std::move(note)});
    }
    endResetModel();
    return true;
}

const TaskRecord* TaskListModel::task(const QString& guid) const {
    for (const Row& row : tasks_)
        if (row.record.field(QStringLiteral("GUID")) == guid)
            return &row.record;
    return nullptr;
}

int TaskListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(tasks_.size());
}

int TaskListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TaskListModel::typeText(const QString& type) {
    if (type == u"Alarm")
        return QStringLiteral("闹钟");
    if (type == u"Open")
        return QStringLiteral("打开");
    if (type == u"Shut")
        return QStringLiteral("关机");
    if (type == u"CountDown")
        return QStringLiteral("倒计时");
    if (type == u"Birthday")
        return QStringLiteral("生日");
    return type;
}

QString TaskListModel::stateText(const QString& state) {
    if (state == u"active")
        return QStringLiteral("启用");
    if (state == u"done")
        return QStringLiteral("已完成");
    if (state == u"missed")
        return QStringLiteral("已错过");
    return QStringLiteral("已停用");
}

bool TaskListModel::canSkip(const TaskRecord& task) {
    const std::optional<Cycle> cycle = cycleOf(task.field(QStringLiteral("Cycle")));
    return cycle && *cycle != Cycle::Once && *cycle != Cycle::CountDownEnd &&
           !firesAllDay(*cycle) && taskStateName(task) == u"active";
}

QString TaskListModel::repetition(const Row& row) const {
    QString text = repetitionText(row.record);
    if (row.skipped)
        text += QStringLiteral("（已跳过 %1）").arg(row.skipped->toString(Qt::ISODate));
    if (row.note)
        text += QStringLiteral("（%1）").arg(*row.note);
    return text;
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = tasks_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case TypeColumn:
            return typeText(taskTypeName(row.record));
        case TitleColumn:
            return row.record.field(QStringLiteral("Title"));
        case RepetitionColumn:
            return repetition(row);
        case NextColumn:
            return row.next ? row.next->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                            : QStringLiteral("-");
        case StateColumn:
            return stateText(taskStateName(row.record));
        }
        return {};
    case Qt::ToolTipRole:
        if (index.column() == RepetitionColumn && (row.skipped || row.note))
            return repetition(row);
        return {};
    case SortRole:
        return row.next ? row.next->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    case GuidRole:
        return row.record.field(QStringLiteral("GUID"));
    case TypeRole:
        return taskTypeName(row.record);
    case StateRole:
        return taskStateName(row.record);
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
    static const char16_t* const names[] = {u"类型", u"标题", u"重复", u"下次时间", u"状态"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(names[section]) : QVariant();
}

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
    search_ = text.trimmed();
    invalidateFilter();
}

bool TaskFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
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
    const qint64 a = left.sibling(left.row(), 0).data(TaskListModel::SortRole).toLongLong();
    const qint64 b = right.sibling(right.row(), 0).data(TaskListModel::SortRole).toLongLong();
    if (a != b)
        return a < b;
    return left.row() < right.row(); // file order among equals
}

} // namespace velmora
