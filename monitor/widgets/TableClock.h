// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/widgets/BmpClock.h"
#include "monitor/widgets/DesktopWindow.h"

namespace velmora {

// The desktop analog clock: a round face with hands, the rest of the window see-through.
class TForm6 : public DesktopWindow {
    Q_OBJECT

public:
    explicit TForm6(WidgetHost& host);

    static inline const QString Caption = QStringLiteral("桌面时钟");

    TBmpClock* const BmpClock1;
    QAction* const N2; // 置顶
    QAction* const N3; // 固定
    QAction* const N1; // 隐藏时钟
    QAction* const Z1; // 主界面

protected:
    void showMore() override;
};

// The desktop analog clock by what it is (the class keeps the original design's name).
using AnalogClock = TForm6;

} // namespace velmora
