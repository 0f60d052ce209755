// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the programs' windows open when nothing says otherwise, so that they do not cover each
// other: the manager's window a little left of the middle of the screen, the three desktop
// widgets in a column at the right edge beside it. On a screen too narrow for both side by side
// the column starts below the manager's title bar and buttons (its close box and "设置"), so
// that only part of its list lies under the widgets.
namespace velmora {

inline constexpr QSize ManagerDefaultSize{900, 560};
// What a window manager's frame usually adds around a window: a title bar above, a border round.
inline constexpr int FrameTitleHeight = 40;
inline constexpr int FrameBorder = 8;
// The title bar and the manager's row of buttons, which no widget starts over.
inline constexpr int ManagerTopStripHeight = FrameTitleHeight + 60;

// The manager's window (without its frame) on a screen whose work area is `area`.
QRect managerDefaultGeometry(const QRect& area);
// The same with the frame around it.
QRect managerDefaultFrame(const QRect& area);

// Where the analog clock, the countdown and the digital clock start when their settings hold no
// place of their own.
struct WidgetPlaces {
    QPoint tableClock;
    QPoint countDown;
    QPoint numClock;
};
WidgetPlaces defaultWidgetPlaces(const QRect& area);

// Their sizes.
inline constexpr QSize TableClockSize{150, 150};
inline constexpr QSize CountDownSize{240, 76};
inline constexpr QSize NumClockSize{200, 75};

} // namespace velmora
