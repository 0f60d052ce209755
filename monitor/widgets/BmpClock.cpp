// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/widgets/BmpClock.h"

#include "monitor/ErrorHandler.h"

#include <QEvent>
#include <QPainter>
#include <QTimeZone>
#include <cmath>
#include <numbers>

namespace velmora {

QColor toQColor(TColor color) {
    if (color == clNone)
        return QColor(0, 0, 0);
    if ((color >> 24) == 0xFF)
        return QColor(0xF0, 0xF0, 0xF0); // a system colour: the button face
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

namespace clockface {

int roundHalfEven(double value) {
    return int(std::nearbyint(value)); // the default rounding mode rounds halves to even
}

double hourAngle(int hour, int minute) {
    return (hour + minute / 60.0) * 2 * std::numbers::pi / 12;
}

double minuteAngle(int minute) {
    return minute * 2 * std::numbers::pi / 60;
}

double secondAngle(int second, int millisecond, bool jump) {
    if (jump)
        return second * 2 * std::numbers::pi / 60;
    return ((second * 1000 + millisecond) / 10) * 2 * std::numbers::pi / 6000;
}

QPoint centre(bool autoCenter, QSize size, QPoint fixed) {
    return autoCenter ? QPoint(size.width() / 2, size.height() / 2) : fixed;
}

QLine handLine(QPoint c, double angle, int radius, int backRadius, bool roundHole) {
    const double sin = std::sin(angle), cos = std::cos(angle);
    const QPoint tip(roundHalfEven(c.x() + radius * sin), roundHalfEven(c.y() - radius * cos));
    const int side = roundHole ? 1 : -1;
    const QPoint tail(roundHalfEven(c.x() + side * backRadius * sin),
                      roundHalfEven(c.y() - side * backRadius * cos));
    return QLine(tail, tip);
}

QDateTime displayedTime(const QDateTime& localNow, int gmt, int localGmt) {
    // Wall-clock arithmetic, as on the date-time serial: a shift of whole hours of the face.
    const QDateTime wall(localNow.date(), localNow.time(), QTimeZone::utc());
    return wall.addSecs(qint64(gmt - localGmt) * 3600);
}

int localZoneHours(const QDateTime& localNow) {
    return roundHalfEven(localNow.offsetFromUtc() / 3600.0);
}

QRegion themeRegion(TThemeStyle style, QSize size, int roundX, int roundY) {
    const QRect rect(QPoint(0, 0), size);
    switch (style) {
    case tsCircle:
        return QRegion(rect, QRegion::Ellipse);
    case tsRoundRect: {
        // Corners cut by quarter ellipses of roundX × roundY.
        QRegion region;
        const int w = size.width(), h = size.height();
        const double rx = roundX / 2.0, ry = roundY / 2.0;
        for (int y = 0; y < h; ++y) {
            double inset = 0;
            const double dy =
                y + 0.5 < ry ? ry - (y + 0.5) : (y + 0.5 > h - ry ? y + 0.5 - (h - ry) : 0);
            if (dy > 0 && ry > 0)
                inset = rx - rx * std::sqrt(std::max(0.0, 1 - (dy * dy) / (ry * ry)));
            const int left = int(std::lround(inset));
            if (w - 2 * left > 0)
                region += QRect(left, y, w - 2 * left, 1);
        }
        return region;
    }
    case tsNone:
    case tsAuto:
        break;
    }
    return QRegion(rect);
}

std::vector<Event> tickEvents(const QTime& now, Reported& last) {
    std::vector<Event> events;
    const auto h = quint16(now.hour()), m = quint16(now.minute()), s = quint16(now.second());
    if (s != last.second) {
        events.push_back(Event::Second);
        last.second = s;
    }
    if (m != last.minute) {
        events.push_back(Event::Minute);
        last.minute = m;
    }
    if (h != last.hour) {
        events.push_back(Event::Hour);
        last.hour = h;
    }
    events.push_back(Event::Time);
    return events;
}

} // namespace clockface

void TCenter::setX(int value) {
    if (value != FX) {
        FX = value;
        FParent->invalidateFace();
    }
}
void TCenter::setY(int value) {
    if (value != FY) {
        FY = value;
        FParent->invalidateFace();
    }
}

#define VELMORA_SUBSETTER(Class, Name, Type, Field)                                                \
    void Class::set##Name(Type value) {                                                            \
        if (value != Field) {                                                                      \
            Field = value;                                                                         \
            FParent->invalidateFace();                                                             \
        }                                                                                          \
    }
VELMORA_SUBSETTER(THand, Radius, int, FRadius)
VELMORA_SUBSETTER(THand, BackRadius, int, FBackRadius)
VELMORA_SUBSETTER(THand, Width, int, FWidth)
VELMORA_SUBSETTER(THand, Color, TColor, FColor)
VELMORA_SUBSETTER(TCenterPoint, PointSize, int, FPointSize)
VELMORA_SUBSETTER(TCenterPoint, PenSize, int, FPenSize)
VELMORA_SUBSETTER(TCenterPoint, FillColor, TColor, FFillColor)
VELMORA_SUBSETTER(TCenterPoint, PenColor, TColor, FPenColor)
#undef VELMORA_SUBSETTER

TBmpClock::TBmpClock(QWidget* parent, const Clock& clock)
    : QWidget(parent), clock_(clock), FCenter(new TCenter(this)), FHourHand(new THand(this)),
      FMinuteHand(new THand(this)), FSecondHand(new THand(this)),
      FDrawCenterPoint(new TCenterPoint(this)) {
    resize(100, 100);
    setAttribute(Qt::WA_OpaquePaintEvent);
    FPicture = QImage(QStringLiteral(":/widgets/BMPCLOCK.png"));
    FStepTime.setInterval(FInterval);
    connect(&FStepTime, &QTimer::timeout, this, guarded([this] { StepTimeTimer(); }));
    FStepTime.start();
    FVerInfo = VersionText;
    const struct {
        THand* hand;
        int radius, backRadius, width;
        TColor color;
    } hands[] = {{FHourHand, 25, 6, 2, 0x008000},
                 {FMinuteHand, 30, 6, 2, 0xFF0000},
                 {FSecondHand, 38, 11, 1, 0x0000FF}};
    for (const auto& h : hands) {
        h.hand->setRadius(h.radius);
        h.hand->setBackRadius(h.backRadius);
        h.hand->setWidth(h.width);
        h.hand->setColor(h.color);
    }
    FLocalGMT = qint8(clockface::localZoneHours(clock_.now()));
}

TBmpClock::~TBmpClock() {
    FStepTime.stop();
    delete FCenter;
    delete FHourHand;
    delete FMinuteHand;
    delete FSecondHand;
    delete FDrawCenterPoint;
}

void TBmpClock::invalidateFace() {
    repaintNow();
}

void TBmpClock::repaintNow() {
    if (isVisible() && !painting_)
        repaint();
}

#define VELMORA_SETTER(Name, Type, Field, Extra)                                                   \
    void TBmpClock::set##Name(Type value) {                                                        \
        if (value == Field)                                                                        \
            return;                                                                                \
        Field = value;                                                                             \
        Extra;                                                                                     \
        repaintNow();                                                                              \
    }
VELMORA_SETTER(TransParentColor, TColor, FTransParentColor, backgroundValid_ = false)
VELMORA_SETTER(TransParent, bool, FTransparent, backgroundValid_ = false)
VELMORA_SETTER(BackGroundStyle, TBgStyle, FColorOrBmp, backgroundValid_ = false)
VELMORA_SETTER(BackGroundColor, TColor, FBgUseColor, backgroundValid_ = false)
VELMORA_SETTER(PictureStyle, TPictureStyle, FPictureStyle, backgroundValid_ = false)
VELMORA_SETTER(CenterPoint, bool, FCenterPoint, )
VELMORA_SETTER(HourHandEnabled, bool, FHourHandEnabled, )
VELMORA_SETTER(MinuteHandEnabled, bool, FMinuteHandEnabled, )
VELMORA_SETTER(SecondHandEnabled, bool, FSecondHandEnabled, )
VELMORA_SETTER(RoundHole, bool, FHoleRound, )
VELMORA_SETTER(SecJump, bool, FSecJump, )
VELMORA_SETTER(LocalGMT, qint8, FLocalGMT, )
VELMORA_SETTER(GMT, qint8, FGMTTime, )
VELMORA_SETTER(Interval, quint16, FInterval, FStepTime.setInterval(value))
VELMORA_SETTER(Active, bool, FInterActive, value ? FStepTime.start() : FStepTime.stop())
#undef VELMORA_SETTER

void TBmpClock::setPicture(const QImage& picture) {
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0)
        return;
    FPicture = picture.convertToFormat(QImage::Format_ARGB32);
    backgroundValid_ = false;
    resize(picture.size());
    repaintNow();
}

void TBmpClock::setAutoCenter(bool value) {
    if (value == FAutoCenter)
        return;
    if (value) {
        FCenter->setX(width() / 2);
        FCenter->setY(height() / 2);
    }
    FAutoCenter = value;
    repaintNow();
}

void TBmpClock::setThemeStyle(TThemeStyle value) {
    if (value == FThemeStyle)
        return;
    FThemeStyle = value;
    UpdateRegion();
}

void TBmpClock::setRoundX(int value) {
    if (value == FRoundX)
        return;
    FRoundX = value;
    UpdateRegion();
}

void TBmpClock::setRoundY(int value) {
    if (value == FRoundY)
        return;
    FRoundY = value;
    UpdateRegion();
}

QColor TBmpClock::Color() const {
    if (colorSet_)
        return color_;
    const QWidget* owner = parentWidget();
    return owner ? owner->palette().color(owner->backgroundRole())
                 : palette().color(backgroundRole());
}

void TBmpClock::setColor(const QColor& color) {
    color_ = color;
    colorSet_ = true;
    backgroundValid_ = false;
    repaintNow();
}

void TBmpClock::setAntialiased(bool on) {
    antialiased_ = on;
    repaintNow();
}

void TBmpClock::Loaded() {
    const QTime now = clock_.now().time();
    reported_ = {quint16(now.hour()), quint16(now.minute()), quint16(now.second())};
}

namespace {

// Copies `source` onto `target` at (0, 0), every pixel of `key` becoming `replacement`.
void copyReplacing(const QImage& source, QImage& target, QRgb key, QColor replacement) {
    const QRgb with = replacement.rgba();
    const int w = std::min(source.width(), target.width());
    const int h = std::min(source.height(), target.height());
    for (int y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < w; ++x)
            to[x] = (from[x] & 0xFFFFFF) == (key & 0xFFFFFF) ? with : from[x];
    }
}

} // namespace

const QImage& TBmpClock::background() {
    const QSize size(width(), height());
    if (backgroundValid_ && DisImage.size() == size)
        return DisImage;
    const QColor colour = Color();
    QImage frame(size, QImage::Format_ARGB32);
    frame.fill(colour);
    if (FColorOrBmp == bgColor) {
        QPainter painter(&frame);
        painter.setPen(colour);
        painter.setBrush(toQColor(FBgUseColor));
        painter.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    } else if (!FPicture.isNull()) {
        QImage picture;
        if (FPictureStyle == psNone) {
            picture = FPicture;
        } else {
            picture = QImage(size, QImage::Format_ARGB32);
            picture.fill(colour);
            QPainter painter(&picture);
            if (FPictureStyle == psStretch) {
                painter.drawImage(QRect(QPoint(0, 0), size), FPicture);
            } else {
                // A picture without size tiles nothing.
                for (int y = 0; FPicture.height() > 0 && y < size.height(); y += FPicture.height())
                    for (int x = 0; FPicture.width() > 0 && x < size.width(); x += FPicture.width())
                        painter.drawImage(x, y, FPicture);
            }
        }
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        if (FTransparent) {
            copyReplacing(picture, frame, toQColor(FTransParentColor).rgb(), colour);
        } else {
            QPainter painter(&frame);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, picture);
        }
    }
    DisImage = frame;
    backgroundValid_ = true;
    return DisImage;
}

QImage TBmpClock::composeFrame() {
    WorkImage = background().copy();
    {
        QPainter painter(&WorkImage);
        painter.setRenderHint(QPainter::Antialiasing, antialiased_);
        const QDateTime shown = clockface::displayedTime(clock_.now(), FGMTTime, FLocalGMT);
        const QTime t = shown.time();
        FCurAngle = clockface::hourAngle(t.hour(), t.minute());
        if (FHourHandEnabled)
            DrawHand(painter, FHourHand->Radius(), FHourHand->BackRadius(), FHourHand->Width(),
                     FHourHand->Color());
        FCurAngle = clockface::minuteAngle(t.minute());
        if (FMinuteHandEnabled)
            DrawHand(painter, FMinuteHand->Radius(), FMinuteHand->BackRadius(),
                     FMinuteHand->Width(), FMinuteHand->Color());
        FCurAngle = clockface::secondAngle(t.second(), t.msec(), FSecJump);
        if (FSecondHandEnabled)
            DrawHand(painter, FSecondHand->Radius(), FSecondHand->BackRadius(),
                     FSecondHand->Width(), FSecondHand->Color());
        if (FCenterPoint)
            DrawCenterMark(painter, FDrawCenterPoint->PointSize(), FDrawCenterPoint->PenSize(),
                           FDrawCenterPoint->PenColor(), FDrawCenterPoint->FillColor());
    }
    if (width() != FoldWidth || height() != FoldHeight) {
        FoldWidth = width();
        FoldHeight = height();
        UpdateRegion();
    }
    return WorkImage;
}

void TBmpClock::DrawHand(QPainter& painter, int Radius, int BackRadius, int Width, TColor Color) {
    const QPoint c = clockface::centre(FAutoCenter, size(), QPoint(FCenter->X(), FCenter->Y()));
    QPen pen(toQColor(Color));
    pen.setWidth(Width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(clockface::handLine(c, FCurAngle, Radius, BackRadius, FHoleRound));
}

void TBmpClock::DrawCenterMark(QPainter& painter, int PointSize, int PenSize, TColor PenColor,
                               TColor FillColor) {
    const QPoint c = clockface::centre(FAutoCenter, size(), QPoint(FCenter->X(), FCenter->Y()));
    QPen pen(toQColor(PenColor));
    pen.setWidth(PenSize);
    painter.setPen(pen);
    painter.setBrush(toQColor(FillColor));
    painter.drawEllipse(QRect(c.x() - PointSize, c.y() - PointSize, 2 * PointSize, 2 * PointSize));
}

void TBmpClock::UpdateRegion() {
    region_ = clockface::themeRegion(FThemeStyle, size(), FRoundX, FRoundY);
    if (FThemeStyle == tsNone || FThemeStyle == tsAuto)
        clearMask();
    else
        setMask(region_);
    repaintNow();
}

QRect TBmpClock::handsRect() const {
    // Where the hands and the mark lie at the time now, with room for pen widths and smoothing.
    const QPoint c = clockface::centre(FAutoCenter, size(), QPoint(FCenter->X(), FCenter->Y()));
    const QTime t = clockface::displayedTime(clock_.now(), FGMTTime, FLocalGMT).time();
    QRect area(c, QSize(1, 1));
    const struct {
        bool on;
        const THand* hand;
        double angle;
    } hands[] = {
        {FHourHandEnabled, FHourHand, clockface::hourAngle(t.hour(), t.minute())},
        {FMinuteHandEnabled, FMinuteHand, clockface::minuteAngle(t.minute())},
        {FSecondHandEnabled, FSecondHand, clockface::secondAngle(t.second(), t.msec(), FSecJump)}};
    for (const auto& h : hands) {
        if (!h.on)
            continue;
        const QLine line =
            clockface::handLine(c, h.angle, h.hand->Radius(), h.hand->BackRadius(), FHoleRound);
        const int margin = h.hand->Width() / 2 + 2;
        area |= QRect(line.p1(), line.p2()).normalized().adjusted(-margin, -margin, margin, margin);
    }
    if (FCenterPoint) {
        const int r = FDrawCenterPoint->PointSize() + FDrawCenterPoint->PenSize() + 2;
        area |= QRect(c.x() - r, c.y() - r, 2 * r + 1, 2 * r + 1);
    }
    return area;
}

void TBmpClock::StepTimeTimer() {
    // Only what moves is drawn again: where the hands were and where they are now.
    const QRect now = handsRect();
    if (isVisible() && !painting_)
        repaint(QRegion(lastHands_) | QRegion(now));
    lastHands_ = now;
    for (const clockface::Event event : clockface::tickEvents(clock_.now().time(), reported_)) {
        switch (event) {
        case clockface::Event::Second:
            if (OnSecond)
                OnSecond(this, reported_.second);
            break;
        case clockface::Event::Minute:
            if (OnMinute)
                OnMinute(this, reported_.minute);
            break;
        case clockface::Event::Hour:
            if (OnHour)
                OnHour(this, reported_.hour);
            break;
        case clockface::Event::Time:
            if (OnTime)
                OnTime(this);
            break;
        }
    }
}

void TBmpClock::paintEvent(QPaintEvent*) {
    painting_ = true;
    const QImage frame = composeFrame();
    painting_ = false;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, frame);
}

void TBmpClock::resizeEvent(QResizeEvent* event) {
    backgroundValid_ = false;
    QWidget::resizeEvent(event);
}

void TBmpClock::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        FInterActive = isEnabled();
        if (FInterActive)
            FStepTime.start();
        else
            FStepTime.stop();
        repaintNow();
    }
}

} // namespace velmora
