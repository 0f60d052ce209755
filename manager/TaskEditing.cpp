// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/TaskEditing.h"

#include "core/TaskFile.h"
#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace velmora {

std::vector<TaskRecord> loadTasks(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    TaskFile file(path);
    if (!file.load())
        throw Error(file.lastError());
    return readTasks(file);
}

void restoreTask(const QString& path, const TaskRecord& task) {
    changeTaskFile(path, true, [&](TaskFile& file) {
        const QString guid = task.field(QStringLiteral("GUID"));
        if (!guid.isEmpty() && findTaskByGuid(file, guid) >= 0)
            return false;
        XmlElement element = file.root().appendChild(task.element);
        for (const auto& [name, value] : task.fields)
            element.appendChild(name).setText(value);
        return true;
    });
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
    if (xml.hasError() || !task)
        return std::nullopt;
    draft.task = *task;
    return draft;
}

} // namespace velmora
