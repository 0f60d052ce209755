// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/widgets/CountDown.h"

#include "core/IniFile.h"
#include "core/SettingKeys.h"
#include "core/TaskFields.h"
#include "core/TaskFile.h"
#include "monitor/ErrorHandler.h"
#include "monitor/widgets/TableClockSet.h"
#include "monitor/widgets/TableSet.h"

#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QLocale>

namespace velmora {

TForm7::TForm7(WidgetHost& host)
    : DesktopWindow(host, DesktopWidget::CountDown, CountDownPlacement, Caption, QSize(240, 76)),
      Image1(new TImage(this, roundedPanel(QSize(240, 75)))), LEDFontNum1(new TLEDFontNum(this)),
      Label1(new QLabel(QStringLiteral("距2012年玛雅预言还有"), this)),
      N3((addTopmost(), topmostItem())), N5((addFix(), fixItem())),
      N1((addHide(QStringLiteral("隐藏")), hideItem())), N2(addItem(QStringLiteral("设置"))),
      N4(addItem(QStringLiteral("个性设置"))), N6((addMain(), mainItem())) {
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->resize(240, 73);
    LEDFontNum1->setObjectName(QStringLiteral("LEDFontNum1"));
    LEDFontNum1->move(16, 33);
    LEDFontNum1->setOffSetX(2);
    LEDFontNum1->setOffSetY(2);
    LEDFontNum1->setThick(4);
    LEDFontNum1->setSpace(4);
    LEDFontNum1->setWordWidth(17);
    LEDFontNum1->setWordHeight(29);
    LEDFontNum1->setBGColor(0x12CD63);
    LEDFontNum1->setLightColor(0xFFFFFF);
    LEDFontNum1->setDarkColor(0x4A424A);
    LEDFontNum1->setText(QStringLiteral("000-00:00:00"));
    LEDFontNum1->resize(210, 33);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral(
        "QLabel { font-family: \"Microsoft YaHei\", \"WenQuanYi Micro Hei\", sans-serif; "
        "font-weight: bold; font-size: 16px; color: #ffff00; background: transparent; }"));
    // A dark rim keeps the yellow title legible on the green face.
    auto* rim = new QGraphicsDropShadowEffect(Label1);
    rim->setColor(QColor(0x10, 0x30, 0x00));
    rim->setOffset(1, 1);
    rim->setBlurRadius(3);
    Label1->setGraphicsEffect(rim);
    Label1->move(40, 8);
    Label1->adjustSize();
    connect(N2, &QAction::triggered, this, guarded([this] { N2Click(); }));
    connect(N4, &QAction::triggered, this, guarded([this] { N4Click(); }));
    setWindowOpacity(210 / 255.0);
    // The picture shows its top 73 rows; the rest of the window is see-through.
    setShape(Image1->picture().copy(0, 0, 240, 73).copy(0, 0, 240, 76));
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, guarded([this] { CountDownTimerProc(); }));
    FormCreate();
}

void TForm7::showMore() {
    const int alpha = readIntegerSetting(host().config(), Setting::CountDownAlphaBlend) & 0xFF;
    setWindowOpacity(alpha / 255.0);
    readRecord();
}

void TForm7::readRecord() {
    timer.stop();
    ticker_.reset();
    WidgetHost::CountdownMemory& memory = host().countdownMemory;
    const QDateTime now = host().clock().now();
    // A task file that does not read is reported by the schedule build; the countdown goes on
    // with what it read last.
    if (std::optional<CountdownRecord> stored = readCountdown(host().taskFile())) {
        memory.record = std::move(*stored);
        memory.found = true;
    }
    if (!memory.found)
        // No desktop countdown of its own: the manager's countdown that ends next, else the
        // next college entrance examination.
        memory.record =
            nextCountdownTask(host().taskFile(), now).value_or(CountdownRecord::defaults(now));
    const CountdownRecord& record = memory.record;
    if (!record.Target.isValid()) {
        // The stored moment is no number: say so, and count nothing.
        showError(describeBadCountdownMoment(QDir::toNativeSeparators(host().taskFile().path()),
                                             record.DateTime));
        return;
    }
    Label1->setText(record.Title);
    Label1->adjustSize();
    Label1->move((width() - Label1->width()) / 2, Label1->y());
    ticker_ = std::make_unique<CountdownTicker>(record.Target, now);
    timer.start();
}

void TForm7::CountDownTimerProc() {
    if (!ticker_)
        return;
    const CountdownTicker::Tick tick = ticker_->tick(host().clock().now());
    if (tick.display)
        LEDFontNum1->setText(*tick.display);
    if (tick.stop)
        timer.stop();
    // A manager's countdown task rings through the schedule.
    if (tick.ring && !host().countdownMemory.record.fromTask) {
        const CountdownRecord& record = host().countdownMemory.record;
        bool ok = false;
        int ringMode = record.AlarmBetween.trimmed().toInt(&ok);
        if (!ok)
            ringMode = 1;
        host().AlarmWork(QStringLiteral("桌面倒计时"), record.Target, 0, ringMode, record.TipWord,
                         record.Music);
    }
}

void TForm7::N2Click() {
    // A save replaces this window (and the dialog with it) by a new one, which reads what was
    // saved.
    TForm8* dialog = TForm8::openFor(host(), this);
    connect(dialog, &QDialog::finished, dialog, [dialog, &owner = host()] {
        if (dialog->saved())
            owner.recreate(DesktopWidget::CountDown);
    });
}

void TForm7::N4Click() {
    showSettingsDialog(new TForm10(TForm10::ForCountDown, host().config(), this, this));
}

} // namespace velmora
