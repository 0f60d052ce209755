// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/WindowPlaces.h"

#include <algorithm>

namespace velmora {
namespace {

// The widgets' column: its left edge this far from the work area's right edge (the widest
// widget and a margin), their tops below the column's top.
constexpr int ColumnFromRight = 280;
constexpr int ColumnGap = 16; // between the manager's frame and the column
constexpr int ColumnTop = 50;
constexpr int TableClockFromRight = 225;
constexpr int CountDownFromRight = 280;
constexpr int NumClockFromRight = 260;
constexpr int CountDownBelow = 180; // below the column's top
constexpr int NumClockBelow = 280;

} // namespace

QRect managerDefaultGeometry(const QRect& area) {
    const int width =
        std::max(1, std::min(ManagerDefaultSize.width(), area.width() - 2 * FrameBorder));
    const int height = std::max(
        1, std::min(ManagerDefaultSize.height(), area.height() - FrameTitleHeight - FrameBorder));
    const int frameWidth = width + 2 * FrameBorder;
    const int frameHeight = height + FrameTitleHeight + FrameBorder;
    // In the middle, unless that reaches the widgets' column; never off the work area.
    const int centred = area.left() + (area.width() - frameWidth) / 2;
    const int besideColumn = area.right() + 1 - ColumnFromRight - ColumnGap - frameWidth;
    const int frameLeft = std::max(area.left(), std::min(centred, besideColumn));
    const int frameTop = area.top() + std::max(0, (area.height() - frameHeight) / 2);
    return {frameLeft + FrameBorder, frameTop + FrameTitleHeight, width, height};
}

QRect managerDefaultFrame(const QRect& area) {
    return managerDefaultGeometry(area).adjusted(-FrameBorder, -FrameTitleHeight, FrameBorder,
                                                 FrameBorder);
}

WidgetPlaces defaultWidgetPlaces(const QRect& area) {
    const int right = area.right() + 1;
    int top = area.top() + ColumnTop;
    // Too narrow for the manager and the column side by side: the column starts below the
    // manager's title bar and buttons.
    const QRect manager = managerDefaultFrame(area);
    if (manager.right() + ColumnGap > right - ColumnFromRight)
        top = std::max(top, manager.top() + ManagerTopStripHeight);
    return {{right - TableClockFromRight, top},
            {right - CountDownFromRight, top + CountDownBelow},
            {right - NumClockFromRight, top + NumClockBelow}};
}

} // namespace velmora
