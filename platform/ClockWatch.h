// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmora {

// Tells at once when the wall clock jumps (set by hand or by time synchronisation) or the machine
// wakes from sleep: Qt's timers run on the monotonic clock, which stands still during sleep, so
// without this a due task would wait for the next timer run.
class ClockWatch : public QObject {
    Q_OBJECT

public:
    explicit ClockWatch(QObject* parent = nullptr);
    ~ClockWatch() override;

    // Whether a clock change is watched (a realtime timerfd with cancel-on-set).
    bool watchesClockChanges() const { return fd_ >= 0; }

signals:
    // The wall clock was set, or the machine has just woken up.
    void clockChanged();

private slots:
    void onTimerFd();
    void onPrepareForSleep(bool sleeping);

private:
    void arm();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace velmora
