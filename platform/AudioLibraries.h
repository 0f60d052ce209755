// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace velmora {

// Loads the audio libraries now if they are not loaded yet (the first sound does this by
// itself); false when one of them cannot be loaded.
bool audioLibrariesLoaded();

} // namespace velmora
