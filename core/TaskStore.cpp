#include "core/TaskStore.h"

#include "core/DateTimeSerial.h"
#include "core/NewTask.h"
#include "core/TaskFile.h"
#include "core/TaskRecord.h"
#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QFile>

namespace velmora {

QString taskFileLockPath(const QString& taskFilePath) {
    return FileWriteLock::lockPath(taskFilePath);
}

QByteArray emptyTaskFile() {
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data />\n");
}

void changeTaskFile(const QString& path, bool createMissing,
                    const std::function<void(TaskFile&)>& change, std::chrono::milliseconds wait) {
    // The same lock as the monitor takes around its own changes.
    const FileWriteLock lock(path, wait);
    bool created = false;
    if (createMissing && !QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Error(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
        if (file.write(emptyTaskFile()) != emptyTaskFile().size() || !file.flush()) {
            const QString why = file.errorString();
            file.remove(); // never leave a cut file behind
            throw Error(QStringLiteral("Cannot create %1: %2").arg(path, why));
        }
        file.close();
        created = true;
    }
    try {
        TaskFile file(path);
        if (!file.load())
            throw Error(file.lastError());
        change(file);
        file.save();
    } catch (...) {
        if (created)
            QFile::remove(path);
        throw;
    }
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
    });
    return guid;
}

} // namespace velmora
