// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/TaskFormMapping.h"

#include "manager/TaskTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>

namespace velmora {
namespace {

// The repetition's inputs: its entry, start date, interval and days.
void fillRepetition(TaskForm& f, const NewTask& t, const QDate& today) {
    // A cycle that the task's kind brings is in no entry.
    const Cycle repeat = describe(t.repeat).boxPlace > 0 ? t.repeat : Cycle::Once;
    // Every day and Monday to Friday have entries of their own.
    QString days;
    // Rebuilds the weekdays in order, each once and nothing else, so that the comparisons below do
    // not depend on how they were stored: "53142" becomes "12345" and matches Monday to Friday.
    for (QChar d : QStringLiteral("1234567"))
        if (t.weekdays.contains(d))
            days += d;
    int choice = int(repeat);
    // Both kept fields are set again on every fill, so nothing of a task shown earlier stays.
    // dailyAsWeekly is what later tells formCycle() and readRepetition() to keep such a task
    // weekly.
    f.dailyAsWeekly = repeat == Cycle::Weekly && days == u"1234567";
    f.dailyStart = {};
    if (f.dailyAsWeekly) {
        choice = DailyChoice;
    } else if (repeat == Cycle::Weekly && days == u"12345") {
        choice = WorkdaysChoice;
    } else if (repeat == Cycle::EveryDays && t.interval == 1 && t.date.isValid() &&
               t.date <= today) {
        // A start of yesterday or today shows as 每天, and dailyStart carries it through to the
        // save. A start of tomorrow keeps the interval entry, where the date field holds it.
        choice = DailyChoice;
        f.dailyStart = t.date;
    }
    // The box is searched by the data of its entries, not by position; a choice it does not list
    // gives -1, which leaves no entry selected.
    f.repeatBox->setCurrentIndex(f.repeatBox->findData(choice));
    f.dateEdit->setDate(t.date.isValid() ? t.date : today);
    // Seconds only for a task whose time has them.
    f.timeEdit->setDisplayFormat(t.time.isValid() && t.time.second() != 0
                                     ? QStringLiteral("HH:mm:ss")
                                     : QStringLiteral("HH:mm"));
    f.timeEdit->setTime(t.time.isValid() ? t.time : QTime(8, 0));
    f.intervalSpin->setValue(t.interval > 0 ? t.interval : 1);
    // Asks about `repeat`, not `t.repeat`: a cycle that is in no entry counts as Once here, so its
    // month and day do not get into the yearly fields, which then start from today.
    const CycleParameter parameter = describe(repeat).parameter;
    const QString weekdays =
        parameter == CycleParameter::Weekdays ? t.weekdays : QString::number(today.dayOfWeek());
    // Box i stands for the digit i + 1, as in Qt's dayOfWeek(): box 0 is "1", Monday, and box 6 is
    // "7", Sunday. readRepetition() builds the string back the same way.
    for (int i = 0; i < 7; ++i)
        f.weekdayChecks[i]->setChecked(weekdays.contains(QChar(u'1' + i)));
    f.monthDaySpin->setValue(parameter == CycleParameter::MonthDay && t.monthDay > 0 ? t.monthDay
                                                                                     : today.day());
    const bool monthAndDay = parameter == CycleParameter::MonthAndDay;
    f.yearlyMonth->setValue(monthAndDay ? t.month : today.month());
    f.yearlyDay->setValue(monthAndDay ? t.day : today.day());
}

void fillBirthday(TaskForm& f, const NewTask& t) {
    f.calendarBox->setCurrentIndex(t.lunar ? 1 : 0);
    if (t.repeat == Cycle::Birthday) {
        if (t.lunar) {
            f.lunarYear->setValue(t.birthYear);
            // The year has to be in its field first, since the list of months is made from it; the
            // month and the day are looked up only after the lists are there.
            f.fillLunarMonths();
            f.lunarMonth->setCurrentIndex(std::max(0, f.lunarMonth->findData(t.month * 2)));
            f.lunarDay->setCurrentIndex(std::max(0, f.lunarDay->findData(t.day)));
        } else {
            f.solarBirth->setDate(QDate(t.birthYear, t.month, t.day));
        }
    } else {
        // A task that is no birthday still gets a plain starting date in both calendars, for when
        // its kind is changed to one.
        f.solarBirth->setDate(QDate(2000, 1, 1));
        f.lunarYear->setValue(2000);
    }
    f.aheadSpin->setValue(t.ahead);
}

// A positive ring is a number of minutes and goes with entry 3; zero and negative values are
// looked up as the data of an entry, and an unknown one falls back to the first. With a ring of 5,
// entry 3 is chosen and the minutes field shows 5.
void fillRing(TaskForm& f, const NewTask& t) {
    if (t.ring > 0) {
        f.ringBox->setCurrentIndex(3);
        f.ringMinutes->setValue(t.ring);
    } else {
        f.ringBox->setCurrentIndex(std::max(0, f.ringBox->findData(t.ring)));
    }
}

// A birthday's date, solar or lunar.
void readBirthday(const TaskForm& f, NewTask& t) {
    // The kind alone settles the cycle; the repetition box is not asked.
    t.repeat = Cycle::Birthday;
    t.lunar = f.lunarCalendar();
    if (t.lunar) {
        t.birthYear = f.lunarYear->value();
        // The months are listed as month * 2, a leap month after its month as month * 2 + 1.
        t.month = f.lunarMonth->currentData().toInt() / 2;
        // Data 8 gives month 4 and no leap month; data 9 also gives 4 by whole division, and its
        // remainder of 1 marks the leap month.
        t.leapMonth = f.lunarMonth->currentData().toInt() % 2 == 1;
        t.day = f.lunarDay->currentData().toInt();
    } else {
        const QDate born = f.solarBirth->date();
        t.birthYear = born.year();
        t.month = born.month();
        t.day = born.day();
    }
    t.ahead = f.aheadSpin->value();
}

void readRepetition(const TaskForm& f, NewTask& t, const QDate& today) {
    const int choice = f.repeatBox->currentData().toInt();
    t.repeat = formCycle(f);
    // A cycle that uses no date gets today, whatever the date field still holds from another
    // repetition.
    t.date = usesDate(t.repeat) ? f.dateEdit->date() : today;
    t.interval = f.intervalSpin->value();
    for (int i = 0; i < 7; ++i)
        if (f.weekdayChecks[i]->isChecked())
            t.weekdays += QChar(u'1' + i);
    // These choices overrule the interval, date and weekday inputs read above, so they must come
    // after them. A 每天 that was stored weekly is written as all seven days, even if the boxes say
    // otherwise.
    if (choice == DailyChoice && f.dailyAsWeekly) {
        t.weekdays = QStringLiteral("1234567");
    } else if (choice == DailyChoice) {
        t.interval = 1;
        // Keeps the stored start of an every-1-day task, so saving it unchanged does not move the
        // start to today.
        t.date = f.dailyStart.isValid() ? f.dailyStart : today;
    } else if (choice == WorkdaysChoice) {
        t.weekdays = QStringLiteral("12345");
    }
    t.monthDay = f.monthDaySpin->value();
    t.month = f.yearlyMonth->value();
    t.day = f.yearlyDay->value();
    // A tick left over from another repetition does not count: the cycle must have a window as
    // well.
    if (hasValidityWindow(t.repeat) && f.validCheck->isChecked())
        t.valid = std::pair{f.validFrom->dateTime(), f.validTo->dateTime()};
}

} // namespace

void fillTaskForm(TaskForm& f, const NewTask& t, const QDateTime& now) {
    f.typeBox->setCurrentIndex(f.typeBox->findData(int(t.type)));
    f.titleEdit->setText(t.title);
    fillRepetition(f, t, now.date());
    f.validCheck->setChecked(t.valid.has_value());
    f.validFrom->setDateTime(t.valid ? t.valid->first : QDateTime(now.date(), QTime(0, 0)));
    // Without a stored window the two fields still get a usable range, from today's midnight to
    // the same day next year, while the box stays unticked.
    f.validTo->setDateTime(t.valid ? t.valid->second
                                   : QDateTime(now.date().addYears(1), QTime(0, 0)));
    fillBirthday(f, t);
    f.textEdit->setPlainText(t.text);
    f.pathEdit->setText(t.path);
    // The position in the box is the stored number itself, and readTaskForm() writes it back as
    // such, so the order of the entries must not change. Numbers outside 0 to 5 show as the
    // nearest end.
    f.actionBox->setCurrentIndex(std::clamp(t.action, 0, 5));
    f.countdownSpin->setValue(std::clamp(t.countdown, 1, 86400));
    fillRing(f, t);
    f.soundEdit->setText(t.sound);
    f.speakCheck->setChecked(t.speak);
    f.wakeCheck->setChecked(t.wake);
    f.fadeSpin->setValue(std::clamp(t.fadeIn, 0, MaxFadeIn));
    f.speakTextCheck->setChecked(t.speakText);
}

// Starts from a fresh NewTask and copies just the inputs that the kind uses. The rest keep their
// defaults, so values left in the inputs of another kind do not reach the task.
NewTask readTaskForm(const TaskForm& f, const QDate& today) {
    NewTask t;
    t.type = f.type();
    t.title = f.titleEdit->text().trimmed();
    t.time = f.timeEdit->time();
    // Drops the milliseconds, which the time field can carry without showing them.
    t.time = QTime(t.time.hour(), t.time.minute(), t.time.second());
    if (t.type == TaskType::Birthday) {
        readBirthday(f, t);
    } else if (t.type == TaskType::CountDown) {
        t.repeat = Cycle::CountDownEnd;
        t.date = f.dateEdit->date();
    } else {
        readRepetition(f, t, today);
    }
    if (t.type == TaskType::Alarm || t.type == TaskType::Open || t.type == TaskType::CountDown)
        t.text = f.textEdit->toPlainText();
    if (t.type == TaskType::Alarm || t.type == TaskType::Birthday) {
        const int ring = f.ringBox->currentData().toInt();
        // A positive entry only says that minutes apply; the number comes from the field beside
        // it. Other entries are stored as they are, the reverse of fillRing().
        t.ring = ring > 0 ? f.ringMinutes->value() : ring;
    }
    if (t.type == TaskType::Alarm || t.type == TaskType::CountDown || t.type == TaskType::Birthday)
        t.sound = f.soundEdit->text();
    if (t.type == TaskType::Open)
        t.path = f.pathEdit->text().trimmed();
    if (t.type == TaskType::Shut) {
        t.action = f.actionBox->currentIndex();
        t.countdown = f.countdownSpin->value();
    }
    t.speak = t.type != TaskType::CountDown && f.speakCheck->isChecked();
    t.wake = canWake(t.type) && f.wakeCheck->isChecked();
    if (t.type == TaskType::Alarm) {
        // Needs t.ring, so it comes after the ring is read: a silent task has no rise, even if the
        // field shows one.
        t.fadeIn = t.ring == RingSilent ? 0 : f.fadeSpin->value();
        t.speakText = f.speakTextCheck->isChecked();
    }
    return t;
}

// The two extra entries are no cycles of the engine and must be turned into one before the cast;
// the data of the other entries is the cycle's own number. 每天 becomes EveryDays unless the filled
// task had it as weekly.
Cycle formCycle(const TaskForm& f) {
    const int choice = f.repeatBox->currentData().toInt();
    if (choice == DailyChoice)
        return f.dailyAsWeekly ? Cycle::Weekly : Cycle::EveryDays;
    if (choice == WorkdaysChoice)
        return Cycle::Weekly;
    return Cycle(choice);
}

// For a field made of several inputs this gives the widget that holds them, so the mark goes
// around the whole group. A refusal that names no field lands on the title.
QWidget* fieldFor(const TaskForm& f, TaskField field) {
    switch (field) {
    case TaskField::None:
    case TaskField::Title:
        return f.titleEdit;
    case TaskField::Type:
        return f.typeBox;
    case TaskField::Repeat:
        return f.repeatBox;
    case TaskField::Date:
        return f.dateEdit;
    case TaskField::Time:
        return f.timeEdit;
    case TaskField::Interval:
        return f.intervalSpin;
    case TaskField::Weekdays:
        return f.weekdays;
    case TaskField::MonthDay:
        return f.monthDaySpin;
    case TaskField::DayOfYear:
        return f.yearly;
    case TaskField::Birth:
        // Follows the calendar chosen now, so that the mark falls on the birth date in use.
        return f.lunarCalendar() ? f.lunarBirth : static_cast<QWidget*>(f.solarBirth);
    case TaskField::Ahead:
        return f.aheadSpin;
    case TaskField::Valid:
        return f.valid;
    case TaskField::Text:
        return f.textEdit;
    case TaskField::Ring:
        return f.ring;
    case TaskField::Sound:
        return f.soundEdit;
    case TaskField::FadeIn:
        return f.fadeSpin;
    case TaskField::Path:
        return f.pathEdit;
    case TaskField::Action:
        return f.actionBox;
    case TaskField::Countdown:
        return f.countdownSpin;
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new field is left out.
    return f.titleEdit;
}

} // namespace velmora
