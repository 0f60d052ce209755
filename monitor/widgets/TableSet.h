// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <functional>

namespace velmora {

class IniFile;

// The personal settings of the digital clock (opacity, 12 or 24 hours) or of the countdown
// (opacity only). The opacity previews on the window at once.
class TForm10 : public QDialog {
    Q_OBJECT

public:
    enum Mode { ForNumClock = 1, ForCountDown = 2 };
    // `window` is the digital clock (ForNumClock) or the countdown (ForCountDown).
    TForm10(Mode mode, IniFile& config, QWidget* window, QWidget* parent = nullptr);

    static inline const QString Caption = QStringLiteral("个性设置");

    int Tag;
    QLabel* const Label_AlphaBlend;
    QSlider* const TrackBar1;
    QLabel* const sLabel1;
    QRadioButton* const Radio_12;
    QRadioButton* const Radio_24;
    QPushButton* const Button_SaveAndGo;
    QPushButton* const Button_Save;
    QPushButton* const Button_Cancel;

    void FormShow();
    void TrackBar1Change();
    // While the thumb is dragged, its value shows in a tip below it.
    void showPositionTip();
    void Radio_12Click() { saved_ = false; }
    void Button_SaveAndGoClick();
    void Button_SaveClick();
    void Button_CancelClick() { close(); }

    // Where "保存成功！" goes; empty: a message box.
    static inline std::function<void(const QString& caption, const QString& text)> messageBoxHook;

protected:
    void showEvent(QShowEvent* event) override;

private:
    IniFile& config_;
    QPointer<QWidget> window_;
    bool saved_ = false;
};

// The personal settings of a desktop widget by what it is (the class keeps the original design's
// name).
using WidgetSettingsDialog = TForm10;

} // namespace velmora
