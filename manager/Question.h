// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QWidget;

namespace velmora {

// Asks the user a question in a message box with Chinese buttons that say what they do
// ("删除(&D)" / "取消(&C)"). Escape chooses `no`, and so does Return unless `yesIsDefault`:
// the safe answer is the default. True when the user chose `yes`.
bool askUser(QWidget* parent, const QString& question, const QString& yes, const QString& no,
             bool yesIsDefault = false);

} // namespace velmora
