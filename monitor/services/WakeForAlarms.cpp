// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/WakeForAlarms.h"

#include "core/Skip.h"
#include "core/TaskFile.h"
#include "core/TaskRecord.h"
#include "core/WakeTime.h"
#include "platform/Clock.h"
#include "platform/SleepWatch.h"
#include "platform/WakeAlarm.h"

#include <QPointer>
#include <cstdio>
#include <exception>

namespace velmora {

WakeForAlarms::WakeForAlarms(const Clock& clock, Tasks tasks, QString programFolder,
                             const IniFile& log, QObject* parent)
    : QObject(parent), clock_(clock), tasks_(std::move(tasks)),
      helper_(programFolder + QStringLiteral("velmora-wakealarm")), log_(log) {
    watch_ = new SleepWatch(QStringLiteral("Velmora电脑闹钟"),
                            QStringLiteral("睡眠前设置闹钟的唤醒时间"), this);
    connect(watch_, &SleepWatch::aboutToSleep, this, &WakeForAlarms::aboutToSleep);
    connect(watch_, &SleepWatch::resumed, this, &WakeForAlarms::resumed);
    watch_->inhibit();
}

void WakeForAlarms::aboutToSleep() {
    if (sleeping_)
        return;
    sleeping_ = true;
    // The task file as it is now (the manager or the command line may have changed it since the
    // last build); a file that does not read wakes for nothing. Whatever goes wrong here, the
    // sleep is let go.
    std::optional<qint64> wake;
    try {
        if (TaskFile* file = tasks_ ? tasks_() : nullptr) {
            SkipMarks marks(log_);
            wake = wakeTime(*file, clock_.now(), &marks);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "TikoraJk：没有设置唤醒时间：%s\n", error.what());
    }
    if (!wake) {
        watch_->release();
        return;
    }
    setting_ = true;
    clearWhenSet_ = false;
    const QPointer<WakeForAlarms> self(this);
    const qint64 epoch = *wake;
    setWakeAlarm(helper_, epoch, [self, epoch](const WakeAlarmOutcome& outcome) {
        if (!self)
            return;
        self->setting_ = false;
        // Whatever the helper said, the sleep goes on now.
        self->watch_->release();
        recordWakeProblem(outcome.ok ? QString() : outcome.problem);
        // A helper that did not answer in time may still set it: cleared on the
        // wake all the same (the helper clears only that very alarm).
        if (outcome.ok || outcome.timedOut)
            self->set_ = epoch;
        if (!outcome.ok) {
            std::fprintf(stderr, "TikoraJk：无法设置唤醒时间：%s\n", qPrintable(outcome.problem));
            if (!self->told_) {
                self->told_ = true;
                emit self->cannotWake(QStringLiteral("这台电脑不能被定时唤醒：%1。\n睡眠期间到时的"
                                                     "任务会在电脑醒来后列为错过的任务。")
                                          .arg(outcome.problem));
            }
        }
        if (self->clearWhenSet_)
            self->resumed();
    });
}

void WakeForAlarms::resumed() {
    if (setting_) {
        // Awake before the helper answered: clear what it sets once it has.
        clearWhenSet_ = true;
        return;
    }
    sleeping_ = false;
    clearWhenSet_ = false;
    if (set_) {
        // Only the alarm this monitor set, and only while it is still set to that moment.
        const qint64 epoch = *set_;
        set_.reset();
        clearWakeAlarm(helper_, epoch, [epoch](const WakeAlarmOutcome& outcome) {
            if (!outcome.ok)
                std::fprintf(stderr, "TikoraJk：无法清除唤醒时间 %lld：%s\n",
                             static_cast<long long>(epoch), qPrintable(outcome.problem));
        });
    }
    watch_->inhibit();
}

} // namespace velmora
