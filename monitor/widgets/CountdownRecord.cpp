// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/widgets/CountdownRecord.h"

#include "core/DateTimeSerial.h"
#include "core/Occurrences.h"
#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "core/TaskNames.h"
#include "core/TaskStore.h"

#include <cstdio>

namespace velmora {
namespace {

// Reads, writes and times the desktop countdown. readCountdown reloads the task file and turns its
// first countdown element into a record; nextCountdownTask and defaults build records of the same
// shape for when none is stored, so that the window can show them alike. saveCountdown writes the
// dialog's settings back through changeTaskFile. CountdownTicker then turns clock readings into
// LED text, a single ring and a stop. Reading and updating both go by the first such element, so a
// second one is neither shown nor changed.
XmlElement firstCountdown(TaskFile& file) {
    XmlElement root = file.root();
    for (int i = 0; i < root.childCount(); ++i)
        if (root.child(i).name() == ElementCountdownRecord)
            return root.child(i);
    return {};
}

} // namespace

QDateTime nextGaokao(const QDateTime& now) {
    const QTime opening(9, 0);
    const QDateTime thisYear(QDate(now.date().year(), 6, 7), opening);
    // The comparison is strict: at 08:59:59 on 7 June 2026 the answer is still 2026, at 09:00:00
    // it is 7 June 2027. The target therefore lies after `now` in either case.
    return now < thisYear ? thisYear : QDateTime(QDate(now.date().year() + 1, 6, 7), opening);
}

CountdownRecord CountdownRecord::defaults(const QDateTime& now) {
    CountdownRecord r;
    const QDateTime target = nextGaokao(now);
    r.Title = QStringLiteral("距离%1高考仅剩").arg(target.date().year());
    r.Target = target;
    r.DateTime = formatNumber(toSerial(target));
    r.Way = QStringLiteral("1");
    r.Music = QStringLiteral("默认铃声");
    r.AlarmBetween = QStringLiteral("-3");
    r.SumSec = 0;
    r.TipWord = QStringLiteral("又是一年高考时，祝您成功！");
    return r;
}

QString describeBadCountdownMoment(const QString& file, const QString& value) {
    return QStringLiteral(
               "任务文件 %1 中桌面倒计时（TableCountDown）的 DateTime 的值“%2”不是日期时间，"
               "倒计时没有开始。请右键点击桌面倒计时，在“设置”中重新选择时间。")
        .arg(file, value);
}

std::optional<CountdownRecord> readCountdown(TaskFile& file, QString* error) {
    if (!file.load()) {
        // `error` is set only here. A file that loads but holds no countdown also gives nothing
        // and leaves `error` as it was, so a caller telling the two apart must pass in an empty
        // string.
        if (error)
            *error = file.lastError();
        return std::nullopt;
    }
    const XmlElement element = firstCountdown(file);
    if (element.isNull())
        return std::nullopt;
    // Read without adding: a missing child reads as empty text.
    auto field = [&element](const char* name) {
        const XmlElement e = element;
        for (int i = 0; i < e.childCount(); ++i)
            if (e.child(i).name() == QLatin1String(name))
                return e.child(i).text();
        return QString();
    };
    CountdownRecord r;
    r.Title = field("Title");
    r.DateTime = field("DateTime");
    // Text that is no number leaves Target invalid, yet the record is still returned: readRecord
    // needs the raw DateTime for its message.
    if (const std::optional<double> serial = parseNumber(r.DateTime))
        r.Target = fromSerial(*serial);
    r.Way = field("Way");
    r.TipWord = field("TipWord");
    r.AlarmBetween = field("AlarmBetween");
    r.Music = field("Music");
    bool ok = false;
    r.SumSec = field("SumSec").trimmed().toInt(&ok);
    if (!ok)
        r.SumSec = 0;
    return r;
}

std::optional<CountdownRecord> nextCountdownTask(TaskFile& file, const QDateTime& now) {
    // Works on the document already in memory and does not load it; readRecord calls readCountdown
    // first, which does.
    if (!file.isLoaded())
        return std::nullopt;
    const XmlElement root = file.root();
    std::optional<CountdownRecord> next;
    for (int i = 0; i < root.childCount(); ++i) {
        const XmlElement task = root.child(i);
        if (task.name() != ElementCountDown || task.field(FieldState) != StateActive ||
            cycleOf(task.field(FieldCycle)) != Cycle::CountDownEnd)
            continue;
        std::optional<QDateTime> end;
        try {
            // A field that does not convert throws; catching it inside the loop costs only this
            // task, not those after it.
            end = TaskSchedule::of(task).next(now);
        } catch (const TaskFieldError&) {
            continue; // the schedule build names it
        }
        // On a tie the task earlier in the document stays: with ends at 10:00, 09:30 and 09:30,
        // the second replaces the first and the third is dropped.
        if (!end || *end <= now || (next && next->Target <= *end))
            continue;
        CountdownRecord r;
        r.Title = task.field(FieldTitle);
        r.Target = *end;
        r.DateTime = formatNumber(toSerial(*end));
        r.Way = QStringLiteral("1");
        r.Music = QStringLiteral("默认铃声");
        r.AlarmBetween = QStringLiteral("-3");
        r.TipWord = task.field(FieldContent);
        // CountDownTimerProc checks this before it rings, so the task's end is not rung a second
        // time from the window.
        r.fromTask = true;
        next = r;
    }
    return next;
}

QDateTime saveCountdown(TaskFile& file, const CountdownSettings& s, bool create,
                        const QDateTime& now) {
    // Widened before multiplying: a span of 30 days is 2,592,000 s, and its 2,592,000,000 ms would
    // overflow an int.
    const QDateTime target = s.relative ? s.moment.addMSecs(qint64(s.sumSec) * 1000) : s.moment;
    // Written into the file as it is now; one that does not read is never written over.
    const bool saved = changeTaskFile(file, [&](TaskFile& document) {
        XmlElement element = firstCountdown(document);
        // Pass `create` only when the file holds no countdown: the new element is appended, while
        // readers take the first one.
        if (create) {
            element = document.root().appendChild(ElementCountdownRecord);
            element.appendChild(FieldGuid).setText(makeGuid(now));
        } else if (element.isNull()) {
            return false;
        }
        auto set = [&element](const char* name, const QString& text) {
            element.child(QString::fromLatin1(name)).setText(text);
        };
        set("Title", s.title);
        set("Way", s.relative ? QStringLiteral("2") : QStringLiteral("1"));
        set("DateTime", formatNumber(toSerial(target)));
        set("AlarmBetween", create ? QStringLiteral("-3") : QString::number(s.alarmBetween));
        set("SumSec", QString::number(s.sumSec));
        set("TipWord", s.tipWord);
        set("Music", s.music);
        return true;
    });
    // An invalid date-time tells the caller that nothing was saved.
    return saved ? target : QDateTime();
}

QString countdownText(qint64 s) {
    char text[64];
    // Hours, minutes and seconds wrap but days do not: 93784 s gives 1 day, 26 % 24 = 2, 1563 % 60
    // = 3 and 4, so "001-02:03:04". Beyond 999 days the first group simply grows wider.
    std::snprintf(text, sizeof text, "%.3lld-%.2lld:%.2lld:%.2lld", s / 86400, (s / 3600) % 24,
                  (s / 60) % 60, s % 60);
    return QString::fromLatin1(text);
}

CountdownTicker::CountdownTicker(const QDateTime& target, const QDateTime& openedAt)
    : target_(target), targetSecond_(target.isValid() ? wallSecond(target) : 0),
      armed_(target.isValid() && wallSecond(openedAt) <= targetSecond_) {}

// For a target of 10:00:00, a tick at 09:59:58.5 shows one second left (1500 ms, cut down), one at
// 10:00:00.2 rings and leaves the text alone, and one at 10:00:01.2 shows zero and stops. If the
// clock jumps straight to 10:00:03, that one tick rings, shows zero and stops.
CountdownTicker::Tick CountdownTicker::tick(const QDateTime& now) {
    Tick result;
    if (!target_.isValid()) {
        result.display = countdownText(0);
        result.stop = true;
        return result;
    }
    const qint64 second = wallSecond(now);
    if (now < target_)
        result.display = countdownText(now.msecsTo(target_) / 1000);
    // At or after, not equal, because a late tick may skip the target's second; disarming keeps
    // later ticks silent.
    if (second >= targetSecond_ && armed_) {
        result.ring = true;
        armed_ = false;
    }
    if (second > targetSecond_) {
        result.display = countdownText(0);
        result.stop = true;
    }
    return result;
}

} // namespace velmora
