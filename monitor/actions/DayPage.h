// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/schedule/DayTable.h"

#include <QDateTime>
#include <QString>
#include <QTime>
#include <vector>

namespace velmora {

class Clock;

// The alarm window's own page, shown when no update server is set or its page cannot be
// loaded: today's solar and lunar date and the tasks still to come today.
struct DayPage {
    // One task still to come today.
    struct Entry {
        QTime time;
        QString kind; // "闹钟", "关机", "打开", "倒计时", "生日"
        QString title;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // The most tasks the page lists; it has room for no more.
    static constexpr std::size_t MaxEntries = 5;
    // Longer titles are cut to this many characters and an ellipsis.
    static constexpr int MaxTitleLength = 7;

    QDate today;
    QString solarDate; // "2026年12月15日 星期二"
    QString lunarDate; // "农历十一月初七"; empty outside the lunar table
    std::vector<Entry> next;

    // The page at the clock's moment, from today's and tomorrow's rows: each task's next
    // occurrence after the current second and before midnight, soonest first (tasks due at the
    // same second in table order), at most MaxEntries.
    static DayPage build(const Clock& clock, const DayTable& table);

    // The colours ("#rrggbb") of the page's quieter lines (the kinds, "no more tasks", the note)
    // and of its lunar date; the window gives shades that stand out from its background.
    struct Tones {
        QString muted = QStringLiteral("#666666");
        QString accent = QStringLiteral("#a14a16");
    };

    // The page as HTML for the window's text view; `note` (a line such as the server's failure)
    // goes at the bottom when not empty. Titles are escaped.
    QString html(const QString& note = {}) const;
    QString html(const QString& note, const Tones& tones) const;
};

} // namespace velmora
