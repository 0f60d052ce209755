// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/Birthday.h"

#include "core/Lunar.h"
#include "core/TaskFields.h"

namespace velmora {

std::optional<BirthdayTexts> birthdayTexts(const QString& name, const QString& birthDate,
                                           int daysAhead, int calendar, const QDate& today) {
    const QString monthText = birthDate.left(2);
    const QString dayText = birthDate.mid(3, 2);
    const std::optional<int> born = parseTaskInteger(birthDate.mid(6, 4));
    if (!born)
        return std::nullopt;

    BirthdayTexts texts;
    const int age = today.addDays(daysAhead).year() - *born;
    if (daysAhead == 0) {
        texts.caption = name + QStringLiteral("的生日到了");
        texts.tip = QStringLiteral("今天是Ta%1周岁生日").arg(age);
    } else {
        texts.caption = name + QStringLiteral("的生日快到了");
        texts.tip = QStringLiteral("再过%1天是Ta%2周岁生日").arg(daysAhead).arg(age);
    }
    if (calendar == 2) {
        const std::optional<int> month = parseTaskInteger(monthText);
        const std::optional<int> day = parseTaskInteger(dayText);
        if (!month || !day)
            return std::nullopt;
        texts.birthdate = QStringLiteral("农历  ") + lunar::monthName(*month) +
                          lunar::dayName(*day) + QStringLiteral("日");
    } else {
        texts.birthdate = QStringLiteral("新历  %1月%2日").arg(monthText, dayText);
    }
    return texts;
}

} // namespace velmora
