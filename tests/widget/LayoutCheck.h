// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPalette>
#include <QString>
#include <utility>
#include <vector>

class QWidget;

namespace velmora::test {

// Two controls that lie on top of each other on purpose, by object name.
using StackedPair = std::pair<QString, QString>;

// Checks a window as its user sees it, with the fonts and sizes it has now (the program's style
// sheet is loaded by the test runner): every visible control lies inside its parent's area, the
// window's client area at the top; no two visible sibling controls overlap, except the pairs in
// `stacked`; the text of every label and button fits its control, and no label's text touches
// the window's left or right edge. Lists keep every column in view and each caption whole, and a
// cell whose text is cut off shows it whole in its tooltip. Panels and status bars are looked
// into; the inner parts of lists, editors and drop-downs are theirs alone.
// Also checks expectNamedControls() and expectLegible().
void expectTidyLayout(const QWidget* window, const std::vector<StackedPair>& stacked = {});

// Walks the window's accessibility tree (what a screen reader is told) and fails with the list
// of every visible control that takes the keyboard focus but has no accessible name. The rows and
// cells of lists and the inner parts of drop-downs are their views' own.
void expectNamedControls(const QWidget* window);

// The desktop's colour schemes as the tests give them to the program: Qt's own light palette,
// and a dark one with the colours of a common dark desktop scheme, whose disabled text is as
// faint as desktops make it.
QPalette lightPalette();
QPalette darkPalette();

// Draws the window under the light and under the dark palette, with the program's style sheet
// built over each, and fails with every visible text that does not stand out from what is behind
// it: labels, buttons and check boxes, fields, drop-downs, text boxes, list headers and cells.
// Enabled text needs a contrast of 4.5:1 (3:1 for large text, 24 px or 19 px bold); disabled
// text 3:1, dimmer than enabled text but readable in both schemes. Each text is measured where it
// is drawn: the window is drawn with and without it, and the pixels that differ are its glyphs.
void expectLegible(const QWidget* window);
// The keyboard's letters of a window as it is now: every visible push button, check box and radio
// button, every label of a field and every tab of a visible tab widget has a mnemonic ("&" and
// a letter), and no two of them share a letter. A label of a field is one that leads to a field
// (its buddy) or stands in a form's label column beside a field that takes the keyboard; it
// leads to a visible field that takes the keyboard. The check boxes of a row that its label
// reaches as a whole (a focus proxy leads into the row), and a check box that a label leads to,
// are reached by that label.
void expectMnemonics(const QWidget* window);

} // namespace velmora::test
