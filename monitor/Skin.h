// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace velmora {

// Gives the application the monitor's look: its font (a CJK face at the size the windows are
// drawn for) and the built-in style sheet, which colours and frames controls but leaves their
// sizes and fonts to the windows. False when the style sheet is missing; the font is set all
// the same.
bool applySkin();

} // namespace velmora
