// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/widgets/TableClock.h"

namespace velmora {

// Shows a round clock face with three hands in a 150 by 150 desktop window. The constructor sets
// up the clock control, calls its Loaded(), takes the window's shape from its background and ends
// with FormCreate, which needs the menu items made in the initialisers. The control gets the
// host's clock directly, so this class runs no timer.
TForm6::TForm6(WidgetHost& host)
    : DesktopWindow(host, DesktopWidget::TableClock, TableClockPlacement, Caption, QSize(150, 150)),
      BmpClock1(new TBmpClock(this, host.clock())), N2((addTopmost(), topmostItem())),
      N3((addFix(), fixItem())), N1((addHide(QStringLiteral("隐藏时钟")), hideItem())),
      Z1((addMain(), mainItem())) {
    BmpClock1->setObjectName(QStringLiteral("BmpClock1"));
    BmpClock1->move(0, 0);
    BmpClock1->setPicture(QImage(QStringLiteral(":/widgets/TableClockFace.png")));
    BmpClock1->setTransParentColor(0x4A4A4A);
    BmpClock1->setTransParent(true);
    // The window's own colour is the key: what the picture's surround becomes is see-through.
    BmpClock1->setColor(Qt::transparent);
    // Smooth edges need partly transparent pixels, which a window cut by a shape cannot show.
    BmpClock1->setAntialiased(perPixelAlpha());
    const struct {
        THand* hand;
        int radius, backRadius, width;
        TColor color;
    } hands[] = {{BmpClock1->HourHand(), 28, 8, 3, clNone},
                 {BmpClock1->MinuteHand(), 43, 10, 2, clBlack},
                 {BmpClock1->SecondHand(), 50, 12, 0, 0x0000FF}};
    for (const auto& h : hands) {
        h.hand->setRadius(h.radius);
        h.hand->setBackRadius(h.backRadius);
        h.hand->setWidth(h.width);
        h.hand->setColor(h.color);
    }
    BmpClock1->setLocalGMT(8);
    BmpClock1->setGMT(8);
    BmpClock1->Loaded();
    setShape(BmpClock1->background());
    FormCreate();
}

void TForm6::showMore() {
    BmpClock1->resize(150, 150);
}

} // namespace velmora
