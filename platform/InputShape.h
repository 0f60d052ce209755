// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRegion>
#include <optional>

class QWindow;

namespace velmora {

// Lets a window of this application take mouse input only inside `region` (in the window's own
// coordinates); clicks elsewhere go to what lies below it. This is the X shape extension's input
// shape, which holds whether or not the window's pixels are cut by a bounding shape. False off
// X11, without the extension, or when the window has no native window yet.
bool setInputShape(QWindow* window, const QRegion& region);

// The input shape of the X window `window` as the server has it, in its pixels. Nothing when
// there is no X display or the server cannot be asked.
std::optional<QRegion> inputShapeOf(unsigned long window);

} // namespace velmora
