// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/Birthday.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Runs a table of birthdays through birthdayTexts and checks the three texts that come back. Each
// row fixes today and the days left, so the expected age and wording depend on no clock.
struct Case {
    const char* name;
    BirthDate born;
    int daysAhead;
    bool lunar;
    QDate today;
    const char* caption;
    const char* tip;
    const char* birthdate;
};

// Births are written month, day, year. The age is the solar year of today plus daysAhead, less the
// birth year, for lunar dates too: born in 1938 and met on 2027-02-05 gives 89. For 2026-12-25
// plus 8 days the year is 2027, so 1990 gives 37.
const Case cases[] = {
    {"小明",
     {3, 8, 1990},
     0,
     false,
     QDate(2013, 3, 8),
     "小明的生日到了",
     "今天是Ta23周岁生日",
     "新历  03月08日"},
    {"小明",
     {3, 8, 1990},
     3,
     false,
     QDate(2013, 3, 5),
     "小明的生日快到了",
     "再过3天是Ta23周岁生日",
     "新历  03月08日"},
    // A reminder in December for a birthday in January counts the new year's age.
    {"阿芳",
     {1, 2, 1990},
     8,
     false,
     QDate(2026, 12, 25),
     "阿芳的生日快到了",
     "再过8天是Ta37周岁生日",
     "新历  01月02日"},
    {"奶奶",
     {1, 15, 1940},
     0,
     true,
     QDate(2027, 2, 20),
     "奶奶的生日到了",
     "今天是Ta87周岁生日",
     "农历  一月十五日"},
    {"爷爷",
     {12, 30, 1938},
     0,
     true,
     QDate(2027, 2, 5),
     "爷爷的生日到了",
     "今天是Ta89周岁生日",
     "农历  十二月三十日"},
    {"表哥",
     {11, 21, 1985},
     2,
     true,
     QDate(2026, 12, 28),
     "表哥的生日快到了",
     "再过2天是Ta41周岁生日",
     "农历  十一月廿一日"},
};

TEST(BirthdayTexts, CaptionTipAndDateLine) {
    for (const Case& c : cases) {
        // The caption labels a failure because the name alone would not do: two rows share one.
        SCOPED_TRACE(c.caption);
        const BirthdayTexts texts =
            birthdayTexts(QString::fromUtf8(c.name), c.born, c.daysAhead, c.lunar, c.today);
        EXPECT_EQ(texts.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(texts.tip, QString::fromUtf8(c.tip));
        EXPECT_EQ(texts.birthdate, QString::fromUtf8(c.birthdate));
    }
}

} // namespace
