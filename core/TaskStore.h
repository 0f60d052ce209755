#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>

namespace velmora {

class TaskFile;
struct NewTask;

// Every change that the manager makes to the task file goes through changeTaskFile(): one
// writer at a time takes the lock beside the file, reads the file afresh, lets `change` work on
// it and saves it atomically; the lock is held for that alone.
//
// The lock: an exclusive flock on taskFileLockPath(path), waited for at most `wait`. A writer
// that cannot get it in time, or a file that does not read, changes nothing and throws Error
// naming the file and the fault. A file that is missing is created (root "Data", UTF-8) when
// `createMissing` is set; should the change then fail, the new file goes again. An Error thrown
// by `change` leaves the file as it was.
void changeTaskFile(const QString& path, bool createMissing,
                    const std::function<void(TaskFile&)>& change,
                    std::chrono::milliseconds wait = std::chrono::seconds(5));

// Appends a new task under a fresh GUID (the monitor's form, a later millisecond when the one of
// `now` is taken in the file) through changeTaskFile(), creating a missing file, and returns the
// GUID; throws Error.
QString addTask(const QString& path, const NewTask& task, const QDateTime& now);

// The lock file beside a task file: "Date.xml" -> "Date.xml.lock" in the same folder.
QString taskFileLockPath(const QString& taskFilePath);

// The text of a new, empty task file.
QByteArray emptyTaskFile();

} // namespace velmora
