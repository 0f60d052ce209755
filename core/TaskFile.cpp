// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TaskFile.h"

#include <utility>

namespace velmora {

namespace {

XmlRules taskFileRules() {
    XmlRules rules;
    // A task file is three levels deep (root, task, field); a little markup inside a field is
    // allowed for. Anything deeper is refused.
    rules.maxDepth = 16;
    rules.kind = QStringLiteral("任务文件");
    return rules;
}

} // namespace

TaskFile::TaskFile(QString path) : XmlDocument(std::move(path), taskFileRules()) {}

} // namespace velmora
