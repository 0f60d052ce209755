// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/TaskEditing.h"

#include "core/IniFile.h"
#include "core/SettingKeys.h"
#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "core/TaskNames.h"
#include "manager/TaskTexts.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace velmora {

// Reads tasks from the task file for the manager's window and dialogs, saves what the user edited,
// and keeps an unfinished edit as a draft. startingTask() supplies the values a dialog opens with,
// and saveTask() later gets the record the edit started from, so that a change made meanwhile
// shows as a TaskConflict. storedTaskNow() makes the same comparison without writing. A draft is
// an XML file holding the edited task and, where there was one, the stored original, both as lists
// of named fields.
std::vector<TaskRecord> loadTasks(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    TaskFile file(path);
    if (!file.load())
        throw Error(file.lastError());
    return readTasks(file);
}

// The GUID is looked up inside the callback, on the very file that is about to be changed, so
// undoing twice does not add the task twice. A record without a GUID cannot be looked up and is
// appended each time.
void restoreTask(const QString& path, const TaskRecord& task) {
    changeTaskFile(path, true, [&](TaskFile& file) {
        const QString guid = task.field(FieldGuid);
        if (!guid.isEmpty() && findTaskByGuid(file, guid) >= 0)
            return false;
        XmlElement element = file.root().appendChild(task.element);
        for (const auto& [name, value] : task.fields)
            element.appendChild(name).setText(value);
        return true;
    });
}

// The defaults and the settings from Config.ini are filled in first, then a record that decodes
// replaces them all, wake and fade-in included. A record that does not decode leaves the values of
// a new task.
NewTask startingTask(const QString& path, const QDateTime& now,
                     const std::optional<TaskRecord>& record, bool duplicate) {
    NewTask fresh;
    const QDateTime start = newTaskStart(now);
    fresh.date = start.date();
    fresh.time = start.time();
    fresh.birthYear = 2000;
    fresh.month = 1;
    fresh.day = 1;
    const IniFile config(QFileInfo(path).absolutePath() + QStringLiteral("/Config.ini"));
    fresh.wake = readBoolSetting(config, Setting::WakeComputer);
    fresh.fadeIn = fadeInSeconds(QString::number(readIntegerSetting(config, Setting::FadeIn)));
    if (record) {
        if (const std::optional<NewTask> stored = decodeTask(*record)) {
            fresh = *stored;
            if (!fresh.date.isValid())
                fresh.date = now.date();
            // "开会" becomes "开会 副本"; an empty title stays empty, so that the copy still goes by the
            // default title.
            if (duplicate && !fresh.title.isEmpty())
                fresh.title += QStringLiteral(" 副本");
        }
    }
    return fresh;
}

TaskSaved saveTask(const QString& path, bool editing, const QString& guid, const NewTask& task,
                   const std::optional<TaskRecord>& original, const Clock& clock,
                   const std::function<bool(const QString&)>& ask) {
    TaskSaved result;
    try {
        if (!editing) {
            result.guid = addTask(path, task, clock.now());
        } else {
            // The inner try turns a conflict into a question for the user; anything thrown while
            // the answer is carried out leaves for the outer handlers.
            try {
                replaceTask(path, guid, task, original, clock.now());
                result.guid = guid;
            } catch (const TaskConflict& conflict) {
                if (conflict.kind == TaskConflict::Vanished) {
                    // On a no, the result goes back with saved false and error empty, which tells
                    // the caller that the user declined and nothing failed.
                    if (!ask(QStringLiteral("这个任务已被删除（也许由监控程序或命令行）。"
                                            "把您的修改另存为新任务吗？")))
                        return result;
                    result.guid = addTask(path, task, clock.now());
                } else {
                    if (!ask(QStringLiteral("这个任务在您编辑时已被更改（也许由监控程序或命令行）。"
                                            "用您的修改覆盖吗？")))
                        return result;
                    // Gone between the question and the answer: said below.
                    replaceTask(path, guid, task, std::nullopt, clock.now());
                    result.guid = guid;
                }
            }
        }
    } catch (const TaskConflict&) {
        // Reached from the second replaceTask() above: a handler does not catch what is thrown
        // inside its own try block's handlers, so that conflict arrives here.
        result.error = QStringLiteral("这个任务已被删除，未保存");
        return result;
    } catch (const Error& error) {
        result.error = QStringLiteral("无法保存：%1").arg(error.text());
        return result;
    }
    result.saved = true;
    return result;
}

// A missing file gives an empty list and so counts as Vanished; Unknown is kept for a file that is
// there but cannot be read.
StoredTask storedTaskNow(const QString& path, const QString& guid, const TaskRecord& original) {
    std::optional<TaskRecord> now;
    try {
        for (TaskRecord& r : loadTasks(path))
            if (r.field(FieldGuid) == guid) {
                now = std::move(r);
                break;
            }
    } catch (const Error&) {
        return StoredTask::Unknown;
    }
    if (!now)
        return StoredTask::Vanished;
    return sameTask(*now, original) ? StoredTask::Same : StoredTask::Changed;
}

QString taskDraftPath(const QString& taskFilePath) {
    return taskFilePath + QStringLiteral(".draft");
}

namespace {

void writeFields(QXmlStreamWriter& xml, const QString& tag, const QString& element,
                 const std::vector<std::pair<QString, QString>>& fields) {
    xml.writeStartElement(tag);
    xml.writeAttribute(QStringLiteral("element"), element);
    for (const auto& [name, value] : fields) {
        xml.writeStartElement(QStringLiteral("Field"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeCharacters(value);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// The reader must stand on the group's start element. Each readElementText() consumes its field up
// to the end tag, so the loop stops at the end of the group and the caller can go on with the next
// one. The name is taken first because reading the text moves past the attributes.
TaskRecord readFields(QXmlStreamReader& xml) {
    TaskRecord record;
    record.element = xml.attributes().value(QStringLiteral("element")).toString();
    while (xml.readNextStartElement()) {
        const QString name = xml.attributes().value(QStringLiteral("name")).toString();
        record.fields.emplace_back(name, xml.readElementText());
    }
    return record;
}

} // namespace

void writeTaskDraft(const QString& path, const TaskDraft& draft) {
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("TaskDraft"));
    xml.writeAttribute(QStringLiteral("mode"), QString::number(draft.mode));
    writeFields(xml, QStringLiteral("Task"), taskElementName(draft.task.type),
                newTaskFields(draft.task, QStringLiteral("draft")));
    // Without an original nothing is written, and readTaskDraft() then leaves the optional empty.
    if (draft.original)
        writeFields(xml, QStringLiteral("Original"), draft.original->element,
                    draft.original->fields);
    xml.writeEndElement();
    xml.writeEndDocument();
    writeFileAtomically(path, data);
}

std::optional<TaskDraft> readTaskDraft(const QString& path) {
    const FileRead read = readRegularFile(path);
    if (!read.bytes)
        return std::nullopt;
    QXmlStreamReader xml(*read.bytes);
    if (!xml.readNextStartElement() || xml.name() != u"TaskDraft")
        return std::nullopt;
    TaskDraft draft;
    draft.mode = xml.attributes().value(QStringLiteral("mode")).toInt();
    std::optional<NewTask> task;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"Task")
            task = decodeTaskAsTyped(readFields(xml));
        else if (xml.name() == u"Original")
            draft.original = readFields(xml);
        else
            xml.skipCurrentElement();
    }
    // The loop ends in the same way at the closing tag and at a syntax error, so a draft cut short
    // is told apart only here.
    if (xml.hasError() || !task)
        return std::nullopt;
    draft.task = *task;
    return draft;
}

} // namespace velmora
