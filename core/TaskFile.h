// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/XmlDocument.h"

namespace velmora {

// The task file Date.xml as a document: its root holds one element per task (the element's name
// is the task's type), and each task one element per field. Tasks are reached by position
// (root().child(i)) in O(1), and a task's fields by name. Reading the tasks is TaskRecord's,
// changing them under the lock TaskStore's.
class TaskFile final : public XmlDocument {
public:
    explicit TaskFile(QString path);
};

} // namespace velmora
