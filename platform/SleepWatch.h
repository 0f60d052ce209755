// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// The machine's sleep as logind tells it on the system bus. A delay lock
// (org.freedesktop.login1.Manager.Inhibit("sleep", who, why, "delay")) holds a sleep back until
// it is released, for at most logind's InhibitDelayMaxSec (5 s unless the system says otherwise),
// so that something can be done first; aboutToSleep() and resumed() come from PrepareForSleep,
// for suspend and hibernation alike. Without a system bus or logind nothing ever comes.
class SleepWatch : public QObject {
    Q_OBJECT

public:
    SleepWatch(QString who, QString why, QObject* parent = nullptr);
    ~SleepWatch() override;

    // Asks logind for a delay lock, without waiting for the answer; a lock held is kept.
    void inhibit();
    // Lets the sleep go on: closes the lock's descriptor (one still being asked for is closed as
    // soon as it comes).
    void release();
    bool holding() const { return fd_ >= 0; }

signals:
    // The machine is about to sleep: a delay lock held keeps it awake until release().
    void aboutToSleep();
    // The machine is awake again.
    void resumed();

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    QString who_;
    QString why_;
    int fd_ = -1;
    bool asking_ = false;
    bool releaseWanted_ = false;
};

} // namespace velmora
