// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>
#include <QString>

class QPushButton;
class QWidget;

namespace velmora {

// Gives the application the monitor's look: its font (a CJK face at the size the windows are
// drawn for) and the built-in style sheet, which colours and frames controls but leaves their
// sizes and fonts to the windows. False when the style sheet is missing; the font is set all
// the same.
bool applySkin();

// A push button of a window laid out by hand: named (for tests and the style sheet), placed, and
// never a default button, so that Return presses the focused button alone and a stray Enter
// neither closes an alarm nor powers the computer off.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text,
                        const QRect& geometry);

} // namespace velmora
