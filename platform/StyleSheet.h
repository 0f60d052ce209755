// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QPalette;

namespace velmora {

// The built-in style sheet, compiled into every program with windows.
inline const QString StyleSheetResource = QStringLiteral(":/style/velmora.qss");

// The style sheet over the given palette: the colours a sheet cannot compute itself are filled
// in from it. "@disabled-text@" is the button text blended into the button's face, dimmer than
// enabled text but readable (at least 3:1) in light and dark schemes; "@error-text@" and
// "@note-text@" are a red and a brown that stand out by 4.5:1 from the window's background,
// a darker shade on a light background and a lighter one on a dark background.
QString styleSheetFor(const QString& sheet, const QPalette& palette);

// Loads the built-in style sheet over the application's palette. False when it is missing.
// It is built once: built again while a window is open, the sheet makes Qt re-lay message boxes,
// and an open question would lose the focus on its safe answer.
bool applyStyleSheet();

} // namespace velmora
