// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/CommandLine.h"

#include "core/DataFolder.h"
#include "core/DateTimeSerial.h"
#include "core/Holidays.h"
#include "core/Hotkey.h"
#include "core/IniFile.h"
#include "core/NewTask.h"
#include "core/NextOccurrence.h"
#include "core/Occurrences.h"
#include "core/SettingKeys.h"
#include "core/Skip.h"
#include "core/TaskFile.h"
#include "core/TaskNames.h"
#include "core/TaskRecord.h"
#include "core/TaskStore.h"
#include "manager/TaskTexts.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/MonitorBus.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>
#include <tuple>

namespace velmora {
namespace {

// A field as one line of the plain list may show it on a terminal: a tab or a line break is a
// space (a carriage return goes), and every other control character is written out as an escape
// ("\x1b"), so that nothing a task file holds can move the cursor, recolour or retitle the
// terminal.
QString terminalText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n')
            shown += u' ';
        else if (u == u'\r')
            continue;
        else if (u < 0x20 || u == 0x7f)
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (u >= 0x80 && u < 0xa0)
            shown += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

using C = RefusalCode;

// A usage or value error: exit status 2.
struct UsageError {
    Refusal refusal;
};

[[noreturn]] void refuse(Refusal refusal) {
    throw UsageError{std::move(refusal)};
}
[[noreturn]] void refuse(C code, const QString& input = {}) {
    refuse(Refusal(code, input));
}

QString optionName(const CycleDescription& cycle) {
    return QString::fromLatin1(cycle.option.data(), qsizetype(cycle.option.size()));
}

// The option of a repetition, which also gives what the repetition reads (its interval, days or
// date).
QString repetitionOption(Cycle repeat) {
    const CycleDescription& cycle = describe(repeat);
    if (!cycle.option.empty())
        return optionName(cycle);
    // What no option of its own asks for: a birthday comes with its birth date, what occurs once
    // with its moment.
    return cycle.parameter == CycleParameter::BirthDate ? QStringLiteral("--born")
                                                        : QStringLiteral("--at");
}

// The option that gives a field of the task, where the task's repetition decides between
// several; empty for the task as a whole.
QString optionOf(TaskField field, Cycle repeat) {
    const bool once = !repeats(repeat);
    switch (field) {
    case TaskField::None:
    case TaskField::Type:
        return {};
    case TaskField::Title:
        return QStringLiteral("--title");
    case TaskField::Repeat:
    case TaskField::Interval:
    case TaskField::Weekdays:
    case TaskField::MonthDay:
    case TaskField::DayOfYear:
        return repetitionOption(repeat);
    case TaskField::Date:
        return once ? QStringLiteral("--at") : QStringLiteral("--from");
    case TaskField::Time:
        return once ? QStringLiteral("--at") : QStringLiteral("--time");
    case TaskField::Birth:
        return QStringLiteral("--born");
    case TaskField::Ahead:
        return QStringLiteral("--ahead");
    case TaskField::Valid:
        return QStringLiteral("--valid");
    case TaskField::Text:
        return QStringLiteral("--text");
    case TaskField::Ring:
        return QStringLiteral("--ring");
    case TaskField::Sound:
        return QStringLiteral("--sound");
    case TaskField::FadeIn:
        return QStringLiteral("--fade-in");
    case TaskField::Path:
        return QStringLiteral("--path");
    case TaskField::Action:
        return QStringLiteral("--action");
    case TaskField::Countdown:
        return QStringLiteral("--countdown");
    }
    return {};
}

// A refusal of the task as the command line says it: of the option that gave the field.
[[noreturn]] void refuseTask(Refusal refusal, const NewTask& task) {
    refusal.input = optionOf(refusal.field, task.repeat);
    refuse(std::move(refusal));
}

// The refusal as the window says it, after the option it concerns.
QString message(const Refusal& refusal) {
    const QString text = refusalText(refusal);
    return refusal.input.isEmpty() ? text : refusal.input + QStringLiteral(": ") + text;
}

// The options of the repetitions, in the order of their cycles: those that take a value, or the
// flags.
QStringList cycleOptions(bool takingValue) {
    QStringList options;
    for (const CycleDescription& cycle : Cycles)
        if (!cycle.option.empty() && cycle.optionValue.empty() != takingValue)
            options << optionName(cycle);
    return options;
}

// "--daily" is every day: every-N-days with 1.
const QString DailyOption = QStringLiteral("--daily");

const QSet<QString> ValueOptions = [] {
    QSet<QString> options = {"--folder", "--at",    "--time",   "--from",      "--valid",
                             "--born",   "--ahead", "--title",  "--text",      "--ring",
                             "--sound",  "--path",  "--action", "--countdown", "--fade-in"};
    for (const QString& option : cycleOptions(true))
        options.insert(option);
    return options;
}();
const QSet<QString> FlagOptions = [] {
    QSet<QString> options = {DailyOption, "--lunar",   "--speak",     "--json",
                             "--wake",    "--no-wake", "--speak-text"};
    for (const QString& option : cycleOptions(false))
        options.insert(option);
    return options;
}();

// The command's words and options, each option at most once.
struct Arguments {
    QStringList words;
    QMap<QString, QString> options; // flags map to an empty text

    bool has(const QString& name) const { return options.contains(name); }
    QString value(const QString& name) const { return options.value(name); }
};

Arguments parseArguments(const QStringList& arguments) {
    Arguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString word = arguments.at(i);
        if (!word.startsWith(QLatin1String("--")) || word == u"--") {
            parsed.words << word;
            continue;
        }
        std::optional<QString> value;
        if (const qsizetype eq = word.indexOf(QLatin1Char('=')); eq > 0) {
            value = word.mid(eq + 1);
            word = word.left(eq);
        }
        if (ValueOptions.contains(word)) {
            if (!value) {
                if (i + 1 >= arguments.size() ||
                    arguments.at(i + 1).startsWith(QLatin1String("--")))
                    refuse(C::ValueMissing, word);
                value = arguments.at(++i);
            }
        } else if (FlagOptions.contains(word)) {
            if (value)
                refuse(C::TakesNoValue, word);
            value = QString();
        } else {
            refuse(C::UnknownOption, word);
        }
        if (parsed.options.contains(word))
            refuse(C::GivenTwice, word);
        parsed.options.insert(word, *value);
    }
    return parsed;
}

// Refuses every option the command does not take.
void allowOnly(const Arguments& args, const QStringList& allowed, const QString& what) {
    for (auto it = args.options.cbegin(); it != args.options.cend(); ++it)
        if (it.key() != u"--folder" && !allowed.contains(it.key()))
            refuse(Refusal(C::NotAnOptionOf, it.key()).withValue(what));
}

void expectWords(const Arguments& args, qsizetype count, const QString& form) {
    if (args.words.size() != count)
        refuse(Refusal(C::Usage).withValue(form));
}

int wholeNumber(const Arguments& args, const QString& option) {
    const std::optional<int> n = parseWholeNumber(args.value(option));
    if (!n)
        refuse(Refusal(C::NoWholeNumber, option).withValue(args.value(option)));
    return *n;
}

// An interval in days, hours or minutes. A whole number too long for an int is out of every
// range, as far as the largest int: the task rules then refuse it with their range, not as "no
// whole number". The days have no bound there but the engine's (0001 to 9999: a longer interval
// could never occur twice), which is checked here.
int interval(const Arguments& args, const QString& option) {
    const QString text = args.value(option).trimmed();
    static const QRegularExpression tooLong(QStringLiteral("^\\d{10,}$"));
    const int n = tooLong.match(text).hasMatch() ? std::numeric_limits<int>::max()
                                                 : wholeNumber(args, option);
    if (option == u"--every-days" && n > MaxDayInterval)
        refuse(Refusal(C::OutOfRange, option).withValue(text).withRange(1, MaxDayInterval));
    return n;
}

QDateTime moment(const QString& option, const QString& text) {
    const std::optional<QDateTime> m = parseMoment(text);
    if (!m)
        refuse(Refusal(C::NoMoment, option).withValue(text));
    return *m;
}

QDate date(const QString& option, const QString& text) {
    const auto parts = parseDateParts(text);
    const QDate d =
        parts ? QDate(std::get<0>(*parts), std::get<1>(*parts), std::get<2>(*parts)) : QDate();
    if (!d.isValid())
        refuse(Refusal(C::DateForm, option).withValue(text));
    return d;
}

QTime timeOption(const Arguments& args) {
    const std::optional<QTime> t = parseTime(args.value(QStringLiteral("--time")));
    if (!t)
        refuse(Refusal(C::TimeForm, QStringLiteral("--time"))
                   .withValue(args.value(QStringLiteral("--time"))));
    return *t;
}

// A path typed by the user, made absolute so that the monitor finds it from any folder; web
// addresses stay as they are.
QString absolutePath(const QString& text) {
    if (isWebAddress(text))
        return text;
    QString path = text;
    if (path == u"~" || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    return QFileInfo(path).absoluteFilePath();
}

// The options of a repetition: "--daily", then each cycle's in the order of the cycles, so that
// the refusal of two names the same ones every time.
const QStringList RepetitionOptions = [] {
    QStringList options = {DailyOption};
    for (const CycleDescription& cycle : Cycles)
        if (!cycle.option.empty())
            options << optionName(cycle);
    return options;
}();
const QStringList WhenOptions =
    QStringList{"--at", "--time", "--from", "--valid"} + RepetitionOptions;

void readWhen(const Arguments& args, NewTask& task, const QDateTime& now) {
    QStringList given;
    for (const QString& r : RepetitionOptions)
        if (args.has(r))
            given << r;
    if (given.size() > 1)
        refuse(Refusal(C::OneRepetition, given.at(1)).withValue(given.at(0)));
    if (args.has(QStringLiteral("--at"))) {
        if (!given.isEmpty() || args.has(QStringLiteral("--time")))
            refuse(C::OnceTakesNoRepetition, QStringLiteral("--at"));
        const QDateTime at = moment(QStringLiteral("--at"), args.value("--at"));
        task.repeat = task.type == TaskType::CountDown ? Cycle::CountDownEnd : Cycle::Once;
        task.date = at.date();
        task.time = at.time();
    } else {
        if (task.type == TaskType::CountDown)
            refuse(C::CountdownNeedsAt, QStringLiteral("--at"));
        if (!args.has(QStringLiteral("--time")))
            refuse(C::SayWhen, QStringLiteral("--at"));
        if (given.isEmpty())
            refuse(C::TimeNeedsRepetition, QStringLiteral("--time"));
        task.time = timeOption(args);
        const QString& r = given.at(0);
        task.date = now.date();
        const std::optional<Cycle> cycle = cycleOfOption(r);
        task.repeat = cycle.value_or(Cycle::EveryDays);
        switch (describe(task.repeat).parameter) {
        case CycleParameter::None:
        case CycleParameter::BirthDate: // brought by its kind of task, never by an option
            break;
        case CycleParameter::Interval:
            task.interval = cycle ? interval(args, r) : 1; // --daily
            break;
        case CycleParameter::Weekdays:
            task.weekdays = args.value(r);
            break;
        case CycleParameter::MonthDay:
            task.monthDay = wholeNumber(args, r);
            break;
        case CycleParameter::MonthAndDay: {
            const QStringList parts = args.value(r).split(QLatin1Char('-'));
            const int month = parts.size() == 2 ? parseWholeNumber(parts.at(0)).value_or(0) : 0;
            const int day = parts.size() == 2 ? parseWholeNumber(parts.at(1)).value_or(0) : 0;
            if (month < 1 || day < 1)
                refuse(Refusal(C::MonthDayForm, r).withValue(args.value(r)));
            task.month = month;
            task.day = day;
            break;
        }
        }
        if (args.has(QStringLiteral("--from"))) {
            // A repetition that counts from a day.
            if (!usesDate(task.repeat))
                refuse(C::FromNeedsEveryDays, QStringLiteral("--from"));
            task.date = date(QStringLiteral("--from"), args.value("--from"));
        }
    }
    if (args.has(QStringLiteral("--valid"))) {
        const QStringList parts = args.value(QStringLiteral("--valid")).split(QLatin1Char(','));
        if (parts.size() != 2)
            refuse(C::ValidForm, QStringLiteral("--valid"));
        task.valid = std::pair{moment(QStringLiteral("--valid"), parts.at(0)),
                               moment(QStringLiteral("--valid"), parts.at(1))};
    }
}

void readBirthday(const Arguments& args, NewTask& task) {
    if (!args.has(QStringLiteral("--born")))
        refuse(C::BirthdayNeedsDate, QStringLiteral("--born"));
    const auto parts = parseDateParts(args.value(QStringLiteral("--born")));
    if (!parts)
        refuse(Refusal(C::DateForm, QStringLiteral("--born")).withValue(args.value("--born")));
    task.repeat = Cycle::Birthday;
    std::tie(task.birthYear, task.month, task.day) = *parts;
    task.lunar = args.has(QStringLiteral("--lunar"));
    if (args.has(QStringLiteral("--ahead")))
        task.ahead = wholeNumber(args, QStringLiteral("--ahead"));
    task.time = args.has(QStringLiteral("--time")) ? timeOption(args) : QTime(8, 0);
}

int ringMode(const Arguments& args) {
    const QString text = args.value(QStringLiteral("--ring"));
    if (text == u"continuous")
        return RingContinuous;
    if (text == u"once")
        return RingOnce;
    if (text == u"silent")
        return RingSilent;
    const std::optional<int> minutes = parseWholeNumber(text);
    if (!minutes || *minutes < 1)
        refuse(Refusal(C::RingForm, QStringLiteral("--ring")).withValue(text));
    return *minutes;
}

// A JSON array written element by element as QJsonDocument writes a whole array indented, so
// that a list of a million tasks is never held as one document or one text.
class JsonArrayStream {
public:
    explicit JsonArrayStream(QTextStream& out) : out_(out) {}

    void append(const QJsonObject& object) {
        out_ << (first_ ? "[\n" : ",\n");
        first_ = false;
        // The element's own text, one level further in.
        const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
        qsizetype begin = 0;
        while (begin < text.size()) {
            qsizetype end = text.indexOf('\n', begin);
            if (end < 0)
                end = text.size();
            if (begin > 0)
                out_ << '\n';
            out_ << "    " << QString::fromUtf8(text.sliced(begin, end - begin));
            begin = end + 1;
        }
    }
    void finish() {
        out_ << (first_ ? "[\n]\n" : "\n]\n");
        out_.flush();
    }

private:
    QTextStream& out_;
    bool first_ = true;
};

// A task of `list --json`: what it is, when it comes next and what is wrong with it, with all
// its fields, for scripts.
QJsonObject listedTaskJson(const TaskRecord& task, const UpcomingOccurrence& upcoming) {
    const std::optional<QDateTime>& next = upcoming.next;
    const QString nextText =
        next ? next->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    const QString skippedText =
        upcoming.skipped ? upcoming.skipped->toString(Qt::ISODate) : QString();
    const std::optional<QString> note = holidayNote(task, next);
    // A task that does not decode: which field, its text and why, for scripts.
    const std::optional<TaskFieldError> fault = taskFault(task);
    QJsonObject fields;
    for (const auto& [name, value] : task.fields)
        if (!fields.contains(name))
            fields.insert(name, value);
    return QJsonObject{
        {"guid", task.field(FieldGuid)},
        {"type", taskTypeName(task)},
        {"state", taskStateName(task)},
        {"repetition", repetitionText(task)},
        {"next", next ? QJsonValue(nextText) : QJsonValue()},
        {"skipped", upcoming.skipped ? QJsonValue(skippedText) : QJsonValue()},
        {"note", note ? QJsonValue(*note) : QJsonValue()},
        {"fault",
         fault ? QJsonValue(QJsonObject{
                     {"field", fault->field}, {"value", fault->value}, {"reason", fault->reason}})
               : QJsonValue()},
        {"title", task.field(FieldTitle)},
        {"element", task.element},
        {"position", task.position},
        {"fields", fields},
    };
}

// The options `add` takes for a kind of task (`name`), which it sets in `type`.
QStringList addOptions(const QString& name, TaskType& type) {
    QStringList allowed = {"--title"};
    if (name == u"alarm") {
        type = TaskType::Alarm;
        allowed << WhenOptions << "--text"
                << "--ring"
                << "--sound"
                << "--speak"
                << "--wake"
                << "--no-wake"
                << "--fade-in"
                << "--speak-text";
    } else if (name == u"open") {
        type = TaskType::Open;
        allowed << WhenOptions << "--path"
                << "--text"
                << "--speak";
    } else if (name == u"shut") {
        type = TaskType::Shut;
        allowed << WhenOptions << "--action"
                << "--countdown"
                << "--speak";
    } else if (name == u"countdown") {
        type = TaskType::CountDown;
        allowed << "--at"
                << "--text"
                << "--sound"
                << "--wake"
                << "--no-wake";
    } else if (name == u"birthday") {
        type = TaskType::Birthday;
        allowed << "--born"
                << "--lunar"
                << "--ahead"
                << "--time"
                << "--ring"
                << "--sound"
                << "--speak"
                << "--wake"
                << "--no-wake";
    } else {
        refuse(Refusal(C::UnknownTaskType).withValue(name));
    }
    return allowed;
}

class Commands {
public:
    Commands(QString folder, QTextStream& out, const Clock& clock)
        : folder_(std::move(folder)), out_(out), clock_(clock) {}

    int list(const Arguments& args) {
        allowOnly(args, {"--json"}, QStringLiteral("list"));
        expectWords(args, 1, QStringLiteral("list [--json]"));
        // One task read at a time: neither the tasks nor the JSON text are held whole.
        std::optional<TaskFile> file;
        if (QFileInfo::exists(taskPath())) {
            file.emplace(taskPath());
            if (!file->load())
                throw Error(file->lastError());
        }
        const XmlElement root = file ? file->root() : XmlElement();
        const int count = file ? root.childCount() : 0;
        const QDateTime now = clock_.now();
        const IniFile logFile(folder_ + QStringLiteral("Log.ini"));
        SkipMarks log(logFile); // each day's marks read once for the whole list
        const bool json = args.has(QStringLiteral("--json"));
        JsonArrayStream array(out_);
        // The plain list, soonest first (as the window sorts), tasks without a next occurrence
        // last in file order. Only what sorts a task is kept; its line is made when it is
        // written.
        struct Listed {
            std::optional<QDateTime> next;
            std::optional<QDate> skipped;
            int position;
        };
        std::vector<Listed> listed;
        const auto line = [](const TaskRecord& task, const UpcomingOccurrence& upcoming) {
            const std::optional<QDateTime>& next = upcoming.next;
            const std::optional<QString> note = holidayNote(task, next);
            return terminalText(task.field(FieldGuid)) + u'\t' + taskTypeText(taskTypeName(task)) +
                   u'\t' + taskStateText(shownStateName(task, next.has_value())) + u'\t' +
                   listedRepetition(task, upcoming.skipped, note) + u'\t' +
                   (next ? next->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                         : QStringLiteral("-")) +
                   u'\t' + terminalText(task.field(FieldTitle)) + u'\n';
        };
        for (int i = 0; i < count; ++i) {
            const XmlElement element = root.child(i);
            if (element.name() == ElementCountdownRecord)
                continue; // the desktop countdown's record is no task
            const TaskRecord task = readTask(element, i);
            const UpcomingOccurrence upcoming = upcomingOccurrence(task, log, now);
            const std::optional<QDateTime>& next = upcoming.next;
            if (!json) {
                listed.push_back({next, upcoming.skipped, i});
                continue;
            }
            array.append(listedTaskJson(task, upcoming));
        }
        if (json) {
            array.finish();
            return 0;
        }
        std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
            return a.next && (!b.next || *a.next < *b.next);
        });
        out_ << QStringLiteral("GUID\t类型\t状态\t重复\t下次时间\t标题\n");
        for (const Listed& entry : listed)
            out_ << line(readTask(root.child(entry.position), entry.position),
                         UpcomingOccurrence{entry.next, entry.skipped});
        return 0;
    }

    int add(const Arguments& args) {
        expectWords(args, 2, QStringLiteral("add alarm|open|shut|countdown|birthday [选项]"));
        const QString type = args.words.at(1);
        NewTask task;
        const QStringList allowed = addOptions(type, task.type);
        allowOnly(args, allowed, QStringLiteral("add %1").arg(type));

        const QDateTime now = clock_.now();
        if (task.type == TaskType::Birthday)
            readBirthday(args, task);
        else
            readWhen(args, task, now);
        task.title = args.value(QStringLiteral("--title"));
        task.text = args.value(QStringLiteral("--text"));
        task.speak = args.has(QStringLiteral("--speak"));
        if (canWake(task.type)) {
            // Whether it wakes the computer from sleep: as asked, else as Config.ini says for
            // new tasks.
            if (args.has(QStringLiteral("--wake")) && args.has(QStringLiteral("--no-wake")))
                refuse(C::WakeOrNot, QStringLiteral("--no-wake"));
            task.wake = args.has(QStringLiteral("--wake")) ||
                        (!args.has(QStringLiteral("--no-wake")) &&
                         readBoolSetting(IniFile(folder_ + QStringLiteral("Config.ini")),
                                         Setting::WakeComputer));
        }
        if (task.type == TaskType::Alarm) {
            // The ring's rise: as asked, else as Config.ini says for new tasks.
            task.fadeIn =
                args.has(QStringLiteral("--fade-in"))
                    ? wholeNumber(args, QStringLiteral("--fade-in"))
                    : fadeInSeconds(QString::number(readIntegerSetting(
                          IniFile(folder_ + QStringLiteral("Config.ini")), Setting::FadeIn)));
            task.speakText = args.has(QStringLiteral("--speak-text"));
        }
        if (args.has(QStringLiteral("--ring")))
            task.ring = ringMode(args);
        if (args.has(QStringLiteral("--sound")))
            task.sound = absolutePath(args.value(QStringLiteral("--sound")));
        if (task.type == TaskType::Open) {
            task.path = args.value(QStringLiteral("--path"));
            if (!task.path.trimmed().isEmpty())
                task.path = absolutePath(task.path);
        }
        if (task.type == TaskType::Shut) {
            const QString action = args.value(QStringLiteral("--action"));
            const std::optional<int> code = powerActionCode(action);
            if (!code)
                refuse(Refusal(C::PowerActionName, QStringLiteral("--action")).withValue(action));
            task.action = *code;
            if (args.has(QStringLiteral("--countdown")))
                task.countdown = wholeNumber(args, QStringLiteral("--countdown"));
        }
        if (std::optional<Refusal> refusal = checkNewTask(task, now))
            refuseTask(std::move(*refusal), task);

        const QString guid = addTask(taskPath(), task, now);
        out_ << guid << '\n';
        out_.flush();
        notifyMonitor(MonitorChange::TaskFile);
        return 0;
    }

    // The GUID of a command that takes one and no option: remove, enable, disable, skip, unskip.
    static QString guidWord(const Arguments& args) {
        const QString command = args.words.at(0);
        allowOnly(args, {}, command);
        expectWords(args, 2, command + QStringLiteral(" GUID"));
        return args.words.at(1);
    }

    // remove, enable, disable
    int change(const Arguments& args) {
        const QString command = args.words.at(0);
        const QString guid = guidWord(args);
        try {
            if (command == u"remove")
                removeTask(taskPath(), guid);
            else
                setTaskEnabled(taskPath(), guid, command == u"enable", clock_.now());
        } catch (const TaskConflict&) {
            refuse(Refusal(C::UnknownGuid).withValue(guid).withDetail(taskPath()));
        }
        notifyMonitor(MonitorChange::TaskFile);
        return 0;
    }

    // skip GUID, unskip GUID: the next occurrence of a repeating task, by its handled mark.
    int skip(const Arguments& args) {
        const QString command = args.words.at(0);
        const QString guid = guidWord(args);
        TaskFile file(taskPath());
        if (!file.load())
            throw Error(file.lastError()); // a missing file is named as such
        const int position = findTaskByGuid(file, guid);
        if (position < 0)
            refuse(Refusal(C::UnknownGuid).withValue(guid).withDetail(taskPath()));
        const TaskRecord task = readTask(file.root().child(position), position);
        IniFile log(folder_ + QStringLiteral("Log.ini"));
        const auto done = command == u"skip" ? skipNextOccurrence(log, task, clock_.now())
                                             : undoSkip(log, task, clock_.now());
        if (const Refusal* refusal = std::get_if<Refusal>(&done))
            refuse(*refusal);
        out_ << skipDoneText(command == u"skip", std::get<QDate>(done)) << '\n';
        notifyMonitor(MonitorChange::TaskFile);
        return 0;
    }

    int settings(const Arguments& args) {
        allowOnly(args, {}, QStringLiteral("settings"));
        const QString form = QStringLiteral("settings get 节 键 | settings set 节 键 值");
        if (args.words.size() < 2)
            refuse(Refusal(C::Usage).withValue(form));
        const QString verb = args.words.at(1);
        if (verb == u"get")
            expectWords(args, 4, form);
        else if (verb == u"set")
            expectWords(args, 5, form);
        else
            refuse(Refusal(C::Usage).withValue(form));
        const SettingKey* key = findSettingKey(args.words.at(2), args.words.at(3));
        if (!key)
            refuse(
                Refusal(C::UnknownSetting).withValue(args.words.at(2) + u' ' + args.words.at(3)));
        IniFile ini(folder_ + QStringLiteral("Config.ini"));
        if (verb == u"get") {
            out_ << readSetting(ini, *key) << '\n';
            return 0;
        }
        const QString value = args.words.at(4);
        if (key->type == SettingType::Hotkey)
            // The two hotkeys differ, as the settings dialog requires.
            if (const std::optional<int> code = parseHotkey(value))
                if (std::optional<Refusal> refusal =
                        checkHotkey(key->id, *code, readIntegerSetting(ini, otherHotkey(key->id))))
                    refuse(std::move(*refusal));
        if (std::optional<Refusal> refusal = writeSetting(ini, *key, value))
            refuse(std::move(*refusal));
        notifyMonitor(key->notification);
        return 0;
    }

private:
    QString taskPath() const { return folder_ + QStringLiteral("Date.xml"); }

    QString folder_;
    QTextStream& out_;
    const Clock& clock_;
};

// The usage lines of the repetitions: each option with what it takes, its meaning after it at the
// 30th column (a wide character takes two), a cycle that shares its line with the next one
// joined by " | ".
QString repetitionUsage() {
    const auto text = [](std::u16string_view view) {
        return QString::fromUtf16(view.data(), qsizetype(view.size()));
    };
    const auto width = [](const QString& line) {
        qsizetype columns = 0;
        for (const QChar c : line)
            columns += c.unicode() >= 0x1100 ? 2 : 1;
        return columns;
    };
    QString out;
    const auto addLine = [&](const QString& form, const QString& meaning) {
        out += QStringLiteral("          ") + form +
               QString(std::max<qsizetype>(3, 29 - width(form)), QLatin1Char(' ')) + meaning +
               u'\n';
    };
    addLine(DailyOption, QStringLiteral("每天"));
    QStringList forms, meanings;
    for (const CycleDescription& cycle : Cycles) {
        if (cycle.option.empty())
            continue;
        forms << (cycle.optionValue.empty() ? optionName(cycle)
                                            : optionName(cycle) + u' ' + text(cycle.optionValue));
        meanings << text(cycle.optionText);
        if (cycle.sharesUsageLine)
            continue;
        addLine(forms.join(QStringLiteral(" | ")), meanings.join(QStringLiteral(" | ")));
        forms.clear();
        meanings.clear();
    }
    return out;
}

} // namespace

QString usageText() {
    QString keys;
    for (const SettingKey& key : settingKeys())
        keys += QStringLiteral("  %1 %2\n").arg(key.section, key.key);
    return QStringLiteral(
               "用法：Tikora 命令 [选项] [--folder 文件夹]\n"
               "修改程序文件夹（或 --folder 给出的文件夹）中的 Date.xml 和 Config.ini，"
               "并通知正在运行的监控程序。\n"
               "\n"
               "命令：\n"
               "  list [--json]   列出全部任务（GUID、类型、状态、重复、下次时间、标题），"
               "最近的在前；\n"
               "                  --json 输出每个任务的全部字段（英文键名，供脚本使用）\n"
               "  add alarm|open|shut|countdown|birthday [选项]   添加任务（闹钟、打开、关机、"
               "倒计时、生日），输出新任务的 GUID\n"
               "      --at \"YYYY-MM-DD HH:MM[:SS]\"   一次性任务的时刻（倒计时：结束的时刻）\n"
               "      --time HH:MM[:SS] 加一种重复方式：\n") +
           repetitionUsage() +
           QStringLiteral(
               "      --valid \"开始,结束\"   重复任务的有效期（两个时刻）\n"
               "      --title 标题  --text 提醒内容  --speak 报时\n"
               "      --ring continuous|once|silent|分钟数   一直响、响一遍、不响、每隔几分钟再响\n"
               "      --sound 铃声文件\n"
               "      --wake | --no-wake   闹钟、倒计时、生日：为它把电脑从睡眠中唤醒\n"
               "          （默认按 Config.ini 的 Convention WakeComputer）\n"
               "      alarm：--fade-in 秒数   音量在几秒内从无渐强（5 到 60，0 不渐强；"
               "默认按 Config.ini 的 Convention FadeIn）\n"
               "             --speak-text   报时后朗读提醒内容\n"
               "      open：--path 文件、程序或网址\n"
               "      shut：--action shutdown|force-shutdown|sleep|hibernate|restart|logoff\n"
               "            （关机、强制关机、睡眠、休眠、重启、注销）\n"
               "            --countdown 秒数   执行前倒数（默认 60）\n"
               "      birthday：--born YYYY-MM-DD [--lunar 农历] --ahead 提前天数（默认 0）"
               " --time HH:MM（默认 08:00）\n"
               "  remove GUID | enable GUID | disable GUID   删除、启用、停用任务\n"
               "  skip GUID | unskip GUID   跳过重复任务的下一次，或取消跳过\n"
               "  settings get 节 键 | settings set 节 键 值   读取或修改设置\n"
               "      热键的值：组合键（如 Ctrl+Alt+T、Ctrl+F3）或它的代码\n"
               "  help   显示本说明\n"
               "\n"
               "退出状态：0 成功，2 用法或取值错误，1 文件无法读取或写入。出错时不做任何修改。\n"
               "设置（节 键）：\n") +
           keys;
}

std::optional<QString> windowFolderArgument(const QStringList& arguments) {
    if (arguments.size() == 2 && arguments.at(0) == u"--folder" &&
        !arguments.at(1).startsWith(QLatin1String("--")))
        return arguments.at(1);
    if (arguments.size() == 1 && arguments.at(0).startsWith(QLatin1String("--folder=")))
        return arguments.at(0).mid(int(QStringLiteral("--folder=").size()));
    return std::nullopt;
}

int runCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err,
                   const Clock& clock) {
    try {
        // The usual ways of asking for help as well.
        if (arguments.contains(QStringLiteral("--help")) ||
            (!arguments.isEmpty() && arguments.first() == u"-h")) {
            out << usageText();
            return 0;
        }
        const Arguments args = parseArguments(arguments);
        // The user's files: --folder, else where every program of this install keeps them.
        const Folders& folders = thisProgramFolders();
        QString folder = folders.data;
        QString programs = folders.program;
        const bool ownFolder = args.has(QStringLiteral("--folder"));
        if (ownFolder) {
            const QFileInfo dir(args.value(QStringLiteral("--folder")));
            if (!dir.isDir())
                refuse(Refusal(C::NoFolder, QStringLiteral("--folder"))
                           .withValue(args.value("--folder")));
            folder = dir.absoluteFilePath() + QLatin1Char('/');
            programs = folder;
        }
        if (args.words.isEmpty())
            refuse(C::NoCommand);
        const QString command = args.words.at(0);
        // A command that writes makes the user's data folder on its first use.
        const bool reads = command == u"help" || command == u"list" ||
                           (command == u"settings" && args.words.value(1) == u"get");
        if (!ownFolder && !folders.refusal.isEmpty())
            throw Error(folders.refusal);
        QString why;
        if (!ownFolder && !reads && !makeDataFolder(folder, &why))
            throw Error(why);
        Commands commands(folder, out, clock);
        // The official holiday schedule, with a newer one an update brought beside the programs.
        if (const std::optional<QString> problem = loadOfficialCalendar(programs))
            err << "Tikora: " << *problem << '\n';
        if (command == u"help") {
            out << usageText();
            return 0;
        }
        if (command == u"list")
            return commands.list(args);
        if (command == u"add")
            return commands.add(args);
        if (command == u"remove" || command == u"enable" || command == u"disable")
            return commands.change(args);
        if (command == u"skip" || command == u"unskip")
            return commands.skip(args);
        if (command == u"settings")
            return commands.settings(args);
        refuse(Refusal(C::UnknownCommand).withValue(command));
    } catch (const UsageError& error) {
        err << "Tikora: " << message(error.refusal) << '\n';
        return 2;
    } catch (const Error& error) {
        err << "Tikora: " << error.text() << '\n';
        return 1;
    }
}

} // namespace velmora
