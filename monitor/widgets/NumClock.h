// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/widgets/DesktopWindow.h"
#include "monitor/widgets/myLEDFont.h"

#include <QLabel>
#include <QTimer>
#include <optional>

namespace velmora {

// The green panel behind the digital clock and the countdown: rounded corners, see-through
// outside them.
QImage roundedPanel(QSize size);

// A picture control: draws its image at (0, 0).
class TImage : public QWidget {
public:
    TImage(QWidget* parent, const QImage& picture);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

namespace numclock {
// What the LED shows at `time` in the hour style (12 or 24); nothing for any other style.
std::optional<QString> ledText(const QTime& time, int hourStyle);
QString dateText(const QDate& date);
// "星期一" … "星期日", whatever the system's locale.
QString weekdayText(const QDate& date);
// "上午" before noon and "下午" from noon; nothing in the 24-hour style.
QString amPmText(const QTime& time, int hourStyle);
} // namespace numclock

// The desktop digital clock: the time in LED digits, with the date, weekday and 上午/下午.
class TForm9 : public DesktopWindow {
    Q_OBJECT

public:
    explicit TForm9(WidgetHost& host);

    static inline const QString Caption = QStringLiteral("桌面数字时钟");
    static constexpr int NumClockTimerId = 51;

    // The hour style, 12 or 24.
    int Tag = 12;

    TImage* const Image1;
    TLEDFontNum* const LEDFontNum1;
    QLabel* const Label1; // date
    QLabel* const Label2; // weekday
    QLabel* const Label3; // 上午/下午
    QAction* const N1;    // 置顶
    QAction* const N4;    // 固定
    QAction* const N2;    // 隐藏
    QAction* const N3;    // 个性设置
    QAction* const N5;    // 主界面
    QTimer timer;

    void NumClockTimerProc();
    // Opens the personal settings for this clock.
    void N3Click();

protected:
    void showMore() override;
    void doubleClicked() override { N3Click(); }
};

// The desktop digital clock by what it is (the class keeps the original design's name).
using DigitalClock = TForm9;

} // namespace velmora
