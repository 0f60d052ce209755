// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/services/SpeakTimeSettings.h"
#include "platform/ClipPlayer.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <array>
#include <functional>

namespace velmora {

// The clips that say a time, by the names the code asks for ("TIMENOWwav", "amwav", ...).
// Positions 0 to 6 hold the clips; position 7 is always empty so that a chain of seven clips
// ends there. An empty name ends the chain.
using ClipChain = std::array<QString, 8>;

// The chain that says the hour and minute of time: opening phrase, period word, hour on a
// 12-hour dial, o'clock word, then the minutes (tens, digit, minute word) unless on the hour.
ClipChain buildClipChain(const QTime& time);

// The tip window's name of an hour 0-23 ("凌晨0点" ... "晚上11点"); empty outside that range.
QString hourName(int hour);

// "您的电脑已经运行了%d小时%d分钟" for a running time in milliseconds.
QString runningTimeText(qint64 millisecondsSinceBoot);

// What the automatic announcement says at one tick.
struct Announcement {
    bool due = false;    // announce on this tick
    QString text;        // the tip window's first line ("现在是下午3点整"), when due
    QString runningTime; // its second line, the computer's running time
};

// The automatic announcement rule for the tick at now. It is due in second 1 of a minute the
// settings' cycle names (full hours; full and half hours; every uCycle minutes counted from
// the full hour), within an hour whose flag in the settings' clock string is "1" (hour 0 is
// the 24th flag; a flag missing from a short string silences its hour). A uCycle below 1 never
// announces. The way of announcing is left to the caller.
Announcement announcementAt(const QDateTime& now, const SpeakTimeSettings& settings,
                            qint64 millisecondsSinceBoot);

// The automatic announcement tick by tick: each minute is examined once, at the first tick from
// its second 1 on, so a late tick still announces its minute and two ticks within second 1
// announce it once. A clock set back examines its minutes again.
class AnnouncementTicker {
public:
    Announcement tick(const QDateTime& now, const SpeakTimeSettings& settings,
                      qint64 millisecondsSinceBoot);

private:
    QDateTime lastMinute_;
};

// Says the time aloud by playing its clip chain, one clip after another with a 100 ms pause
// after each, without ever blocking the user-interface thread: a clip is started, its end
// arrives through the player's finished() signal, and the chain timer (100 ms) then plays the
// next. The chain timer's timeout is connected to SpeakTimeNex() here; the object expects the
// timer and the player to itself while a chain plays.
class SpokenTime : public QObject {
    Q_OBJECT

public:
    // Gives the bytes of a clip by its name in the chain; empty when there is no such clip.
    using ClipLoader = std::function<QByteArray(const QString& clipName)>;

    SpokenTime(ClipPlayer& player, QTimer& chainTimer, ClipLoader loadClip, const Clock& clock,
               QObject* parent = nullptr);

    // Says the current time from the opening phrase on; a chain still playing is abandoned.
    void SpeakTime();
    // Says the given time of day the same way (an alarm's own moment, even when it rings late).
    void SpeakTimeAt(const QTime& time);
    // Plays the next clip of the chain, or ends the chain at its first empty position.
    void SpeakTimeNex();

    // A chain is under way (a clip playing or the pause after it).
    bool speaking() const { return speaking_; }
    // The chain being spoken, or the last one.
    const ClipChain& chain() const { return chain_; }

signals:
    // The chain has ended: complete when every clip played, false when a clip failed.
    void chainEnded(bool complete);

private:
    void playNext();
    void clipFinished(bool played);
    void end(bool complete);

    ClipPlayer& player_;
    QTimer& chainTimer_;
    ClipLoader loadClip_;
    const Clock& clock_;
    ClipChain chain_;
    int next_ = 0;             // position of the next clip to play
    bool speaking_ = false;    // a chain is under way
    bool clipPlaying_ = false; // the player owes this chain a finished() signal
};

} // namespace velmora
