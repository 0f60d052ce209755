// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/IniFile.h"
#include "monitor/schedule/DayTable.h"
#include "platform/Clock.h"
#include "platform/RingtoneChannel.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>

class QNetworkAccessManager;

namespace velmora {

class SnoozeQueue;
class TrayBlinker;

// The built-in ringtone, compiled into the program: played when a task's ringtone does not open.
inline const QString BuiltInRingtonePath = QStringLiteral(":/sound/ErrorMusic.ogg");

// The built-in ringtone's bytes; empty when the resource is missing.
inline QByteArray readBuiltInRingtone() {
    QFile file(BuiltInRingtonePath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What every alarm window reaches through the main window, which owns all of it and outlives
// the windows.
struct AlarmServices {
    RingtoneChannel& ringtone; // the one shared ringtone channel
    IniFile& config;           // Config.ini
    const Clock& clock;        // "now" for the clock and elapsed-time displays
    TrayBlinker& trayBlinker;  // the tray icon's blinking
    SnoozeQueue& snoozeQueue;  // the postponed alarms
    // Says a time aloud: the alarm's own moment, which a late firing has already passed.
    std::function<void(const QDateTime& moment)> speakTime;
    std::function<QByteArray()> builtInRingtone; // usually readBuiltInRingtone
    QNetworkAccessManager& network;              // the page shown in every alarm window
    std::function<const DayTable&()> dayTable;   // today's rows, for the window's own page
    // Asks, without waiting, whether the ringtone just started can be heard (raising the
    // output first when `raise`); `done` gets the note to show, empty when it can be heard.
    // Null: nobody asks.
    std::function<void(QObject* context, bool raise, int volumePercent,
                       std::function<void(const QString& note)> done)>
        checkHearing;
    // The ringing that raised the output is over.
    std::function<void()> releaseHearing;
    // Tells the user by a passing desktop notification.
    std::function<void(const QString& title, const QString& text)> notify;
    // Reads a reminder text aloud, after the spoken time when it is being said.
    std::function<void(const QString& text, bool afterSpokenTime)> readAloud;
};

} // namespace velmora
