// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QApplication>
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

} // namespace velmora
