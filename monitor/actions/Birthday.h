// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace velmora {

// What a birthday reminder shows.
struct BirthdayTexts {
    QString caption;   // "…的生日到了" / "…的生日快到了"
    QString tip;       // "今天是Ta…周岁生日" / "再过N天是Ta…周岁生日"
    QString birthdate; // "农历  一月十五日" / "新历  03月08日"
};

// The texts of a birthday reminder for `name`, born on `birthDate` ("MM-DD-YYYY", month and day
// lunar when `calendar` is 2), shown `daysAhead` days before the birthday on `today`. The age is
// the year of the birthday announced minus the year of birth. Nothing when the date text does
// not convert.
std::optional<BirthdayTexts> birthdayTexts(const QString& name, const QString& birthDate,
                                           int daysAhead, int calendar, const QDate& today);

} // namespace velmora
