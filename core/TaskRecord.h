// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/TaskFields.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class TaskFile;
class XmlElement;

// One task as the file holds it, read without changing the document: every field it carries, in
// the file's order, and nothing it lacks.
struct TaskRecord {
    int position = -1; // among the root's element children
    QString element;   // the element's name
    std::vector<std::pair<QString, QString>> fields;

    // The first field of that name; empty text when the task has none.
    QString field(const QString& name) const;
    bool hasField(const QString& name) const;
};

// Reads one element without adding anything to the document.
TaskRecord readTask(const XmlElement& element, int position);

// Every task of the document as loaded, in file order; the desktop countdown record is no task
// and is left out.
std::vector<TaskRecord> readTasks(TaskFile& file);

// Whether two readings of a task say the same: the same element and the same non-empty fields
// in the same order.
bool sameTask(const TaskRecord& a, const TaskRecord& b);

// The first task element with that GUID (the first one wins, as for the monitor), or -1.
int findTaskByGuid(TaskFile& file, const QString& guid);

// "Alarm", "Open", "Shut", "CountDown" for those elements, "Birthday" for every task of cycle 9,
// else the element's name.
QString taskTypeName(const TaskRecord& task);

// "active" (State 1), "done" (3), "missed" (4), "off" (anything else).
QString taskStateName(const TaskRecord& task);

// Why the task is no task the monitor can fire: the field that does not convert or is out of its
// range, as the occurrence engine reads the task (its element included). Nothing for a task that
// decodes. The monitor skips such a task and names it, the manager lists it as faulty, and the
// codec does not decode it.
std::optional<TaskFieldError> taskFault(const TaskRecord& task);

// How the task repeats, in words for the user ("每天", "每周一、三、五", "农历生日
// 三月初八，提前3天"); for a task with a fault of a known cycle, "有误：" and what is wrong
// ("有误：CycleSet 的值“5”无效：…").
QString repetitionText(const TaskRecord& task);

} // namespace velmora
