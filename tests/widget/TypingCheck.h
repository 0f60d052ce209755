// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace velmora {

// Types a whole value into every shown date or time field of `window`, reached as the keyboard
// reaches it (by its mnemonic, which focuses it as a shortcut does), once straight away and
// once after Ctrl+A, and checks that the field shows what was typed and that Tab then leaves
// it. The digits are 2031-03-09 07:45:30, then 2032-04-11 08:50:40, as far as the field's format
// has parts for them.
inline void expectEveryTimeFieldTakesTyping(QWidget* window, const char* where) {
    struct Part {
        QDateTimeEdit::Section section;
        const char* format;
        const char* digits[2];
    };
    const Part parts[] = {
        {QDateTimeEdit::YearSection, "yyyy", {"2031", "2032"}},
        {QDateTimeEdit::MonthSection, "MM", {"03", "04"}},
        {QDateTimeEdit::DaySection, "dd", {"09", "11"}},
        {QDateTimeEdit::HourSection, "HH", {"07", "08"}},
        {QDateTimeEdit::MinuteSection, "mm", {"45", "50"}},
        {QDateTimeEdit::SecondSection, "ss", {"30", "40"}},
    };
    int fields = 0;
    for (QDateTimeEdit* field : window->findChildren<QDateTimeEdit*>()) {
        if (!field->isVisibleTo(window) || !field->isEnabled())
            continue;
        ++fields;
        for (const bool selectAll : {false, true}) {
            SCOPED_TRACE(std::string(where) + " " + field->objectName().toStdString() +
                         (selectAll ? " after Ctrl+A" : " straight away"));
            field->setFocus(Qt::ShortcutFocusReason);
            ASSERT_TRUE(field->hasFocus());
            if (selectAll)
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QString digits;
            QString expected = field->displayFormat();
            for (const Part& part : parts) {
                if (!(field->displayedSections() & part.section))
                    continue;
                digits += QLatin1String(part.digits[selectAll]);
                expected.replace(QLatin1String(part.format), QLatin1String(part.digits[selectAll]));
            }
            QTest::keyClicks(field, digits);
            EXPECT_EQ(field->text(), expected);
            QTest::keyClick(field, Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(focus && focus != field && !field->isAncestorOf(focus))
                << (focus ? focus->objectName().toStdString() : "no focus");
        }
    }
    EXPECT_GT(fields, 0) << where;
}

// Opens the calendar of every shown date field of `window` that has one by the keyboard alone:
// F4 and Alt+Down each open it on the field's date and change nothing (Alt+Down once stepped the
// year), Escape closes it; Right and Return in it pick the next day. Counts the fields in
// `fields`.
inline void expectEveryCalendarOpensByKeyboard(QWidget* window, const char* where, int* fields) {
    for (QDateTimeEdit* field : window->findChildren<QDateTimeEdit*>()) {
        if (!field->calendarPopup() || !field->isVisibleTo(window) || !field->isEnabled())
            continue;
        ++*fields;
        SCOPED_TRACE(std::string(where) + " " + field->objectName().toStdString());
        const QDate before = field->date();
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_F4, Qt::NoModifier},
                                                                  {Qt::Key_Down, Qt::AltModifier}};
        for (const auto& [key, modifiers] : keys) {
            field->setFocus(Qt::ShortcutFocusReason);
            QTest::keyClick(field, key, modifiers);
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr) << "key " << int(key) << " opened no calendar";
            auto* calendar = popup->findChild<QCalendarWidget*>();
            ASSERT_NE(calendar, nullptr);
            EXPECT_EQ(calendar->selectedDate(), before);
            EXPECT_EQ(field->date(), before);
            QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_EQ(field->date(), before);
        }
        field->setFocus(Qt::ShortcutFocusReason);
        QTest::keyClick(field, Qt::Key_F4);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QWidget* days = popup->focusWidget() ? popup->focusWidget() : popup;
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Return);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(field->date(), before.addDays(1));
        field->setDate(before);
    }
}

} // namespace velmora
