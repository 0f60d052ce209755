#include "manager/TaskDialog.h"

#include "core/Holidays.h"
#include "core/IniFile.h"
#include "core/Lunar.h"
#include "core/NextOccurrence.h"
#include "core/SettingKeys.h"
#include "core/WakeTime.h"
#include "manager/TaskEditing.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/MonitorBus.h"
#include "platform/Sound.h"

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
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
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

bool isLocalPath(const QString& path) {
    return !path.contains(QLatin1String("://")) && !path.startsWith(QLatin1String("www."));
}

// The mark of a field whose input is refused (its inside keeps its own look).
const char* const InvalidStyle = "[invalid=\"true\"] { border: 1px solid #d03030; }";

} // namespace

TaskDialog::TaskDialog(QString path, const Clock& clock, Mode mode,
                       const std::optional<TaskRecord>& record, QWidget* parent)
    : QDialog(parent), path_(std::move(path)), clock_(clock), mode_(mode), original_(record) {
    setObjectName(QStringLiteral("TaskDialog"));
    setStyleSheet(QString::fromLatin1(InvalidStyle));
    confirm_ = [this](const QString& question) {
        return QMessageBox::question(this, windowTitle(), question) == QMessageBox::Yes;
    };
    build();
    const QDateTime now = clock_.now();
    NewTask fresh;
    const QDateTime soon = now.addSecs(5 * 60);
    fresh.date = soon.date();
    fresh.time = QTime(soon.time().hour(), soon.time().minute());
    fresh.birthYear = 2000;
    fresh.month = 1;
    fresh.day = 1;
    fresh.wake =
        readBoolSetting(IniFile(QFileInfo(path_).absolutePath() + QStringLiteral("/Config.ini")),
                        Setting::WakeComputer);
    if (record) {
        guid_ = record->field(QStringLiteral("GUID"));
        if (const std::optional<NewTask> stored = decodeTask(*record)) {
            fresh = *stored;
            if (!fresh.date.isValid())
                fresh.date = now.date();
        }
    }
    setTask(fresh);
    if (mode_ == Mode::Edit)
        typeBox_->setEnabled(false); // a task keeps its kind
    setWindowTitle(mode_ == Mode::Edit        ? QStringLiteral("编辑任务")
                   : mode_ == Mode::Duplicate ? QStringLiteral("复制任务")
                                              : QStringLiteral("新建任务"));
    validate();
}

void TaskDialog::build() {
    auto* outer = new QVBoxLayout(this);
    form_ = new QGridLayout;
    form_->setColumnStretch(1, 1);
    outer->addLayout(form_);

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
    addRow(QStringLiteral("日期(&D)"), dateEdit_);

    timeEdit_ = new QTimeEdit(this);
    timeEdit_->setObjectName(QStringLiteral("timeEdit"));
    timeEdit_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    addRow(QStringLiteral("时间(&M)"), timeEdit_);

    intervalSpin_ = new QSpinBox(this);
    intervalSpin_->setObjectName(QStringLiteral("intervalSpin"));
    intervalSpin_->setRange(0, 100000);
    addRow(QStringLiteral("间隔"), intervalSpin_);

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
        connect(weekdayChecks_[i], &QCheckBox::toggled, this, [this] { validate(); });
    }
    weekLayout->addStretch();
    addRow(QStringLiteral("星期"), weekdays_);

    monthDaySpin_ = new QSpinBox(this);
    monthDaySpin_->setObjectName(QStringLiteral("monthDaySpin"));
    monthDaySpin_->setRange(1, 31);
    monthDaySpin_->setPrefix(QStringLiteral("每月 "));
    monthDaySpin_->setSuffix(QStringLiteral(" 日"));
    addRow(QStringLiteral("日"), monthDaySpin_);

    yearlyMonth_ = new QSpinBox(this);
    yearlyMonth_->setObjectName(QStringLiteral("yearlyMonth"));
    yearlyMonth_->setRange(1, 12);
    yearlyMonth_->setSuffix(QStringLiteral(" 月"));
    yearlyDay_ = new QSpinBox(this);
    yearlyDay_->setObjectName(QStringLiteral("yearlyDay"));
    yearlyDay_->setRange(1, 31);
    yearlyDay_->setSuffix(QStringLiteral(" 日"));
    yearly_ = row({yearlyMonth_, yearlyDay_}, this);
    yearly_->setObjectName(QStringLiteral("yearly"));
    addRow(QStringLiteral("每年"), yearly_);

    validCheck_ = new QCheckBox(QStringLiteral("只在这段时间内有效"), this);
    validCheck_->setObjectName(QStringLiteral("validCheck"));
    addRow(QStringLiteral("有效期"), validCheck_);
    validFrom_ = new QDateTimeEdit(this);
    validFrom_->setObjectName(QStringLiteral("validFrom"));
    validFrom_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    validTo_ = new QDateTimeEdit(this);
    validTo_->setObjectName(QStringLiteral("validTo"));
    validTo_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    valid_ = row({validFrom_, new QLabel(QStringLiteral("至"), this), validTo_}, this);
    valid_->setObjectName(QStringLiteral("valid"));
    addRow(QString(), valid_);

    calendarBox_ = new QComboBox(this);
    calendarBox_->setObjectName(QStringLiteral("calendarBox"));
    calendarBox_->addItem(QStringLiteral("公历"));
    calendarBox_->addItem(QStringLiteral("农历"));
    addRow(QStringLiteral("历法"), calendarBox_);
    solarBirth_ = new QDateEdit(this);
    solarBirth_->setObjectName(QStringLiteral("solarBirth"));
    solarBirth_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    solarBirth_->setCalendarPopup(true);
    solarBirth_->setDateRange(QDate(1900, 1, 1), QDate(2100, 12, 31));
    addRow(QStringLiteral("出生日期"), solarBirth_);
    lunarYear_ = new QSpinBox(this);
    lunarYear_->setObjectName(QStringLiteral("lunarYear"));
    lunarYear_->setRange(1900, 2100);
    lunarYear_->setSuffix(QStringLiteral(" 年"));
    lunarMonth_ = new QComboBox(this);
    lunarMonth_->setObjectName(QStringLiteral("lunarMonth"));
    lunarDay_ = new QComboBox(this);
    lunarDay_->setObjectName(QStringLiteral("lunarDay"));
    lunarBirth_ = row({lunarYear_, lunarMonth_, lunarDay_}, this);
    lunarBirth_->setObjectName(QStringLiteral("lunarBirth"));
    addRow(QStringLiteral("农历生日"), lunarBirth_);
    aheadSpin_ = new QSpinBox(this);
    aheadSpin_->setObjectName(QStringLiteral("aheadSpin"));
    aheadSpin_->setRange(0, 365);
    aheadSpin_->setSuffix(QStringLiteral(" 天"));
    addRow(QStringLiteral("提前提醒"), aheadSpin_);

    textEdit_ = new QPlainTextEdit(this);
    textEdit_->setObjectName(QStringLiteral("textEdit"));
    textEdit_->setFixedHeight(60);
    addRow(QStringLiteral("提醒内容"), textEdit_);

    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("pathEdit"));
    pathEdit_->setPlaceholderText(QStringLiteral("文件、文件夹、程序或网址"));
    auto* pathBrowse = new QPushButton(QStringLiteral("浏览…"), this);
    connect(pathBrowse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择要打开的文件"));
        if (!file.isEmpty())
            pathEdit_->setText(file);
    });
    pathRow_ = new QWidget(this);
    auto* pathLayout = new QHBoxLayout(pathRow_);
    pathLayout->setContentsMargins(0, 0, 0, 0);
    pathLayout->addWidget(pathEdit_, 1);
    pathLayout->addWidget(pathBrowse);
    addRow(QStringLiteral("打开"), pathRow_);

    actionBox_ = new QComboBox(this);
    actionBox_->setObjectName(QStringLiteral("actionBox"));
    for (const char16_t* a : {u"关机", u"强制关机", u"睡眠", u"休眠", u"重启", u"注销"})
        actionBox_->addItem(QString::fromUtf16(a));
    addRow(QStringLiteral("操作"), actionBox_);
    countdownSpin_ = new QSpinBox(this);
    countdownSpin_->setObjectName(QStringLiteral("countdownSpin"));
    countdownSpin_->setRange(1, 86400);
    countdownSpin_->setSuffix(QStringLiteral(" 秒"));
    addRow(QStringLiteral("执行前倒数"), countdownSpin_);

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
    ring_ = row({ringBox_, ringMinutes_}, this);
    addRow(QStringLiteral("响铃"), ring_);

    soundEdit_ = new QLineEdit(this);
    soundEdit_->setObjectName(QStringLiteral("soundEdit"));
    soundEdit_->setReadOnly(true);
    soundEdit_->setPlaceholderText(QStringLiteral("默认铃声"));
    auto* soundBrowse = new QPushButton(QStringLiteral("选择…"), this);
    soundBrowse->setObjectName(QStringLiteral("soundBrowse"));
    connect(soundBrowse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("选择铃声"), QString(),
            QStringLiteral("声音文件 (*.mp3 *.wav *.ogg *.aiff);;所有文件 (*)"));
        if (!file.isEmpty())
            soundEdit_->setText(file);
    });
    auto* soundDefault = new QPushButton(QStringLiteral("默认铃声"), this);
    soundDefault->setObjectName(QStringLiteral("soundDefault"));
    connect(soundDefault, &QPushButton::clicked, soundEdit_, &QLineEdit::clear);
    listenButton_ = new QPushButton(QStringLiteral("试听"), this);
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
    addRow(QStringLiteral("铃声"), soundRow_);

    speakCheck_ = new QCheckBox(QStringLiteral("报时"), this);
    speakCheck_->setObjectName(QStringLiteral("speakCheck"));
    addRow(QString(), speakCheck_);

    // Waking the computer from sleep for the task; beside it, why this computer cannot be woken
    // when the monitor has found that out.
    wakeCheck_ = new QCheckBox(QStringLiteral("唤醒电脑"), this);
    wakeCheck_->setObjectName(QStringLiteral("wakeCheck"));
    wakeCheck_->setToolTip(QStringLiteral("电脑睡眠或休眠时，提前一分钟把它唤醒，让任务按时提醒"));
    wakeNote_ = new QLabel(this);
    wakeNote_->setObjectName(QStringLiteral("wakeNote"));
    wakeNote_->setWordWrap(true);
    wakeNote_->setStyleSheet(QStringLiteral("color: #a05000;"));
    if (const std::optional<QString> problem = recordedWakeProblem())
        wakeNote_->setText(QStringLiteral("这台电脑不能被唤醒：%1").arg(*problem));
    wakeNote_->setVisible(!wakeNote_->text().isEmpty());
    wakeRow_ = row({wakeCheck_, wakeNote_}, this);
    addRow(QString(), wakeRow_);

    birthdayInfo_ = new QLabel(this);
    birthdayInfo_->setObjectName(QStringLiteral("nextInfo"));
    birthdayInfo_->setWordWrap(true);
    addRow(QStringLiteral("下次"), birthdayInfo_);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("color: #a05000;"));
    notice_->hide();
    outer->addWidget(notice_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #d03030;"));
    outer->addWidget(error_);

    auto* buttons = new QDialogButtonBox(this);
    saveButton_ = buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);

    const auto revalidate = [this] { validate(); };
    connect(typeBox_, &QComboBox::currentIndexChanged, this, [this] {
        // A new birthday reminds at eight in the morning unless told otherwise.
        if (mode_ == Mode::Create &&
            TaskType(typeBox_->currentData().toInt()) == TaskType::Birthday)
            timeEdit_->setTime(QTime(8, 0));
        updateRows();
        validate();
    });
    connect(repeatBox_, &QComboBox::currentIndexChanged, this, [this] {
        updateRows();
        validate();
    });
    connect(calendarBox_, &QComboBox::currentIndexChanged, this, [this] {
        updateRows();
        validate();
    });
    connect(ringBox_, &QComboBox::currentIndexChanged, this, [this] {
        updateRows();
        validate();
    });
    connect(lunarYear_, &QSpinBox::valueChanged, this, [this] {
        fillLunarMonths();
        validate();
    });
    for (QComboBox* box : {lunarMonth_, lunarDay_, actionBox_})
        connect(box, &QComboBox::currentIndexChanged, this, revalidate);
    for (QSpinBox* spin : {intervalSpin_, monthDaySpin_, yearlyMonth_, yearlyDay_, aheadSpin_,
                           countdownSpin_, ringMinutes_})
        connect(spin, &QSpinBox::valueChanged, this, revalidate);
    for (QDateTimeEdit* edit :
         {static_cast<QDateTimeEdit*>(dateEdit_), static_cast<QDateTimeEdit*>(timeEdit_),
          static_cast<QDateTimeEdit*>(solarBirth_), validFrom_, validTo_})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, revalidate);
    connect(validCheck_, &QCheckBox::toggled, this, [this] {
        updateRows();
        validate();
    });
    for (QLineEdit* edit : {titleEdit_, pathEdit_, soundEdit_})
        connect(edit, &QLineEdit::textChanged, this, revalidate);
    fillLunarMonths();
}

TaskDialog::~TaskDialog() = default;

bool TaskDialog::listening() const {
    return listening_;
}

void TaskDialog::toggleListen() {
    if (listening_) {
        channel_->stop();
        listening_ = false;
        listenButton_->setText(QStringLiteral("试听"));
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
    listenButton_->setText(QStringLiteral("停止"));
    // Back to "试听" once the clip has ended (or another took the channel).
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, stream] {
        if (listening_ && channel_->currentStream() == stream && channel_->isActive())
            return;
        if (channel_->currentStream() == stream) {
            listening_ = false;
            listenButton_->setText(QStringLiteral("试听"));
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
        lunarMonth_->addItem(lunar::monthName(m), m * 2);
        if (lunar::leapMonth(year) == m)
            lunarMonth_->addItem(lunar::monthName(m, true), m * 2 + 1);
    }
    const int index = lunarMonth_->findData(current);
    lunarMonth_->setCurrentIndex(index >= 0 ? index : 0);
    if (lunarDay_->count() == 0) {
        for (int d = 1; d <= 30; ++d)
            lunarDay_->addItem(lunar::dayName(d), d);
    }
}

void TaskDialog::fillLunarDays() {}

void TaskDialog::addRow(const QString& label, QWidget* field) {
    const int row = form_->rowCount();
    auto* text = new QLabel(label, this);
    text->setBuddy(field);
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

void TaskDialog::updateRows() {
    const auto type = TaskType(typeBox_->currentData().toInt());
    const auto repeat = Repeat(repeatBox_->currentData().toInt());
    const bool birthday = type == TaskType::Birthday;
    const bool countdown = type == TaskType::CountDown;
    const bool repeating = !birthday && !countdown && repeat != Repeat::Once;
    const bool lunar = calendarBox_->currentIndex() == 1;
    showRow(repeatBox_, !birthday && !countdown);
    showRow(dateEdit_,
            countdown || (!birthday && (repeat == Repeat::Once || repeat == Repeat::EveryDays)));
    if (auto* label = qobject_cast<QLabel*>(labels_.value(dateEdit_)))
        label->setText(repeating ? QStringLiteral("开始日期(&D)") : QStringLiteral("日期(&D)"));
    const bool interval = !birthday && !countdown &&
                          (repeat == Repeat::EveryDays || repeat == Repeat::EveryHours ||
                           repeat == Repeat::EveryMinutes);
    showRow(intervalSpin_, interval);
    intervalSpin_->setSuffix(repeat == Repeat::EveryDays    ? QStringLiteral(" 天")
                             : repeat == Repeat::EveryHours ? QStringLiteral(" 小时")
                                                            : QStringLiteral(" 分钟"));
    if (auto* label = qobject_cast<QLabel*>(labels_.value(timeEdit_)))
        label->setText(repeat == Repeat::EveryHours || repeat == Repeat::EveryMinutes
                           ? QStringLiteral("起点时间(&M)")
                           : QStringLiteral("时间(&M)"));
    showRow(weekdays_, repeating && repeat == Repeat::Weekly);
    showRow(monthDaySpin_, repeating && repeat == Repeat::Monthly);
    showRow(yearly_, repeating && repeat == Repeat::Yearly);
    showRow(validCheck_, repeating);
    showRow(valid_, repeating && validCheck_->isChecked());
    showRow(calendarBox_, birthday);
    showRow(solarBirth_, birthday && !lunar);
    showRow(lunarBirth_, birthday && lunar);
    showRow(aheadSpin_, birthday);
    showRow(textEdit_, type == TaskType::Alarm || type == TaskType::Open || countdown);
    showRow(pathRow_, type == TaskType::Open);
    showRow(actionBox_, type == TaskType::Shut);
    showRow(countdownSpin_, type == TaskType::Shut);
    showRow(ring_, type == TaskType::Alarm || birthday);
    ringMinutes_->setVisible(ringBox_->currentData().toInt() > 0);
    showRow(soundRow_, type == TaskType::Alarm || countdown || birthday);
    showRow(speakCheck_, !countdown);
    showRow(wakeRow_, canWake(type));
    speakCheck_->setText(type == TaskType::Shut ? QStringLiteral("语音倒数")
                                                : QStringLiteral("报时"));
    // The rows shown change with the kind and repetition: lay them out afresh (and grow the
    // dialog when they need more room), so that no row is squeezed.
    layout()->invalidate();
    if (isVisible())
        resize(size().expandedTo(sizeHint()));
}

void TaskDialog::setTask(const NewTask& t) {
    typeBox_->setCurrentIndex(typeBox_->findData(int(t.type)));
    titleEdit_->setText(t.title);
    const Repeat repeat =
        t.repeat == Repeat::Birthday || t.repeat == Repeat::CountDownEnd ? Repeat::Once : t.repeat;
    repeatBox_->setCurrentIndex(repeatBox_->findData(int(repeat)));
    dateEdit_->setDate(t.date.isValid() ? t.date : clock_.now().date());
    timeEdit_->setTime(t.time.isValid() ? t.time : QTime(8, 0));
    intervalSpin_->setValue(t.interval > 0 ? t.interval : 1);
    for (int i = 0; i < 7; ++i)
        weekdayChecks_[i]->setChecked(t.weekdays.contains(QChar(u'1' + i)));
    monthDaySpin_->setValue(t.monthDay > 0 ? t.monthDay : 1);
    yearlyMonth_->setValue(t.repeat == Repeat::Yearly ? t.month : 1);
    yearlyDay_->setValue(t.repeat == Repeat::Yearly ? t.day : 1);
    validCheck_->setChecked(t.valid.has_value());
    const QDateTime now = clock_.now();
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
        t.repeat = Repeat(repeatBox_->currentData().toInt());
        t.date = t.repeat == Repeat::Once || t.repeat == Repeat::EveryDays ? dateEdit_->date()
                                                                           : clock_.now().date();
        t.interval = intervalSpin_->value();
        for (int i = 0; i < 7; ++i)
            if (weekdayChecks_[i]->isChecked())
                t.weekdays += QChar(u'1' + i);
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
    return t;
}

QWidget* TaskDialog::fieldFor(const QString& input) const {
    const auto type = TaskType(typeBox_->currentData().toInt());
    if (input == u"--at")
        return dateEdit_->date() < clock_.now().date() ? static_cast<QWidget*>(dateEdit_)
                                                       : static_cast<QWidget*>(timeEdit_);
    if (input == u"--from")
        return dateEdit_;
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
        w->style()->unpolish(w);
        w->style()->polish(w);
        w->update();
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
                      .withValue(lunar::monthName(t.month));
    if (!refusal && t.type == TaskType::Open && !t.path.isEmpty() && isLocalPath(t.path) &&
        !QFileInfo::exists(t.path))
        refusal = Refusal(RefusalCode::NoSuchPath, QStringLiteral("--path")).withValue(t.path);
    const QDateTime now = clock_.now();
    if (!refusal)
        refusal = checkNewTask(t, now);
    if (refusal) {
        mark(fieldFor(refusal->input), refusalText(*refusal));
        birthdayInfo_->clear();
        return refusal;
    }
    mark(nullptr, QString());
    updateBirthdayInfo();
    return std::nullopt;
}

void TaskDialog::updateBirthdayInfo() {
    const NewTask t = task();
    TaskRecord record;
    record.fields = newTaskFields(t, QStringLiteral("check"));
    const std::optional<QDateTime> next = nextOccurrence(record, clock_.now());
    if (!next) {
        birthdayInfo_->setText(QStringLiteral("不会再发生"));
        return;
    }
    QString text = next->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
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
    birthdayInfo_->setText(text);
}

bool TaskDialog::ask(const QString& question) {
    return confirm_ && confirm_(question);
}

bool TaskDialog::save() {
    if (validate())
        return false;
    const NewTask t = task();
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
    notifyMonitor(MonitorChange::TaskFile);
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
