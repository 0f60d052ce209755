// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The task codec: a stored task of any fields decodes into what the editor shows or into
// nothing, and a task that passes the editor's checks is stored, read back and stored again the
// same.
// Input: the element name on the first line, then lines "Field=Value"; the typed-text readers
// get every value too.

#include "FuzzSupport.h"
#include "core/NewTask.h"
#include "core/Refusal.h"
#include "core/TaskFields.h"
#include "core/TaskRecord.h"

using namespace velmora;

namespace {

QString describe(const NewTask& t) {
    return QStringLiteral(
               "type %1 title %2 repeat %3 date %4 time %5 interval %6 weekdays %7 "
               "monthDay %8 month %9 day %10 birthYear %11 lunar %12 ahead %13 valid %14 "
               "text %15 ring %16 sound %17 speak %18 path %19 action %20 countdown %21 "
               "wake %22")
        .arg(int(t.type))
        .arg(t.title)
        .arg(int(t.repeat))
        .arg(t.date.toString(Qt::ISODate), t.time.toString(Qt::ISODate))
        .arg(t.interval)
        .arg(t.weekdays)
        .arg(t.monthDay)
        .arg(t.month)
        .arg(t.day)
        .arg(t.birthYear)
        .arg(t.lunar)
        .arg(t.ahead)
        .arg(t.valid ? t.valid->first.toString(Qt::ISODate) + u'/' +
                           t.valid->second.toString(Qt::ISODate)
                     : QStringLiteral("-"))
        .arg(t.text)
        .arg(t.ring)
        .arg(t.sound)
        .arg(t.speak)
        .arg(t.path)
        .arg(t.action)
        .arg(t.countdown)
        .arg(t.wake);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList lines = QString::fromUtf8(fuzz::bytes(data, size)).split(QLatin1Char('\n'));
    TaskRecord record;
    record.position = 0;
    record.element = lines.first();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? lines[i] : lines[i].left(eq);
        const QString value = eq < 0 ? QString() : lines[i].mid(eq + 1);
        record.fields.emplace_back(name, value);
        parseMoment(value);
        parseTime(value);
        parseDateParts(value);
        parseWholeNumber(value);
        powerActionCode(value);
        parseTaskInteger(value);
    }

    // A task decodes only when the engine reads it too, and a fault is named in its repetition.
    const std::optional<NewTask> task = decodeTask(record);
    const std::optional<TaskFieldError> fault = taskFault(record);
    FUZZ_CHECK(!(task && fault), fault ? fault->field : QString());
    if (fault && cycleOf(record.field(QStringLiteral("Cycle"))))
        FUZZ_CHECK(repetitionText(record).startsWith(u"有误："), repetitionText(record));
    if (!task)
        return 0;
    const QDateTime now(QDate(2026, 5, 1), QTime(8, 0));
    const std::optional<Refusal> refusal = checkNewTask(*task, now);
    if (refusal) {
        refusalText(*refusal);
        return 0;
    }
    // What is stored reads back as a task that is stored the same: no field changes, appears or
    // goes between an edit and the next.
    const QString guid = QStringLiteral("2026050108000000");
    TaskRecord stored;
    stored.element = taskElementName(task->type);
    stored.fields = newTaskFields(*task, guid);
    const std::optional<NewTask> back = decodeTask(stored);
    FUZZ_CHECK(back.has_value(), describe(*task));
    FUZZ_CHECK(!checkNewTask(*back, now), describe(*task) + QStringLiteral("\n") + describe(*back));
    const auto storedAgain = newTaskFields(*back, guid);
    FUZZ_CHECK(storedAgain == stored.fields,
               describe(*task) + QStringLiteral("\n") + describe(*back));
    return 0;
}
