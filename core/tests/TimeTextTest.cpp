// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The alarm time as text: the user's long time format without the time zone, written and read
// back the same way in every locale.
#include "core/TaskFields.h"

#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// An hour past noon with one-digit minutes and seconds tells the formats apart: a 24-hour locale
// shows 17, a 12-hour one 5 with a day-half marker, and padding shows as 08 against 8 (en_US
// 5:08:05 PM, ko_KR 5시 8분 5초). Losing the marker would read back as 05:08:05 and fail the
// comparison.
const QTime Afternoon(17, 8, 5);

TEST(TimeTextTest, LocalesShowTheTimeWithoutMarksLeftBehind) {
    const struct {
        const char* locale;
        const char* text;
    } cases[] = {
        {"C", "17:08:05"},        {"zh_CN", "17:08:05"},     {"zh_HK", "下午5:08:05"},
        {"zh_MO", "下午5:08:05"}, {"zh_TW", "下午5:08:05"},  {"zh_SG", "下午5:08:05"},
        {"en_US", "5:08:05 PM"},  {"de_DE", "17:08:05"},     {"fi_FI", "17.08.05"},
        {"pt_PT", "17:08:05"},    {"ja_JP", "17時08分05秒"}, {"ko_KR", "오후 5시 8분 5초"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale{QLatin1String(c.locale)};
        EXPECT_EQ(alarmTimeText(Afternoon, locale), QString::fromUtf8(c.text))
            << longTimeFormat(locale).toStdString();
        // Parses the table's literal, not the text just written, so that matching mistakes in
        // writing and reading cannot cancel out.
        EXPECT_EQ(parseAlarmTime(QString::fromUtf8(c.text), locale), Afternoon);
    }
}

TEST(TimeTextTest, EveryLocaleWritesAndReadsTheSameTime) {
    // Outside quoted text a cleaned format holds only the fields Qt writes, and no bracket that
    // the zone left empty; the text reads back to the same time.
    const QRegularExpression stray(QStringLiteral("[^hHmszaApP]"));
    const QRegularExpression emptyBrackets(QStringLiteral("[(\\[]\\s*[)\\]]"));
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                          QLocale::AnyTerritory)) {
        SCOPED_TRACE(locale.name().toStdString());
        const QString format = longTimeFormat(locale);
        QString unquoted = format;
        // Quoted words are literal text whose letters are not fields, so they go first: "HH 'h'
        // mm" leaves only HH and mm. The optional closing quote lets an unterminated one run to
        // the end.
        unquoted.remove(QRegularExpression(QStringLiteral("'[^']*'?")));
        QString letters;
        // Only ASCII letters are gathered, because the stray pattern would also match colons,
        // spaces and unquoted signs such as 時.
        for (const QChar c : unquoted)
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
                letters += c;
        EXPECT_FALSE(letters.contains(stray)) << format.toStdString();
        EXPECT_FALSE(unquoted.contains(emptyBrackets)) << format.toStdString();
        EXPECT_EQ(format, format.trimmed());
        const QString text = alarmTimeText(Afternoon, locale);
        EXPECT_EQ(parseAlarmTime(text, locale), Afternoon) << text.toStdString();
        // A zone set off by a comma must take the comma with it, as in "h:mm:ss AP, t".
        EXPECT_FALSE(text.endsWith(QLatin1Char(','))) << text.toStdString();
    }
}

TEST(TimeTextTest, FormatsLoseTheirZoneAndKeepQuotedText) {
    const struct {
        const char* format;
        const char* cleaned;
    } cases[] = {
        {"HH:mm:ss t", "HH:mm:ss"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"APh:mm:ss [t]", "APh:mm:ss"},
        {"Bh:mm:ss [t]", "APh:mm:ss"},
        {"H:mm:ss (t)", "H:mm:ss"},
        {"h:mm:ss AP, t", "h:mm:ss AP"},
        {"HH 'h' mm 'min' ss 's' t", "HH 'h' mm 'min' ss 's'"},
        {"'kl'. HH:mm:ss tttt", "'kl'. HH:mm:ss"},
        {"h:mm:ss a B", "h:mm:ss a"},
        {"t", "HH:mm:ss"},
    };
    // B becomes AP when it is the only day-half marker, but is dropped where an a already stands.
    // A format of nothing but the zone falls back to HH:mm:ss.
    for (const auto& c : cases)
        EXPECT_EQ(cleanTimeFormat(QLatin1String(c.format)), QLatin1String(c.cleaned)) << c.format;
}

} // namespace
