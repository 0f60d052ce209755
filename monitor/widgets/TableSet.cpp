#include "monitor/widgets/TableSet.h"

#include "core/IniFile.h"
#include "core/SettingKeys.h"
#include "monitor/ErrorHandler.h"
#include "monitor/widgets/NumClock.h"

#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <cmath>

namespace velmora {
namespace {

int opacityOf(const QWidget* window) {
    return window ? int(std::lround(window->windowOpacity() * 255)) : 255;
}

} // namespace

TForm10::TForm10(Mode mode, IniFile& config, QWidget* window, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      Tag(mode), Label_AlphaBlend(new QLabel(QStringLiteral("透明度："), this)),
      TrackBar1(new QSlider(Qt::Horizontal, this)),
      sLabel1(new QLabel(QStringLiteral("小时制："), this)),
      Radio_12(new QRadioButton(QStringLiteral("12小时制"), this)),
      Radio_24(new QRadioButton(QStringLiteral("24小时制"), this)),
      Button_SaveAndGo(new QPushButton(QStringLiteral("应用"), this)),
      Button_Save(new QPushButton(QStringLiteral("保存"), this)),
      Button_Cancel(new QPushButton(QStringLiteral("取消"), this)), config_(config),
      window_(window) {
    setWindowTitle(Caption);
    setFixedSize(348, 103);
    Label_AlphaBlend->setObjectName(QStringLiteral("Label_AlphaBlend"));
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setAccessibleName(QStringLiteral("透明度"));
    sLabel1->setObjectName(QStringLiteral("sLabel1"));
    Radio_12->setObjectName(QStringLiteral("Radio_12"));
    Radio_24->setObjectName(QStringLiteral("Radio_24"));
    Button_SaveAndGo->setObjectName(QStringLiteral("Button_SaveAndGo"));
    Button_Save->setObjectName(QStringLiteral("Button_Save"));
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    // Opacity as the settings allow it (both widgets' keys share the range).
    const SettingKey& opacity = settingKey(Setting::NumClockAlphaBlend);
    TrackBar1->setRange(opacity.minimum, opacity.maximum);
    Radio_12->setChecked(true);

    // Rows: the opacity, the hour style, the buttons.
    Label_AlphaBlend->adjustSize();
    sLabel1->adjustSize();
    const int labelsRight = std::max(Label_AlphaBlend->width(), sLabel1->width()) + 14;
    Label_AlphaBlend->move(12, 10);
    TrackBar1->setGeometry(labelsRight, 8, 348 - labelsRight - 12, 22);
    sLabel1->move(12, 38);
    Radio_12->adjustSize();
    Radio_24->adjustSize();
    Radio_12->move(labelsRight, 36);
    Radio_24->move(labelsRight + Radio_12->width() + 16, 36);
    int x = 348;
    for (QPushButton* button : {Button_Cancel, Button_Save, Button_SaveAndGo}) {
        button->adjustSize();
        x -= button->width() + 10;
        button->move(x, 103 - button->height() - 8);
    }

    connect(TrackBar1, &QSlider::valueChanged, this, guarded([this] { TrackBar1Change(); }));
    connect(TrackBar1, &QSlider::sliderPressed, this, &TForm10::showPositionTip);
    connect(TrackBar1, &QSlider::sliderMoved, this, &TForm10::showPositionTip);
    connect(TrackBar1, &QSlider::sliderReleased, this, [] { QToolTip::hideText(); });
    connect(Radio_12, &QRadioButton::clicked, this, guarded([this] { Radio_12Click(); }));
    connect(Radio_24, &QRadioButton::clicked, this, guarded([this] { Radio_12Click(); }));
    connect(Button_SaveAndGo, &QPushButton::clicked, this,
            guarded([this] { Button_SaveAndGoClick(); }));
    connect(Button_Save, &QPushButton::clicked, this, guarded([this] { Button_SaveClick(); }));
    connect(Button_Cancel, &QPushButton::clicked, this, guarded([this] { Button_CancelClick(); }));
}

void TForm10::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm10::FormShow() {
    {
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setValue(opacityOf(window_));
    }
    if (Tag == ForNumClock) {
        if (auto* clock = qobject_cast<TForm9*>(window_.data()); clock && clock->Tag == 24)
            Radio_24->setChecked(true);
    } else {
        sLabel1->hide();
        Radio_12->hide();
        Radio_24->hide();
    }
    saved_ = false;
}

void TForm10::TrackBar1Change() {
    if (window_)
        window_->setWindowOpacity(TrackBar1->value() / 255.0);
    saved_ = false;
}

void TForm10::showPositionTip() {
    QStyleOptionSlider option;
    option.initFrom(TrackBar1);
    option.orientation = TrackBar1->orientation();
    option.minimum = TrackBar1->minimum();
    option.maximum = TrackBar1->maximum();
    option.sliderPosition = TrackBar1->sliderPosition();
    option.sliderValue = TrackBar1->value();
    option.upsideDown = TrackBar1->invertedAppearance();
    const QRect thumb = TrackBar1->style()->subControlRect(QStyle::CC_Slider, &option,
                                                           QStyle::SC_SliderHandle, TrackBar1);
    // The tip's corner goes just below the thumb's middle: it never covers the thumb.
    const QPoint below = TrackBar1->mapToGlobal(QPoint(thumb.center().x(), thumb.bottom()));
    QToolTip::showText(below, QString::number(TrackBar1->sliderPosition()), TrackBar1);
}

void TForm10::Button_SaveAndGoClick() {
    if (Tag == ForNumClock) {
        const int style = Radio_24->isChecked() ? 24 : 12;
        if (auto* clock = qobject_cast<TForm9*>(window_.data()))
            clock->Tag = style;
        writeIntegerSetting(config_, Setting::NumClockHourStyle, style);
        writeIntegerSetting(config_, Setting::NumClockAlphaBlend, TrackBar1->value());
    } else {
        writeIntegerSetting(config_, Setting::CountDownAlphaBlend, TrackBar1->value());
    }
    saved_ = true;
    const QString caption = QStringLiteral("提示"), text = QStringLiteral("保存成功！");
    if (messageBoxHook) {
        messageBoxHook(caption, text);
    } else {
        // Owned by no window and modal to none: "保存" closes the dialog under it, and a ringing
        // alarm stays in reach.
        auto* box = new QMessageBox(QMessageBox::Question, caption, text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    }
}

void TForm10::Button_SaveClick() {
    if (!saved_)
        Button_SaveAndGoClick();
    close();
}

} // namespace velmora
