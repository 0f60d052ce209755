// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/widgets/TableClockSet.h"

#include "monitor/ErrorHandler.h"
#include "monitor/widgets/CountdownRecord.h"
#include "monitor/widgets/DesktopWindow.h"
#include "platform/Error.h"
#include "platform/FileChooser.h"
#include "platform/TimeFields.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QLocale>

namespace velmora {
namespace {

// Lets the user edit the countdown: its title, target time, ring interval, tip text and ringtone.
// openFor builds the dialog, fills it from the countdown the host remembers, and shows it without
// blocking. Button_SaveClick collects the controls into a CountdownSettings, passes it to
// saveCountdown with the host's task file, and closes the dialog if that succeeds. The ring
// interval is one number throughout: -1, -2 and -3 stand for the three fixed choices, other values
// for the custom minutes. fill decides saveMode, so it has to run before a save.
const QString DefaultMusic = QStringLiteral("默认铃声");
const QString Browse = QStringLiteral("浏览……");

// Offers from and to inclusive, but the box is editable: typed text may lie outside the range or
// be no number, so readers convert it with toInt.
QComboBox* numbers(QWidget* parent, const char* name, int from, int to) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    for (int i = from; i <= to; ++i)
        box->addItem(QString::number(i));
    return box;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Returns the widget with its own type, so that a constructor initialiser can create, name and
// store it in one expression.
template <class T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Integer text, or `def` when it is not a number.
int toInt(const QString& text, int def) {
    // Surrounding spaces are accepted; empty text, trailing letters and values too large for an
    // int all give `def`.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : def;
}

} // namespace

// Panel_UserDefined must be initialised before ComboBox_UserDefined, which takes it as its parent.
// The signals are connected at the end, once the controls have their starting values.
TForm8::TForm8(WidgetHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      Label1(label(this, "Label1", QStringLiteral("显示标题："))),
      Edit_Title(named(new QLineEdit(this), "Edit_Title")),
      RadioButton1(named(new QRadioButton(QStringLiteral("绝对时间："), this), "RadioButton1")),
      DateTimePicker1(named(new QDateEdit(this), "DateTimePicker1")),
      DateTimePicker2(named(new QTimeEdit(this), "DateTimePicker2")),
      RadioButton2(named(new QRadioButton(QStringLiteral("相对时间："), this), "RadioButton2")),
      ComboBox_Day(numbers(this, "ComboBox_Day", 0, 31)),
      Label_Day(label(this, "Label_Day", QStringLiteral("天"))),
      ComboBox_Hour(numbers(this, "ComboBox_Hour", 0, 23)),
      Label_Hour(label(this, "Label_Hour", QStringLiteral("时"))),
      ComboBox_Min(numbers(this, "ComboBox_Min", 0, 59)),
      Label_Min(label(this, "Label_Min", QStringLiteral("分"))),
      ComboBox_Sec(numbers(this, "ComboBox_Sec", 0, 59)),
      Label_Sec(label(this, "Label_Sec", QStringLiteral("秒"))),
      Label4(label(this, "Label4", QStringLiteral("闹铃间隔："))),
      Button_AlwayAlarm(
          named(new QRadioButton(QStringLiteral("不间断"), this), "Button_AlwayAlarm")),
      Button_OnlyAlarm(
          named(new QRadioButton(QStringLiteral("响铃一次"), this), "Button_OnlyAlarm")),
      Button_NoAlarm(named(new QRadioButton(QStringLiteral("静音"), this), "Button_NoAlarm")),
      Button_UserDefined(
          named(new QRadioButton(QStringLiteral("自定义"), this), "Button_UserDefined")),
      Panel_UserDefined(named(new QWidget(this), "Panel_UserDefined")),
      ComboBox_UserDefined(numbers(Panel_UserDefined, "ComboBox_UserDefined", 1, 60)),
      Label2(label(this, "Label2", QStringLiteral("提示文字："))),
      Edit_TipWord(named(new QLineEdit(this), "Edit_TipWord")),
      Label3(label(this, "Label3", QStringLiteral("提醒铃声："))),
      ComboBox_Music(named(new QComboBox(this), "ComboBox_Music")),
      Button_Choose(named(new QPushButton(QStringLiteral("选择"), this), "Button_Choose")),
      Button_Save(named(new QPushButton(QStringLiteral("确定"), this), "Button_Save")),
      Button_Cancel(named(new QPushButton(QStringLiteral("取消"), this), "Button_Cancel")),
      host_(host) {
    setWindowTitle(Caption);
    // The placement below repeats 433 and 254 as plain numbers, so a new size has to be changed
    // there as well.
    setFixedSize(433, 254);

    // The two groups of radio buttons exclude each other only within the group.
    auto* target = new QButtonGroup(this);
    // All six buttons have the dialog as parent, and radio buttons with one parent exclude each
    // other by default. Without the groups, choosing a ring option would clear the choice between
    // absolute and relative time.
    target->addButton(RadioButton1);
    target->addButton(RadioButton2);
    auto* ring = new QButtonGroup(this);
    for (QRadioButton* b :
         {Button_AlwayAlarm, Button_OnlyAlarm, Button_NoAlarm, Button_UserDefined})
        ring->addButton(b);
    RadioButton1->setChecked(true);
    Button_AlwayAlarm->setChecked(true);

    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // A date picker, with its calendar (by the arrow, F4 or Alt+Down) in Chinese.
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    Label1->setBuddy(Edit_Title);
    Label2->setBuddy(Edit_TipWord);
    DateTimePicker1->setAccessibleName(QStringLiteral("绝对时间的日期"));
    DateTimePicker2->setAccessibleName(QStringLiteral("绝对时间的时刻"));
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    const QDateTime now = host_.clock().now();
    DateTimePicker1->setDate(now.date());
    DateTimePicker2->setTime(now.time());
    for (QDateTimeEdit* edit : {static_cast<QDateTimeEdit*>(DateTimePicker1),
                                static_cast<QDateTimeEdit*>(DateTimePicker2)})
        acceptTypedTimes(edit);
    // The same 5 minutes that Button_UserDefinedClick and Button_SaveClick fall back to.
    ComboBox_UserDefined->setEditText(QStringLiteral("5"));
    // The order matters: ComboBox_MusicChange expects the browse entry at index 1, and ringtones
    // are appended after these two.
    ComboBox_Music->addItems({DefaultMusic, Browse});

    auto* every = new QLabel(QStringLiteral("每"), Panel_UserDefined);
    auto* minutes = new QLabel(QStringLiteral("分钟"), Panel_UserDefined);

    // Rows of controls, placed left to right at their natural sizes.
    constexpr int Margin = 10, Gap = 6, Pitch = 29;
    // Centres each widget in a band of 25 pixels and returns the next free x. Row 3 starts at y =
    // 8 + 3 * 29 = 95, so a control 21 high lands at 95 + (25 - 21) / 2 = 97. adjustSize keeps to
    // fixed widths, which is why those are set before the rows are placed.
    auto row = [&](int index, std::initializer_list<QWidget*> widgets, int x = 10) {
        const int y = 8 + index * Pitch;
        for (QWidget* w : widgets) {
            w->adjustSize();
            w->move(x, y + (Pitch - 4 - w->height()) / 2);
            x += w->width() + Gap;
        }
        return x;
    };
    // Gives 433 - 20 - 80 = 333; starting at x = 90 the field ends at 423, one margin short of the
    // right edge.
    Edit_Title->setFixedWidth(433 - 2 * Margin - 80);
    Edit_TipWord->setFixedWidth(433 - 2 * Margin - 80);
    DateTimePicker1->setFixedWidth(120);
    DateTimePicker2->setFixedWidth(96);
    for (QComboBox* box : {ComboBox_Day, ComboBox_Hour, ComboBox_Min, ComboBox_Sec})
        box->setFixedWidth(56);
    ComboBox_UserDefined->setFixedWidth(56);
    ComboBox_Music->setFixedWidth(180);
    const int field = 80 + Margin;
    row(0, {Label1});
    row(0, {Edit_Title}, field);
    row(1, {RadioButton1});
    row(1, {DateTimePicker1, DateTimePicker2}, field + 14);
    row(2, {RadioButton2});
    row(2,
        {ComboBox_Day, Label_Day, ComboBox_Hour, Label_Hour, ComboBox_Min, Label_Min, ComboBox_Sec,
         Label_Sec},
        field + 14);
    row(3, {Label4});
    row(3, {Button_AlwayAlarm, Button_OnlyAlarm, Button_NoAlarm, Button_UserDefined}, field);
    // The custom interval's panel.
    every->adjustSize();
    minutes->adjustSize();
    ComboBox_UserDefined->adjustSize();
    const int h = ComboBox_UserDefined->height();
    every->move(0, (h - every->height()) / 2);
    ComboBox_UserDefined->move(every->width() + Gap, 0);
    minutes->move(ComboBox_UserDefined->x() + ComboBox_UserDefined->width() + Gap,
                  (h - minutes->height()) / 2);
    Panel_UserDefined->resize(minutes->x() + minutes->width(), h);
    row(4, {Panel_UserDefined}, field);
    // Hidden to match the ring option checked above; Button_UserDefinedClick brings it back.
    Panel_UserDefined->hide();
    row(5, {Label2});
    row(5, {Edit_TipWord}, field);
    row(6, {Label3});
    row(6, {ComboBox_Music, Button_Choose}, field);
    Button_Save->adjustSize();
    Button_Cancel->adjustSize();
    Button_Cancel->move(433 - Margin - Button_Cancel->width(), 254 - 8 - Button_Cancel->height());
    // Measured from the cancel button, which therefore has to be in its place already.
    Button_Save->move(Button_Cancel->x() - Gap - Button_Save->width(), Button_Cancel->y());
    // setChecked does not emit clicked, so the enabled state for the preselected absolute time has
    // to be set by hand.
    RadioButton1Click();

    // clicked comes from the user, not from setChecked. Code that checks a button itself, as fill
    // does, must also call the matching handler.
    connect(RadioButton1, &QRadioButton::clicked, this, guarded([this] { RadioButton1Click(); }));
    connect(RadioButton2, &QRadioButton::clicked, this, guarded([this] { RadioButton2Click(); }));
    for (QRadioButton* b : {Button_AlwayAlarm, Button_OnlyAlarm, Button_NoAlarm})
        connect(b, &QRadioButton::clicked, this, guarded([this] { Button_AlwayAlarmClick(); }));
    connect(Button_UserDefined, &QRadioButton::clicked, this,
            guarded([this] { Button_UserDefinedClick(); }));
    // This signal, unlike clicked, is also sent when code changes the selection, so fill and
    // addRingtone block it around their own changes.
    connect(ComboBox_Music, &QComboBox::currentIndexChanged, this,
            guarded([this] { ComboBox_MusicChange(); }));
    connect(Button_Choose, &QPushButton::clicked, this, guarded([this] { Button_ChooseClick(); }));
    connect(Button_Save, &QPushButton::clicked, this, guarded([this] { Button_SaveClick(); }));
    connect(Button_Cancel, &QPushButton::clicked, this, guarded([this] { Button_CancelClick(); }));
}

// Copies the remembered countdown into the controls. Where the record has no usable target kind or
// moment, the constructor's choices stay: absolute time, set to now.
void TForm8::fill() {
    const WidgetHost::CountdownMemory& memory = host_.countdownMemory;
    const CountdownRecord& r = memory.record;
    // Without a countdown read earlier, the save is told to create one instead of updating it.
    saveMode = memory.found ? Update : Create;
    if (r.Way == QLatin1String("1")) {
        RadioButton1->setChecked(true);
        RadioButton1Click();
        if (r.Target.isValid()) {
            DateTimePicker1->setDate(r.Target.date());
            DateTimePicker2->setTime(r.Target.time());
        }
    } else if (r.Way == QLatin1String("2")) {
        RadioButton2->setChecked(true);
        RadioButton2Click();
    }
    // The default ringtone is already the first item; another one is appended behind the two fixed
    // entries and selected.
    if (r.Music != DefaultMusic) {
        const QSignalBlocker quiet(ComboBox_Music);
        ComboBox_Music->addItem(r.Music);
        ComboBox_Music->setCurrentIndex(ComboBox_Music->count() - 1);
    }
    Edit_Title->setText(r.Title);
    Edit_TipWord->setText(r.TipWord);
    // Splits the total into days and remainders: 93784 seconds become 1 day, 2 hours, 3 minutes
    // and 4 seconds. Days are not wrapped, so they may exceed the 31 offered in the list.
    ComboBox_Day->setEditText(QString::number(r.SumSec / 86400));
    ComboBox_Hour->setEditText(QString::number((r.SumSec / 3600) % 24));
    ComboBox_Min->setEditText(QString::number((r.SumSec / 60) % 60));
    ComboBox_Sec->setEditText(QString::number(r.SumSec % 60));
    // Has to precede Button_UserDefinedClick, which replaces a negative code in the box by 5. The
    // user then finds a sensible number on switching to the custom interval later.
    ComboBox_UserDefined->setEditText(r.AlarmBetween);
    Button_UserDefined->setChecked(true);
    Button_UserDefinedClick();
    // Reads the record, not the box, whose text may just have been replaced. Text that is no
    // number counts as -3, silent. Any value without a case, such as 10, keeps the custom choice
    // made above and its visible panel.
    switch (toInt(r.AlarmBetween, -3)) {
    case -3:
        Button_NoAlarm->setChecked(true);
        Button_AlwayAlarmClick();
        break;
    case -2:
        Button_OnlyAlarm->setChecked(true);
        Button_AlwayAlarmClick();
        break;
    case -1:
        Button_AlwayAlarm->setChecked(true);
        Button_AlwayAlarmClick();
        break;
    default:
        break;
    }
}

// Fills the dialog before it is shown, then returns while it is still open. The dialog deletes
// itself on closing, so the caller must not delete the returned pointer or use it after that.
TForm8* TForm8::openFor(WidgetHost& host, QWidget* window) {
    auto* dialog = new TForm8(host, window);
    dialog->fill();
    showSettingsDialog(dialog);
    return dialog;
}

// Changes just which fields can be edited. Their values stay, so switching between the two kinds
// of target loses nothing, and checking the radio button is left to the caller.
void TForm8::RadioButton1Click() {
    DateTimePicker1->setEnabled(true);
    DateTimePicker2->setEnabled(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ComboBox_Day, ComboBox_Hour, ComboBox_Min, ComboBox_Sec,
                                         Label_Day, Label_Hour, Label_Min, Label_Sec})
        w->setEnabled(false);
}

void TForm8::RadioButton2Click() {
    DateTimePicker1->setEnabled(false);
    DateTimePicker2->setEnabled(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ComboBox_Day, ComboBox_Hour, ComboBox_Min, ComboBox_Sec,
                                         Label_Day, Label_Hour, Label_Min, Label_Sec})
        w->setEnabled(true);
}

// Serves the three fixed ring options. The number in the hidden box is kept for a return to the
// custom one.
void TForm8::Button_AlwayAlarmClick() {
    Panel_UserDefined->hide();
}

void TForm8::Button_UserDefinedClick() {
    Panel_UserDefined->show();
    // A leading minus means the box holds one of the fixed options' codes, which would make no
    // sense as minutes.
    if (ComboBox_UserDefined->currentText().startsWith(QLatin1Char('-')))
        ComboBox_UserDefined->setEditText(QStringLiteral("5"));
}

void TForm8::ComboBox_MusicChange() {
    // The text is compared as well as the index, so an entry opens the chooser only if it really
    // is the browse item.
    if (ComboBox_Music->currentIndex() == 1 && ComboBox_Music->currentText() == Browse)
        Button_ChooseClick();
}

void TForm8::Button_ChooseClick() {
    // When set, the hook supplies the path at once in place of the chooser; an empty path then
    // acts like a cancelled choice.
    if (fileDialogHook) {
        addRingtone(fileDialogHook());
        return;
    }
    // Modal to this dialog alone, as the dialog is to its window.
    QFileDialog* chooser =
        makeFileChooser(this, QString(), QStringLiteral("支持的格式 (*.wav *.mp3);;所有文件 (*)"));
    // Nothing here keeps the chooser, so it has to free itself when it closes.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    connect(chooser, &QFileDialog::fileSelected, this, &TForm8::addRingtone);
    // Returns at once; the path arrives later through fileSelected. A cancelled chooser sends no
    // such signal, and the list stays as it was.
    chooser->show();
}

void TForm8::addRingtone(const QString& path) {
    if (path.isEmpty())
        return;
    // Adding to a list that already has a selection does not move it, so the new entry is selected
    // separately below. Choosing the same file twice adds it twice.
    ComboBox_Music->addItem(path);
    const QSignalBlocker quiet(ComboBox_Music);
    ComboBox_Music->setCurrentIndex(ComboBox_Music->count() - 1);
}

void TForm8::Button_SaveClick() {
    // A field that holds no number counts as 0. For example, 0 days, 1 hour, 30 minutes and 0
    // seconds give 5400.
    const int sumSec = toInt(ComboBox_Day->currentText(), 0) * 86400 +
                       toInt(ComboBox_Hour->currentText(), 0) * 3600 +
                       toInt(ComboBox_Min->currentText(), 0) * 60 +
                       toInt(ComboBox_Sec->currentText(), 0);
    CountdownSettings s;
    s.title = Edit_Title->text();
    s.relative = RadioButton2->isChecked();
    // Read once, so that a relative countdown's start and the time given to saveCountdown are the
    // same instant.
    const QDateTime now = host_.clock().now();
    s.moment = s.relative ? now : QDateTime(DateTimePicker1->date(), DateTimePicker2->time());
    s.sumSec = sumSec;
    // These codes must match the cases in fill, or a saved choice would come back as a different
    // one. A custom interval that is no number is saved as 5.
    if (Button_AlwayAlarm->isChecked())
        s.alarmBetween = -1;
    else if (Button_OnlyAlarm->isChecked())
        s.alarmBetween = -2;
    else if (Button_NoAlarm->isChecked())
        s.alarmBetween = -3;
    else
        s.alarmBetween = toInt(ComboBox_UserDefined->currentText(), 5);
    s.tipWord = Edit_TipWord->text();
    s.music = ComboBox_Music->currentText();
    try {
        const QDateTime target = saveCountdown(host_.taskFile(), s, saveMode == Create, now);
        // For a relative countdown the pickers take over the moment that saveCountdown worked out;
        // for an absolute one they already hold the user's entry.
        if (s.relative && target.isValid()) {
            DateTimePicker1->setDate(target.date());
            DateTimePicker2->setTime(target.time());
        }
    } catch (const Error& error) {
        showError(error.text()); // nothing was written; the dialog stays
        return;
    }
    // Set before close(), so that code running on closing already sees that the save succeeded.
    saved_ = true;
    close();
}

} // namespace velmora
