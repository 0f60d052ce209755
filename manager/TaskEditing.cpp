#include "manager/TaskEditing.h"

#include "core/DateTimeSerial.h"
#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "core/TaskStore.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace velmora {
namespace {

// The fields the window writes; any other field of a task stays as it is.
const char* const OwnFields[] = {"GUID",     "Title",         "Date",    "Time",  "Cycle",
                                 "CycleSet", "StartStopDate", "Content", "Music", "AlarmBetween",
                                 "Calendar", "SpeakTime",     "State"};

} // namespace

bool sameTask(const TaskRecord& a, const TaskRecord& b) {
    // An empty field that a reader added when it found none says nothing new.
    const auto filled = [](const TaskRecord& r) {
        std::vector<std::pair<QString, QString>> fields;
        for (const auto& field : r.fields)
            if (!field.second.isEmpty())
                fields.push_back(field);
        return fields;
    };
    return a.element == b.element && filled(a) == filled(b);
}

std::vector<TaskRecord> loadTasks(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    TaskFile file(path);
    if (!file.load())
        throw Error(file.lastError());
    return readTasks(file);
}

void replaceTask(const QString& path, const QString& guid, const NewTask& task,
                 const std::optional<TaskRecord>& expected) {
    changeTaskFile(path, false, [&](TaskFile& file) {
        int position = findTaskByGuid(file, guid);
        if (position < 0)
            throw TaskConflict{TaskConflict::Vanished};
        const TaskRecord now = readTask(file.root().child(position), position);
        if (expected && !sameTask(now, *expected))
            throw TaskConflict{TaskConflict::Changed};
        const bool off = taskStateName(now) == u"off";
        const auto fields = newTaskFields(task, guid);
        // Fields of the old form that the new one lacks (a date, a validity window) go.
        for (const char* own : OwnFields) {
            const QString name = QString::fromLatin1(own);
            const bool kept = std::any_of(fields.begin(), fields.end(),
                                          [&](const auto& f) { return f.first == name; });
            if (kept)
                continue;
            position = findTaskByGuid(file, guid);
            const XmlElement element = file.root().child(position);
            if (readTask(element, position).hasField(name))
                element.child(name).remove();
        }
        position = findTaskByGuid(file, guid);
        XmlElement element = file.root().child(position);
        if (element.name() != taskElementName(task.type)) {
            // A task of another kind: a new element in the same place is not possible with
            // this document handle, so the kind stays with the element the user chose.
            throw Error(QStringLiteral("%1: the kind of a task cannot change").arg(path));
        }
        for (const auto& [name, value] : fields)
            element.child(name).setText(name == u"State" && off ? QStringLiteral("0") : value);
    });
}

void setTaskEnabled(const QString& path, const QString& guid, bool enabled) {
    changeTaskFile(path, false, [&](TaskFile& file) {
        const int position = findTaskByGuid(file, guid);
        if (position < 0)
            throw TaskConflict{TaskConflict::Vanished};
        file.root()
            .child(position)
            .child(QStringLiteral("State"))
            .setText(enabled ? QStringLiteral("1") : QStringLiteral("0"));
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

QString refusalText(const Refusal& refusal) {
    struct Rule {
        const char* pattern;
        const char16_t* text;
    };
    static const Rule rules[] = {
        {"is not in the future", u"时间已过，请选择将来的时间"},
        {"no such date", u"没有这一天"},
        {"at least 1 day", u"间隔至少 1 天"},
        {"1 to 24 hours", u"间隔须为 1 到 24 小时"},
        {"1 to 1440 minutes", u"间隔须为 1 到 1440 分钟"},
        {"no weekday given", u"请至少选择一天"},
        {"is no weekday", u"星期须为一到日"},
        {"day of the month must be", u"日期须为 1 到 31 日"},
        {"is no day of the year", u"一年中没有这一天"},
        {"lunar calendar covers", u"农历只能选 1900 到 2100 年"},
        {"lunar year", u"农历这一年没有这一天"},
        {"is no date", u"没有这一天"},
        {"days ahead must be", u"提前天数须为 0 到 365"},
        {"only a repeating task", u"只有重复的任务才有有效期"},
        {"ends before it starts", u"有效期的结束早于开始"},
        {"it ended at", u"有效期已经结束"},
        {"use continuous, once, silent", u"响铃方式无效"},
        {"is no file", u"铃声文件不存在"},
        {"nothing to open", u"请选择要打开的文件、程序或网址"},
        {"no such power action", u"没有这种电源操作"},
        {"countdown must be", u"倒计时须为 1 到 86400 秒"},
        {"would never occur", u"这个任务永远不会发生"},
        {"no time of day", u"请填写时间"},
        {"needs --born", u"请填写生日"},
        {"countdown ends once", u"倒计时只结束一次"},
    };
    for (const Rule& rule : rules)
        if (refusal.reason.contains(QLatin1String(rule.pattern)))
            return QString::fromUtf16(rule.text);
    return refusal.reason;
}

} // namespace velmora
