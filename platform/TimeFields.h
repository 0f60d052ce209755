// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QDateTimeEdit;

namespace velmora {

// Makes a date or time field take typing the way people type a time: in every state — empty
// (showing its special text, such as "请选择时间"), with a value, or with all of its text
// selected (Ctrl+A) — a digit starts the first part ("0745" in an "HH:mm" field gives 07:45),
// and Tab and Shift+Tab always move on to the next or the previous field instead of stepping
// through the parts. The field keeps its own arrows, Up and Down, and typing within a part.
// A field with a calendar opens it by F4 and by Alt+Down, as a drop-down list opens.
void acceptTypedTimes(QDateTimeEdit* edit);

} // namespace velmora
