// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/TaskForm.h"

#include "core/Cycles.h"
#include "core/Lunar.h"
#include "platform/FileChooser.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace velmora {
namespace {

// Builds the input widgets of the task dialog and decides which of them are seen. buildTaskForm()
// runs a TaskFormBuilder, whose methods create the widgets, store them in the TaskForm and add
// each field with its label as a row of one grid. The labels map ties a field to its label, and
// showRows() uses it to show or hide both together for the chosen kind and repetition.
// markInvalid() marks a refused field, either by a style property or by an InvalidFrame laid over
// it. showRows() and fillLunarMonths() work on the finished widgets, so the builder must have run
// before them.
QWidget* row(std::initializer_list<QWidget*> widgets, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setAttribute(Qt::WA_StyledBackground); // so that the mark of a refused row shows
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return box;
}

const QColor InvalidColor(0xd0, 0x30, 0x30);

// The mark of a refused control: a frame drawn over its edge, the control drawn as ever.
class InvalidFrame : public QWidget {
public:
    // The frame is a child of the field it marks, so it goes when the field goes. It lets mouse
    // and keyboard through to the field, and markInvalid() finds it again by its object name. The
    // explicit show() is needed because a child added to a visible widget stays hidden.
    explicit InvalidFrame(QWidget* field) : QWidget(field) {
        setObjectName(QStringLiteral("invalidFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        field->installEventFilter(this);
        setGeometry(field->rect());
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Keeps the frame on the field's edge when the layout resizes it; the false below lets the
        // field handle the event as usual.
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        // Four strips one pixel wide, which stay on the edge at any scale.
        QPainter painter(this);
        const int w = width();
        const int h = height();
        // In a field 100 by 24 the bottom strip lies at y = 23 and the right one at x = 99, the
        // last pixels inside the field.
        for (const QRect& strip :
             {QRect(0, 0, w, 1), QRect(0, h - 1, w, 1), QRect(0, 0, 1, h), QRect(w - 1, 0, 1, h)})
            painter.fillRect(strip, InvalidColor);
    }
};

// What a row's label leads to by its mnemonic: the field itself, or the first input of a row of
// several. A row that starts with check boxes (the weekdays) is reached as a whole, so that the
// label's key moves the keyboard there and ticks nothing (a label presses a button it leads to).
// A row that only shows a text takes no keyboard.
QWidget* buddyOf(QWidget* field, const QString& label) {
    if (label.isEmpty() || qobject_cast<QLabel*>(field))
        return nullptr;
    // Combo boxes, spin boxes and line edits take the focus themselves and are their own target;
    // what goes on from here is a plain widget holding several parts.
    if (field->focusPolicy() != Qt::NoFocus)
        return field;
    // The name read aloud must not contain the mnemonic: "每年(&J)" becomes "每年".
    const QString name = QString(label).remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    for (QWidget* part : field->findChildren<QWidget*>()) {
        // Passes over labels and other parts that Tab does not stop at, so the first real input of
        // the row decides.
        if (!(part->focusPolicy() & Qt::TabFocus))
            continue;
        if (!qobject_cast<QAbstractButton*>(part)) {
            // A screen reader names a field by a label beside it, not by one outside its row.
            if (part->accessibleName().isEmpty())
                part->setAccessibleName(name);
            return part;
        }
        // Tab passes over a widget with a focus proxy; the label's key reaches the proxy.
        field->setFocusProxy(part);
        field->setFocusPolicy(Qt::StrongFocus);
        field->setAccessibleName(name);
        return field;
    }
    return nullptr;
}

// Builds the form row by row: one function for each row, or each group of rows that go
// together. The order of the calls is the order of the rows and of the keyboard's path.
class TaskFormBuilder {
public:
    // The form is held by reference and must outlive the builder, which writes every widget into
    // it.
    TaskFormBuilder(QDialog* dialog, TaskForm& form) : d_(dialog), f_(form) {}

    void kind();
    void repetition();
    void interval();
    void weekdays();
    void monthly();
    void yearly();
    void validity();
    void birthday();
    void reminderText();
    void openPath();
    void power();
    void ring();
    void sound();
    void speech();
    void wake();
    void nextInfo();
    void footer(QVBoxLayout* outer);
    void evenLineHeights();

private:
    // The field's parts must already be in place, because buddyOf() searches them for the first
    // input. The widget given here is also the key in labels, so showRows() has to name the same
    // one, the whole row and not an input within it.
    void addRow(const QString& label, QWidget* field) {
        // An empty grid already counts one row, so the first field lands in row 1 and row 0 stays
        // empty without height.
        const int index = f_.grid->rowCount();
        auto* text = new QLabel(label, d_);
        text->setBuddy(buddyOf(field, text->text()));
        f_.labels.insert(field, text);
        f_.grid->addWidget(text, index, 0);
        f_.grid->addWidget(field, index, 1);
    }
    // A date field whose calendar names its months and weekdays in Chinese whatever the
    // system's locale.
    QDateEdit* dateField(const char* name) {
        auto* edit = new QDateEdit(d_);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        return edit;
    }

    QDialog* d_;
    TaskForm& f_;
};

void TaskFormBuilder::kind() {
    f_.typeBox = new QComboBox(d_);
    f_.typeBox->setObjectName(QStringLiteral("typeBox"));
    // Each entry carries its TaskType as data and type() reads that back, so the order of the
    // entries can change without changing what they mean.
    f_.typeBox->addItem(QStringLiteral("闹钟"), int(TaskType::Alarm));
    f_.typeBox->addItem(QStringLiteral("打开文件或程序"), int(TaskType::Open));
    f_.typeBox->addItem(QStringLiteral("关机或重启"), int(TaskType::Shut));
    f_.typeBox->addItem(QStringLiteral("倒计时"), int(TaskType::CountDown));
    f_.typeBox->addItem(QStringLiteral("生日"), int(TaskType::Birthday));
    addRow(QStringLiteral("类型(&Y)"), f_.typeBox);

    f_.titleEdit = new QLineEdit(d_);
    f_.titleEdit->setObjectName(QStringLiteral("titleEdit"));
    f_.titleEdit->setPlaceholderText(QStringLiteral("留空使用默认标题"));
    addRow(QStringLiteral("标题(&B)"), f_.titleEdit);
}

void TaskFormBuilder::repetition() {
    f_.repeatBox = new QComboBox(d_);
    f_.repeatBox->setObjectName(QStringLiteral("repeatBox"));
    // The repetitions of the ordinary tasks by their place; every day and Monday to Friday, each
    // one of them with its days, come right after the first.
    std::vector<const CycleDescription*> offered;
    // Taken by reference, since the pointers collected here must lead into Cycles itself and not
    // to a copy that ends with each turn of the loop. A place of 0 or less keeps a repetition out
    // of the box.
    for (const CycleDescription& cycle : Cycles)
        if (cycle.boxPlace > 0)
            offered.push_back(&cycle);
    std::sort(offered.begin(), offered.end(),
              [](const auto* a, const auto* b) { return a->boxPlace < b->boxPlace; });
    for (const CycleDescription* cycle : offered) {
        f_.repeatBox->addItem(cycleName(cycle->cycle), int(cycle->cycle));
        // The count is 1 just once, right after the first entry. With places 1, 2 and 3 the box
        // reads: first repetition, 每天, 工作日, second, third. The two extra entries carry choice
        // values of their own in place of a Cycle, which showRows() tests for before it reads the
        // number as a Cycle.
        if (f_.repeatBox->count() == 1) {
            f_.repeatBox->addItem(QStringLiteral("每天"), int(DailyChoice));
            f_.repeatBox->addItem(QStringLiteral("工作日（周一至周五）"), int(WorkdaysChoice));
        }
    }
    addRow(QStringLiteral("重复(&R)"), f_.repeatBox);

    f_.dateEdit = dateField("dateEdit");
    addRow(QStringLiteral("日期(&D)"), f_.dateEdit);

    f_.timeEdit = new QTimeEdit(d_);
    f_.timeEdit->setObjectName(QStringLiteral("timeEdit"));
    f_.timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    addRow(QStringLiteral("时间(&M)"), f_.timeEdit);
}

// The spin box gets no unit here, because the unit depends on the repetition; showRows() sets it
// as the suffix.
void TaskFormBuilder::interval() {
    f_.intervalSpin = new QSpinBox(d_);
    f_.intervalSpin->setObjectName(QStringLiteral("intervalSpin"));
    f_.intervalSpin->setRange(0, 100000);
    addRow(QStringLiteral("间隔(&I)"), f_.intervalSpin);
}

void TaskFormBuilder::weekdays() {
    f_.weekdays = new QWidget(d_);
    // A plain QWidget paints no style sheet background without this attribute, and markInvalid()
    // marks this row through the style sheet.
    f_.weekdays->setAttribute(Qt::WA_StyledBackground);
    f_.weekdays->setObjectName(QStringLiteral("weekdays"));
    auto* weekLayout = new QHBoxLayout(f_.weekdays);
    weekLayout->setContentsMargins(0, 0, 0, 0);
    static const char16_t* const days[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
    // Index 0 is Monday and index 6 Sunday, while the object names count from 1: weekdayChecks[6]
    // is "weekday7".
    for (int i = 0; i < 7; ++i) {
        f_.weekdayChecks[i] = new QCheckBox(QString::fromUtf16(days[i]), f_.weekdays);
        f_.weekdayChecks[i]->setObjectName(QStringLiteral("weekday%1").arg(i + 1));
        weekLayout->addWidget(f_.weekdayChecks[i]);
    }
    weekLayout->addStretch();
    addRow(QStringLiteral("星期(&E)"), f_.weekdays);
}

void TaskFormBuilder::monthly() {
    f_.monthDaySpin = new QSpinBox(d_);
    f_.monthDaySpin->setObjectName(QStringLiteral("monthDaySpin"));
    f_.monthDaySpin->setRange(1, 31);
    f_.monthDaySpin->setPrefix(QStringLiteral("每月 "));
    f_.monthDaySpin->setSuffix(QStringLiteral(" 日"));
    // A day that some months lack says which months pass without the task.
    QLabel* note = f_.monthNote = new QLabel(d_);
    note->setObjectName(QStringLiteral("monthNote"));
    f_.monthly = row({f_.monthDaySpin, note}, d_);
    f_.monthly->setObjectName(QStringLiteral("monthly"));
    addRow(QStringLiteral("日(&N)"), f_.monthly);
    // The note is also the connection's context, so the lambda is never called once the note is
    // gone. Day 30 names February, day 31 the five short months; day 28 gives an empty text, which
    // hides the note.
    QObject::connect(f_.monthDaySpin, &QSpinBox::valueChanged, note, [note](int day) {
        note->setText(day == 29   ? QStringLiteral("平年的 2 月没有 29 日，那个月跳过")
                      : day == 30 ? QStringLiteral("2 月没有 30 日，那个月跳过")
                      : day == 31 ? QStringLiteral("2、4、6、9、11 月没有 31 日，这些月跳过")
                                  : QString());
        note->setVisible(!note->text().isEmpty());
    });
    // The spin box took its first value before the connection was made, so the lambda has not run
    // yet and the empty note must be hidden by hand.
    note->hide();
}

void TaskFormBuilder::yearly() {
    f_.yearlyMonth = new QSpinBox(d_);
    f_.yearlyMonth->setObjectName(QStringLiteral("yearlyMonth"));
    f_.yearlyMonth->setRange(1, 12);
    f_.yearlyMonth->setSuffix(QStringLiteral(" 月"));
    f_.yearlyDay = new QSpinBox(d_);
    f_.yearlyDay->setObjectName(QStringLiteral("yearlyDay"));
    f_.yearlyDay->setRange(1, 31);
    f_.yearlyDay->setSuffix(QStringLiteral(" 日"));
    // Two fields on one row: each says which it is to a screen reader.
    f_.yearlyMonth->setAccessibleName(QStringLiteral("每年的月份"));
    f_.yearlyDay->setAccessibleName(QStringLiteral("每年的日期"));
    f_.yearly = row({f_.yearlyMonth, f_.yearlyDay}, d_);
    f_.yearly->setObjectName(QStringLiteral("yearly"));
    addRow(QStringLiteral("每年(&J)"), f_.yearly);
}

// Takes two rows, because the check box stays visible for a repeating task while the two times
// appear only once showRows() is told that the window is in use. The second row has no label to
// name its fields, hence their accessible names.
void TaskFormBuilder::validity() {
    f_.validCheck = new QCheckBox(QStringLiteral("只在这段时间内有效"), d_);
    f_.validCheck->setObjectName(QStringLiteral("validCheck"));
    addRow(QStringLiteral("有效期(&V)"), f_.validCheck);
    f_.validFrom = new QDateTimeEdit(d_);
    f_.validFrom->setObjectName(QStringLiteral("validFrom"));
    f_.validFrom->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    f_.validTo = new QDateTimeEdit(d_);
    f_.validTo->setObjectName(QStringLiteral("validTo"));
    f_.validTo->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    f_.validFrom->setAccessibleName(QStringLiteral("有效期开始"));
    f_.validTo->setAccessibleName(QStringLiteral("有效期结束"));
    f_.valid = row({f_.validFrom, new QLabel(QStringLiteral("至"), d_), f_.validTo}, d_);
    f_.valid->setObjectName(QStringLiteral("valid"));
    addRow(QString(), f_.valid);
}

// The date rows share the mnemonic D with each other and with the ordinary date field. That works
// because showRows() shows at most one of the three at a time; a change to its conditions has to
// keep this so.
void TaskFormBuilder::birthday() {
    f_.calendarBox = new QComboBox(d_);
    f_.calendarBox->setObjectName(QStringLiteral("calendarBox"));
    // The order matters here: lunarCalendar() takes index 1 for 农历, as these entries carry no
    // data.
    f_.calendarBox->addItem(QStringLiteral("公历"));
    f_.calendarBox->addItem(QStringLiteral("农历"));
    addRow(QStringLiteral("历法(&A)"), f_.calendarBox);
    f_.solarBirth = dateField("solarBirth");
    // The same span of years as the lunar year field below, 1900 to 2100.
    f_.solarBirth->setDateRange(QDate(1900, 1, 1), QDate(2100, 12, 31));
    addRow(QStringLiteral("出生日期(&D)"), f_.solarBirth);
    f_.lunarYear = new QSpinBox(d_);
    f_.lunarYear->setObjectName(QStringLiteral("lunarYear"));
    f_.lunarYear->setRange(1900, 2100);
    f_.lunarYear->setSuffix(QStringLiteral(" 年"));
    f_.lunarYear->setAccessibleName(QStringLiteral("农历出生年份"));
    // The month and day boxes stay empty here; fillLunarMonths() fills them at the end of
    // buildTaskForm(), when the year field exists as well.
    f_.lunarMonth = new QComboBox(d_);
    f_.lunarMonth->setObjectName(QStringLiteral("lunarMonth"));
    f_.lunarDay = new QComboBox(d_);
    f_.lunarDay->setObjectName(QStringLiteral("lunarDay"));
    f_.lunarBirth = row({f_.lunarYear, f_.lunarMonth, f_.lunarDay}, d_);
    f_.lunarBirth->setObjectName(QStringLiteral("lunarBirth"));
    addRow(QStringLiteral("农历生日(&D)"), f_.lunarBirth);
    f_.aheadSpin = new QSpinBox(d_);
    f_.aheadSpin->setObjectName(QStringLiteral("aheadSpin"));
    f_.aheadSpin->setRange(0, 365);
    f_.aheadSpin->setSuffix(QStringLiteral(" 天"));
    addRow(QStringLiteral("提前提醒(&E)"), f_.aheadSpin);
}

void TaskFormBuilder::reminderText() {
    f_.textEdit = new QPlainTextEdit(d_);
    f_.textEdit->setObjectName(QStringLiteral("textEdit"));
    // A fixed height of several lines; evenLineHeights() leaves this field out.
    f_.textEdit->setFixedHeight(60);
    f_.textEdit->setTabChangesFocus(true); // Tab goes on to the next field
    addRow(QStringLiteral("提醒内容(&T)"), f_.textEdit);
}

void TaskFormBuilder::openPath() {
    QLineEdit* edit = f_.pathEdit = new QLineEdit(d_);
    edit->setObjectName(QStringLiteral("pathEdit"));
    edit->setPlaceholderText(QStringLiteral("文件、文件夹、程序或网址"));
    // Set before addRow(), where buddyOf() gives the row's label as a name only to an input that
    // has none.
    edit->setAccessibleName(QStringLiteral("要打开的文件、文件夹、程序或网址"));
    auto* browse = new QPushButton(QStringLiteral("浏览(&W)…"), d_);
    QDialog* dialog = d_;
    // The lambda captures copies of the two pointers and not the builder or the form: the builder
    // is gone when buildTaskForm() returns, and the click comes long after that.
    QObject::connect(browse, &QPushButton::clicked, d_, [dialog, edit] {
        const QString file = chooseFile(dialog, QStringLiteral("选择要打开的文件"));
        // An empty answer means no file was chosen, and the path already entered stays.
        if (!file.isEmpty())
            edit->setText(file);
    });
    f_.pathRow = new QWidget(d_);
    auto* layout = new QHBoxLayout(f_.pathRow);
    layout->setContentsMargins(0, 0, 0, 0);
    // The path takes all the spare width. row() would not do here, as it puts a stretch after its
    // widgets.
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    addRow(QStringLiteral("打开(&O)"), f_.pathRow);
}

void TaskFormBuilder::power() {
    f_.actionBox = new QComboBox(d_);
    f_.actionBox->setObjectName(QStringLiteral("actionBox"));
    // These entries carry no data, so a choice is known by its place or its text alone; a new
    // action put in between moves the index of those after it.
    for (const char16_t* a : {u"关机", u"强制关机", u"睡眠", u"休眠", u"重启", u"注销"})
        f_.actionBox->addItem(QString::fromUtf16(a));
    addRow(QStringLiteral("操作(&A)"), f_.actionBox);
    f_.countdownSpin = new QSpinBox(d_);
    f_.countdownSpin->setObjectName(QStringLiteral("countdownSpin"));
    f_.countdownSpin->setRange(1, 86400);
    f_.countdownSpin->setSuffix(QStringLiteral(" 秒"));
    addRow(QStringLiteral("执行前倒数(&U)"), f_.countdownSpin);
}

void TaskFormBuilder::ring() {
    f_.ringBox = new QComboBox(d_);
    f_.ringBox->setObjectName(QStringLiteral("ringBox"));
    // The entries carry the ring mode as data. The last one has 1, a number of minutes, as its
    // data, while the length the user wants stands in ringMinutes, from one minute to 24 hours.
    f_.ringBox->addItem(QStringLiteral("一直响到关闭"), RingContinuous);
    f_.ringBox->addItem(QStringLiteral("响一遍"), RingOnce);
    f_.ringBox->addItem(QStringLiteral("不响铃"), RingSilent);
    f_.ringBox->addItem(QStringLiteral("响几分钟"), 1);
    f_.ringMinutes = new QSpinBox(d_);
    f_.ringMinutes->setObjectName(QStringLiteral("ringMinutes"));
    f_.ringMinutes->setRange(1, 1440);
    f_.ringMinutes->setSuffix(QStringLiteral(" 分钟"));
    f_.ringMinutes->setAccessibleName(QStringLiteral("响铃分钟数"));
    // The ring may rise from silence to its volume over some seconds.
    f_.fadeSpin = new QSpinBox(d_);
    f_.fadeSpin->setObjectName(QStringLiteral("fadeSpin"));
    f_.fadeSpin->setRange(0, MaxFadeIn);
    // Qt shows this text in place of prefix, number and suffix while the value is the minimum: 0
    // reads "音量不渐强", 10 reads "音量渐强 10 秒".
    f_.fadeSpin->setSpecialValueText(QStringLiteral("音量不渐强"));
    f_.fadeSpin->setPrefix(QStringLiteral("音量渐强 "));
    f_.fadeSpin->setSuffix(QStringLiteral(" 秒"));
    f_.fadeSpin->setToolTip(QStringLiteral("铃声在几秒内从无声渐强到闹钟音量（5 到 60 秒）"));
    f_.fadeSpin->setAccessibleName(QStringLiteral("音量渐强秒数"));
    f_.ring = row({f_.ringBox, f_.ringMinutes, f_.fadeSpin}, d_);
    addRow(QStringLiteral("响铃(&G)"), f_.ring);
}

void TaskFormBuilder::sound() {
    QLineEdit* edit = f_.soundEdit = new QLineEdit(d_);
    edit->setObjectName(QStringLiteral("soundEdit"));
    // The path cannot be typed, it changes through the buttons beside it; the field still takes
    // the keyboard focus, so the row's label can lead to it.
    edit->setReadOnly(true);
    edit->setPlaceholderText(QStringLiteral("默认铃声"));
    edit->setAccessibleName(QStringLiteral("铃声文件"));
    auto* browse = new QPushButton(QStringLiteral("选择(&L)…"), d_);
    browse->setObjectName(QStringLiteral("soundBrowse"));
    QDialog* dialog = d_;
    QObject::connect(browse, &QPushButton::clicked, d_, [dialog, edit] {
        const QString file =
            chooseFile(dialog, QStringLiteral("选择铃声"),
                       QStringLiteral("声音文件 (*.mp3 *.wav *.ogg *.aiff);;所有文件 (*)"));
        // Leaves the chosen ringtone as it was when no file was picked.
        if (!file.isEmpty())
            edit->setText(file);
    });
    auto* soundDefault = new QPushButton(QStringLiteral("默认铃声(&F)"), d_);
    soundDefault->setObjectName(QStringLiteral("soundDefault"));
    // An empty field stands for the default ringtone, and the placeholder then says so.
    QObject::connect(soundDefault, &QPushButton::clicked, edit, &QLineEdit::clear);
    f_.listenButton = new QPushButton(QStringLiteral("试听(&P)"), d_);
    f_.listenButton->setObjectName(QStringLiteral("listenButton"));
    f_.soundRow = new QWidget(d_);
    auto* layout = new QHBoxLayout(f_.soundRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(browse);
    layout->addWidget(soundDefault);
    layout->addWidget(f_.listenButton);
    addRow(QStringLiteral("铃声(&H)"), f_.soundRow);
}

void TaskFormBuilder::speech() {
    f_.speakCheck = new QCheckBox(QStringLiteral("报时(&K)"), d_);
    f_.speakCheck->setObjectName(QStringLiteral("speakCheck"));
    // The row's label is empty because the check box brings its own text and mnemonic.
    addRow(QString(), f_.speakCheck);
    f_.speakTextCheck = new QCheckBox(QStringLiteral("朗读提醒内容(&X)"), d_);
    f_.speakTextCheck->setObjectName(QStringLiteral("speakTextCheck"));
    f_.speakTextCheck->setToolTip(QStringLiteral("响铃时在报时之后朗读提醒内容"));
    f_.speakTextNote = new QLabel(d_);
    f_.speakTextNote->setObjectName(QStringLiteral("speakTextNote"));
    f_.speakTextNote->setWordWrap(true);
    f_.speakTextNote->setStyleSheet(QStringLiteral("color: #a05000;"));
    f_.speakTextNote->hide();
    // A row apart from 报时, since showRows() offers reading the text aloud for alarms alone, but
    // telling the time for every kind except the countdown.
    f_.speakTextRow = row({f_.speakTextCheck, f_.speakTextNote}, d_);
    addRow(QString(), f_.speakTextRow);
}

void TaskFormBuilder::wake() {
    // Waking the computer from sleep for the task; beside it, why this computer cannot be woken
    // when the monitor has found that out.
    f_.wakeCheck = new QCheckBox(QStringLiteral("唤醒电脑(&Q)"), d_);
    f_.wakeCheck->setObjectName(QStringLiteral("wakeCheck"));
    f_.wakeCheck->setToolTip(
        QStringLiteral("电脑睡眠或休眠时，提前一分钟把它唤醒，让任务按时提醒"));
    f_.wakeNote = new QLabel(d_);
    f_.wakeNote->setObjectName(QStringLiteral("wakeNote"));
    f_.wakeNote->setWordWrap(true);
    // A dynamic property that a style sheet can select by, so the colour need not be set here.
    f_.wakeNote->setProperty("tone", QStringLiteral("note"));
    f_.wakeRow = row({f_.wakeCheck, f_.wakeNote}, d_);
    addRow(QString(), f_.wakeRow);
}

void TaskFormBuilder::nextInfo() {
    f_.nextInfo = new QLabel(d_);
    f_.nextInfo->setObjectName(QStringLiteral("nextInfo"));
    f_.nextInfo->setWordWrap(true);
    addRow(QStringLiteral("下次"), f_.nextInfo);
}

// Goes into the outer layout below the grid and its stretch, so the messages and buttons stay at
// the bottom whatever rows are shown. The hidden notice takes no room until it is needed.
void TaskFormBuilder::footer(QVBoxLayout* outer) {
    f_.notice = new QLabel(d_);
    f_.notice->setObjectName(QStringLiteral("notice"));
    f_.notice->setWordWrap(true);
    f_.notice->setProperty("tone", QStringLiteral("note"));
    f_.notice->hide();
    outer->addWidget(f_.notice);
    f_.error = new QLabel(d_);
    f_.error->setObjectName(QStringLiteral("error"));
    f_.error->setWordWrap(true);
    f_.error->setProperty("tone", QStringLiteral("error"));
    // One line of room whether there is a reason or not, so that none moves the buttons.
    f_.error->setText(QStringLiteral("请选择时间"));
    f_.error->setMinimumHeight(f_.error->sizeHint().height());
    f_.error->clear();
    outer->addWidget(f_.error);

    f_.buttons = new QDialogButtonBox(d_);
    f_.saveButton = f_.buttons->addButton(QStringLiteral("保存(&S)"), QDialogButtonBox::AcceptRole);
    f_.saveButton->setObjectName(QStringLiteral("saveButton"));
    // Return presses this button when the focused widget does not use the key itself and no other
    // button has taken over as the default.
    f_.saveButton->setDefault(true);
    f_.buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    outer->addWidget(f_.buttons);
}

void TaskFormBuilder::evenLineHeights() {
    // Every row of one line is as high as a line of input, so that the gaps between the rows'
    // texts are even, whatever the row holds.
    const int line = std::max(f_.titleEdit->sizeHint().height(), f_.typeBox->sizeHint().height());
    // Walks the labels map, so it must run after the last addRow(). It only ever raises a row:
    // with a line of 30 pixels, a check box of 22 gets 30, while a row of 34 stays as it is. A
    // minimum is set and not a fixed height, so that a note that wraps can still grow.
    for (QWidget* field : f_.labels.keys())
        if (field != f_.textEdit && field->sizeHint().height() < line)
            field->setMinimumHeight(line);
}

} // namespace

// The form is returned by value and holds mere pointers; the widgets belong to the dialog and the
// grid to the outer layout.
TaskForm buildTaskForm(QDialog* dialog, QVBoxLayout* outer) {
    TaskForm form;
    form.grid = new QGridLayout;
    // The fields' column takes the spare width, the labels' column stays as wide as its longest
    // text.
    form.grid->setColumnStretch(1, 1);
    outer->addLayout(form.grid);
    outer->addStretch(1); // room the dialog keeps for other repetitions stays below the rows

    TaskFormBuilder build(dialog, form);
    build.kind();
    build.repetition();
    build.interval();
    build.weekdays();
    build.monthly();
    build.yearly();
    build.validity();
    build.birthday();
    build.reminderText();
    build.openPath();
    build.power();
    build.ring();
    build.sound();
    build.speech();
    build.wake();
    build.nextInfo();
    build.footer(outer);
    build.evenLineHeights();
    // Needs the lunar fields from birthday(), so it cannot run before the builder has made them.
    form.fillLunarMonths();
    return form;
}

// There are two ways to mark a field. A row that is exactly a QWidget has its look taken anew from
// the style sheet by the "invalid" property; any other control gets an InvalidFrame, so that its
// own drawing is left alone.
void markInvalid(QWidget* w, bool invalid, const QString& reason) {
    w->setProperty("invalid", invalid);
    w->setToolTip(reason);
    // Compares the exact class: a spin box is a QWidget too, but its meta object is its own, so it
    // goes on to the frame.
    if (w->metaObject() == &QWidget::staticMetaObject) {
        // Qt does not apply style sheet rules again when a dynamic property changes; unpolish and
        // polish make it do so.
        w->style()->unpolish(w);
        w->style()->polish(w);
        w->update();
        return;
    }
    // Only direct children are searched, so a frame that belongs to a control nested inside this
    // one is not taken for its own.
    QWidget* frame =
        w->findChild<QWidget*>(QStringLiteral("invalidFrame"), Qt::FindDirectChildrenOnly);
    // Marking a field twice keeps the one frame, and clearing a field that has none deletes a null
    // pointer, which does nothing.
    if (invalid && !frame)
        new InvalidFrame(w);
    else if (!invalid)
        delete frame;
}

TaskType TaskForm::type() const {
    return TaskType(typeBox->currentData().toInt());
}

bool TaskForm::lunarCalendar() const {
    return calendarBox->currentIndex() == 1;
}

// `choice` is the data of the repetition box: a Cycle number, or one of the two extra choices. A
// number that is no Cycle counts as a one-time task. The type, title, time and next-ring rows are
// not touched here and stay visible for every kind.
void TaskForm::showRows(TaskType type, int choice, bool validity) {
    // Rows come and go with the kind and repetition; a grid collapses the hidden ones. (A form
    // layout's hidden rows came back without height.)
    const auto show = [this](QWidget* field, bool shown) {
        // The label is looked up by the field, and a field that was never given to addRow() is
        // switched without one.
        field->setVisible(shown);
        if (QWidget* label = labels.value(field))
            label->setVisible(shown);
    };
    // 每天 and 工作日 take a time and the validity window, as the official calendar's do.
    const Cycle repeat = choice == DailyChoice || choice == WorkdaysChoice
                             ? Cycle::OfficialWorkdays
                             : cycleOf(QString::number(choice)).value_or(Cycle::Once);
    const bool birthday = type == TaskType::Birthday;
    const bool countdown = type == TaskType::CountDown;
    const CycleDescription& described = describe(repeat);
    // The repetition box keeps its value while it is hidden, so birthdays and countdowns are ruled
    // out here; otherwise the weekdays or validity rows of an earlier choice would show for them.
    const bool repeating = !birthday && !countdown && repeats(repeat);
    const bool lunar = lunarCalendar();
    show(repeatBox, !birthday && !countdown);
    // A countdown always has a date and a birthday never uses this field; for the other kinds the
    // repetition decides.
    show(dateEdit, countdown || (!birthday && described.usesDate));
    show(intervalSpin, !birthday && !countdown && described.parameter == CycleParameter::Interval);
    show(weekdays, repeating && described.parameter == CycleParameter::Weekdays);
    show(monthly, repeating && described.parameter == CycleParameter::MonthDay);
    show(yearly, repeating && described.parameter == CycleParameter::MonthAndDay);
    show(validCheck, repeating);
    show(valid, repeating && validity);
    show(calendarBox, birthday);
    show(solarBirth, birthday && !lunar);
    show(lunarBirth, birthday && lunar);
    show(aheadSpin, birthday);
    show(textEdit, type == TaskType::Alarm || type == TaskType::Open || countdown);
    show(pathRow, type == TaskType::Open);
    show(actionBox, type == TaskType::Shut);
    show(countdownSpin, type == TaskType::Shut);
    show(ring, type == TaskType::Alarm || birthday);
    // A countdown gets a sound but no ring row, so this condition is wider than the one above it.
    show(soundRow, type == TaskType::Alarm || countdown || birthday);
    show(speakCheck, !countdown);
    show(speakTextRow, type == TaskType::Alarm);
    show(wakeRow, canWake(type));
    // The words that go with the repetition.
    if (auto* label = qobject_cast<QLabel*>(labels.value(dateEdit)))
        label->setText(repeating ? QStringLiteral("开始日期(&D)") : QStringLiteral("日期(&D)"));
    // The suffix is the unit after a space, so a unit of 分钟 reads "5 分钟". Its length is passed
    // along, so the text need not end in a null. With other repetitions the old suffix stays,
    // unseen in the hidden row.
    if (described.parameter == CycleParameter::Interval)
        intervalSpin->setSuffix(
            u' ' + QString::fromUtf16(described.unit.data(), qsizetype(described.unit.size())));
    if (auto* label = qobject_cast<QLabel*>(labels.value(timeEdit)))
        label->setText(described.firesAllDay ? QStringLiteral("起点时间(&M)")
                                             : QStringLiteral("时间(&M)"));
}

// Rebuilds the months for the year now in lunarYear and keeps the chosen month if that year has
// it. The data is twice the month, plus one for a leap month: month 4 is 8 and leap month 4 is 9.
// The year 2020, with a leap month 4, therefore gets 13 entries.
void TaskForm::fillLunarMonths() {
    const int year = lunarYear->value();
    // On the first call the box is empty and this gives 0, which matches no entry as the lowest
    // code is 2, so the first month is selected.
    const int current = lunarMonth->currentData().toInt();
    // Without this, clearing and refilling would report passing selections as if the user had made
    // them. It also means that nobody is told when the selection ends up on another month.
    const QSignalBlocker block(lunarMonth);
    lunarMonth->clear();
    for (int m = 1; m <= 12; ++m) {
        lunarMonth->addItem(lunar::customaryMonthName(m), m * 2);
        if (lunar::leapMonth(year) == m)
            lunarMonth->addItem(lunar::customaryMonthName(m, true), m * 2 + 1);
    }
    const int index = lunarMonth->findData(current);
    // A leap month that the new year lacks, such as code 9 after leaving 2020 for 2021, is not
    // found, and the box goes back to the first month.
    lunarMonth->setCurrentIndex(index >= 0 ? index : 0);
    // The days are filled once and always run to 30, whatever the month's length, so the chosen
    // day survives a change of year.
    if (lunarDay->count() == 0) {
        for (int d = 1; d <= 30; ++d)
            lunarDay->addItem(lunar::dayName(d), d);
    }
}

} // namespace velmora
