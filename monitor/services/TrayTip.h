// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/services/SpeakTime.h"

#include <QLabel>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace velmora {

// The small tip window of the automatic announcement. It appears just below the bottom of the
// work area at the right, slides up into view, counts six seconds down, slides out and frees
// itself. Closing it by its close button makes it slide out first.
class TForm11 : public QWidget {
    Q_OBJECT

public:
    static constexpr int ClientWidth = 232;
    static constexpr int ClientHeight = 56;
    static constexpr int SlideStep = 7;      // pixels per slide tick
    static constexpr int SlideInterval = 50; // ms, both slides
    static constexpr int CountdownInterval = 1000;
    static constexpr int CountdownStart = 6;

    // Created owned by the application (no parent) at its starting place below the work area.
    explicit TForm11(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    // 1: speak the time once the window has slid into place (it emits SpeakTime()).
    int Tag = 0;

    // Label1's tag: 1 once the window is really to close (it has slid out).
    int label1Tag() const;

    // The numbered timers: 1 the countdown, 2 sliding out, 3 sliding in.
    QTimer Timer1;
    QTimer Timer2;
    QTimer Timer3;
    int countdown() const { return countdown_; }

    // The timers' ticks, one step each.
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();

    // The area the window slides against: the primary screen's available geometry.
    static QRect workArea();

signals:
    // The window has slid into place with Tag 1.
    void SpeakTime();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int outerHeight() const;
    int outerWidth() const;
    void slideTo(int top);

    int countdown_ = CountdownStart;
};

// The announcement's tip window by what it is (the class keeps the original design's name).
using AnnouncementTip = TForm11;

// Makes an announcement the rule found due in the way the settings name: 1 a tip window, 2 the
// voice (speak), 3 a tip window that calls speak once it has slid into place; any other way
// does nothing. Returns the tip window it opened, if any (it frees itself).
TForm11* announce(const Announcement& announcement, int way, const std::function<void()>& speak);

} // namespace velmora
