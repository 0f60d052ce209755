// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/widgets/NumClock.h"

#include "core/IniFile.h"
#include "core/SettingKeys.h"
#include "monitor/ErrorHandler.h"
#include "monitor/widgets/TableSet.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

// Draws and drives the digital desktop clock: a green rounded panel with LED digits and three
// labels on top. The functions in numclock turn a time or date into text and touch no widget. Once
// a second NumClockTimerProc reads the host's clock and hands those texts to the controls. Tag
// links the two halves: showMore loads it from the settings when the window is shown, and the
// timer uses it to choose the 12 or 24 hour form. The date and weekday labels stay empty until the
// first tick, one second after construction.
QImage roundedPanel(QSize size) {
    QImage panel(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this the corners outside the rounded rectangle
    // would hold garbage instead of being see-through.
    panel.fill(Qt::transparent);
    QPainter painter(&panel);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(99, 205, 18));
    painter.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 6, 6);
    return panel;
}

TImage::TImage(QWidget* parent, const QImage& picture) : QWidget(parent), picture_(picture) {
    resize(picture.size());
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode copies the picture's alpha as it is. The default mode would blend the
    // transparent corners over whatever is already there and lose them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture_);
}

namespace numclock {

std::optional<QString> ledText(const QTime& time, int hourStyle) {
    if (hourStyle == 24)
        return time.toString(QStringLiteral("HH:mm:ss"));
    if (hourStyle != 12)
        return std::nullopt;
    // Hours 0 and 12 both read 12, and 13 to 23 wrap to 1 to 11: 00:05:09 gives "12:05:09" and
    // 15:04:05 gives "03:04:05".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2:%3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString dateText(const QDate& date) {
    return QStringLiteral("%1年%2月%3日")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString weekdayText(const QDate& date) {
    // In Chinese whatever the system's locale, as every other text of the clock.
    return QLocale(QLocale::Chinese, QLocale::China).dayName(date.dayOfWeek(), QLocale::LongFormat);
}

QString amPmText(const QTime& time, int hourStyle) {
    // A 24-hour clock needs no half of the day.
    if (hourStyle == 24)
        return {};
    // Noon itself counts as 下午. Unlike ledText, which gives nothing for an unknown style, this
    // treats any style but 24 as a 12-hour clock.
    return time.hour() < 12 ? QStringLiteral("上午") : QStringLiteral("下午");
}

} // namespace numclock

namespace {

QLabel* label(QWidget* parent, const char* name, QPoint at, int pixelSize, const char* colour) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // The label's own style: the application's style sheet sets every widget's font.
    l->setStyleSheet(QStringLiteral("QLabel { font-family: \"Microsoft YaHei\", \"WenQuanYi Micro "
                                    "Hei\", sans-serif; font-weight: bold; font-size: %1px; "
                                    "color: %2; background: transparent; }")
                         .arg(pixelSize)
                         .arg(QLatin1String(colour)));
    l->move(at);
    l->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    return l;
}

TLEDFontNum* led(QWidget* parent, QPoint at, int space, const QString& text) {
    auto* l = new TLEDFontNum(parent);
    l->setObjectName(QStringLiteral("LEDFontNum1"));
    l->move(at);
    l->setOffSetX(2);
    l->setOffSetY(2);
    l->setThick(4);
    l->setSpace(space);
    l->setWordWidth(17);
    l->setWordHeight(29);
    // The panel's green with blue in the high byte: 0x12, 0xCD, 0x63 are 18, 205 and 99, the
    // reverse of roundedPanel's QColor(99, 205, 18). Change both together, or the digits sit on a
    // visible patch.
    l->setBGColor(0x12CD63);
    l->setLightColor(0xFFFFFF);
    l->setDarkColor(0x4A424A);
    l->setText(text);
    // The 2, 2, 17 and 29 repeat the offsets and digit size set above and have to follow them.
    l->resize(ledfont::autoSize(int(ledfont::layout(text).cells.size()), 2, 2, 17, 29, space));
    return l;
}

} // namespace

// Each comma expression first creates a shared menu item, then reads it back for the constant
// member. Members are initialised in the header's order, which therefore sets the order of the
// menu, and puts Image1 beneath the digits and labels created after it.
TForm9::TForm9(WidgetHost& host)
    : DesktopWindow(host, DesktopWidget::NumClock, NumClockPlacement, Caption, QSize(200, 75)),
      Image1(new TImage(this, roundedPanel(QSize(200, 75)))),
      LEDFontNum1(led(this, QPoint(8, 31), 6, QStringLiteral("   "))),
      Label1(label(this, "Label1", QPoint(21, 6), 19, "#ffff00")),
      Label2(label(this, "Label2", QPoint(144, 31), 12, "#fffbf0")),
      Label3(label(this, "Label3", QPoint(144, 46), 13, "#fffbf0")),
      N1((addTopmost(), topmostItem())), N4((addFix(), fixItem())),
      N2((addHide(QStringLiteral("隐藏")), hideItem())), N3(addItem(QStringLiteral("个性设置"))),
      N5((addMain(), mainItem())) {
    Image1->setObjectName(QStringLiteral("Image1"));
    connect(N3, &QAction::triggered, this, guarded([this] { N3Click(); }));
    setWindowOpacity(235 / 255.0);
    setShape(Image1->picture());
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, guarded([this] { NumClockTimerProc(); }));
    timer.start();
    // Comes last because it sets the captions of the menu items, which must exist by then.
    FormCreate();
}

void TForm9::showMore() {
    IniFile& config = host().config();
    Tag = readIntegerSetting(config, Setting::NumClockHourStyle);
    // Just the low byte counts, so the opacity stays within 0 to 1: 255 is opaque, while a stored
    // 300 becomes 44.
    const int alpha = readIntegerSetting(config, Setting::NumClockAlphaBlend) & 0xFF;
    setWindowOpacity(alpha / 255.0);
}

void TForm9::NumClockTimerProc() {
    // One reading serves all the texts, so the date and the time cannot disagree when a tick falls
    // at midnight.
    const QDateTime now = host().clock().now();
    // With a style other than 12 or 24 the digits keep their last text, while the labels still
    // update.
    if (const std::optional<QString> text = numclock::ledText(now.time(), Tag))
        LEDFontNum1->setText(*text);
    Label1->setText(numclock::dateText(now.date()));
    // No layout manages the labels, so each must be resized to its new text or it would be cut at
    // the old width.
    Label1->adjustSize();
    Label2->setText(numclock::weekdayText(now.date()));
    Label2->adjustSize();
    Label3->setText(numclock::amPmText(now.time(), Tag));
    Label3->adjustSize();
}

void TForm9::N3Click() {
    showSettingsDialog(new TForm10(TForm10::ForNumClock, host().config(), this, this));
}

} // namespace velmora
