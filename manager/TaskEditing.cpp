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

int number(const TaskRecord& r, const char* name, int fallback) {
    return parseTaskInteger(r.field(QString::fromLatin1(name))).value_or(fallback);
}

QDateTime momentOf(double serial) {
    return fromSerial(serial);
}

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

std::optional<NewTask> taskFromRecord(const TaskRecord& r) {
    NewTask t;
    const QString type = taskTypeName(r);
    if (type == u"Alarm")
        t.type = TaskType::Alarm;
    else if (type == u"Open")
        t.type = TaskType::Open;
    else if (type == u"Shut")
        t.type = TaskType::Shut;
    else if (type == u"CountDown")
        t.type = TaskType::CountDown;
    else if (type == u"Birthday")
        t.type = TaskType::Birthday;
    else
        return std::nullopt;
    t.title = r.field(QStringLiteral("Title"));
    const std::optional<double> date = parseNumber(r.field(QStringLiteral("Date")));
    if (date)
        t.date = dateFromSerial(*date);
    const std::optional<double> time = parseNumber(r.field(QStringLiteral("Time")));
    t.time = time ? timeOfDay(*time) : QTime(8, 0);
    if (!t.time.isValid())
        t.time = QTime(8, 0);
    t.time = QTime(t.time.hour(), t.time.minute(), t.time.second());
    const QString set = r.field(QStringLiteral("CycleSet")).trimmed();
    switch (number(r, "Cycle", 1)) {
    case 2:
        t.repeat = Repeat::EveryDays;
        t.interval = parseTaskInteger(set).value_or(1);
        break;
    case 3:
        t.repeat = Repeat::EveryHours;
        t.interval = parseTaskInteger(set).value_or(1);
        break;
    case 4:
        t.repeat = Repeat::EveryMinutes;
        t.interval = parseTaskInteger(set).value_or(1);
        break;
    case 5:
        t.repeat = Repeat::Weekly;
        t.weekdays = set;
        break;
    case 6:
        t.repeat = Repeat::Monthly;
        t.monthDay = parseTaskInteger(set).value_or(1);
        break;
    case 7: {
        t.repeat = Repeat::Yearly;
        const QStringList parts = set.split(QLatin1Char('-'));
        t.month = parts.size() == 2 ? parseTaskInteger(parts.at(0)).value_or(1) : 1;
        t.day = parts.size() == 2 ? parseTaskInteger(parts.at(1)).value_or(1) : 1;
        break;
    }
    case 8:
        t.repeat = Repeat::CountDownEnd;
        break;
    case 9: {
        t.repeat = Repeat::Birthday;
        const QStringList parts = set.split(QLatin1Char('-'));
        if (parts.size() == 3) {
            t.month = parseTaskInteger(parts.at(0)).value_or(1);
            t.day = parseTaskInteger(parts.at(1)).value_or(1);
            t.birthYear = parseTaskInteger(parts.at(2)).value_or(2000);
        }
        t.lunar = r.field(QStringLiteral("Calendar")).trimmed() == u"2";
        break;
    }
    default:
        t.repeat = t.type == TaskType::CountDown ? Repeat::CountDownEnd : Repeat::Once;
        break;
    }
    const QStringList window = r.field(QStringLiteral("StartStopDate")).split(QLatin1Char(','));
    if (window.size() == 2) {
        const std::optional<double> from = parseNumber(window.at(0));
        const std::optional<double> to = parseNumber(window.at(1));
        if (from && to)
            t.valid = std::pair{momentOf(*from), momentOf(*to)};
    }
    const QString content = r.field(QStringLiteral("Content"));
    const QString music = r.field(QStringLiteral("Music"));
    const auto sound = [&] { return music.trimmed() == u"1" ? QString() : music; };
    switch (t.type) {
    case TaskType::Alarm:
        t.text = content;
        t.sound = sound();
        t.ring = number(r, "AlarmBetween", RingContinuous);
        break;
    case TaskType::Open:
        t.text = content;
        t.path = music;
        break;
    case TaskType::Shut:
        t.action = parseTaskInteger(content).value_or(0);
        t.countdown = number(r, "AlarmBetween", 60);
        break;
    case TaskType::CountDown:
        t.text = content;
        t.sound = sound();
        break;
    case TaskType::Birthday:
        t.ahead = parseTaskInteger(content).value_or(0);
        t.sound = sound();
        t.ring = number(r, "AlarmBetween", RingContinuous);
        break;
    }
    t.speak = r.field(QStringLiteral("SpeakTime")).trimmed() == u"1";
    return t;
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

} // namespace velmora
