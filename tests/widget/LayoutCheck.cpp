// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

std::string nameOf(const QWidget* widget) {
    const QString name = widget->objectName();
    return (name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name)
        .toStdString();
}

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
    const QMetaObject* type = widget->metaObject();
    return type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject ||
           type == &QGroupBox::staticMetaObject || type == &QStatusBar::staticMetaObject;
}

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
    const int indent = label->indent() >= 0 ? label->indent() : 0;
    room.adjust(label->margin() + indent, label->margin(), -label->margin() - indent,
                -label->margin());
    const QSize text(label->fontMetrics().horizontalAdvance(label->text()),
                     label->fontMetrics().height());
    const Qt::Alignment align =
        QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    const QRect drawn = QStyle::alignedRect(Qt::LeftToRight, align, text, room);
    return QRect(label->mapTo(label->window(), drawn.topLeft()), drawn.size());
}

// A list's columns all lie in its view, each header fits its caption, and a cell whose text is
// cut off shows it whole under the mouse.
void expectListFits(const QTreeView* list) {
    const QHeaderView* header = list->header();
    const int viewWidth = list->viewport()->width();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int left = header->sectionViewportPosition(column);
        const int width = header->sectionSize(column);
        const QString caption = list->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_TRUE(left >= 0 && left + width <= viewWidth)
            << nameOf(list) << " pushes column \"" << caption.toStdString() << "\" out of view ("
            << left << "+" << width << " in " << viewWidth << ")";
        EXPECT_LE(header->fontMetrics().horizontalAdvance(caption), width)
            << nameOf(list) << " cuts the caption \"" << caption.toStdString() << "\" off";
        const auto* tree = qobject_cast<const QTreeWidget*>(list);
        if (!tree)
            continue;
        // The text's margins inside a cell, as the item delegate draws it.
        const int margins =
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        for (int row = 0; row < tree->topLevelItemCount(); ++row) {
            const QTreeWidgetItem* item = tree->topLevelItem(row);
            const QString text = item->text(column);
            if (list->fontMetrics().horizontalAdvance(text) + margins > width) {
                EXPECT_EQ(item->toolTip(column), text)
                    << nameOf(list) << " cuts \"" << text.toStdString()
                    << "\" off and does not show it whole";
            }
        }
    }
}

// The text as it is drawn: a mnemonic's "&" is not drawn ("&&" is one "&").
QString shownText(QString text) {
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

void expectTextFits(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return;
        const int needed = label->fontMetrics().horizontalAdvance(
            label->buddy() ? shownText(label->text()) : label->text());
        EXPECT_LE(needed, label->contentsRect().width())
            << nameOf(label) << " cuts \"" << label->text().toStdString() << "\" off";
        EXPECT_LE(label->fontMetrics().height(), label->height())
            << nameOf(label) << " is lower than its font";
        // Text never touches the window's left or right edge.
        const QRect drawn = labelTextRect(label);
        constexpr int Edge = 2;
        EXPECT_TRUE(drawn.left() >= Edge && drawn.right() < label->window()->width() - Edge)
            << nameOf(label) << " draws \"" << label->text().toStdString()
            << "\" against the window's edge " << where(drawn);
    } else if (const auto* list = qobject_cast<const QTreeView*>(control)) {
        expectListFits(list);
    } else if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        if (button->text().isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(shownText(button->text())), room.width())
            << nameOf(button) << " cuts \"" << button->text().toStdString() << "\" off";
    }
}

void checkChildren(const QWidget* parent, const std::vector<StackedPair>& stacked) {
    std::vector<const QWidget*> controls;
    for (const QObject* object : parent->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && child->isVisibleTo(parent))
            controls.push_back(child);
    }
    const QRect area = parent->rect();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QWidget* control = controls[i];
        const QRect box = control->geometry();
        EXPECT_TRUE(area.contains(box)) << nameOf(control) << " " << where(box) << " leaves "
                                        << nameOf(parent) << " " << where(area);
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QWidget* other = controls[j];
            if (stackedOnPurpose(control, other, stacked))
                continue;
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
    ASSERT_NE(window, nullptr);
    const_cast<QWidget*>(window)->ensurePolished();
    for (QWidget* child : window->findChildren<QWidget*>())
        child->ensurePolished();
    SCOPED_TRACE(nameOf(window));
    checkChildren(window, stacked);
    expectNamedControls(window);
}

namespace {

void collectUnnamed(QAccessibleInterface* node, int depth, QStringList* unnamed) {
    if (!node || !node->isValid() || depth > 64)
        return;
    const QAccessible::State state = node->state();
    if (state.invisible)
        return;
    const QAccessible::Role role = node->role();
    if (state.focusable && node->text(QAccessible::Name).trimmed().isEmpty()) {
        const QObject* object = node->object();
        *unnamed << QStringLiteral("%1 \"%2\" (role %3)")
                        .arg(object ? QString::fromLatin1(object->metaObject()->className())
                                    : QStringLiteral("?"),
                             object ? object->objectName() : QString())
                        .arg(int(role));
    }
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
    collectUnnamed(QAccessible::queryAccessibleInterface(const_cast<QWidget*>(window)), 0,
                   &unnamed);
    EXPECT_TRUE(unnamed.isEmpty())
        << "focusable controls without an accessible name in " << nameOf(window) << ":\n  "
        << unnamed.join(QStringLiteral("\n  ")).toStdString();
}

namespace {

// The letter after a single "&" ("&&" is a drawn "&"), upper case; none when there is none.
QChar mnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return text.at(i + 1).toUpper();
    }
    return {};
}

// Whether the keyboard can rest on `widget` or on something in it.
bool takesKeyboard(const QWidget* widget) {
    if (widget->focusPolicy() & Qt::TabFocus)
        return true;
    for (const QWidget* part : widget->findChildren<QWidget*>())
        if ((part->focusPolicy() & Qt::TabFocus) && !part->isWindow())
            return true;
    return false;
}

// A button that lies in a row its label reaches as a whole.
bool reachedByItsRow(const QWidget* button, const QWidget* window) {
    for (const QWidget* up = button->parentWidget(); up && up != window; up = up->parentWidget())
        if (up->focusProxy())
            return true;
    return false;
}

} // namespace

void expectMnemonics(const QWidget* window) {
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(nameOf(window));
    QMap<QChar, QString> taken;
    const auto take = [&](const QWidget* control, const QString& text) {
        const QChar key = mnemonicOf(text);
        EXPECT_FALSE(key.isNull())
            << nameOf(control) << " \"" << text.toStdString() << "\" has no mnemonic";
        if (key.isNull())
            return;
        EXPECT_FALSE(taken.contains(key))
            << "\"" << text.toStdString() << "\" and \"" << taken.value(key).toStdString()
            << "\" share Alt+" << QString(key).toStdString();
        taken.insert(key, text);
    };
    const auto shown = [window](const QWidget* w) { return w && w->isVisibleTo(window); };

    // A check box that a label leads to is reached by the label's letter.
    QSet<const QWidget*> buddies;
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (shown(label) && label->buddy())
            buddies.insert(label->buddy());
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (buddies.contains(button))
            continue;
        const bool ours = qobject_cast<const QPushButton*>(button) ||
                          qobject_cast<const QCheckBox*>(button) ||
                          qobject_cast<const QRadioButton*>(button);
        if (ours && shown(button) && !button->text().isEmpty() && !reachedByItsRow(button, window))
            take(button, button->text());
    }
    // A label that stands in a form's label column beside a field leads to it.
    const auto expectLeads = [&](const QWidget* labelWidget, const QWidget* field) {
        const auto* label = qobject_cast<const QLabel*>(labelWidget);
        if (!label || label->text().isEmpty() || !shown(label) || !field || !shown(field) ||
            !takesKeyboard(field))
            return;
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
            const QLayoutItem* label = grid->itemAtPosition(row, 0);
            const QLayoutItem* field =
                grid->columnCount() > 1 ? grid->itemAtPosition(row, 1) : nullptr;
            if (label && field && label != field)
                expectLeads(label->widget(), field->widget());
        }
    }
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        const QWidget* buddy = label->buddy();
        if (!shown(label) || !buddy)
            continue;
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
