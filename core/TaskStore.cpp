// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TaskStore.h"

#include "core/DateTimeSerial.h"
#include "core/NewTask.h"
#include "core/TaskFile.h"
#include "core/TaskNames.h"
#include "core/TaskRecord.h"
#include "platform/Error.h"
#include "platform/SystemErrorText.h"

#include <QFile>
#include <QHash>
#include <algorithm>

namespace velmora {
namespace {

// The fields the manager writes; any other field of a task stays as it is. A task saved anew
// owes its occurrences afresh, so why it was once missed goes too.
constexpr TaskName OwnFields[] = {FieldGuid,  FieldTitle,        FieldDate,          FieldTime,
                                  FieldCycle, FieldCycleSet,     FieldStartStopDate, FieldContent,
                                  FieldMusic, FieldAlarmBetween, FieldCalendar,      FieldSpeakTime,
                                  FieldState, FieldChangeTime,   FieldMissReason,    FieldWake};

QString changeTimeText(const QDateTime& now) {
    return formatNumber(toSerial(now));
}

// Under the lock: a fresh load, the change, the save when it changed anything.
bool loadChangeSave(TaskFile& file, const TaskFileChange& change) {
    if (!file.load())
        throw Error(file.lastError());
    if (!change(file))
        return false;
    file.save();
    return true;
}

} // namespace

QString taskFileLockPath(const QString& taskFilePath) {
    return FileWriteLock::lockPath(taskFilePath);
}

QByteArray emptyTaskFile() {
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data />\n");
}

namespace detail {

bool changeTaskFile(TaskFile& file, const TaskFileChange& change, std::chrono::milliseconds wait) {
    // One writer at a time; read the file again right before the change, since another writer
    // may have changed it since it was last read.
    FileWriteLock lock(file.path(), wait);
    const bool saved = loadChangeSave(file, change);
    if (saved)
        lock.written();
    return saved;
}

bool changeTaskFile(const QString& path, bool createMissing, const TaskFileChange& change,
                    std::chrono::milliseconds wait) {
    FileWriteLock lock(path, wait);
    bool created = false;
    if (createMissing && !QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Error(QStringLiteral("无法新建 %1：%2").arg(path, lastSystemErrorText()));
        if (file.write(emptyTaskFile()) != emptyTaskFile().size() || !file.flush()) {
            const QString why = lastSystemErrorText();
            file.remove(); // never leave a cut file behind
            throw Error(QStringLiteral("无法新建 %1：%2").arg(path, why));
        }
        file.close();
        created = true;
    }
    try {
        TaskFile file(path);
        const bool saved = loadChangeSave(file, change);
        if (!saved && created)
            QFile::remove(path); // nothing to keep: the folder stays as it was
        if (saved)
            lock.written();
        return saved;
    } catch (...) {
        if (created)
            QFile::remove(path);
        throw;
    }
}

} // namespace detail

namespace {

// Changes each task named, found at its position while the GUID there still matches (so a copy
// sharing its GUID is left alone), else, the file having moved, as the first task with its GUID.
// Returns how many were still in the file; nothing is saved when none was.
int changeNamedTasks(TaskFile& file, const std::vector<TaskRef>& tasks,
                     const std::function<void(XmlElement& task)>& change,
                     std::chrono::milliseconds wait) {
    if (tasks.empty())
        return 0;
    int changed = 0;
    changeTaskFile(
        file,
        [&](TaskFile& document) {
            const XmlElement root = document.root();
            const int count = root.childCount();
            // Built only when a task is no longer where it was.
            QHash<QString, int> byGuid;
            bool indexed = false;
            auto findByGuid = [&](const QString& guid) {
                if (!indexed) {
                    for (int i = count - 1; i >= 0; --i) { // the first task of a GUID wins
                        const QString text = root.child(i).field(FieldGuid);
                        if (!text.isEmpty())
                            byGuid.insert(text, i);
                    }
                    indexed = true;
                }
                return byGuid.value(guid, -1);
            };
            for (const TaskRef& ref : tasks) {
                XmlElement task = root.child(ref.id);
                if (task.isNull() || task.field(FieldGuid) != ref.guid)
                    task = ref.guid.isEmpty() ? XmlElement() : root.child(findByGuid(ref.guid));
                if (task.isNull())
                    continue;
                change(task);
                ++changed;
            }
            return changed > 0;
        },
        wait);
    return changed;
}

} // namespace

int setTaskStates(TaskFile& file, const std::vector<TaskRef>& tasks, const QString& state,
                  std::chrono::milliseconds wait) {
    return changeNamedTasks(
        file, tasks, [&state](XmlElement& task) { task.child(FieldState).setText(state); }, wait);
}

bool keepTaskMissed(TaskFile& file, const TaskRef& task, const QString& reason,
                    std::chrono::milliseconds wait) {
    return changeNamedTasks(
               file, {task},
               [&reason](XmlElement& element) {
                   element.child(FieldState).setText(StateMissed);
                   element.child(MissReasonField).setText(reason);
               },
               wait) > 0;
}

QString addTask(const QString& path, const NewTask& task, const QDateTime& now) {
    QString guid;
    changeTaskFile(path, true, [&](TaskFile& file) {
        // Unique in the file as it is now: a later millisecond when the GUID is taken.
        QDateTime created = now;
        guid = makeGuid(created);
        while (findTaskByGuid(file, guid) >= 0) {
            created = created.addMSecs(1);
            guid = makeGuid(created);
        }
        XmlElement element = file.root().appendChild(taskElementName(task.type));
        for (const auto& [name, value] : newTaskFields(task, guid))
            element.appendChild(name).setText(value);
        element.appendChild(FieldChangeTime).setText(changeTimeText(now));
    });
    return guid;
}

void replaceTask(const QString& path, const QString& guid, const NewTask& task,
                 const std::optional<TaskRecord>& expected, const QDateTime& now) {
    changeTaskFile(path, false, [&](TaskFile& file) {
        int position = findTaskByGuid(file, guid);
        if (position < 0)
            throw TaskConflict{TaskConflict::Vanished};
        const TaskRecord before = readTask(file.root().child(position), position);
        if (expected && !sameTask(before, *expected))
            throw TaskConflict{TaskConflict::Changed};
        if (before.element != taskElementName(task.type)) {
            // A task of another kind: a new element in the same place is not possible with
            // this document handle, so the kind stays with the element the user chose.
            throw Error(QStringLiteral("%1: the kind of a task cannot change").arg(path));
        }
        const bool off = taskStateName(before) == u"off";
        auto fields = newTaskFields(task, guid);
        fields.emplace_back(FieldChangeTime, changeTimeText(now));
        // Fields of the old form that the new one lacks (a date, a validity window) go.
        for (const TaskName own : OwnFields) {
            const QString name = own;
            const bool kept = std::any_of(fields.begin(), fields.end(),
                                          [&](const auto& f) { return f.first == name; });
            if (kept || !before.hasField(name))
                continue;
            // A removal leaves every handle null: find the task again.
            position = findTaskByGuid(file, guid);
            file.root().child(position).child(name).remove();
        }
        position = findTaskByGuid(file, guid);
        const XmlElement element = file.root().child(position);
        for (const auto& [name, value] : fields)
            element.child(name).setText(name == FieldState && off ? StateOff : value);
    });
}

void setTaskEnabled(const QString& path, const QString& guid, bool enabled, const QDateTime& now) {
    changeTaskFile(path, false, [&](TaskFile& file) {
        const int position = findTaskByGuid(file, guid);
        if (position < 0)
            throw TaskConflict{TaskConflict::Vanished};
        const XmlElement task = file.root().child(position);
        const QString state = enabled ? StateActive : StateOff;
        if (task.field(FieldState) == state)
            return false;
        task.child(FieldState).setText(state);
        if (enabled) {
            task.child(FieldChangeTime).setText(changeTimeText(now));
            // Switched on again, it is no longer missed: why it was goes.
            if (readTask(task, position).hasField(MissReasonField))
                task.child(MissReasonField).remove();
        }
        return true;
    });
}

void removeTask(const QString& path, const QString& guid) {
    changeTaskFile(path, false, [&](TaskFile& file) {
        const int position = findTaskByGuid(file, guid);
        if (position < 0)
            throw TaskConflict{TaskConflict::Vanished};
        file.root().child(position).remove();
    });
}

} // namespace velmora
