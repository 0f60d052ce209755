// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/schedule/DayTable.h"

#include <QDate>
#include <QString>

namespace velmora {

// What a birthday reminder shows.
struct BirthdayTexts {
    QString caption;   // "…的生日到了" / "…的生日快到了"
    QString tip;       // "今天是Ta…周岁生日" / "再过N天是Ta…周岁生日"
    QString birthdate; // "农历  一月十五日" / "新历  03月08日"
};

// The texts of a birthday reminder for `name`, born on `born` (month and day lunar when
// `lunarDate`), shown `daysAhead` days before the birthday on `today`. The age is the year of the
// birthday announced minus the year of birth.
BirthdayTexts birthdayTexts(const QString& name, const BirthDate& born, int daysAhead,
                            bool lunarDate, const QDate& today);

} // namespace velmora
