// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LayoutCheck.h"

#include "platform/StyleSheet.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// Checks a finished window of widgets for faults a user would see or meet at the keyboard, and
// reports them as Google Test failures. expectTidyLayout polishes the widgets, walks them for
// overlaps, overflow and cut-off text, then passes the window on to expectNamedControls and
// expectLegible; expectMnemonics stands apart and is called on its own. Legibility is measured
// from pixels: the window is drawn with a text and without it, under a light and a dark palette.
// That swaps the application's palette and style sheet and changes the widgets' texts for a while,
// so whatever is changed must be put back before the next step.
std::string nameOf(const QWidget* widget) {
    const QString name = widget->objectName();
    return (name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name)
        .toStdString();
}

// Position first, then size: a rectangle at x 10, y 20 that is 80 wide and 24 high reads "(10,20
// 80×24)".
std::string where(const QRect& r) {
    return QStringLiteral("(%1,%2 %3×%4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// Plain panels and status bars hold controls of their own; every other control's children are
// its inner parts.
bool holdsControls(const QWidget* widget) {
    // The exact type is compared, not the inheritance: a QLabel is a QFrame too, yet must not be
    // entered. A subclass with Q_OBJECT has a meta-object of its own and is therefore not entered,
    // while one without it reports its base's and counts as plain.
    const QMetaObject* type = widget->metaObject();
    return type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject ||
           type == &QGroupBox::staticMetaObject || type == &QStatusBar::staticMetaObject;
}

// A pair excuses its two widgets in either order, because checkChildren meets two siblings once,
// in the order the parent holds them. Widgets are matched by object name.
bool stackedOnPurpose(const QWidget* a, const QWidget* b, const std::vector<StackedPair>& stacked) {
    for (const auto& [first, second] : stacked)
        if ((a->objectName() == first && b->objectName() == second) ||
            (a->objectName() == second && b->objectName() == first))
            return true;
    return false;
}

// Where a one-line label draws its text, in its window's coordinates.
QRect labelTextRect(const QLabel* label) {
    QRect room = label->contentsRect();
    // A negative indent, which is QLabel's default, counts as no indent.
    const int indent = label->indent() >= 0 ? label->indent() : 0;
    // The margin shrinks all four sides, the indent the left and right ones. With margin 2 and
    // indent 3, a contents rectangle of 100×20 at (0,0) leaves 90×16 at (5,2).
    room.adjust(label->margin() + indent, label->margin(), -label->margin() - indent,
                -label->margin());
    const QSize text(label->fontMetrics().horizontalAdvance(label->text()),
                     label->fontMetrics().height());
    // visualAlignment has already swapped left and right for a right-to-left label, so alignedRect
    // below is told left-to-right; passing the label's direction there again is not needed.
    const Qt::Alignment align =
        QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    // alignedRect does not clip: a centred or right-aligned text wider than its room starts left
    // of it. The edge test in expectTextFits sees such a spill.
    const QRect drawn = QStyle::alignedRect(Qt::LeftToRight, align, text, room);
    return QRect(label->mapTo(label->window(), drawn.topLeft()), drawn.size());
}

// A list's columns all lie in its view, each header fits its caption, and a cell whose text is
// cut off shows it whole under the mouse.
void expectListFits(const QTreeView* list) {
    // Takes the positions from the header as the view is scrolled now, so a column scrolled out on
    // the left has a negative position and fails too.
    const QHeaderView* header = list->header();
    const int viewWidth = list->viewport()->width();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int left = header->sectionViewportPosition(column);
        const int width = header->sectionSize(column);
        const QString caption = list->model()->headerData(column, Qt::Horizontal).toString();
        // A column at 180 that is 60 wide ends at 240 and fails in a view 200 wide; one that ends
        // exactly at the view's width passes.
        EXPECT_TRUE(left >= 0 && left + width <= viewWidth)
            << nameOf(list) << " pushes column \"" << caption.toStdString() << "\" out of view ("
            << left << "+" << width << " in " << viewWidth << ")";
        EXPECT_LE(header->fontMetrics().horizontalAdvance(caption), width)
            << nameOf(list) << " cuts the caption \"" << caption.toStdString() << "\" off";
        // The text's margins inside a cell, as the item delegate draws it.
        const int margins =
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        const QAbstractItemModel* model = list->model();
        // Walks the model's top-level rows; rows below a parent item are not visited.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, column);
            const QString text = cell.data(Qt::DisplayRole).toString();
            // With a focus margin of 2 the cell loses 2 * (2 + 1) = 6 pixels, so a text 95 wide
            // counts as cut in a column of 100, although the bare text would fit.
            if (list->fontMetrics().horizontalAdvance(text) + margins > width) {
                EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), text)
                    << nameOf(list) << " cuts \"" << text.toStdString()
                    << "\" off and does not show it whole";
            }
        }
    }
}

// The text as it is drawn: a mnemonic's "&" is not drawn ("&&" is one "&").
QString shownText(QString text) {
    // The pairs are set aside as a control character first, since removing every "&" would
    // otherwise take them too. "Save && &Quit" becomes "Save \x01 Quit" and then "Save & Quit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Measures labels, tree views and push buttons by their fonts; a control of another kind passes
// without a test.
void expectTextFits(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        // A wrapped label spreads over several lines, and a rich text's string holds markup that
        // is not drawn, so the width of the plain string would say nothing about either.
        if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return;
        // QLabel treats "&" as a mnemonic when it has a buddy and draws it as it stands otherwise,
        // so it is taken out of the measured text for the first case alone.
        const int needed = label->fontMetrics().horizontalAdvance(
            label->buddy() ? shownText(label->text()) : label->text());
        EXPECT_LE(needed, label->contentsRect().width())
            << nameOf(label) << " cuts \"" << label->text().toStdString() << "\" off";
        EXPECT_LE(label->fontMetrics().height(), label->height())
            << nameOf(label) << " is lower than its font";
        // Text never touches the window's left or right edge.
        const QRect drawn = labelTextRect(label);
        constexpr int Edge = 2;
        // QRect::right() is the last column inside the rectangle, not the one after it. In a
        // window 200 wide the text may cover columns 2 to 197, which leaves two free on either
        // side.
        EXPECT_TRUE(drawn.left() >= Edge && drawn.right() < label->window()->width() - Edge)
            << nameOf(label) << " draws \"" << label->text().toStdString()
            << "\" against the window's edge " << where(drawn);
    } else if (const auto* list = qobject_cast<const QTreeView*>(control)) {
        expectListFits(list);
    } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        if (button->text().isEmpty())
            return;
        QStyleOptionButton option;
        // initFrom copies what widgets have in common, such as state, rectangle and font metrics.
        // The text is a button's own and has to be set by hand before the style is asked for the
        // room inside.
        option.initFrom(button);
        option.text = button->text();
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(shownText(button->text())), room.width())
            << nameOf(button) << " cuts \"" << button->text().toStdString() << "\" off";
    }
}

// Compares the visible child widgets of one parent with its area and with one another, then
// measures their texts and goes down into those that holdsControls names. Failures do not stop the
// walk, so one run reports all it finds.
void checkChildren(const QWidget* parent, const std::vector<StackedPair>& stacked) {
    std::vector<const QWidget*> controls;
    for (const QObject* object : parent->children()) {
        // children() also lists layouts and other objects that are no widgets. Child windows are
        // left out because their positions are not relative to the parent. isVisibleTo asks
        // whether a child would show along with its parent, so the window itself need not be on
        // screen.
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && child->isVisibleTo(parent))
            controls.push_back(child);
    }
    // A child's geometry is given in its parent's coordinates, and rect() starts at (0,0) there,
    // so the two compare without mapping.
    const QRect area = parent->rect();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QWidget* control = controls[i];
        const QRect box = control->geometry();
        EXPECT_TRUE(area.contains(box)) << nameOf(control) << " " << where(box) << " leaves "
                                        << nameOf(parent) << " " << where(area);
        // Starting after i tests two siblings once and never a control against itself.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QWidget* other = controls[j];
            if (stackedOnPurpose(control, other, stacked))
                continue;
            // Neighbours that merely touch pass: a box 50 wide at x 0 ends at column 49 and does
            // not meet one that starts at 50.
            EXPECT_FALSE(box.intersects(other->geometry()))
                << nameOf(control) << " " << where(box) << " overlaps " << nameOf(other) << " "
                << where(other->geometry());
        }
        expectTextFits(control);
        if (holdsControls(control))
            checkChildren(control, stacked);
    }
}

} // namespace

void expectTidyLayout(const QWidget* window, const std::vector<StackedPair>& stacked) {
    // Ends the check here on null, since nameOf and the walks below read the window straight away.
    ASSERT_NE(window, nullptr);
    // Polishing gives a widget the font and style it is drawn with. Text widths read before that
    // could belong to another font.
    const_cast<QWidget*>(window)->ensurePolished();
    for (QWidget* child : window->findChildren<QWidget*>())
        child->ensurePolished();
    // Adds the window's name to the failures of all the calls below, whose own messages may name
    // just a control.
    SCOPED_TRACE(nameOf(window));
    checkChildren(window, stacked);
    expectNamedControls(window);
    // Legibility comes last because it changes palette, style sheet and texts while it works; the
    // geometry above is read before any of that.
    expectLegible(window);
}

namespace {

// Goes through the accessible tree depth first and adds a line to `unnamed` for a focusable node
// without a name. Such a node's children are still visited.
void collectUnnamed(QAccessibleInterface* node, int depth, QStringList* unnamed) {
    // A child interface may be null or no longer valid. The depth limit ends the walk even if
    // nodes should lead back to one another.
    if (!node || !node->isValid() || depth > 64)
        return;
    const QAccessible::State state = node->state();
    // An invisible node ends its whole branch, so hidden pages and panels are not asked for names.
    if (state.invisible)
        return;
    const QAccessible::Role role = node->role();
    // A name of nothing but spaces counts as missing.
    if (state.focusable && node->text(QAccessible::Name).trimmed().isEmpty()) {
        // An interface need not stand for a QObject; it is then listed as "?" with an empty object
        // name, and its role is what tells it apart.
        const QObject* object = node->object();
        *unnamed << QStringLiteral("%1 \"%2\" (role %3)")
                        .arg(object ? QString::fromLatin1(object->metaObject()->className())
                                    : QStringLiteral("?"),
                             object ? object->objectName() : QString())
                        .arg(int(role));
    }
    // The name test above has already run for the container itself, so a list without a name is
    // reported even though its items are not entered.
    switch (role) {
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::ComboBox:
    case QAccessible::PageTabList:
        return; // their items are named by their texts
    default:
        break;
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectUnnamed(node->child(i), depth + 1, unnamed);
}

} // namespace

void expectNamedControls(const QWidget* window) {
    ASSERT_NE(window, nullptr);
    QStringList unnamed;
    // The interface belongs to Qt's accessibility cache and is not deleted here. If there is none,
    // the null test in collectUnnamed leaves the list empty.
    collectUnnamed(QAccessible::queryAccessibleInterface(const_cast<QWidget*>(window)), 0,
                   &unnamed);
    EXPECT_TRUE(unnamed.isEmpty())
        << "focusable controls without an accessible name in " << nameOf(window) << ":\n  "
        << unnamed.join(QStringLiteral("\n  ")).toStdString();
}

namespace {

// The letter after a single "&" ("&&" is a drawn "&"), upper case; none when there is none.
QChar mnemonicOf(const QString& text) {
    // Stopping one short of the end keeps at(i + 1) in range, so a lone "&" at the end gives no
    // letter. In "Save && &Quit" the pair is stepped over as a whole and the result is 'Q'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        // Upper case makes "&open" and "&Other" the same key, as they are with Alt.
        return text.at(i + 1).toUpper();
    }
    return {};
}

// Whether the keyboard can rest on `widget` or on something in it.
bool takesKeyboard(const QWidget* widget) {
    // Tests the Tab bit, which StrongFocus and WheelFocus contain and ClickFocus does not. The
    // parts are searched because a field is often a plain widget around the real input.
    if (widget->focusPolicy() & Qt::TabFocus)
        return true;
    for (const QWidget* part : widget->findChildren<QWidget*>())
        if ((part->focusPolicy() & Qt::TabFocus) && !part->isWindow())
            return true;
    return false;
}

// A button that lies in a row its label reaches as a whole.
bool reachedByItsRow(const QWidget* button, const QWidget* window) {
    // A focus proxy on a container means that focus given to the container goes on to one of its
    // controls. The search ends below the window, so a proxy on the window itself does not excuse
    // its buttons.
    for (const QWidget* up = button->parentWidget(); up && up != window; up = up->parentWidget())
        if (up->focusProxy())
            return true;
    return false;
}

} // namespace

// Collects the letters of buttons, buddy labels and tabs in one map, so a clash shows between
// different kinds of control as well. What is not visible in the window is left out, which lets a
// tab page in the background use the same letters.
void expectMnemonics(const QWidget* window) {
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(nameOf(window));
    QMap<QChar, QString> taken;
    const auto take = [&](const QWidget* control, const QString& text) {
        const QChar key = mnemonicOf(text);
        EXPECT_FALSE(key.isNull())
            << nameOf(control) << " \"" << text.toStdString() << "\" has no mnemonic";
        // A missing letter is reported once above and not stored; otherwise the next text without
        // one would also be reported as a clash.
        if (key.isNull())
            return;
        EXPECT_FALSE(taken.contains(key))
            << "\"" << text.toStdString() << "\" and \"" << taken.value(key).toStdString()
            << "\" share Alt+" << QString(key).toStdString();
        // After a clash the newer text takes the place of the older one, so a third text with that
        // letter is reported against the second.
        taken.insert(key, text);
    };
    const auto shown = [window](const QWidget* w) { return w && w->isVisibleTo(window); };

    // A check box that a label leads to is reached by the label's letter.
    QSet<const QWidget*> buddies;
    // Gathered before the buttons are looked at, since the loop below must already know which of
    // them a label speaks for.
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (shown(label) && label->buddy())
            buddies.insert(label->buddy());
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (buddies.contains(button))
            continue;
        // Buttons of other classes, such as tool buttons, need no letter, and neither does a
        // button without text.
        const bool ours = qobject_cast<const QPushButton*>(button) ||
                          qobject_cast<const QCheckBox*>(button) ||
                          qobject_cast<const QRadioButton*>(button);
        if (ours && shown(button) && !button->text().isEmpty() && !reachedByItsRow(button, window))
            take(button, button->text());
    }
    // A label that stands in a form's label column beside a field leads to it.
    const auto expectLeads = [&](const QWidget* labelWidget, const QWidget* field) {
        const auto* label = qobject_cast<const QLabel*>(labelWidget);
        // Either widget may be null, as a layout item can hold a nested layout or a spacer. A
        // field that Tab cannot reach, such as a text that is only shown, needs no label to lead
        // to it.
        if (!label || label->text().isEmpty() || !shown(label) || !field || !shown(field) ||
            !takesKeyboard(field))
            return;
        // Tests that there is a buddy at all; whether the keyboard can reach it is tested in the
        // loop over the labels further down.
        EXPECT_NE(label->buddy(), nullptr)
            << "the label \"" << label->text().toStdString() << "\" leads to no field";
    };
    for (const QFormLayout* form : window->findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            const QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            const QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            if (label && field)
                expectLeads(label->widget(), field->widget());
        }
    }
    for (const QGridLayout* grid : window->findChildren<QGridLayout*>()) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            // Column 0 is taken as the label column and column 1 as the field's.
            const QLayoutItem* label = grid->itemAtPosition(row, 0);
            const QLayoutItem* field =
                grid->columnCount() > 1 ? grid->itemAtPosition(row, 1) : nullptr;
            // An item that spans both columns is returned for either position; it is no label
            // beside a field.
            if (label && field && label != field)
                expectLeads(label->widget(), field->widget());
        }
    }
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        const QWidget* buddy = label->buddy();
        if (!shown(label) || !buddy)
            continue;
        // A label moves the focus to its buddy through its mnemonic, so a label with a buddy must
        // have a letter even where the buddy is a check box passed over above.
        take(label, label->text());
        EXPECT_TRUE(shown(buddy) && buddy->focusPolicy() != Qt::NoFocus)
            << "the label \"" << label->text().toStdString() << "\" leads to " << nameOf(buddy)
            << ", which the keyboard cannot reach";
    }
    for (const QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!shown(tabs))
            continue;
        for (int tab = 0; tab < tabs->count(); ++tab)
            if (tabs->isTabVisible(tab))
                take(tabs->tabBar(), tabs->tabText(tab));
    }
}

} // namespace velmora::test

namespace velmora::test {
namespace {

// Turns an sRGB channel of 0 to 255 into linear light of 0 to 1. Values up to 10 take the straight
// part (10 / 255 = 0.0392), 11 and above the power curve; 128 gives about 0.216, far less than
// half.
double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb) {
    // The weights add up to 1, so black gives 0 and white 1.
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    // The order of the colours does not matter. The result runs from 1 for equal colours to 21 for
    // black and white: (1 + 0.05) / (0 + 0.05).
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What one text measured: its contrast, the colours of its strongest glyph pixel and of what
// lies behind it. No pixel: nothing of it is drawn in view.
struct Measure {
    // Starts below the smallest possible contrast of 1, so the first glyph pixel found replaces
    // it.
    double ratio = 0;
    QRgb text = 0;
    QRgb back = 0;
    // While this is false the other fields mean nothing, and judge passes the text over.
    bool drawn = false;
};

// The glyphs are the pixels that differ between the drawing with the text and without it; each
// stands against the pixel without the text at its place, and the strongest one of a line counts
// (the stems of the glyphs carry the text's full colour, their edges are blended). A text of
// several lines (a reminder, a page) is as legible as its faintest line: lines are the bands of
// rows with glyph pixels, a band lower than a few rows (an underline, a dot) joining the one
// above it.
Measure compare(const QImage& with, const QImage& without) {
    constexpr int LeastLine = 4;
    Measure faintest;
    Measure line;
    int lineRows = 0;
    // Closes a band at a blank row. A band of fewer than LeastLine rows stays open over the gap
    // and counts together with the next one: the dot of an "i", 2 rows high, and the 8 rows of
    // stems below it close as one line of 10 rows with the strongest pixel of both.
    const auto endLine = [&] {
        if (line.drawn && lineRows >= LeastLine && (!faintest.drawn || line.ratio < faintest.ratio))
            faintest = line;
        if (lineRows >= LeastLine || !line.drawn) {
            line = {};
            lineRows = 0;
        }
    };
    for (int y = 0; y < with.height(); ++y) {
        bool any = false;
        for (int x = 0; x < with.width(); ++x) {
            // Forces both pixels opaque, so a difference in alpha alone does not pass for a glyph.
            const QRgb a = with.pixel(x, y) | 0xff000000;
            const QRgb b = without.pixel(x, y) | 0xff000000;
            if (a == b)
                continue;
            any = true;
            if (const double r = contrast(a, b); r > line.ratio)
                line = {r, a, b, true};
        }
        if (any)
            ++lineRows;
        else
            endLine();
    }
    // The last line may reach the bottom of the image with no blank row after it to close it.
    endLine();
    // Applies when no band was high enough, as with a lone dash. If a full line was found, a thin
    // rest such as the underline below it is dropped.
    if (!faintest.drawn && line.drawn)
        faintest = line; // a text lower than a line's least height
    return faintest;
}

// Where nothing can be taken away (the cells of a model that cannot be written): the most
// frequent colour is the background, the text is its pixel farthest from it.
Measure byColours(const QImage& area) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            ++counts[area.pixel(x, y) | 0xff000000];
    QRgb back = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            back = it.key();
        }
    // The background against itself has contrast 1, which any other colour beats. An area of a
    // single colour counts as not drawn.
    Measure m{1, back, back, counts.size() > 1};
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (const double r = contrast(back, it.key()); r > m.ratio)
            m = {r, it.key(), back, true};
    return m;
}

// The part of a widget that is in view, in its window's coordinates.
QRect inView(const QWidget* widget, const QWidget* window, QRect area) {
    // Moves the area into the parent's coordinates and cuts it to the parent's rectangle, one
    // level at a time. An area 50×20 in a widget at (10,5) of a parent 40 wide comes out as 30×20
    // at (10,5). An empty result means that it is scrolled or clipped out of view.
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        area.translate(w->pos());
        area &= w->parentWidget() ? w->parentWidget()->rect() : area;
    }
    return area;
}

bool isLarge(const QWidget* widget) {
    // QFontInfo tells the size of the font really used; QFont's own pixel size is -1 when the font
    // was set in points. Large text has to reach a contrast of 3.0 in judge instead of 4.5.
    const QFontInfo info(widget->font());
    return info.pixelSize() >= 24 || (info.bold() && info.pixelSize() >= 19);
}

// Measures the texts of one window under the palette that is set at the moment; the scheme's name
// serves the messages and the caller sets the palette. Failures add up over several calls of run,
// which is how the pages of tabs are joined to the rest. The window is borrowed and must outlive
// the walk.
class LegibilityWalk {
public:
    LegibilityWalk(QWidget* window, const char* scheme) : window_(window), scheme_(scheme) {}

    // Every text under `root` (the whole window when not given).
    void run(QWidget* root = nullptr) {
        // findChildren leaves out the root itself, so the window or page given is not measured as
        // a widget, just what lies in it.
        for (QWidget* w : (root ? root : window_)->findChildren<QWidget*>()) {
            if (w->isWindow() || !w->isVisibleTo(window_) || insideOtherWindow(w))
                continue;
            measureWidget(w);
        }
    }
    QStringList failures;

private:
    // isWindow on the widget finds a child window but not the controls inside it. Those are not
    // part of what window_ draws, so their ancestors have to be searched as well.
    bool insideOtherWindow(const QWidget* w) const {
        for (const QWidget* p = w->parentWidget(); p && p != window_; p = p->parentWidget())
            if (p->isWindow())
                return true;
        return false;
    }

    // grab paints the widgets anew as they are now, so a text changed a moment ago shows without a
    // trip through the event loop. The area is in the window's coordinates, which is why callers
    // go through inView.
    QImage draw(const QRect& area) { return window_->grab(area).toImage(); }

    // Draws the area, takes the text away, draws it again and puts the text back.
    template <typename Take, typename Restore>
    Measure without(const QRect& area, Take take, Restore restore) {
        // Both drawings must cover the same area, as compare reads them pixel by pixel at equal
        // places.
        const QImage with = draw(area);
        take();
        const QImage bare = draw(area);
        restore();
        return compare(with, bare);
    }

    void judge(const QWidget* w, const QString& what, const QString& text, const Measure& m,
               bool enabled) {
        if (!m.drawn)
            return;
        // A contrast of 3.2 passes for large or disabled text and fails for ordinary text. The
        // small allowance below keeps rounding from failing a text that sits exactly on the limit.
        const double needed = !enabled ? 3.0 : isLarge(w) ? 3.0 : 4.5;
        if (m.ratio + 1e-6 >= needed)
            return;
        const QString name = w->objectName().isEmpty()
                                 ? QString::fromLatin1(w->metaObject()->className())
                                 : w->objectName();
        // Reads for example: dark: label title "Name" (disabled): 2.79:1 (#6e7175 on #2a2e32,
        // needs 3.0:1).
        failures << QStringLiteral("%1: %2 %3 \"%4\"%5: %6:1 (%7 on %8, needs %9:1)")
                        .arg(QLatin1String(scheme_), what, name, text.left(30),
                             enabled ? QString() : QStringLiteral(" (disabled)"))
                        .arg(m.ratio, 0, 'f', 2)
                        .arg(QColor(m.text).name(), QColor(m.back).name())
                        .arg(needed, 0, 'f', 1);
    }

    // Finds the kind of widget, takes its text away through that kind's own setter and hands the
    // result to judge. A kind not listed is not measured.
    void measureWidget(QWidget* w) {
        const QRect area = inView(w, window_, w->rect());
        if (area.isEmpty())
            return;
        const bool enabled = w->isEnabled();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = label->text();
            if (text.isEmpty() || !label->pixmap().isNull())
                return;
            // Keeps the program's own slots from reacting while the text is gone; the same holds
            // for the blockers in the other branches.
            const QSignalBlocker block(label);
            judge(label, QStringLiteral("label"), text,
                  without(
                      area, [&] { label->setText(QString()); }, [&] { label->setText(text); }),
                  enabled);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const QString text = button->text();
            if (text.isEmpty())
                return;
            const QSignalBlocker block(button);
            judge(button, QStringLiteral("button"), text,
                  without(
                      area, [&] { button->setText(QString()); }, [&] { button->setText(text); }),
                  enabled);
        } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            const QString text = field->text();
            if (text.isEmpty())
                return;
            // setText clears the modified flag and moves the cursor to the end, so both are noted
            // here and set again after the text.
            const bool modified = field->isModified();
            const int cursor = field->cursorPosition();
            const QSignalBlocker block(field);
            judge(field, QStringLiteral("field"), text,
                  without(
                      area, [&] { field->setText(QString()); },
                      [&] {
                          field->setText(text);
                          field->setModified(modified);
                          field->setCursorPosition(cursor);
                      }),
                  enabled);
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            if (box->isEditable() || box->currentIndex() < 0)
                return; // an editable one's text is its field's
            const int index = box->currentIndex();
            const QString text = box->itemText(index);
            if (text.isEmpty())
                return;
            const QSignalBlocker block(box);
            // setItemText writes into the box's model, whose signals would tell other views and
            // listeners of the change, so the model is silenced as well as the box.
            const QSignalBlocker blockModel(box->model());
            judge(box, QStringLiteral("drop-down"), text,
                  without(
                      area, [&] { box->setItemText(index, QString()); },
                      [&] { box->setItemText(index, text); }),
                  enabled);
        } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
            measureDocument(
                edit, area, enabled, [&](QTextDocument* d) { edit->setDocument(d); },
                edit->document());
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            measureDocument(
                plain, area, enabled, [&](QTextDocument* d) { plain->setDocument(d); },
                plain->document());
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            const QSignalBlocker block(bar);
            for (int tab = 0; tab < bar->count(); ++tab) {
                const QString text = bar->tabText(tab);
                // A tab is measured in its own rectangle, so its verdict does not mix with its
                // neighbours'. Tabs scrolled out of the bar have an empty place.
                const QRect place = inView(bar, window_, bar->tabRect(tab));
                if (text.isEmpty() || place.isEmpty())
                    continue;
                judge(bar, QStringLiteral("tab"), text,
                      without(
                          place, [&] { bar->setTabText(tab, QString()); },
                          [&] { bar->setTabText(tab, text); }),
                      enabled && bar->isTabEnabled(tab));
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            const QString text = group->title();
            if (text.isEmpty())
                return;
            judge(group, QStringLiteral("group"), text,
                  without(
                      area, [&] { group->setTitle(QString()); }, [&] { group->setTitle(text); }),
                  enabled);
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            // Has to be tried before the item views: a QHeaderView is itself a QAbstractItemView
            // and would be measured as cells.
            measureHeader(header, enabled);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            measureCells(view, enabled);
        }
    }

    // Swaps the whole document for a blank one instead of emptying it, which leaves its formats
    // and undo history untouched.
    template <typename Set>
    void measureDocument(QWidget* edit, const QRect& area, bool enabled, Set set,
                         QTextDocument* document) {
        const QString text = document->toPlainText();
        if (text.trimmed().isEmpty())
            return;
        QObject* owner = document->parent();
        // Lives on the stack, so the edit must have its own document back before this function
        // returns; the restore step inside without() sees to that.
        QTextDocument blank;
        // QPlainTextEdit takes only documents laid out by a QPlainTextDocumentLayout; a plain
        // QTextDocument would be refused and the text would stay in the drawing.
        if (qobject_cast<QPlainTextEdit*>(edit))
            blank.setDocumentLayout(new QPlainTextDocumentLayout(&blank));
        const QSignalBlocker block(edit);
        document->setParent(nullptr); // else the edit deletes it when it is set aside
        judge(edit, QStringLiteral("text box"), text,
              without(
                  area, [&] { set(&blank); },
                  [&] {
                      set(document);
                      // Gives the document back to its former owner after it is set again, so it
                      // is deleted with that owner as before.
                      document->setParent(owner);
                  }),
              enabled);
    }

    void measureHeader(QHeaderView* header, bool enabled) {
        QAbstractItemModel* model = header->model();
        if (!model || header->orientation() != Qt::Horizontal)
            return;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const QString text = model->headerData(section, Qt::Horizontal).toString();
            if (text.isEmpty())
                continue;
            // Section positions are relative to the header's viewport, hence inView starts from
            // the viewport and not from the header.
            const QRect cell(header->sectionViewportPosition(section), 0,
                             header->sectionSize(section), header->viewport()->height());
            const QRect area = inView(header->viewport(), window_, cell);
            if (area.isEmpty())
                continue;
            const QSignalBlocker block(model);
            const QVariant saved = model->headerData(section, Qt::Horizontal);
            Measure m;
            // Tries whether the model can be written at all and puts the caption back at once.
            // QAbstractItemModel's own setHeaderData returns false, and then the colours have to
            // do.
            if (model->setHeaderData(section, Qt::Horizontal, QString())) {
                model->setHeaderData(section, Qt::Horizontal, saved);
                m = without(
                    area, [&] { model->setHeaderData(section, Qt::Horizontal, QString()); },
                    [&] { model->setHeaderData(section, Qt::Horizontal, saved); });
            } else {
                // Two pixels are cut off on each side because byColours takes any second colour
                // for text, and a frame or dividing line at the edge would count.
                m = byColours(draw(area.adjusted(2, 2, -2, -2)));
            }
            judge(header, QStringLiteral("list header"), text, m, enabled);
        }
    }

    // The first rows in view and the current one, every column.
    void measureCells(QAbstractItemView* view, bool enabled) {
        QAbstractItemModel* model = view->model();
        if (!model)
            return;
        QList<int> rows;
        // With ten rows and the current one at 8, rows 0 to 5 and 8 are measured. The current row
        // is added because its selection colours differ from the others'.
        for (int row = 0; row < std::min(model->rowCount(view->rootIndex()), 6); ++row)
            rows << row;
        if (view->currentIndex().isValid() && !rows.contains(view->currentIndex().row()))
            rows << view->currentIndex().row();
        for (int row : rows)
            for (int column = 0; column < model->columnCount(view->rootIndex()); ++column) {
                const QModelIndex index = model->index(row, column, view->rootIndex());
                const QString text = index.data(Qt::DisplayRole).toString();
                if (text.isEmpty())
                    continue;
                // visualRect may reach beyond the viewport or lie outside it when the view is
                // scrolled; cells with nothing in view are passed over below.
                const QRect area = inView(view->viewport(), window_,
                                          view->visualRect(index) & view->viewport()->rect());
                if (area.isEmpty())
                    continue;
                const QSignalBlocker block(model);
                const QVariant saved = index.data(Qt::DisplayRole);
                Measure m;
                // The same trial as for the header: write an empty text, put the old one back, and
                // measure by taking the text away only if the model accepted it.
                if (model->setData(index, QString(), Qt::DisplayRole)) {
                    model->setData(index, saved, Qt::DisplayRole);
                    m = without(
                        area, [&] { model->setData(index, QString(), Qt::DisplayRole); },
                        [&] { model->setData(index, saved, Qt::DisplayRole); });
                } else {
                    m = byColours(draw(area.adjusted(2, 2, -2, -2)));
                }
                // A disabled item in an enabled view is held to the lower limit, like a disabled
                // control.
                judge(view, QStringLiteral("cell"), text, m,
                      enabled && (index.flags() & Qt::ItemIsEnabled));
            }
    }

    QWidget* window_;
    const char* scheme_;
};

// With VELMORA_SCREENSHOT_DIR set, each window checked is saved there as it looks in each scheme,
// as "<class>-<scheme>.png", the first look of each class only
// (tools/make_scheme_screenshots.sh).
void saveScreenshot(QWidget* window, const char* scheme) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // The class name may carry namespaces, whose colons do not belong in a file name. Without a
    // colon lastIndexOf gives -1, and mid(0) keeps the whole name.
    QString name = QString::fromLatin1(window->metaObject()->className());
    name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, name, QLatin1String(scheme));
    if (!QFileInfo::exists(path))
        window->grab().save(path);
}

} // namespace

QPalette lightPalette() {
    // Asks the style and not the application, whose palette expectLegible replaces.
    return QApplication::style()->standardPalette();
}

QPalette darkPalette() {
    // Breeze Dark's colours; disabled text as faint as that scheme draws it.
    const QColor window(0x2a, 0x2e, 0x32);
    const QColor button(0x31, 0x36, 0x3b);
    const QColor text(0xfc, 0xfc, 0xfc);
    // Derives the roles not set below, such as the shades of bevels, from these two colours.
    QPalette p(button, window);
    // Active and inactive get the same colours, so the result does not depend on whether the
    // window under test has the focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Base, QColor(0x1b, 0x1e, 0x20));
        p.setColor(group, QPalette::AlternateBase, QColor(0x23, 0x26, 0x29));
        p.setColor(group, QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::ToolTipBase, button);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0xa1, 0xa9, 0xb1));
        p.setColor(group, QPalette::Link, QColor(0x1d, 0x99, 0xf3));
    }
    // On the window colour this gives about 2.8:1, less than the 3.0 judge asks of disabled text,
    // so a control that draws its disabled text in just these two colours is reported.
    const QColor faint(0x6e, 0x71, 0x75);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(QPalette::Disabled, role, faint);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    return p;
}

// Runs the walk once per scheme and gathers the failures of both into one message. The window is
// changed and restored on the way, despite the const in the signature.
void expectLegible(const QWidget* constWindow) {
    ASSERT_NE(constWindow, nullptr);
    auto* window = const_cast<QWidget*>(constWindow);
    const QPalette saved = QApplication::palette();
    QStringList failures;
    const std::pair<const char*, QPalette> schemes[] = {{"light", lightPalette()},
                                                        {"dark", darkPalette()}};
    for (const auto& [scheme, palette] : schemes) {
        // The program as it starts under this palette: its style sheet built over it.
        QApplication::setPalette(palette);
        EXPECT_TRUE(velmora::applyStyleSheet());
        // Lets the posted palette and style changes reach the widgets before the first drawing.
        QApplication::processEvents();
        saveScreenshot(window, scheme);
        LegibilityWalk walk(window, scheme);
        walk.run();
        // The pages of tabs not shown, each in its turn.
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
            if (!tabs->isVisibleTo(window))
                continue;
            // Turning the pages must not set off what the program does when a user changes tabs.
            const QSignalBlocker block(tabs);
            const int shown = tabs->currentIndex();
            for (int page = 0; page < tabs->count(); ++page) {
                // The current page was covered by the run over the whole window, and a disabled
                // tab cannot be opened by the user.
                if (page == shown || !tabs->isTabEnabled(page))
                    continue;
                tabs->setCurrentIndex(page);
                walk.run(tabs->widget(page));
            }
            tabs->setCurrentIndex(shown);
        }
        failures << walk.failures;
    }
    // Same order as above: the palette first, then the style sheet built over it. No ASSERT may
    // stand between the first setPalette and here, as it would return early and leave later tests
    // under the wrong palette.
    QApplication::setPalette(saved);
    velmora::applyStyleSheet();
    QApplication::processEvents();
    EXPECT_TRUE(failures.isEmpty())
        << "texts that do not stand out in " << nameOf(window) << ":\n  "
        << failures.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace velmora::test
