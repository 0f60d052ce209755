// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace velmora {

// The reason for an operating-system error (an errno value) in the user's words: the programs
// speak Chinese whatever the locale, and the C library's own texts are English. An error
// without a text of its own is named by its symbol and number.
QString systemErrorText(int error);

// The text of the errno that the operation just before left, read at once.
QString lastSystemErrorText();

} // namespace velmora
