// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/TrayPresence.h"

namespace velmora {

// Stores each probe result and signals only the first failure; the probe must be callable, since
// check() invokes it untested.
TrayPresence::TrayPresence(std::function<bool()> probe, QObject* parent)
    : QObject(parent), probe_(std::move(probe)) {}

void TrayPresence::check() {
    available_ = probe_();
    if (!available_ && !told_) {
        // Set before the emit, so a slot calling check() again cannot repeat the signal.
        told_ = true;
        emit missing();
    }
}

} // namespace velmora
