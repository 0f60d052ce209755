// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/services/TimeClient.h"
#include "platform/SystemTime.h"

#include <QDateTime>
#include <QMessageBox>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QShowEvent;

namespace velmora {

class Clock;

// The time synchronisation window: asks a time server for the time, shows it beside the local
// time with their difference, and on request sets the computer's clock to it. Each opening is
// a window of its own; it never waits on the network or on the time service, and goes away
// when closed.
class TForm5 : public QWidget {
    Q_OBJECT

public:
    // `setter` (made here when null) becomes the window's.
    explicit TForm5(const Clock& clock, SystemClockSetter* setter = nullptr,
                    QWidget* parent = nullptr);

    // "获取时间": one query; the results are shown.
    void sButton1Click();
    // "校对时间": one query, the clock set to its answer (unless the server said 0), a second
    // query and its results, then whether the clock was set.
    void sButton2Click();
    // "退出".
    void sButton3Click() { close(); }

    // The last network time and the local time taken right after it.
    const QDateTime& networkTime() const { return networkTime_; }
    const QDateTime& localTime() const { return localTime_; }
    // Whether a query or the setting of the clock is under way.
    bool working() const { return working_; }

    // Where the window's message boxes go (tests); empty: a message box without owner that
    // does not block.
    using MessageBoxHook =
        std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)>;
    static inline MessageBoxHook messageBoxHook;

    // The message for a clock that was not set, or "校对时间成功！".
    static QString setClockMessage(const SetClockResult& result);

    QLabel* const sLabel1;
    QComboBox* const ComboBox;
    QFrame* const sPanel1;
    QLabel* const sLabel2;
    QLabel* const sLabel3;
    QLabel* const sLabel4;
    QPushButton* const sButton1;
    QPushButton* const sButton2;
    QPushButton* const sButton3;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The box's text, or nothing after the warning for an empty box.
    std::optional<QString> server();
    void ask(const QString& server, std::function<void(const TimeQueryResult&)> then);
    void showResults(const NetworkTime& time);
    void setWorking(bool working);
    static void showBox(QMessageBox::Icon icon, const QString& caption, const QString& text);

    const Clock& clock_;
    TimeClient* const client_;
    SystemClockSetter* const setter_;
    std::function<void(const TimeQueryResult&)> answered_;
    std::function<void(const SetClockResult&)> set_;
    QDateTime networkTime_;
    QDateTime localTime_;
    bool working_ = false;
    bool placed_ = false;
};

// The time synchronisation window by what it is (the class keeps the original design's name).
using TimeSyncWindow = TForm5;

// Opens a new time synchronisation window (the tray menu's "校对时间").
TForm5* openProofTime(const Clock& clock);

} // namespace velmora
