// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/TimeFields.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace velmora {
namespace {

// Whether `widget` takes the keyboard by Tab in the same window, outside `field`.
bool takesTab(const QWidget* widget, const QWidget* field) {
    return widget != field && !field->isAncestorOf(widget) && widget->window() == field->window() &&
           (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

void leave(QDateTimeEdit* field, bool forward) {
    QWidget* widget = field;
    // The focus chain is a ring: once round at most.
    for (int steps = 0; steps < 10000; ++steps) {
        widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain();
        if (!widget || widget == field)
            return;
        if (takesTab(widget, field)) {
            widget->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

// Opens the calendar of a date field that has one, as a press on its arrow does: the field
// offers no other way in.
void openCalendar(QDateTimeEdit* field) {
    QStyleOptionComboBox option;
    option.initFrom(field);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = field->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxArrow, field);
    if (!arrow.isValid())
        return;
    const QPointF at = QRectF(arrow).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, field->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &press);
}

class TypedTimes final : public QObject {
public:
    explicit TypedTimes(QDateTimeEdit* field) : QObject(field), field_(field) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            modifiers == Qt::NoModifier) {
            leave(field_, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        // F4 and Alt+Down (or Alt+Up) open the calendar, as they open a drop-down list.
        const bool popupKey = (key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
                              ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
                               modifiers == Qt::AltModifier);
        if (popupKey && field_->calendarPopup()) {
            if (!field_->isReadOnly())
                openCalendar(field_);
            return true;
        }
        const QString text = key->text();
        if (modifiers == Qt::NoModifier && text.size() == 1 && text.at(0).isDigit())
            startAtFirstPart();
        return QObject::eventFilter(watched, event);
    }

private:
    void startAtFirstPart() {
        QLineEdit* line = field_->findChild<QLineEdit*>();
        const bool special = !field_->specialValueText().isEmpty() &&
                             field_->dateTime() == field_->minimumDateTime();
        const bool allSelected =
            line && !line->text().isEmpty() && line->selectedText() == line->text();
        if (!special && !allSelected)
            return;
        if (special)
            // The empty field's text gives way to the value the digits write over.
            field_->setSpecialValueText(QString());
        field_->setCurrentSectionIndex(0);
        field_->setSelectedSection(field_->sectionAt(0));
    }

    QDateTimeEdit* const field_;
};

} // namespace

void acceptTypedTimes(QDateTimeEdit* edit) {
    auto* filter = new TypedTimes(edit);
    edit->installEventFilter(filter);
    if (QLineEdit* line = edit->findChild<QLineEdit*>())
        line->installEventFilter(filter);
}

} // namespace velmora
