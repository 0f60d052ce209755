#include "manager/TaskEditing.h"

#include "core/TaskFile.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace velmora {

std::vector<TaskRecord> loadTasks(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    TaskFile file(path);
    if (!file.load())
        throw Error(file.lastError());
    return readTasks(file);
}

} // namespace velmora
