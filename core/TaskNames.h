// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>

// The names the task file (Date.xml) is written with: its elements, its fields and the codes of
// a task's State. Every reader and writer compares and writes these, never its own copy.
namespace velmora {

// A name of the task file: compared as text, and passed as a QString that points at the
// constant's own characters.
class TaskName {
public:
    template <std::size_t N>
    consteval TaskName(const char16_t (&text)[N]) : text_(text, qsizetype(N - 1)) {}

    constexpr QStringView view() const { return text_; }
    operator QString() const { return QString::fromRawData(text_.data(), text_.size()); }

    friend bool operator==(QStringView text, TaskName name) { return text == name.text_; }
    friend bool operator==(const QString& text, TaskName name) {
        return QStringView(text) == name.text_;
    }

private:
    QStringView text_;
};

// Task elements, and the desktop countdown's record, which is no task.
inline constexpr TaskName ElementAlarm = u"Alarm";
inline constexpr TaskName ElementOpen = u"Open";
inline constexpr TaskName ElementShut = u"Shut";
inline constexpr TaskName ElementCountDown = u"CountDown";
inline constexpr TaskName ElementBirthday = u"Birthday";
inline constexpr TaskName ElementCountdownRecord = u"TableCountDown";

// Task fields.
inline constexpr TaskName FieldGuid = u"GUID";
inline constexpr TaskName FieldTitle = u"Title";
inline constexpr TaskName FieldDate = u"Date";
inline constexpr TaskName FieldTime = u"Time";
inline constexpr TaskName FieldCycle = u"Cycle";
inline constexpr TaskName FieldCycleSet = u"CycleSet";
inline constexpr TaskName FieldStartStopDate = u"StartStopDate";
inline constexpr TaskName FieldContent = u"Content";
inline constexpr TaskName FieldMusic = u"Music";
inline constexpr TaskName FieldAlarmBetween = u"AlarmBetween";
inline constexpr TaskName FieldCalendar = u"Calendar";
inline constexpr TaskName FieldSpeakTime = u"SpeakTime";
inline constexpr TaskName FieldWake = u"Wake";
inline constexpr TaskName FieldFadeIn = u"FadeIn";
inline constexpr TaskName FieldSpeakText = u"SpeakText";
inline constexpr TaskName FieldState = u"State";
inline constexpr TaskName FieldChangeTime = u"ChangeTime";
inline constexpr TaskName FieldMissReason = u"MissReason";

// A task's State: on, done (retired after its one occurrence), missed; any other text is off,
// and "0" is what the manager writes for off.
inline constexpr TaskName StateActive = u"1";
inline constexpr TaskName StateDone = u"3";
inline constexpr TaskName StateMissed = u"4";
inline constexpr TaskName StateOff = u"0";

// A birthday's Calendar: the lunar one; anything else is solar ("1" as written).
inline constexpr TaskName CalendarLunar = u"2";
inline constexpr TaskName CalendarSolar = u"1";

} // namespace velmora
