// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/widgets/BmpClock.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

namespace velmora {

// The LED digits' geometry and layout: plain arithmetic, no drawing.
namespace ledfont {

// Polygons of one cell, six points each: 0 top, 1 upper right, 2 lower right, 3 bottom,
// 4 lower left, 5 upper left, 6 middle, 7 decimal point, 8 upper colon dot, 9 lower colon dot.
using Segments = std::array<QPoint, 60>;
Segments CalcSegments(int X, int Y, int W, int H, int T);

// The segments each character lights, drawn in this order: "0"–"9", "-", ".", ":".
extern const std::array<const char*, 13> LED;

// A text split into its cells and the marks of its points and colons.
struct Layout {
    QString cells;           // the text without "." and ":"
    std::vector<int> points; // 1-based cell of each point
    std::vector<int> colons; // 1-based cell of each colon
};
Layout layout(const QString& text);
// The size AutoSize gives a text of `cells` characters.
QSize autoSize(int cells, int offsetX, int offsetY, int wordWidth, int wordHeight, int space);

} // namespace ledfont

// A line of seven-segment LED digits (0–9, "-", blanks, points and colons) drawn in cells of a
// fixed width; points and colons light marks at the right edge of the cell before them.
class TLEDFontNum : public QWidget {
    Q_OBJECT

public:
    explicit TLEDFontNum(QWidget* parent = nullptr);

    int OffSetX() const { return FOffsetX; }
    int OffSetY() const { return FOffsetY; }
    int WordWidth() const { return FWordWidth; }
    int WordHeight() const { return FWordHeight; }
    int Thick() const { return FThick; }
    int Space() const { return FSpace; }
    const QString& Text() const { return FText; }
    TColor BGColor() const { return FBGColor; }
    TColor LightColor() const { return FLightColor; }
    TColor DarkColor() const { return FDarkColor; }
    bool AutoSize() const { return FAutoSize; }
    bool DrawDarkColor() const { return FDrawDarkColor; }

    void setOffSetX(int value);
    void setOffSetY(int value);
    void setSpace(int value);
    void setBGColor(TColor value);
    void setLightColor(TColor value);
    void setDarkColor(TColor value);
    // Accepted when wider than two thicknesses.
    void setWordWidth(int value);
    // Accepted when higher than four thicknesses minus one; stored odd.
    void setWordHeight(int value);
    // Accepted only when the cell stays wide and high enough and its height odd.
    void setThick(int value);
    // Drawn at once.
    void setText(const QString& value);
    void setDrawDarkColor(bool value);
    void setAutoSize(bool value);

    // The last drawn picture of the digits.
    const QImage& image() const { return image_; }
    // Draws the whole text now (nothing while hidden) and sizes the control when AutoSize.
    void DrawDigits();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    // Draws the text into image_.
    void compose();

    bool FAutoSize = true;
    int FOffsetX = 4;
    int FWordWidth = 17;
    int FOffsetY = 4;
    int FSpace = 4;
    int FWordHeight = 29;
    int FThick = 3;
    QString FText = QStringLiteral("00");
    TColor FLightColor = 0x00FFF7;
    TColor FBGColor = 0x4A424A;
    TColor FDarkColor = 0x636363;
    bool FDrawDarkColor = false;
    QImage image_;
};

} // namespace velmora
