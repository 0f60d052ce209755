// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace velmora {

// Whether a compositing manager runs on the application's X display, so that windows with
// per-pixel alpha and whole-window opacity show as such. False off X11.
bool compositorRunning();

} // namespace velmora
