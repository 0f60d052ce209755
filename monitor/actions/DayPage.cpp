// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/actions/DayPage.h"

#include "core/Lunar.h"
#include "core/Occurrences.h"
#include "core/TaskFields.h"
#include "monitor/schedule/Dispatcher.h"
#include "platform/Clock.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace velmora {
namespace {

// Makes the window's own page in two stages. build() reads the clock once, asks each row that has
// a kind for its next occurrence today, sorts what it finds and keeps the soonest. html() then
// writes markup from the stored fields alone, so a page drawn again with other colours or another
// note keeps the same tasks until build() runs again.
const char* const WeekdayNames[] = {"一", "二", "三", "四", "五", "六", "日"};

// What the task does, in a word; nothing for a row that does nothing when due.
QString kindOf(const DayRow& row) {
    if (row.Type == TaskType::Birthday)
        return QStringLiteral("生日");
    // Must come before the cycle test: a countdown with cycle CountDownEnd is still listed, while
    // an alarm with that cycle is not.
    if (row.Type == TaskType::CountDown)
        return QStringLiteral("倒计时");
    if (row.Cycle == Cycle::CountDownEnd)
        return {}; // only a countdown acts on a cycle-8 row
    switch (row.Type) {
    case TaskType::Alarm:
        return QStringLiteral("闹钟");
    case TaskType::Shut:
        return QStringLiteral("关机");
    case TaskType::Open:
        return QStringLiteral("打开");
    case TaskType::CountDown:
    case TaskType::Birthday:
        break;
    }
    return {};
}

// The second of the day of a row's next occurrence after `after`; nothing when none is left
// today.
std::optional<int> nextSecond(const DayRow& row, const QDate& today, int after) {
    if (row.Date != today)
        return std::nullopt;
    // Seconds counted from Julian day 0 need 64 bits. The range begins one second past the current
    // one and ends at the day's last second, so at 10:00:00 it runs from start + 36001.
    const qint64 start = today.toJulianDay() * SecondsPerDay;
    const std::optional<std::pair<qint64, qint64>> due =
        DueRows::dueWithin(row, start + after + 1, start + SecondsPerDay - 1);
    if (!due)
        return std::nullopt;
    return int(due->first - start);
}

// Line breaks and runs of blanks become single spaces before the length is measured. A title of 7
// characters stays whole; one of 8 becomes its first 7 and the ellipsis.
QString shortTitle(const QString& title) {
    const QString simple = title.simplified();
    if (simple.size() <= DayPage::MaxTitleLength)
        return simple;
    return simple.left(DayPage::MaxTitleLength) + QStringLiteral("…");
}

} // namespace

DayPage DayPage::build(const Clock& clock, const DayTable& table) {
    const QDateTime now = clock.now();
    DayPage page;
    page.today = now.date();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one.
    page.solarDate = page.today.toString(QStringLiteral("yyyy年M月d日")) + QStringLiteral(" 星期") +
                     QString::fromUtf8(WeekdayNames[page.today.dayOfWeek() - 1]);
    if (const auto lunar = lunar::fromSolar(page.today))
        page.lunarDate = QStringLiteral("农历") +
                         lunar::customaryMonthName(lunar->month, lunar->leap) +
                         lunar::dayName(lunar->day);

    struct Due {
        int second;
        std::size_t order;
        Entry entry;
    };
    std::vector<Due> due;
    // Milliseconds are dropped: at 10:00:00.900 this is 36000, so a task due at 10:00:00 is
    // already past.
    const int after = now.time().msecsSinceStartOfDay() / 1000;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const DayRow& row = table[i];
        const QString kind = kindOf(row);
        if (kind.isEmpty())
            continue;
        if (const std::optional<int> second = nextSecond(row, page.today, after))
            due.push_back(
                {*second, i, {QTime::fromMSecsSinceStartOfDay(*second * 1000), kind, row.Title}});
    }
    // Rows were added in table order, and the stable sort keeps that order among equal seconds.
    std::stable_sort(due.begin(), due.end(),
                     [](const Due& a, const Due& b) { return a.second < b.second; });
    // The limit applies only after sorting, since a later row may be due sooner.
    for (std::size_t i = 0; i < due.size() && i < MaxEntries; ++i)
        page.next.push_back(due[i].entry);
    return page;
}

QString DayPage::html(const QString& note) const {
    return html(note, Tones{});
}

QString DayPage::html(const QString& note, const Tones& tones) const {
    QString out = QStringLiteral("<div align=\"center\">");
    out += QStringLiteral("<p style=\"font-size:15px; font-weight:bold; margin:6px 0 2px 0\">") +
           solarDate.toHtmlEscaped() + QStringLiteral("</p>");
    if (!lunarDate.isEmpty())
        out += QStringLiteral("<p style=\"color:%1; margin:0 0 8px 0\">").arg(tones.accent) +
               lunarDate.toHtmlEscaped() + QStringLiteral("</p>");
    out += QStringLiteral("</div>");
    if (next.empty()) {
        out += QStringLiteral("<p align=\"center\" style=\"color:%1\">今天没有待办的任务了</p>")
                   .arg(tones.muted);
    } else {
        out += QStringLiteral("<p style=\"margin:0 0 2px 4px\">今天接下来的任务：</p>");
        out +=
            QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\" style=\"margin-left:4px\">");
        // The title is cut before it is escaped, so the cut cannot split an entity such as &amp;.
        for (const Entry& entry : next)
            out += QStringLiteral("<tr><td nowrap>") +
                   entry.time.toString(QStringLiteral("HH:mm")) +
                   QStringLiteral("</td><td nowrap style=\"color:%1\">&nbsp;[").arg(tones.muted) +
                   entry.kind.toHtmlEscaped() + QStringLiteral("]</td><td nowrap>") +
                   shortTitle(entry.title).toHtmlEscaped() + QStringLiteral("</td></tr>");
        out += QStringLiteral("</table>");
    }
    // arg() fills the literal before the note is appended, so a %1 inside the note stays as
    // written.
    if (!note.isEmpty())
        out += QStringLiteral("<p align=\"center\" style=\"color:%1; font-size:11px\">")
                   .arg(tones.muted) +
               note.toHtmlEscaped() + QStringLiteral("</p>");
    return out;
}

} // namespace velmora
