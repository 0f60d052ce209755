// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QWidget>
#include <functional>

namespace velmora {

class WidgetHost;

// The countdown's settings: title, target (a moment or a span from now), ring mode, tip text
// and ringtone, saved into the task file.
class TForm8 : public QDialog {
    Q_OBJECT

public:
    explicit TForm8(WidgetHost& host, QWidget* parent = nullptr);

    static inline const QString Caption = QStringLiteral("桌面倒计时设置");
    enum SaveMode { Update = 1, Create = 2 };

    // Opens the dialog filled from the countdown last read, modal to `window` (the countdown)
    // alone; it is deleted when closed. Whether it saved: saved(), once it has finished.
    static TForm8* openFor(WidgetHost& host, QWidget* window);
    // Fills the controls from the countdown last read (the save mode included).
    void fill();

    QLabel* const Label1;
    QLineEdit* const Edit_Title;
    QRadioButton* const RadioButton1;
    QDateEdit* const DateTimePicker1;
    QTimeEdit* const DateTimePicker2;
    QRadioButton* const RadioButton2;
    QComboBox* const ComboBox_Day;
    QLabel* const Label_Day;
    QComboBox* const ComboBox_Hour;
    QLabel* const Label_Hour;
    QComboBox* const ComboBox_Min;
    QLabel* const Label_Min;
    QComboBox* const ComboBox_Sec;
    QLabel* const Label_Sec;
    QLabel* const Label4;
    QRadioButton* const Button_AlwayAlarm;
    QRadioButton* const Button_OnlyAlarm;
    QRadioButton* const Button_NoAlarm;
    QRadioButton* const Button_UserDefined;
    QWidget* const Panel_UserDefined;
    QComboBox* const ComboBox_UserDefined;
    QLabel* const Label2;
    QLineEdit* const Edit_TipWord;
    QLabel* const Label3;
    QComboBox* const ComboBox_Music;
    QPushButton* const Button_Choose;
    QPushButton* const Button_Save; // its Tag is the save mode
    QPushButton* const Button_Cancel;
    int saveMode = Create;

    void RadioButton1Click();
    void RadioButton2Click();
    void Button_AlwayAlarmClick();
    void Button_UserDefinedClick();
    void ComboBox_MusicChange();
    void Button_ChooseClick();
    void Button_SaveClick();
    void Button_CancelClick() { close(); }

    bool saved() const { return saved_; }

    // Where the ringtone file is picked; empty: a file dialog. Returns the path, or nothing.
    static inline std::function<QString()> fileDialogHook;

private:
    // Appends a picked ringtone file to the list and selects it; nothing for an empty path.
    void addRingtone(const QString& path);

    WidgetHost& host_;
    bool saved_ = false;
};

// The desktop countdown's settings by what it is (the class keeps the original design's name).
using CountdownSettingsDialog = TForm8;

} // namespace velmora
