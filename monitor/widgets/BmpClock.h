// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Clock.h"

#include <QImage>
#include <QLine>
#include <QPoint>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

namespace velmora {

// A colour as the settings and the controls keep it: 0x00BBGGRR, or clNone.
using TColor = quint32;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
// The colour a TColor paints. clNone has no colour of its own; a pen of it paints black.
QColor toQColor(TColor color);

enum TBgStyle : quint8 { bgPicture, bgColor };
enum TPictureStyle : quint8 { psNone, psStretch, psTile };
enum TThemeStyle : quint8 { tsNone, tsCircle, tsRoundRect, tsAuto };

// The analog clock's geometry: plain arithmetic, no drawing. Angles are in radians, clockwise
// from 12 o'clock; hours 12 to 23 give angles past 2π, which draw as they are.
namespace clockface {

// Rounds to the nearest integer, halves to even.
int roundHalfEven(double value);
double hourAngle(int hour, int minute);
// Whole minutes: the hand moves once a minute.
double minuteAngle(int minute);
// A sweep in hundredths of a second, or one step a second when `jump`.
double secondAngle(int second, int millisecond, bool jump);
// The centre the hands turn about: the middle of the control (integer halves) or a fixed point.
QPoint centre(bool autoCenter, QSize size, QPoint fixed);
// A hand from its tail to its tip. With `roundHole` the tail lies `backRadius` out on the
// hand's own side, leaving a hole round the centre; otherwise it runs that far past the centre.
QLine handLine(QPoint centre, double angle, int radius, int backRadius, bool roundHole);
// The time the face shows: the local time moved by the difference of the two zones (hours).
QDateTime displayedTime(const QDateTime& localNow, int gmt, int localGmt);
// The zone offset east of UTC of a local moment, in whole hours (halves to even).
int localZoneHours(const QDateTime& localNow);
// The control's window shape.
QRegion themeRegion(TThemeStyle style, QSize size, int roundX, int roundY);

enum class Event { Second, Minute, Hour, Time };
// The events one tick raises, in order, given the time of day now and the values last
// reported (which it updates).
struct Reported {
    quint16 hour = 0, minute = 0, second = 0;
};
std::vector<Event> tickEvents(const QTime& now, Reported& last);

} // namespace clockface

class TBmpClock;

// The point the hands turn about when AutoCenter is off.
class TCenter {
public:
    explicit TCenter(TBmpClock* parent) : FParent(parent) {}
    int X() const { return FX; }
    int Y() const { return FY; }
    void setX(int value);
    void setY(int value);

private:
    int FX = 50;
    int FY = 50;
    TBmpClock* FParent;
};

class THand {
public:
    explicit THand(TBmpClock* parent) : FParent(parent) {}
    int Radius() const { return FRadius; }
    int BackRadius() const { return FBackRadius; }
    int Width() const { return FWidth; }
    TColor Color() const { return FColor; }
    void setRadius(int value);
    void setBackRadius(int value);
    void setWidth(int value);
    void setColor(TColor value);

private:
    int FRadius = 0;
    int FBackRadius = 0;
    int FWidth = 0;
    TColor FColor = 0;
    TBmpClock* FParent;
};

class TCenterPoint {
public:
    explicit TCenterPoint(TBmpClock* parent) : FParent(parent) {}
    int PointSize() const { return FPointSize; }
    int PenSize() const { return FPenSize; }
    TColor FillColor() const { return FFillColor; }
    TColor PenColor() const { return FPenColor; }
    void setPointSize(int value);
    void setPenSize(int value);
    void setFillColor(TColor value);
    void setPenColor(TColor value);

private:
    int FPointSize = 4;
    int FPenSize = 1;
    TColor FFillColor = clBlack;
    TColor FPenColor = clWhite;
    TBmpClock* FParent;
};

// An analog clock: a background picture or colour, three hands and a centre mark, redrawn
// every Interval milliseconds from the clock. The background is composed once and kept; each
// frame draws only the hands and the mark over it.
class TBmpClock : public QWidget {
    Q_OBJECT

public:
    explicit TBmpClock(QWidget* parent = nullptr, const Clock& clock = SystemClock::instance());
    ~TBmpClock() override;

    static inline const QString VersionText = QStringLiteral("TBmpClock 1.0");

    const QImage& Picture() const { return FPicture; }
    // An empty picture is ignored; otherwise the control takes the picture's size.
    void setPicture(const QImage& picture);
    TColor TransParentColor() const { return FTransParentColor; }
    void setTransParentColor(TColor value);
    bool TransParent() const { return FTransparent; }
    void setTransParent(bool value);
    quint16 Interval() const { return FInterval; }
    void setInterval(quint16 value);
    bool Active() const { return FInterActive; }
    void setActive(bool value);
    const QString& VersionInfo() const { return FVerInfo; }
    TBgStyle BackGroundStyle() const { return FColorOrBmp; }
    void setBackGroundStyle(TBgStyle value);
    TColor BackGroundColor() const { return FBgUseColor; }
    void setBackGroundColor(TColor value);
    bool CenterPoint() const { return FCenterPoint; }
    void setCenterPoint(bool value);
    bool AutoCenter() const { return FAutoCenter; }
    void setAutoCenter(bool value);
    bool HourHandEnabled() const { return FHourHandEnabled; }
    void setHourHandEnabled(bool value);
    bool MinuteHandEnabled() const { return FMinuteHandEnabled; }
    void setMinuteHandEnabled(bool value);
    bool SecondHandEnabled() const { return FSecondHandEnabled; }
    void setSecondHandEnabled(bool value);
    TPictureStyle PictureStyle() const { return FPictureStyle; }
    void setPictureStyle(TPictureStyle value);
    TThemeStyle ThemeStyle() const { return FThemeStyle; }
    void setThemeStyle(TThemeStyle value);
    int RoundX() const { return FRoundX; }
    int RoundY() const { return FRoundY; }
    void setRoundX(int value);
    void setRoundY(int value);
    bool RoundHole() const { return FHoleRound; }
    void setRoundHole(bool value);
    bool SecJump() const { return FSecJump; }
    void setSecJump(bool value);
    qint8 LocalGMT() const { return FLocalGMT; }
    void setLocalGMT(qint8 value);
    qint8 GMT() const { return FGMTTime; }
    void setGMT(qint8 value);

    TCenter* Center() { return FCenter; }
    THand* HourHand() { return FHourHand; }
    THand* MinuteHand() { return FMinuteHand; }
    THand* SecondHand() { return FSecondHand; }
    TCenterPoint* CenterMark() { return FDrawCenterPoint; }

    // The platform's colour of the control, which the picture's transparent colour becomes; it
    // follows the parent's background until set. A transparent colour makes those pixels
    // see-through.
    QColor Color() const;
    void setColor(const QColor& color);
    // Smooth edges for the hands and the mark (for a window with per-pixel alpha).
    void setAntialiased(bool on);

    std::function<void(TBmpClock*, quint16)> OnHour, OnMinute, OnSecond;
    std::function<void(TBmpClock*)> OnTime;

    // Like the platform's form loading: the events report only changes from now on.
    void Loaded();
    // The frame as the next paint shows it.
    QImage composeFrame();
    // The window shape built by the last UpdateRegion.
    const QRegion& region() const { return region_; }
    // The background as composed for the current settings (without hands): its see-through
    // pixels are the ones the face never covers.
    const QImage& background();
    // Repaints and redraws; also what the property setters of the sub-objects call.
    void invalidateFace();
    // One timer tick.
    void StepTimeTimer();
    QTimer& timer() { return FStepTime; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawHand(QPainter& painter, int Radius, int BackRadius, int Width, TColor Color);
    void DrawCenterMark(QPainter& painter, int PointSize, int PenSize, TColor PenColor,
                        TColor FillColor);
    void UpdateRegion();
    void repaintNow();
    // The part of the control the hands and the mark cover at the time now.
    QRect handsRect() const;

    const Clock& clock_;
    TColor FTransParentColor = 0xFF00FF;
    bool FTransparent = false;
    QTimer FStepTime;
    quint16 FInterval = 100;
    bool FInterActive = true;
    QImage FPicture;
    QImage WorkImage;
    QImage DisImage; // the composed background, kept until a setting changes
    bool backgroundValid_ = false;
    clockface::Reported reported_;
    QString FVerInfo;
    TBgStyle FColorOrBmp = bgPicture;
    TPictureStyle FPictureStyle = psNone;
    TColor FBgUseColor = 0;
    bool FCenterPoint = true;
    TCenter* FCenter;
    THand* FHourHand;
    THand* FMinuteHand;
    THand* FSecondHand;
    TCenterPoint* FDrawCenterPoint;
    bool FAutoCenter = true;
    double FCurAngle = 0;
    TThemeStyle FThemeStyle = tsNone;
    int FRoundX = 25;
    int FRoundY = 25;
    int FoldWidth = 100;
    int FoldHeight = 100;
    bool FHourHandEnabled = true, FMinuteHandEnabled = true, FSecondHandEnabled = true;
    bool FHoleRound = false;
    bool FSecJump = false;
    qint8 FGMTTime = 8;
    qint8 FLocalGMT = 0;
    QColor color_;
    bool colorSet_ = false;
    bool antialiased_ = false;
    bool painting_ = false; // inside paintEvent: a size change rebuilds the region, no repaint
    QRegion region_;
    QRect lastHands_{0, 0, 100, 100};
};

} // namespace velmora
