#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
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

} // namespace velmora::test
