// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TaskRecord.h"

#include "core/DateTimeSerial.h"
#include "core/Lunar.h"
#include "core/Occurrences.h"
#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "core/TaskNames.h"

#include <QStringList>

namespace velmora {

// Copies task elements out of the XML document into plain TaskRecord values and works out from
// those records what a task is, what state it is in, whether it decodes and how it repeats. The
// readers and findTaskByGuid() number the root's children the same way, so a position from either
// fits root().child() until the document changes. The wording functions need only the record, and
// repetitionText() runs taskFault() before it formats a value. Lookups by name scan in file order,
// so the first of several equal names counts.
QString TaskRecord::field(const QString& name) const {
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return {};
}

// Tells a missing field from an empty one, which field() reports alike. replaceTask() and
// setTaskEnabled() ask this before they remove a field.
bool TaskRecord::hasField(const QString& name) const {
    for (const auto& field : fields)
        if (field.first == name)
            return true;
    return false;
}

TaskRecord readTask(const XmlElement& element, int position) {
    TaskRecord task;
    task.position = position;
    task.element = element.name();
    // By position only: a lookup by name would add a missing field to the document.
    const int count = element.childCount();
    for (int i = 0; i < count; ++i) {
        const XmlElement child = element.child(i);
        // Repeated names are kept as separate entries, so sameTask() also notices a changed
        // duplicate.
        task.fields.emplace_back(child.name(), child.text());
    }
    return task;
}

std::vector<TaskRecord> readTasks(TaskFile& file) {
    std::vector<TaskRecord> tasks;
    const XmlElement root = file.root();
    const int count = root.childCount();
    tasks.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const XmlElement element = root.child(i);
        // The skipped record still uses up its index: with it second of three children, the tasks
        // get positions 0 and 2.
        if (element.name() == ElementCountdownRecord)
            continue;
        tasks.push_back(readTask(element, i));
    }
    return tasks;
}

bool sameTask(const TaskRecord& a, const TaskRecord& b) {
    // An empty field that a reader added when it found none says nothing new.
    const auto filled = [](const TaskRecord& r) {
        std::vector<std::pair<QString, QString>> fields;
        for (const auto& field : r.fields)
            if (!field.second.isEmpty())
                fields.push_back(field);
        return fields;
    };
    // The position is not compared, so a task that merely moved still counts as the same. Field
    // order does matter.
    return a.element == b.element && filled(a) == filled(b);
}

int findTaskByGuid(TaskFile& file, const QString& guid) {
    // Without this, an empty GUID would match the first task whose GUID field is empty.
    if (guid.isEmpty())
        return -1;
    const XmlElement root = file.root();
    const int count = root.childCount();
    for (int i = 0; i < count; ++i) {
        const XmlElement element = root.child(i);
        const int fields = element.childCount();
        for (int f = 0; f < fields; ++f) {
            const XmlElement child = element.child(f);
            if (child.name() == FieldGuid) {
                if (child.text() == guid)
                    return i;
                break; // only a task's first GUID names it
            }
        }
    }
    return -1;
}

QString taskTypeName(const TaskRecord& task) {
    // An unknown cycle code gives an empty optional, which never equals Birthday, so such a task
    // falls through to its element name.
    if (cycleOf(task.field(FieldCycle)) == Cycle::Birthday)
        return ElementBirthday;
    return task.element;
}

QString taskStateName(const TaskRecord& task) {
    const QString state = task.field(FieldState);
    if (state == StateActive)
        return QStringLiteral("active");
    if (state == StateDone)
        return QStringLiteral("done");
    if (state == StateMissed)
        return QStringLiteral("missed");
    // A missing or empty State lands here too, and replaceTask() relies on this answer to keep a
    // task off.
    return QStringLiteral("off");
}

namespace {

const char16_t* const WeekdayNames[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

// After the cycle's name ("每周"): the days, "每天" for all seven.
QString weekdaysText(const QString& name, const QString& set) {
    QStringList days;
    // Walks the days rather than the set, so order and repeats in the set do not matter: "5313"
    // gives 一、三、五.
    for (int d = 1; d <= 7; ++d)
        if (set.contains(QString::number(d)))
            days << QString::fromUtf16(WeekdayNames[d - 1]);
    if (days.isEmpty())
        return name + QStringLiteral("（未选星期）");
    if (days.size() == 7)
        return name + QStringLiteral("每天");
    return name + days.join(QStringLiteral("、"));
}

QString monthDayText(const QString& set, bool lunarDate) {
    // Cuts by fixed offsets, skipping the character at index 2: "03-08" yields "03" and "08".
    const std::optional<int> month = parseTaskInteger(set.left(2));
    const std::optional<int> day = parseTaskInteger(set.mid(3, 2));
    if (!month || !day)
        return set;
    if (lunarDate)
        return lunar::customaryMonthName(*month) + lunar::dayName(*day);
    return QStringLiteral("%1月%2日").arg(*month).arg(*day);
}

} // namespace

std::optional<TaskFieldError> taskFault(const TaskRecord& task) {
    try {
        // Decoded only for the exception it may throw; the schedule itself is dropped. Other
        // exception types pass through to the caller.
        TaskSchedule::of(task);
    } catch (const TaskFieldError& error) {
        return error;
    }
    return std::nullopt;
}

QString repetitionText(const TaskRecord& task) {
    const QString code = task.field(FieldCycle);
    const QString set = task.field(FieldCycleSet);
    const std::optional<Cycle> cycle = cycleOf(code);
    // Checked before taskFault(), so an unknown code gets this wording instead of the general
    // fault text.
    if (!cycle)
        return QStringLiteral("未知周期（%1）").arg(code);
    if (const std::optional<TaskFieldError> fault = taskFault(task))
        return QStringLiteral("有误：") + fieldFaultText(fault->field, fault->value, fault->reason);
    const CycleDescription& described = describe(*cycle);
    const QString name = cycleName(*cycle);
    switch (described.parameter) {
    case CycleParameter::None:
        return name;
    case CycleParameter::Interval: {
        const QString unit =
            QString::fromUtf16(described.unit.data(), qsizetype(described.unit.size()));
        // Compares the text, not the number: only exactly "1" with a unit of one day becomes 每天.
        if (described.unitSeconds == SecondsPerDay && set == u"1")
            return QStringLiteral("每天");
        const std::optional<int> n = parseTaskInteger(set);
        return n ? QStringLiteral("每%1").arg(*n) + unit
                 : QStringLiteral("每N%1（%2）").arg(unit, set);
    }
    case CycleParameter::Weekdays:
        return weekdaysText(name, set);
    case CycleParameter::MonthDay: {
        const std::optional<int> day = parseTaskInteger(set.left(2));
        return day ? name + QStringLiteral("%1日").arg(*day)
                   : name + QStringLiteral("（%1）").arg(set);
    }
    case CycleParameter::MonthAndDay:
        return name + monthDayText(set, false);
    case CycleParameter::BirthDate: {
        const bool isLunar = task.field(FieldCalendar) == CalendarLunar;
        QString text = (isLunar ? QStringLiteral("农历生日 ") : QStringLiteral("生日 ")) +
                       monthDayText(set, isLunar);
        // For a birthday, Content holds the days of advance notice. Text that is no number counts
        // as 0, and 0 or less adds nothing.
        const int ahead = parseTaskInteger(task.field(FieldContent)).value_or(0);
        if (ahead > 0)
            text += QStringLiteral("，提前%1天").arg(ahead);
        return text;
    }
    }
    return QStringLiteral("未知周期（%1）").arg(code);
}

} // namespace velmora
