// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/widgets/myLEDFont.h"

#include <QPainter>
#include <QPolygon>

namespace velmora {
namespace ledfont {

const std::array<const char*, 13> LED = {"012345", "12",     "01643", "01623",   "5612",
                                         "05623",  "054326", "012",   "0123456", "650123",
                                         "6",      "7",      "89"};

Segments CalcSegments(int X, int Y, int W, int H, int T) {
    const int U = (H - 1) / 2, L = (H + 1) / 2, Q = (H + 1) / 4;
    Segments d{};
    auto put = [&d](int polygon, std::initializer_list<QPoint> points) {
        const QPoint* p = points.begin();
        const int n = int(points.size());
        for (int k = 0; k < 6; ++k)
            d[std::size_t(polygon * 6 + k)] = p[k < n ? k : n - 1];
    };
    put(0,
        {{X + 2, Y}, {X + T + 1, Y + T - 1}, {X + W - 2 * T - 2, Y + T - 1}, {X + W - T - 3, Y}});
    put(1, {{X + W - T - 1, Y + 1},
            {X + W - 2 * T, Y + T},
            {X + W - 2 * T, Y + U - T},
            {X + W - T - 1, Y + U - 1}});
    put(2, {{X + W - T - 1, Y + U + 1},
            {X + W - 2 * T, Y + U + T},
            {X + W - 2 * T, Y + H - T - 1},
            {X + W - T - 1, Y + H - 2}});
    put(3, {{X + W - T - 3, Y + H - 1},
            {X + W - 2 * T - 2, Y + H - T},
            {X + T + 1, Y + H - T},
            {X + 2, Y + H - 1}});
    put(4, {{X, Y + H - 2}, {X + T - 1, Y + H - T - 1}, {X + T - 1, Y + U + T}, {X, Y + U + 1}});
    put(5, {{X, Y + U - 1}, {X + T - 1, Y + U - T}, {X + T - 1, Y + T}, {X, Y + 1}});
    if (T == 1)
        put(6, {{X + T + 1, Y + L - T},
                {X + 2, Y + L - 1},
                {X + T + 1, Y + L + T - 2},
                {X + W - 2 * T - 2, Y + L + T - 2},
                {X + W - T - 3, Y + L - 1},
                {X + W - 2 * T - 2, Y + L - T}});
    else
        put(6, {{X + T, Y + L - T + 1},
                {X + 2, Y + L - 1},
                {X + T, Y + L + T - 3},
                {X + W - 2 * T - 1, Y + L + T - 3},
                {X + W - T - 3, Y + L - 1},
                {X + W - 2 * T - 1, Y + L - T + 1}});
    const QPoint first(X + W - T + 1, Y + H - T);
    put(7,
        {first, {X + W - T + 1, Y + H}, {X + W + 1, Y + H}, {X + W + 1, Y + H - T}, first, first});
    const int A = Y + Q - 1;
    put(8, {{X + W - T + 1, A}, {X + W + 1, A}, {X + W + 1, A + T}, {X + W - T + 1, A + T}});
    const int B = (Y + H + 1) / 2 + (T - 1) / 2 + Q;
    put(9, {{X + W - T + 1, B - T}, {X + W + 1, B - T}, {X + W + 1, B}, {X + W - T + 1, B}});
    return d;
}

Layout layout(const QString& text) {
    Layout result{text, {}, {}};
    for (int at; (at = result.cells.indexOf(QLatin1Char('.'))) >= 0;) {
        result.points.push_back(at); // the 1-based position of the character before it
        result.cells.remove(at, 1);
    }
    for (int at; (at = result.cells.indexOf(QLatin1Char(':'))) >= 0;) {
        result.colons.push_back(at);
        result.cells.remove(at, 1);
    }
    return result;
}

QSize autoSize(int cells, int offsetX, int offsetY, int wordWidth, int wordHeight, int space) {
    return QSize(cells * wordWidth + (cells - 1) * space + 2 * offsetX, 2 * offsetY + wordHeight);
}

} // namespace ledfont

TLEDFontNum::TLEDFontNum(QWidget* parent) : QWidget(parent) {
    resize(47, 38);
}

void TLEDFontNum::changed() {
    update();
}

#define VELMORA_LED_SETTER(Name, Type, Field)                                                      \
    void TLEDFontNum::set##Name(Type value) {                                                      \
        if (value == Field)                                                                        \
            return;                                                                                \
        Field = value;                                                                             \
        changed();                                                                                 \
    }
VELMORA_LED_SETTER(OffSetX, int, FOffsetX)
VELMORA_LED_SETTER(OffSetY, int, FOffsetY)
VELMORA_LED_SETTER(Space, int, FSpace)
VELMORA_LED_SETTER(BGColor, TColor, FBGColor)
VELMORA_LED_SETTER(LightColor, TColor, FLightColor)
VELMORA_LED_SETTER(DarkColor, TColor, FDarkColor)
#undef VELMORA_LED_SETTER

void TLEDFontNum::setWordWidth(int value) {
    if (value == FWordWidth || value <= 2 * FThick)
        return;
    FWordWidth = value;
    changed();
}

void TLEDFontNum::setWordHeight(int value) {
    if (value == FWordHeight || value <= 4 * FThick - 1)
        return;
    FWordHeight = (value - 4 * FThick + 1) % 2 == 0 ? value : value + 1;
    changed();
}

void TLEDFontNum::setThick(int value) {
    if (value == FThick)
        return;
    if (2 * value < FWordWidth && 4 * value - 1 < FWordHeight &&
        (FWordHeight - 4 * value + 1) % 2 == 0) {
        FThick = value;
        changed();
    }
}

void TLEDFontNum::setText(const QString& value) {
    if (value == FText)
        return;
    FText = value;
    DrawDigits();
}

void TLEDFontNum::setDrawDarkColor(bool value) {
    if (value == FDrawDarkColor)
        return;
    FDrawDarkColor = value;
    DrawDigits();
}

void TLEDFontNum::setAutoSize(bool value) {
    if (value == FAutoSize)
        return;
    FAutoSize = value;
    if (value) {
        const QSize fit = ledfont::autoSize(int(ledfont::layout(FText).cells.size()), FOffsetX,
                                            FOffsetY, FWordWidth, FWordHeight, FSpace);
        if (fit.width() != width())
            resize(fit);
    }
}

void TLEDFontNum::DrawDigits() {
    if (!isVisible())
        return;
    compose();
    update();
    if (FAutoSize) {
        const int n = int(ledfont::layout(FText).cells.size());
        resize(ledfont::autoSize(n, FOffsetX, FOffsetY, FWordWidth, FWordHeight, FSpace));
    }
}

void TLEDFontNum::compose() {
    image_ = QImage(size(), QImage::Format_RGB32);
    image_.fill(toQColor(FBGColor));
    const ledfont::Layout text = ledfont::layout(FText);
    {
        QPainter painter(&image_);
        ledfont::Segments d{};
        auto fill = [&painter, &d](int polygon) {
            QPolygon shape;
            for (int i = 0; i < 6; ++i)
                shape << d[polygon * 6 + i];
            // Filled with its outline, every listed point included.
            painter.drawPolygon(shape);
            QPolygon outline = shape;
            outline << shape.first();
            painter.drawPolyline(outline);
            painter.drawPoints(shape);
        };
        auto fillEntry = [&fill](const char* entry) {
            for (const char* p = entry; *p; ++p)
                fill(*p - '0');
        };
        auto colour = [&painter](TColor c) {
            painter.setPen(toQColor(c));
            painter.setBrush(toQColor(c));
        };
        for (int p = 1; p <= text.cells.size(); ++p) {
            d = ledfont::CalcSegments(FOffsetX + (p - 1) * (FWordWidth + FSpace), FOffsetY,
                                      FWordWidth, FWordHeight, FThick);
            if (FDarkColor != FBGColor) {
                colour(FDarkColor);
                if (FDrawDarkColor) {
                    fillEntry(ledfont::LED[8]);
                    fill(7);
                    fill(8);
                    fill(9);
                }
            }
            const QChar c = text.cells.at(p - 1);
            if (c == QLatin1Char(' ') || FLightColor == FBGColor)
                continue;
            colour(FLightColor);
            if (c == QLatin1Char('-')) {
                fillEntry(ledfont::LED[10]);
            } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                fillEntry(ledfont::LED[c.unicode() - '0']);
                for (int at : text.points)
                    if (at == p)
                        fill(7);
                for (int at : text.colons)
                    if (at == p) {
                        fill(8);
                        fill(9);
                    }
            }
        }
    }
}

void TLEDFontNum::paintEvent(QPaintEvent*) {
    compose();
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

} // namespace velmora
