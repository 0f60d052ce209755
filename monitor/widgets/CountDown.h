// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/widgets/CountdownRecord.h"
#include "monitor/widgets/DesktopWindow.h"
#include "monitor/widgets/NumClock.h"

#include <QLabel>
#include <QTimer>
#include <memory>

namespace velmora {

// The desktop countdown: a title and the time left to a moment, ringing when it comes.
class TForm7 : public DesktopWindow {
    Q_OBJECT

public:
    explicit TForm7(WidgetHost& host);

    static inline const QString Caption = QStringLiteral("桌面倒计时");
    static constexpr int CountDownTimerId = 1;

    TImage* const Image1;
    TLEDFontNum* const LEDFontNum1;
    QLabel* const Label1; // the title
    QAction* const N3;    // 置顶
    QAction* const N5;    // 固定
    QAction* const N1;    // 隐藏
    QAction* const N2;    // 设置
    QAction* const N4;    // 个性设置
    QAction* const N6;    // 主界面
    QTimer timer;

    void CountDownTimerProc();
    // Reads what to count down to afresh (the task file changed) and starts counting.
    void readRecord();
    // Opens the countdown's settings; a save replaces this window.
    void N2Click();
    // Opens the personal settings (opacity only).
    void N4Click();

protected:
    void showMore() override;
    void doubleClicked() override { N2Click(); }

private:
    std::unique_ptr<CountdownTicker> ticker_;
};

// The desktop countdown by what it is (the class keeps the original design's name).
using DesktopCountdown = TForm7;

} // namespace velmora
