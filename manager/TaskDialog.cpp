// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/TaskDialog.h"

#include "core/Holidays.h"
#include "core/IniFile.h"
#include "core/Lunar.h"
#include "core/NextOccurrence.h"
#include "core/SettingKeys.h"
#include "core/WakeTime.h"
#include "manager/Question.h"
#include "manager/TaskEditing.h"
#include "manager/TaskTexts.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileChooser.h"
#include "platform/MonitorBus.h"
#include "platform/OutputCheck.h"
#include "platform/Sound.h"
#include "platform/TimeFields.h"
#include "platform/WakeCheck.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {
namespace {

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

// When the task the fields describe comes next after `now`.
std::optional<QDateTime> nextOccurrenceOf(const NewTask& task, const QDateTime& now) {
    TaskRecord record;
    record.element = taskElementName(task.type);
    record.fields = newTaskFields(task, QStringLiteral("check"));
    return nextOccurrence(record, now);
}

// The mark of a row of inputs whose input is refused. (Only plain rows: a style sheet on a control
// itself would draw all of it anew, its arrows squeezed flat, and leave it so.)
const char* const InvalidStyle = ".QWidget[invalid=\"true\"] { border: 1px solid #d03030; }";
const QColor InvalidColor(0xd0, 0x30, 0x30);

// The mark of a refused control: a frame drawn over its edge, the control drawn as ever.
class InvalidFrame : public QWidget {
public:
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
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        // Four strips one pixel wide, which stay on the edge at any scale.
        QPainter painter(this);
        const int w = width();
        const int h = height();
        for (const QRect& strip :
             {QRect(0, 0, w, 1), QRect(0, h - 1, w, 1), QRect(0, 0, 1, h), QRect(w - 1, 0, 1, h)})
            painter.fillRect(strip, InvalidColor);
    }
};

} // namespace

TaskDialog::TaskDialog(QString path, const Clock& clock, Mode mode,
                       const std::optional<TaskRecord>& record, QWidget* parent)
    : QDialog(parent), path_(std::move(path)), clock_(clock), mode_(mode), original_(record) {
    setObjectName(QStringLiteral("TaskDialog"));
    setStyleSheet(QString::fromLatin1(InvalidStyle));
    confirm_ = [this](const QString& question) {
        return askUser(this, question, QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"));
    };
    build();
    const QDateTime now = clock_.now();
    NewTask fresh;
    // A new task starts at the next full hour (in the morning when that falls in the night).
    const QDateTime start = newTaskStart(now);
    fresh.date = start.date();
    fresh.time = start.time();
    timeChosen_ = mode_ != Mode::Create;
    fresh.birthYear = 2000;
    fresh.month = 1;
    fresh.day = 1;
    fresh.wake =
        readBoolSetting(IniFile(QFileInfo(path_).absolutePath() + QStringLiteral("/Config.ini")),
                        Setting::WakeComputer);
    fresh.fadeIn = fadeInSeconds(QString::number(
        readIntegerSetting(IniFile(QFileInfo(path_).absolutePath() + QStringLiteral("/Config.ini")),
                           Setting::FadeIn)));
    if (record) {
        guid_ = record->field(QStringLiteral("GUID"));
        if (const std::optional<NewTask> stored = decodeTask(*record)) {
            fresh = *stored;
            if (!fresh.date.isValid())
                fresh.date = now.date();
            if (mode_ == Mode::Duplicate && !fresh.title.isEmpty())
                fresh.title += QStringLiteral(" 副本");
        }
    }
    setTask(fresh);
    if (mode_ == Mode::Edit)
        typeBox_->setEnabled(false); // a task keeps its kind
    setWindowTitle(mode_ == Mode::Edit        ? QStringLiteral("编辑任务")
                   : mode_ == Mode::Duplicate ? QStringLiteral("复制任务")
                                              : QStringLiteral("新建任务"));
    validate();
    initial_ = task();
    ready_ = true;
}

void TaskDialog::build() {
    auto* outer = new QVBoxLayout(this);
    form_ = new QGridLayout;
    form_->setColumnStretch(1, 1);
    outer->addLayout(form_);
    outer->addStretch(1); // room the dialog keeps for other repetitions stays below the rows

    typeBox_ = new QComboBox(this);
    typeBox_->setObjectName(QStringLiteral("typeBox"));
    typeBox_->addItem(QStringLiteral("闹钟"), int(TaskType::Alarm));
    typeBox_->addItem(QStringLiteral("打开文件或程序"), int(TaskType::Open));
    typeBox_->addItem(QStringLiteral("关机或重启"), int(TaskType::Shut));
    typeBox_->addItem(QStringLiteral("倒计时"), int(TaskType::CountDown));
    typeBox_->addItem(QStringLiteral("生日"), int(TaskType::Birthday));
    addRow(QStringLiteral("类型(&Y)"), typeBox_);

    titleEdit_ = new QLineEdit(this);
    titleEdit_->setObjectName(QStringLiteral("titleEdit"));
    titleEdit_->setPlaceholderText(QStringLiteral("留空使用默认标题"));
    addRow(QStringLiteral("标题(&B)"), titleEdit_);

    repeatBox_ = new QComboBox(this);
    repeatBox_->setObjectName(QStringLiteral("repeatBox"));
    repeatBox_->addItem(QStringLiteral("一次"), int(Repeat::Once));
    repeatBox_->addItem(QStringLiteral("每天"), int(DailyChoice));
    repeatBox_->addItem(QStringLiteral("工作日（周一至周五）"), int(WorkdaysChoice));
    repeatBox_->addItem(QStringLiteral("每隔几天"), int(Repeat::EveryDays));
    // The days of China's official holiday schedule: a time of day and the validity window.
    repeatBox_->addItem(QStringLiteral("法定工作日"), int(Repeat::OfficialWorkdays));
    repeatBox_->addItem(QStringLiteral("法定节假日及周末"), int(Repeat::OfficialDaysOff));
    repeatBox_->addItem(QStringLiteral("每隔几小时"), int(Repeat::EveryHours));
    repeatBox_->addItem(QStringLiteral("每隔几分钟"), int(Repeat::EveryMinutes));
    repeatBox_->addItem(QStringLiteral("每周"), int(Repeat::Weekly));
    repeatBox_->addItem(QStringLiteral("每月"), int(Repeat::Monthly));
    repeatBox_->addItem(QStringLiteral("每年"), int(Repeat::Yearly));
    addRow(QStringLiteral("重复(&R)"), repeatBox_);

    dateEdit_ = new QDateEdit(this);
    dateEdit_->setObjectName(QStringLiteral("dateEdit"));
    dateEdit_->setCalendarPopup(true);
    dateEdit_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The calendar names its months and weekdays in Chinese whatever the system's locale.
    dateEdit_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    addRow(QStringLiteral("日期(&D)"), dateEdit_);

    timeEdit_ = new QTimeEdit(this);
    timeEdit_->setObjectName(QStringLiteral("timeEdit"));
    timeEdit_->setDisplayFormat(QStringLiteral("HH:mm"));
    addRow(QStringLiteral("时间(&M)"), timeEdit_);

    intervalSpin_ = new QSpinBox(this);
    intervalSpin_->setObjectName(QStringLiteral("intervalSpin"));
    intervalSpin_->setRange(0, 100000);
    addRow(QStringLiteral("间隔(&I)"), intervalSpin_);

    weekdays_ = new QWidget(this);
    weekdays_->setAttribute(Qt::WA_StyledBackground);
    weekdays_->setObjectName(QStringLiteral("weekdays"));
    auto* weekLayout = new QHBoxLayout(weekdays_);
    weekLayout->setContentsMargins(0, 0, 0, 0);
    static const char16_t* const days[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
    for (int i = 0; i < 7; ++i) {
        weekdayChecks_[i] = new QCheckBox(QString::fromUtf16(days[i]), weekdays_);
        weekdayChecks_[i]->setObjectName(QStringLiteral("weekday%1").arg(i + 1));
        weekLayout->addWidget(weekdayChecks_[i]);
        connect(weekdayChecks_[i], &QCheckBox::toggled, this, [this] { fieldChanged(); });
    }
    weekLayout->addStretch();
    addRow(QStringLiteral("星期(&E)"), weekdays_);

    monthDaySpin_ = new QSpinBox(this);
    monthDaySpin_->setObjectName(QStringLiteral("monthDaySpin"));
    monthDaySpin_->setRange(1, 31);
    monthDaySpin_->setPrefix(QStringLiteral("每月 "));
    monthDaySpin_->setSuffix(QStringLiteral(" 日"));
    // A day that some months lack says which months pass without the task.
    monthNote_ = new QLabel(this);
    monthNote_->setObjectName(QStringLiteral("monthNote"));
    monthly_ = row({monthDaySpin_, monthNote_}, this);
    monthly_->setObjectName(QStringLiteral("monthly"));
    addRow(QStringLiteral("日(&N)"), monthly_);
    connect(monthDaySpin_, &QSpinBox::valueChanged, this, [this](int day) {
        monthNote_->setText(day == 29 ? QStringLiteral("平年的 2 月没有 29 日，那个月跳过")
                            : day == 30 ? QStringLiteral("2 月没有 30 日，那个月跳过")
                            : day == 31 ? QStringLiteral("2、4、6、9、11 月没有 31 日，这些月跳过")
                                        : QString());
        monthNote_->setVisible(!monthNote_->text().isEmpty());
    });
    monthNote_->hide();

    yearlyMonth_ = new QSpinBox(this);
    yearlyMonth_->setObjectName(QStringLiteral("yearlyMonth"));
    yearlyMonth_->setRange(1, 12);
    yearlyMonth_->setSuffix(QStringLiteral(" 月"));
    yearlyDay_ = new QSpinBox(this);
    yearlyDay_->setObjectName(QStringLiteral("yearlyDay"));
    yearlyDay_->setRange(1, 31);
    yearlyDay_->setSuffix(QStringLiteral(" 日"));
    // Two fields on one row: each says which it is to a screen reader.
    yearlyMonth_->setAccessibleName(QStringLiteral("每年的月份"));
    yearlyDay_->setAccessibleName(QStringLiteral("每年的日期"));
    yearly_ = row({yearlyMonth_, yearlyDay_}, this);
    yearly_->setObjectName(QStringLiteral("yearly"));
    addRow(QStringLiteral("每年(&J)"), yearly_);

    validCheck_ = new QCheckBox(QStringLiteral("只在这段时间内有效"), this);
    validCheck_->setObjectName(QStringLiteral("validCheck"));
    addRow(QStringLiteral("有效期(&V)"), validCheck_);
    validFrom_ = new QDateTimeEdit(this);
    validFrom_->setObjectName(QStringLiteral("validFrom"));
    validFrom_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    validTo_ = new QDateTimeEdit(this);
    validTo_->setObjectName(QStringLiteral("validTo"));
    validTo_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    validFrom_->setAccessibleName(QStringLiteral("有效期开始"));
    validTo_->setAccessibleName(QStringLiteral("有效期结束"));
    valid_ = row({validFrom_, new QLabel(QStringLiteral("至"), this), validTo_}, this);
    valid_->setObjectName(QStringLiteral("valid"));
    addRow(QString(), valid_);

    calendarBox_ = new QComboBox(this);
    calendarBox_->setObjectName(QStringLiteral("calendarBox"));
    calendarBox_->addItem(QStringLiteral("公历"));
    calendarBox_->addItem(QStringLiteral("农历"));
    addRow(QStringLiteral("历法(&A)"), calendarBox_);
    solarBirth_ = new QDateEdit(this);
    solarBirth_->setObjectName(QStringLiteral("solarBirth"));
    solarBirth_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    solarBirth_->setCalendarPopup(true);
    solarBirth_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    solarBirth_->setDateRange(QDate(1900, 1, 1), QDate(2100, 12, 31));
    addRow(QStringLiteral("出生日期(&D)"), solarBirth_);
    lunarYear_ = new QSpinBox(this);
    lunarYear_->setObjectName(QStringLiteral("lunarYear"));
    lunarYear_->setRange(1900, 2100);
    lunarYear_->setSuffix(QStringLiteral(" 年"));
    lunarYear_->setAccessibleName(QStringLiteral("农历出生年份"));
    lunarMonth_ = new QComboBox(this);
    lunarMonth_->setObjectName(QStringLiteral("lunarMonth"));
    lunarDay_ = new QComboBox(this);
    lunarDay_->setObjectName(QStringLiteral("lunarDay"));
    lunarBirth_ = row({lunarYear_, lunarMonth_, lunarDay_}, this);
    lunarBirth_->setObjectName(QStringLiteral("lunarBirth"));
    addRow(QStringLiteral("农历生日(&D)"), lunarBirth_);
    aheadSpin_ = new QSpinBox(this);
    aheadSpin_->setObjectName(QStringLiteral("aheadSpin"));
    aheadSpin_->setRange(0, 365);
    aheadSpin_->setSuffix(QStringLiteral(" 天"));
    addRow(QStringLiteral("提前提醒(&E)"), aheadSpin_);

    textEdit_ = new QPlainTextEdit(this);
    textEdit_->setObjectName(QStringLiteral("textEdit"));
    textEdit_->setFixedHeight(60);
    textEdit_->setTabChangesFocus(true); // Tab goes on to the next field
    addRow(QStringLiteral("提醒内容(&T)"), textEdit_);

    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("pathEdit"));
    pathEdit_->setPlaceholderText(QStringLiteral("文件、文件夹、程序或网址"));
    pathEdit_->setAccessibleName(QStringLiteral("要打开的文件、文件夹、程序或网址"));
    auto* pathBrowse = new QPushButton(QStringLiteral("浏览(&W)…"), this);
    connect(pathBrowse, &QPushButton::clicked, this, [this] {
        const QString file = chooseFile(this, QStringLiteral("选择要打开的文件"));
        if (!file.isEmpty())
            pathEdit_->setText(file);
    });
    pathRow_ = new QWidget(this);
    auto* pathLayout = new QHBoxLayout(pathRow_);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->addWidget(pathEdit_, 1);
    pathLayout->addWidget(pathBrowse);
    addRow(QStringLiteral("打开(&O)"), pathRow_);

    actionBox_ = new QComboBox(this);
    actionBox_->setObjectName(QStringLiteral("actionBox"));
    for (const char16_t* a : {u"关机", u"强制关机", u"睡眠", u"休眠", u"重启", u"注销"})
        actionBox_->addItem(QString::fromUtf16(a));
    addRow(QStringLiteral("操作(&A)"), actionBox_);
    countdownSpin_ = new QSpinBox(this);
    countdownSpin_->setObjectName(QStringLiteral("countdownSpin"));
    countdownSpin_->setRange(1, 86400);
    countdownSpin_->setSuffix(QStringLiteral(" 秒"));
    addRow(QStringLiteral("执行前倒数(&U)"), countdownSpin_);

    ringBox_ = new QComboBox(this);
    ringBox_->setObjectName(QStringLiteral("ringBox"));
    ringBox_->addItem(QStringLiteral("一直响到关闭"), RingContinuous);
    ringBox_->addItem(QStringLiteral("响一遍"), RingOnce);
    ringBox_->addItem(QStringLiteral("不响铃"), RingSilent);
    ringBox_->addItem(QStringLiteral("响几分钟"), 1);
    ringMinutes_ = new QSpinBox(this);
    ringMinutes_->setObjectName(QStringLiteral("ringMinutes"));
    ringMinutes_->setRange(1, 1440);
    ringMinutes_->setSuffix(QStringLiteral(" 分钟"));
    ringMinutes_->setAccessibleName(QStringLiteral("响铃分钟数"));
    // The ring may rise from silence to its volume over some seconds.
    fadeSpin_ = new QSpinBox(this);
    fadeSpin_->setObjectName(QStringLiteral("fadeSpin"));
    fadeSpin_->setRange(0, MaxFadeIn);
    fadeSpin_->setSpecialValueText(QStringLiteral("音量不渐强"));
    fadeSpin_->setPrefix(QStringLiteral("音量渐强 "));
    fadeSpin_->setSuffix(QStringLiteral(" 秒"));
    fadeSpin_->setToolTip(QStringLiteral("铃声在几秒内从无声渐强到闹钟音量（5 到 60 秒）"));
    fadeSpin_->setAccessibleName(QStringLiteral("音量渐强秒数"));
    ring_ = row({ringBox_, ringMinutes_, fadeSpin_}, this);
    addRow(QStringLiteral("响铃(&G)"), ring_);

    soundEdit_ = new QLineEdit(this);
    soundEdit_->setObjectName(QStringLiteral("soundEdit"));
    soundEdit_->setReadOnly(true);
    soundEdit_->setPlaceholderText(QStringLiteral("默认铃声"));
    soundEdit_->setAccessibleName(QStringLiteral("铃声文件"));
    auto* soundBrowse = new QPushButton(QStringLiteral("选择(&L)…"), this);
    soundBrowse->setObjectName(QStringLiteral("soundBrowse"));
    connect(soundBrowse, &QPushButton::clicked, this, [this] {
        const QString file =
            chooseFile(this, QStringLiteral("选择铃声"),
                       QStringLiteral("声音文件 (*.mp3 *.wav *.ogg *.aiff);;所有文件 (*)"));
        if (!file.isEmpty())
            soundEdit_->setText(file);
    });
    auto* soundDefault = new QPushButton(QStringLiteral("默认铃声(&F)"), this);
    soundDefault->setObjectName(QStringLiteral("soundDefault"));
    connect(soundDefault, &QPushButton::clicked, soundEdit_, &QLineEdit::clear);
    listenButton_ = new QPushButton(QStringLiteral("试听(&P)"), this);
    listenButton_->setObjectName(QStringLiteral("listenButton"));
    connect(listenButton_, &QPushButton::clicked, this, [this] { toggleListen(); });
    connect(soundEdit_, &QLineEdit::textChanged, this, [this] {
        if (listening())
            toggleListen();
    });
    soundRow_ = new QWidget(this);
    auto* soundLayout = new QHBoxLayout(soundRow_);
    soundLayout->setContentsMargins(0, 0, 0, 0);
    soundLayout->addWidget(soundEdit_, 1);
    soundLayout->addWidget(soundBrowse);
    soundLayout->addWidget(soundDefault);
    soundLayout->addWidget(listenButton_);
    addRow(QStringLiteral("铃声(&H)"), soundRow_);

    speakCheck_ = new QCheckBox(QStringLiteral("报时(&K)"), this);
    speakCheck_->setObjectName(QStringLiteral("speakCheck"));
    addRow(QString(), speakCheck_);
    speakTextCheck_ = new QCheckBox(QStringLiteral("朗读提醒内容(&X)"), this);
    speakTextCheck_->setObjectName(QStringLiteral("speakTextCheck"));
    speakTextCheck_->setToolTip(QStringLiteral("响铃时在报时之后朗读提醒内容"));
    speakTextNote_ = new QLabel(this);
    speakTextNote_->setObjectName(QStringLiteral("speakTextNote"));
    speakTextNote_->setWordWrap(true);
    speakTextNote_->setStyleSheet(QStringLiteral("color: #a05000;"));
    speakTextNote_->hide();
    connect(speakTextCheck_, &QCheckBox::toggled, this, [this] { askForVoice(); });
    speakTextRow_ = row({speakTextCheck_, speakTextNote_}, this);
    addRow(QString(), speakTextRow_);

    // Waking the computer from sleep for the task; beside it, why this computer cannot be woken
    // when the monitor has found that out.
    wakeCheck_ = new QCheckBox(QStringLiteral("唤醒电脑(&Q)"), this);
    wakeCheck_->setObjectName(QStringLiteral("wakeCheck"));
    wakeCheck_->setToolTip(QStringLiteral("电脑睡眠或休眠时，提前一分钟把它唤醒，让任务按时提醒"));
    wakeNote_ = new QLabel(this);
    wakeNote_->setObjectName(QStringLiteral("wakeNote"));
    wakeNote_->setWordWrap(true);
    wakeNote_->setProperty("tone", QStringLiteral("note"));
    // What the monitor found when it last tried, until a look at this machine (off this
    // thread, a moment after the dialog opens) says more; the box stays usable either way.
    const std::optional<QString> recorded = recordedWakeProblem();
    const auto showWakeProblem = [this](const QString& problem) {
        wakeNote_->setText(
            problem.isEmpty() ? QString() : QStringLiteral("这台电脑不能被唤醒：%1").arg(problem));
        wakeNote_->setToolTip(wakeNote_->text());
        wakeNote_->setVisible(!problem.isEmpty());
    };
    showWakeProblem(recorded.value_or(QString()));
    if (const std::optional<WakeCheckPlaces>& places = wakeCheckPlaces())
        checkWake(this, *places, [showWakeProblem, recorded](const QString& found) {
            showWakeProblem(found.isEmpty() ? recorded.value_or(QString()) : found);
        });
    wakeRow_ = row({wakeCheck_, wakeNote_}, this);
    addRow(QString(), wakeRow_);

    birthdayInfo_ = new QLabel(this);
    birthdayInfo_->setObjectName(QStringLiteral("nextInfo"));
    birthdayInfo_->setWordWrap(true);
    addRow(QStringLiteral("下次"), birthdayInfo_);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setWordWrap(true);
    notice_->setProperty("tone", QStringLiteral("note"));
    notice_->hide();
    outer->addWidget(notice_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    error_->setProperty("tone", QStringLiteral("error"));
    // One line of room whether there is a reason or not, so that none moves the buttons.
    error_->setText(QStringLiteral("请选择时间"));
    error_->setMinimumHeight(error_->sizeHint().height());
    error_->clear();
    outer->addWidget(error_);

    auto* buttons = new QDialogButtonBox(this);
    saveButton_ = buttons->addButton(QStringLiteral("保存(&S)"), QDialogButtonBox::AcceptRole);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setDefault(true);
    buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);

    // Every row of one line is as high as a line of input, so that the gaps between the rows'
    // texts are even, whatever the row holds.
    const int line = std::max(titleEdit_->sizeHint().height(), typeBox_->sizeHint().height());
    for (QWidget* field : labels_.keys())
        if (field != textEdit_ && field->sizeHint().height() < line)
            field->setMinimumHeight(line);

    const auto revalidate = [this] { fieldChanged(); };
    connect(typeBox_, &QComboBox::currentIndexChanged, this, [this] {
        // A new birthday reminds at eight in the morning unless told otherwise.
        if (mode_ == Mode::Create && !timeChosen_ &&
            TaskType(typeBox_->currentData().toInt()) == TaskType::Birthday) {
            const QSignalBlocker block(timeEdit_);
            timeEdit_->setTime(QTime(8, 0));
        }
        updateRows();
        validate(); // choosing the kind is no input to complain about yet
    });
    connect(repeatBox_, &QComboBox::currentIndexChanged, this, [this] {
        // Every 1 day is what 每天 says: 每隔几天 is picked for more.
        if (ready_ && repeatBox_->currentData().toInt() == int(Repeat::EveryDays) &&
            intervalSpin_->value() == 1) {
            const QSignalBlocker block(intervalSpin_);
            intervalSpin_->setValue(2);
        }
        updateRows();
        validate();
    });
    for (QComboBox* box : {calendarBox_, ringBox_})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            updateRows();
            fieldChanged();
        });
    connect(lunarYear_, &QSpinBox::valueChanged, this, [this] {
        fillLunarMonths();
        fieldChanged();
    });
    for (QComboBox* box : {lunarMonth_, lunarDay_, actionBox_})
        connect(box, &QComboBox::currentIndexChanged, this, revalidate);
    for (QSpinBox* spin : {intervalSpin_, monthDaySpin_, yearlyMonth_, yearlyDay_, aheadSpin_,
                           countdownSpin_, ringMinutes_})
        connect(spin, &QSpinBox::valueChanged, this, revalidate);
    for (QDateTimeEdit* edit : {static_cast<QDateTimeEdit*>(dateEdit_),
                                static_cast<QDateTimeEdit*>(solarBirth_), validFrom_, validTo_})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, revalidate);
    for (QDateTimeEdit* edit : findChildren<QDateTimeEdit*>())
        acceptTypedTimes(edit);
    connect(timeEdit_, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (ready_) {
            timeChosen_ = true;
            updateTimeField();
            movePastTimeToTomorrow();
        }
        fieldChanged();
    });
    // A date the user picks is the date meant.
    connect(dateEdit_, &QDateTimeEdit::dateTimeChanged, this, [this] { pastNote_.clear(); });
    connect(validCheck_, &QCheckBox::toggled, this, [this] {
        updateRows();
        fieldChanged();
    });
    for (QLineEdit* edit : {titleEdit_, pathEdit_, soundEdit_})
        connect(edit, &QLineEdit::textChanged, this, revalidate);
    fillLunarMonths();
}

TaskDialog::~TaskDialog() = default;

std::optional<WakeCheckPlaces>& TaskDialog::wakeCheckPlaces() {
    static std::optional<WakeCheckPlaces> places;
    return places;
}

QString TaskDialog::wakeNoteText() const {
    return wakeNote_->isVisibleTo(wakeRow_) ? wakeNote_->text() : QString();
}

bool TaskDialog::listening() const {
    return listening_;
}

void TaskDialog::toggleListen() {
    if (listening_) {
        channel_->stop();
        listening_ = false;
        listenButton_->setText(QStringLiteral("试听(&P)"));
        return;
    }
    if (!channel_)
        channel_ = std::make_unique<SdlRingtoneChannel>();
    RingtoneChannel::StreamId stream = 0;
    if (soundEdit_->text().isEmpty()) {
        QFile builtIn(QStringLiteral(":/sound/ErrorMusic.ogg"));
        if (builtIn.open(QIODevice::ReadOnly))
            stream = channel_->openMemory(builtIn.readAll());
    } else {
        stream = channel_->openFile(soundEdit_->text());
    }
    if (stream == 0) {
        error_->setText(QStringLiteral("无法播放这个铃声"));
        return;
    }
    channel_->setVolume(1.0);
    channel_->play(true);
    listening_ = true;
    listenButton_->setText(QStringLiteral("停止(&P)"));
    // A preview nobody hears says why, where the dialog says what is wrong.
    checkRingingOutput(this, false, 100, [this](const QString& note) {
        if (!note.isEmpty() && listening_)
            error_->setText(note);
    });
    // Back to "试听" once the clip has ended (or another took the channel).
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, stream] {
        if (listening_ && channel_->currentStream() == stream && channel_->isActive())
            return;
        if (channel_->currentStream() == stream) {
            listening_ = false;
            listenButton_->setText(QStringLiteral("试听(&P)"));
        }
        poll->deleteLater();
    });
    poll->start(250);
}

void TaskDialog::fillLunarMonths() {
    const int year = lunarYear_->value();
    const int current = lunarMonth_->currentData().toInt();
    const QSignalBlocker block(lunarMonth_);
    lunarMonth_->clear();
    for (int m = 1; m <= 12; ++m) {
        lunarMonth_->addItem(lunar::customaryMonthName(m), m * 2);
        if (lunar::leapMonth(year) == m)
            lunarMonth_->addItem(lunar::customaryMonthName(m, true), m * 2 + 1);
    }
    const int index = lunarMonth_->findData(current);
    lunarMonth_->setCurrentIndex(index >= 0 ? index : 0);
    if (lunarDay_->count() == 0) {
        for (int d = 1; d <= 30; ++d)
            lunarDay_->addItem(lunar::dayName(d), d);
    }
}

namespace {

// What a row's label leads to by its mnemonic: the field itself, or the first input of a row of
// several. A row that starts with check boxes (the weekdays) is reached as a whole, so that the
// label's key moves the keyboard there and ticks nothing (a label presses a button it leads to).
// A row that only shows a text takes no keyboard.
QWidget* buddyOf(QWidget* field, const QString& label) {
    if (label.isEmpty() || qobject_cast<QLabel*>(field))
        return nullptr;
    if (field->focusPolicy() != Qt::NoFocus)
        return field;
    const QString name = QString(label).remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    for (QWidget* part : field->findChildren<QWidget*>()) {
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

} // namespace

void TaskDialog::addRow(const QString& label, QWidget* field) {
    const int row = form_->rowCount();
    auto* text = new QLabel(label, this);
    text->setBuddy(buddyOf(field, text->text()));
    labels_.insert(field, text);
    form_->addWidget(text, row, 0);
    form_->addWidget(field, row, 1);
}

void TaskDialog::showRow(QWidget* field, bool shown) {
    // Rows come and go with the kind and repetition; a grid collapses the hidden ones. (A form
    // layout's hidden rows came back without height.)
    field->setVisible(shown);
    if (QWidget* label = labels_.value(field))
        label->setVisible(shown);
}

Repeat TaskDialog::currentRepeat() const {
    const int choice = repeatBox_->currentData().toInt();
    if (choice == DailyChoice)
        return dailyAsWeekly_ ? Repeat::Weekly : Repeat::EveryDays;
    if (choice == WorkdaysChoice)
        return Repeat::Weekly;
    return Repeat(choice);
}

void TaskDialog::fieldChanged() {
    if (ready_)
        complain_ = true;
    validate();
}

void TaskDialog::updateTimeField() {
    const bool blank = TaskType(typeBox_->currentData().toInt()) == TaskType::Shut && !timeChosen_;
    if (blank == timeBlank_)
        return;
    timeBlank_ = blank;
    const QSignalBlocker block(timeEdit_);
    // The lowest time stands for "none chosen" while the field says so.
    timeEdit_->setSpecialValueText(blank ? QStringLiteral("请选择时间") : QString());
    if (blank)
        timeEdit_->setTime(timeEdit_->minimumTime());
    else if (!timeChosen_) // another kind of task than power: the usual start again
        timeEdit_->setTime(newTaskStart(clock_.now()).time());
}

bool TaskDialog::isModified() const {
    return ready_ && task() != initial_;
}

void TaskDialog::reject() {
    if (!discarding_ && isModified() && !ask(QStringLiteral("放弃对这个任务的修改吗？")))
        return;
    QDialog::reject();
}

void TaskDialog::closeDiscarding() {
    discarding_ = true;
    close();
}

void TaskDialog::showRows(TaskType type, int choice, bool validity) {
    // 每天 and 工作日 take a time and the validity window, as the official calendar's do.
    const auto repeat = choice == DailyChoice || choice == WorkdaysChoice ? Repeat::OfficialWorkdays
                                                                          : Repeat(choice);
    const bool birthday = type == TaskType::Birthday;
    const bool countdown = type == TaskType::CountDown;
    const bool repeating = !birthday && !countdown && repeat != Repeat::Once;
    const bool lunar = calendarBox_->currentIndex() == 1;
    showRow(repeatBox_, !birthday && !countdown);
    showRow(dateEdit_,
            countdown || (!birthday && (repeat == Repeat::Once || repeat == Repeat::EveryDays)));
    showRow(intervalSpin_, !birthday && !countdown &&
                               (repeat == Repeat::EveryDays || repeat == Repeat::EveryHours ||
                                repeat == Repeat::EveryMinutes));
    showRow(weekdays_, repeating && repeat == Repeat::Weekly);
    showRow(monthly_, repeating && repeat == Repeat::Monthly);
    showRow(yearly_, repeating && repeat == Repeat::Yearly);
    showRow(validCheck_, repeating);
    showRow(valid_, repeating && validity);
    showRow(calendarBox_, birthday);
    showRow(solarBirth_, birthday && !lunar);
    showRow(lunarBirth_, birthday && lunar);
    showRow(aheadSpin_, birthday);
    showRow(textEdit_, type == TaskType::Alarm || type == TaskType::Open || countdown);
    showRow(pathRow_, type == TaskType::Open);
    showRow(actionBox_, type == TaskType::Shut);
    showRow(countdownSpin_, type == TaskType::Shut);
    showRow(ring_, type == TaskType::Alarm || birthday);
    showRow(soundRow_, type == TaskType::Alarm || countdown || birthday);
    showRow(speakCheck_, !countdown);
    showRow(speakTextRow_, type == TaskType::Alarm);
    showRow(wakeRow_, canWake(type));
    // The words that go with the repetition.
    if (auto* label = qobject_cast<QLabel*>(labels_.value(dateEdit_)))
        label->setText(repeating ? QStringLiteral("开始日期(&D)") : QStringLiteral("日期(&D)"));
    intervalSpin_->setSuffix(repeat == Repeat::EveryDays    ? QStringLiteral(" 天")
                             : repeat == Repeat::EveryHours ? QStringLiteral(" 小时")
                                                            : QStringLiteral(" 分钟"));
    if (auto* label = qobject_cast<QLabel*>(labels_.value(timeEdit_)))
        label->setText(repeat == Repeat::EveryHours || repeat == Repeat::EveryMinutes
                           ? QStringLiteral("起点时间(&M)")
                           : QStringLiteral("时间(&M)"));
}

void TaskDialog::updateRows() {
    const auto type = TaskType(typeBox_->currentData().toInt());
    const int choice = repeatBox_->currentData().toInt();
    updateTimeField();
    ringMinutes_->setVisible(ringBox_->currentData().toInt() > 0);
    fadeSpin_->setVisible(type == TaskType::Alarm && ringBox_->currentData().toInt() != RingSilent);
    speakCheck_->setText(type == TaskType::Shut ? QStringLiteral("语音倒数(&K)")
                                                : QStringLiteral("报时(&K)"));

    // One height for every repetition of a kind (and its validity window shown or not): the
    // dialog keeps its size while the user tries the repetitions, the rows at its top.
    if (type != heightType_) {
        heightType_ = type;
        steadyHeight_ = 0;
        for (int i = 0; i < repeatBox_->count(); ++i) {
            showRows(type, repeatBox_->itemData(i).toInt(), true);
            form_->invalidate();
            layout()->invalidate();
            steadyHeight_ = std::max(steadyHeight_, QDialog::sizeHint().height());
        }
        if (isVisible())
            resize(width(), std::max(steadyHeight_, minimumSizeHint().height()));
    }
    showRows(type, choice, validCheck_->isChecked());
    // Lay the rows out afresh (and widen the dialog when they need more room), so that no row
    // is squeezed.
    layout()->invalidate();
    if (isVisible())
        resize(size().expandedTo(sizeHint()));
}

QSize TaskDialog::sizeHint() const {
    return QDialog::sizeHint().expandedTo(QSize(0, steadyHeight_));
}

void TaskDialog::showEvent(QShowEvent* event) {
    // Measured again as shown, in the look the dialog has now.
    heightType_.reset();
    updateRows();
    QDialog::showEvent(event);
    askForVoice();
}

void TaskDialog::askForVoice() {
    // The speech service is asked only for a dialog on screen that wants the text read, once;
    // the answer comes from a worker thread.
    if (!isVisible() || !speakTextCheck_->isChecked()) {
        speakTextNote_->hide();
        return;
    }
    if (voice_) {
        speakTextNote_->setText(chineseVoiceNote(*voice_));
        speakTextNote_->setVisible(!speakTextNote_->text().isEmpty());
        return;
    }
    if (askingVoice_ || !voiceCheck_)
        return;
    askingVoice_ = true;
    voiceCheck_(this, [this](ChineseVoice voice) {
        askingVoice_ = false;
        voice_ = voice;
        askForVoice();
    });
}

QString TaskDialog::speakTextNote() const {
    return speakTextNote_->isHidden() ? QString() : speakTextNote_->text();
}

void TaskDialog::setTask(const NewTask& t) {
    typeBox_->setCurrentIndex(typeBox_->findData(int(t.type)));
    titleEdit_->setText(t.title);
    const QDateTime now = clock_.now();
    const QDate today = now.date();
    const Repeat repeat =
        t.repeat == Repeat::Birthday || t.repeat == Repeat::CountDownEnd ? Repeat::Once : t.repeat;
    // Every day and Monday to Friday have entries of their own.
    QString days;
    for (QChar d : QStringLiteral("1234567"))
        if (t.weekdays.contains(d))
            days += d;
    int choice = int(repeat);
    dailyAsWeekly_ = repeat == Repeat::Weekly && days == u"1234567";
    dailyStart_ = {};
    if (dailyAsWeekly_) {
        choice = DailyChoice;
    } else if (repeat == Repeat::Weekly && days == u"12345") {
        choice = WorkdaysChoice;
    } else if (repeat == Repeat::EveryDays && t.interval == 1 && t.date.isValid() &&
               t.date <= today) {
        choice = DailyChoice;
        dailyStart_ = t.date;
    }
    repeatBox_->setCurrentIndex(repeatBox_->findData(choice));
    dateEdit_->setDate(t.date.isValid() ? t.date : today);
    // Seconds only for a task whose time has them.
    timeEdit_->setDisplayFormat(t.time.isValid() && t.time.second() != 0
                                    ? QStringLiteral("HH:mm:ss")
                                    : QStringLiteral("HH:mm"));
    timeEdit_->setTime(t.time.isValid() ? t.time : QTime(8, 0));
    intervalSpin_->setValue(t.interval > 0 ? t.interval : 1);
    // The inputs of other repetitions start from today: its weekday, its day, its date.
    const QString weekdays =
        repeat == Repeat::Weekly ? t.weekdays : QString::number(today.dayOfWeek());
    for (int i = 0; i < 7; ++i)
        weekdayChecks_[i]->setChecked(weekdays.contains(QChar(u'1' + i)));
    monthDaySpin_->setValue(repeat == Repeat::Monthly && t.monthDay > 0 ? t.monthDay : today.day());
    yearlyMonth_->setValue(repeat == Repeat::Yearly ? t.month : today.month());
    yearlyDay_->setValue(repeat == Repeat::Yearly ? t.day : today.day());
    validCheck_->setChecked(t.valid.has_value());
    validFrom_->setDateTime(t.valid ? t.valid->first : QDateTime(now.date(), QTime(0, 0)));
    validTo_->setDateTime(t.valid ? t.valid->second
                                  : QDateTime(now.date().addYears(1), QTime(0, 0)));
    calendarBox_->setCurrentIndex(t.lunar ? 1 : 0);
    if (t.repeat == Repeat::Birthday) {
        if (t.lunar) {
            lunarYear_->setValue(t.birthYear);
            fillLunarMonths();
            lunarMonth_->setCurrentIndex(std::max(0, lunarMonth_->findData(t.month * 2)));
            lunarDay_->setCurrentIndex(std::max(0, lunarDay_->findData(t.day)));
        } else {
            solarBirth_->setDate(QDate(t.birthYear, t.month, t.day));
        }
    } else {
        solarBirth_->setDate(QDate(2000, 1, 1));
        lunarYear_->setValue(2000);
    }
    aheadSpin_->setValue(t.ahead);
    textEdit_->setPlainText(t.text);
    pathEdit_->setText(t.path);
    actionBox_->setCurrentIndex(std::clamp(t.action, 0, 5));
    countdownSpin_->setValue(std::clamp(t.countdown, 1, 86400));
    if (t.ring > 0) {
        ringBox_->setCurrentIndex(3);
        ringMinutes_->setValue(t.ring);
    } else {
        ringBox_->setCurrentIndex(std::max(0, ringBox_->findData(t.ring)));
    }
    soundEdit_->setText(t.sound);
    speakCheck_->setChecked(t.speak);
    wakeCheck_->setChecked(t.wake);
    fadeSpin_->setValue(std::clamp(t.fadeIn, 0, MaxFadeIn));
    speakTextCheck_->setChecked(t.speakText);
    updateRows();
}

NewTask TaskDialog::task() const {
    NewTask t;
    t.type = TaskType(typeBox_->currentData().toInt());
    t.title = titleEdit_->text().trimmed();
    t.time = timeEdit_->time();
    t.time = QTime(t.time.hour(), t.time.minute(), t.time.second());
    if (t.type == TaskType::Birthday) {
        t.repeat = Repeat::Birthday;
        t.lunar = calendarBox_->currentIndex() == 1;
        if (t.lunar) {
            t.birthYear = lunarYear_->value();
            t.month = lunarMonth_->currentData().toInt() / 2;
            t.day = lunarDay_->currentData().toInt();
        } else {
            const QDate born = solarBirth_->date();
            t.birthYear = born.year();
            t.month = born.month();
            t.day = born.day();
        }
        t.ahead = aheadSpin_->value();
    } else if (t.type == TaskType::CountDown) {
        t.repeat = Repeat::CountDownEnd;
        t.date = dateEdit_->date();
    } else {
        const int choice = repeatBox_->currentData().toInt();
        t.repeat = currentRepeat();
        t.date = t.repeat == Repeat::Once || t.repeat == Repeat::EveryDays ? dateEdit_->date()
                                                                           : clock_.now().date();
        t.interval = intervalSpin_->value();
        for (int i = 0; i < 7; ++i)
            if (weekdayChecks_[i]->isChecked())
                t.weekdays += QChar(u'1' + i);
        if (choice == DailyChoice && dailyAsWeekly_) {
            t.weekdays = QStringLiteral("1234567");
        } else if (choice == DailyChoice) {
            t.interval = 1;
            t.date = dailyStart_.isValid() ? dailyStart_ : clock_.now().date();
        } else if (choice == WorkdaysChoice) {
            t.weekdays = QStringLiteral("12345");
        }
        t.monthDay = monthDaySpin_->value();
        t.month = yearlyMonth_->value();
        t.day = yearlyDay_->value();
        if (t.repeat != Repeat::Once && validCheck_->isChecked())
            t.valid = std::pair{validFrom_->dateTime(), validTo_->dateTime()};
    }
    if (t.type == TaskType::Alarm || t.type == TaskType::Open || t.type == TaskType::CountDown)
        t.text = textEdit_->toPlainText();
    if (t.type == TaskType::Alarm || t.type == TaskType::Birthday) {
        const int ring = ringBox_->currentData().toInt();
        t.ring = ring > 0 ? ringMinutes_->value() : ring;
    }
    if (t.type == TaskType::Alarm || t.type == TaskType::CountDown || t.type == TaskType::Birthday)
        t.sound = soundEdit_->text();
    if (t.type == TaskType::Open)
        t.path = pathEdit_->text().trimmed();
    if (t.type == TaskType::Shut) {
        t.action = actionBox_->currentIndex();
        t.countdown = countdownSpin_->value();
    }
    t.speak = t.type != TaskType::CountDown && speakCheck_->isChecked();
    t.wake = canWake(t.type) && wakeCheck_->isChecked();
    if (t.type == TaskType::Alarm) {
        t.fadeIn = t.ring == RingSilent ? 0 : fadeSpin_->value();
        t.speakText = speakTextCheck_->isChecked();
    }
    return t;
}

QWidget* TaskDialog::fieldFor(const QString& input) const {
    const auto type = TaskType(typeBox_->currentData().toInt());
    if (input == u"--at")
        return dateEdit_->date() < clock_.now().date() ? static_cast<QWidget*>(dateEdit_)
                                                       : static_cast<QWidget*>(timeEdit_);
    if (input == u"--from")
        return dateEdit_;
    if (input == u"--fade-in")
        return fadeSpin_;
    if (input == u"--time")
        return timeEdit_;
    if (input.startsWith(QLatin1String("--every-")))
        return intervalSpin_;
    if (input == u"--weekly")
        return weekdays_;
    if (input == u"--monthly")
        return monthDaySpin_;
    if (input == u"--yearly")
        return yearly_;
    if (input == u"--born")
        return calendarBox_->currentIndex() == 1 ? lunarBirth_ : static_cast<QWidget*>(solarBirth_);
    if (input == u"--ahead")
        return aheadSpin_;
    if (input == u"--valid")
        return type == TaskType::Birthday ? static_cast<QWidget*>(timeEdit_) : valid_;
    if (input == u"--ring")
        return ring_;
    if (input == u"--sound")
        return soundEdit_;
    if (input == u"--path")
        return pathEdit_;
    if (input == u"--action")
        return actionBox_;
    if (input == u"--countdown")
        return countdownSpin_;
    return titleEdit_;
}

void TaskDialog::mark(QWidget* field, const QString& reason) {
    const auto setInvalid = [](QWidget* w, bool invalid, const QString& reason) {
        w->setProperty("invalid", invalid);
        w->setToolTip(reason);
        if (w->metaObject() == &QWidget::staticMetaObject) {
            w->style()->unpolish(w);
            w->style()->polish(w);
            w->update();
            return;
        }
        QWidget* frame =
            w->findChild<QWidget*>(QStringLiteral("invalidFrame"), Qt::FindDirectChildrenOnly);
        if (invalid && !frame)
            new InvalidFrame(w);
        else if (!invalid)
            delete frame;
    };
    if (marked_ && marked_ != field)
        setInvalid(marked_, false, QString());
    marked_ = field;
    if (field)
        setInvalid(field, true, reason);
    error_->setText(reason);
    saveButton_->setEnabled(reason.isEmpty());
}

std::optional<Refusal> TaskDialog::validate() {
    const NewTask t = task();
    std::optional<Refusal> refusal;
    if (t.type == TaskType::Birthday && t.lunar && lunarMonth_->currentData().toInt() % 2 == 1)
        refusal = Refusal(RefusalCode::LeapMonthBirthday, QStringLiteral("--born"))
                      .withValue(lunar::customaryMonthName(t.month));
    if (!refusal && t.type == TaskType::Open && !t.path.isEmpty() && !isWebAddress(t.path) &&
        !QFileInfo::exists(t.path))
        refusal = Refusal(RefusalCode::NoSuchPath, QStringLiteral("--path")).withValue(t.path);
    const QDateTime now = clock_.now();
    if (!refusal && timeBlank_)
        refusal = Refusal(RefusalCode::NoTimeOfDay, QStringLiteral("--time"));
    if (!refusal)
        refusal = checkNewTask(t, now);
    if (refusal) {
        // Nothing is called wrong before the user changed a field or pressed save.
        if (complain_)
            mark(fieldFor(refusal->input), refusalText(*refusal));
        else
            mark(nullptr, QString());
        birthdayInfo_->clear();
        return refusal;
    }
    mark(nullptr, QString());
    updateBirthdayInfo();
    return std::nullopt;
}

QString TaskDialog::comesInText() const {
    const NewTask t = task();
    const QDateTime now = clock_.now();
    const std::optional<QDateTime> next = nextOccurrenceOf(t, now);
    return next ? velmora::comesInText(t.type, *next, now) : QStringLiteral("不会再发生");
}

void TaskDialog::movePastTimeToTomorrow() {
    if (currentRepeat() != Repeat::Once || timeBlank_)
        return;
    const QDateTime now = clock_.now();
    const QDate today = now.date();
    if (dateEdit_->date() != today || QDateTime(today, timeEdit_->time()) > now)
        return;
    {
        const QSignalBlocker block(dateEdit_);
        dateEdit_->setDate(today.addDays(1));
    }
    const bool alarm = TaskType(typeBox_->currentData().toInt()) == TaskType::Alarm;
    pastNote_ = QStringLiteral("今天 %1 已过，将在明天%2")
                    .arg(timeText(timeEdit_->time()),
                         alarm ? QStringLiteral("响铃") : QStringLiteral("执行"));
}

void TaskDialog::updateBirthdayInfo() {
    const NewTask t = task();
    const QDateTime now = clock_.now();
    const std::optional<QDateTime> next = nextOccurrenceOf(t, now);
    if (!next) {
        birthdayInfo_->setText(QStringLiteral("不会再发生"));
        return;
    }
    QString text = momentText(*next);
    if (t.type == TaskType::Birthday) {
        const QDate birthday = next->date().addDays(t.ahead);
        const int year = t.lunar ? lunar::lunarYear(birthday) : birthday.year();
        text = QStringLiteral("%1 提醒，%2 过 %3 岁生日")
                   .arg(text, birthday.toString(QStringLiteral("yyyy-MM-dd")))
                   .arg(year - t.birthYear);
    }
    if (followsHolidays(t.repeat))
        if (const std::optional<QString> note = unpublishedYearNote(next->date().year()))
            text += QStringLiteral("（%1）").arg(*note);
    // How long until then (a birthday's line says its days already).
    if (const QString left = timeLeftText(*next, now);
        !left.isEmpty() && t.type != TaskType::Birthday)
        text += QStringLiteral("（%1后）").arg(left);
    if (!pastNote_.isEmpty() && t.repeat == Repeat::Once)
        text = pastNote_ + QStringLiteral("：") + text;
    birthdayInfo_->setText(text);
}

bool TaskDialog::ask(const QString& question) {
    return confirm_ && confirm_(question);
}

bool TaskDialog::save() {
    complain_ = true;
    if (validate())
        return false;
    const NewTask t = task();
    // A power action minutes away is asked about: one Return must not shut the computer down.
    if (t.type == TaskType::Shut) {
        const QDateTime now = clock_.now();
        const std::optional<QDateTime> next = nextOccurrenceOf(t, now);
        if (next && now.secsTo(*next) < 10 * 60 &&
            !ask(QStringLiteral("这个任务将在 %1（%2 分钟内）%3。确定要保存吗？")
                     .arg(timeText(next->time()))
                     .arg((now.secsTo(*next) + 59) / 60)
                     .arg(actionBox_->currentText())))
            return false;
    }
    try {
        if (mode_ == Mode::Edit) {
            try {
                replaceTask(path_, guid_, t, original_, clock_.now());
                savedGuid_ = guid_;
            } catch (const TaskConflict& conflict) {
                if (conflict.kind == TaskConflict::Vanished) {
                    if (!ask(QStringLiteral("这个任务已被删除（也许由监控程序或命令行）。"
                                            "把您的修改另存为新任务吗？")))
                        return false;
                    savedGuid_ = addTask(path_, t, clock_.now());
                } else {
                    if (!ask(QStringLiteral("这个任务在您编辑时已被更改（也许由监控程序或命令行）。"
                                            "用您的修改覆盖吗？")))
                        return false;
                    replaceTask(path_, guid_, t, std::nullopt, clock_.now());
                    savedGuid_ = guid_;
                }
            }
        } else {
            savedGuid_ = addTask(path_, t, clock_.now());
        }
    } catch (const TaskConflict&) {
        error_->setText(QStringLiteral("这个任务已被删除，未保存"));
        return false;
    } catch (const Error& error) {
        error_->setText(QStringLiteral("无法保存：%1").arg(error.text()));
        return false;
    }
    notifyMonitorLater(MonitorChange::TaskFile);
    initial_ = t; // what is saved is no unsaved change
    return true;
}

void TaskDialog::taskFileChanged() {
    if (mode_ != Mode::Edit || !original_)
        return;
    std::optional<TaskRecord> now;
    try {
        for (TaskRecord& r : loadTasks(path_))
            if (r.field(QStringLiteral("GUID")) == guid_) {
                now = std::move(r);
                break;
            }
    } catch (const Error&) {
        return; // a file that does not read says nothing about the task
    }
    if (!now)
        notice_->setText(
            QStringLiteral("注意：这个任务已在别处被删除。保存时会询问是否另存为新任务。"));
    else if (!sameTask(*now, *original_))
        notice_->setText(QStringLiteral("注意：这个任务已在别处被更改。保存时会询问是否覆盖。"));
    else
        notice_->clear();
    notice_->setVisible(!notice_->text().isEmpty());
}

QString TaskDialog::noticeText() const {
    return notice_->text();
}
QString TaskDialog::errorText() const {
    return error_->text();
}

} // namespace velmora
