// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/Birthday.h"

#include "core/Lunar.h"
#include "core/TaskFields.h"

namespace velmora {

// Composes the caption, tip and birth date of a birthday reminder: the age comes first, then the
// day count picks the wording and the calendar flag picks how the date is written.
BirthdayTexts birthdayTexts(const QString& name, const BirthDate& born, int daysAhead,
                            bool lunarDate, const QDate& today) {
    BirthdayTexts texts;
    // Adding the days before taking the year matters across New Year: on 30 December 2026 with 3
    // days ahead the year is 2027, giving 27 for a birth year of 2000.
    const int age = today.addDays(daysAhead).year() - born.year;
    if (daysAhead == 0) {
        texts.caption = name + QStringLiteral("的生日到了");
        texts.tip = QStringLiteral("今天是Ta%1周岁生日").arg(age);
    } else {
        texts.caption = name + QStringLiteral("的生日快到了");
        texts.tip = QStringLiteral("再过%1天是Ta%2周岁生日").arg(daysAhead).arg(age);
    }
    if (lunarDate)
        texts.birthdate = QStringLiteral("农历  ") + lunar::monthName(born.month) +
                          lunar::dayName(born.day) + QStringLiteral("日");
    else
        texts.birthdate =
            QStringLiteral("新历  %1月%2日").arg(twoDigits(born.month), twoDigits(born.day));
    return texts;
}

} // namespace velmora
