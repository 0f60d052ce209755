// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/TaskDialog.h"

#include "core/NextOccurrence.h"
#include "core/TaskNames.h"
#include "core/WakeTime.h"
#include "manager/Question.h"
#include "manager/RingtonePreview.h"
#include "manager/TaskEditing.h"
#include "manager/TaskForm.h"
#include "manager/TaskFormMapping.h"
#include "manager/TaskTexts.h"
#include "platform/Clock.h"
#include "platform/MonitorBus.h"
#include "platform/TimeFields.h"
#include "platform/WakeCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velmora {
namespace {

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

} // namespace

TaskDialog::TaskDialog(QString path, const Clock& clock, Mode mode,
                       const std::optional<TaskRecord>& record, QWidget* parent)
    : QDialog(parent), path_(std::move(path)), clock_(clock), mode_(mode), original_(record) {
    setObjectName(QStringLiteral("TaskDialog"));
    setStyleSheet(QString::fromLatin1(InvalidStyle));
    confirm_ = [this](const QString& question) {
        return askUser(this, question, QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"));
    };
    form_ = std::make_unique<TaskForm>(buildTaskForm(this, new QVBoxLayout(this)));
    showWakeProblems();
    connectFields();
    timeChosen_ = mode_ != Mode::Create;
    if (record)
        guid_ = record->field(FieldGuid);
    setTask(startingTask(path_, clock_.now(), record, mode_ == Mode::Duplicate));
    if (mode_ == Mode::Edit)
        form_->typeBox->setEnabled(false); // a task keeps its kind
    setWindowTitle(mode_ == Mode::Edit        ? QStringLiteral("编辑任务")
                   : mode_ == Mode::Duplicate ? QStringLiteral("复制任务")
                                              : QStringLiteral("新建任务"));
    validate();
    initial_ = task();
    ready_ = true;
}

void TaskDialog::showWakeProblems() {
    // What the monitor found when it last tried, until a look at this machine (off this
    // thread, a moment after the dialog opens) says more; the box stays usable either way.
    const std::optional<QString> recorded = recordedWakeProblem();
    QLabel* note = form_->wakeNote;
    const auto showWakeProblem = [note](const QString& problem) {
        note->setText(problem.isEmpty() ? QString()
                                        : QStringLiteral("这台电脑不能被唤醒：%1").arg(problem));
        note->setToolTip(note->text());
        note->setVisible(!problem.isEmpty());
    };
    showWakeProblem(recorded.value_or(QString()));
    if (const std::optional<WakeCheckPlaces>& places = wakeCheckPlaces())
        checkWake(this, *places, [showWakeProblem, recorded](const QString& found) {
            showWakeProblem(found.isEmpty() ? recorded.value_or(QString()) : found);
        });
}

void TaskDialog::connectFields() {
    TaskForm& f = *form_;
    for (QCheckBox* check : f.weekdayChecks)
        connect(check, &QCheckBox::toggled, this, [this] { fieldChanged(); });
    preview_ = new RingtonePreview(f.listenButton, u'P',
                                   [this](const QString& note) { form_->error->setText(note); });
    preview_->setSource([this] { return form_->soundEdit->text(); }, [] { return 100; });
    connect(f.soundEdit, &QLineEdit::textChanged, this, [this] {
        if (listening())
            toggleListen();
    });
    connect(f.speakTextCheck, &QCheckBox::toggled, this, [this] { askForVoice(); });
    connect(f.buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(f.buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const auto revalidate = [this] { fieldChanged(); };
    connect(f.typeBox, &QComboBox::currentIndexChanged, this, [this] {
        // A new birthday reminds at eight in the morning unless told otherwise.
        if (mode_ == Mode::Create && !timeChosen_ && form_->type() == TaskType::Birthday) {
            const QSignalBlocker block(form_->timeEdit);
            form_->timeEdit->setTime(QTime(8, 0));
        }
        updateRows();
        validate(); // choosing the kind is no input to complain about yet
    });
    connect(f.repeatBox, &QComboBox::currentIndexChanged, this, [this] {
        // Every 1 day is what 每天 says: 每隔几天 is picked for more.
        if (ready_ && form_->repeatBox->currentData().toInt() == int(Cycle::EveryDays) &&
            form_->intervalSpin->value() == 1) {
            const QSignalBlocker block(form_->intervalSpin);
            form_->intervalSpin->setValue(2);
        }
        updateRows();
        validate();
    });
    for (QComboBox* box : {f.calendarBox, f.ringBox})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            updateRows();
            fieldChanged();
        });
    connect(f.lunarYear, &QSpinBox::valueChanged, this, [this] {
        form_->fillLunarMonths();
        fieldChanged();
    });
    for (QComboBox* box : {f.lunarMonth, f.lunarDay, f.actionBox})
        connect(box, &QComboBox::currentIndexChanged, this, revalidate);
    for (QSpinBox* spin : {f.intervalSpin, f.monthDaySpin, f.yearlyMonth, f.yearlyDay, f.aheadSpin,
                           f.countdownSpin, f.ringMinutes})
        connect(spin, &QSpinBox::valueChanged, this, revalidate);
    for (QDateTimeEdit* edit : {static_cast<QDateTimeEdit*>(f.dateEdit),
                                static_cast<QDateTimeEdit*>(f.solarBirth), f.validFrom, f.validTo})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, revalidate);
    for (QDateTimeEdit* edit : findChildren<QDateTimeEdit*>())
        acceptTypedTimes(edit);
    connect(f.timeEdit, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (ready_) {
            timeChosen_ = true;
            updateTimeField();
            movePastTimeToTomorrow();
        }
        fieldChanged();
    });
    // A date the user picks is the date meant.
    connect(f.dateEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { pastNote_.clear(); });
    connect(f.validCheck, &QCheckBox::toggled, this, [this] {
        updateRows();
        fieldChanged();
    });
    for (QLineEdit* edit : {f.titleEdit, f.pathEdit, f.soundEdit})
        connect(edit, &QLineEdit::textChanged, this, revalidate);
    f.fillLunarMonths();
}

TaskDialog::~TaskDialog() = default;

std::optional<WakeCheckPlaces>& TaskDialog::wakeCheckPlaces() {
    static std::optional<WakeCheckPlaces> places;
    return places;
}

QString TaskDialog::wakeNoteText() const {
    return form_->wakeNote->isVisibleTo(form_->wakeRow) ? form_->wakeNote->text() : QString();
}

bool TaskDialog::listening() const {
    return preview_->playing();
}

void TaskDialog::toggleListen() {
    preview_->toggle();
}

void TaskDialog::fieldChanged() {
    if (ready_)
        complain_ = true;
    validate();
}

void TaskDialog::updateTimeField() {
    QTimeEdit* timeEdit = form_->timeEdit;
    const bool blank = form_->type() == TaskType::Shut && !timeChosen_;
    if (blank == timeBlank_)
        return;
    timeBlank_ = blank;
    const QSignalBlocker block(timeEdit);
    // The lowest time stands for "none chosen" while the field says so.
    timeEdit->setSpecialValueText(blank ? QStringLiteral("请选择时间") : QString());
    if (blank)
        timeEdit->setTime(timeEdit->minimumTime());
    else if (!timeChosen_) // another kind of task than power: the usual start again
        timeEdit->setTime(newTaskStart(clock_.now()).time());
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

void TaskDialog::updateRows() {
    TaskForm& f = *form_;
    const TaskType type = f.type();
    const int choice = f.repeatBox->currentData().toInt();
    updateTimeField();
    f.ringMinutes->setVisible(f.ringBox->currentData().toInt() > 0);
    f.fadeSpin->setVisible(type == TaskType::Alarm &&
                           f.ringBox->currentData().toInt() != RingSilent);
    f.speakCheck->setText(type == TaskType::Shut ? QStringLiteral("语音倒数(&K)")
                                                 : QStringLiteral("报时(&K)"));

    // One height for every repetition of a kind (and its validity window shown or not): the
    // dialog keeps its size while the user tries the repetitions, the rows at its top.
    if (type != heightType_) {
        heightType_ = type;
        steadyHeight_ = 0;
        for (int i = 0; i < f.repeatBox->count(); ++i) {
            f.showRows(type, f.repeatBox->itemData(i).toInt(), true);
            f.grid->invalidate();
            layout()->invalidate();
            steadyHeight_ = std::max(steadyHeight_, QDialog::sizeHint().height());
        }
        if (isVisible())
            resize(width(), std::max(steadyHeight_, minimumSizeHint().height()));
    }
    f.showRows(type, choice, f.validCheck->isChecked());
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
    QLabel* note = form_->speakTextNote;
    if (!isVisible() || !form_->speakTextCheck->isChecked()) {
        note->hide();
        return;
    }
    if (voice_) {
        note->setText(chineseVoiceNote(*voice_));
        note->setVisible(!note->text().isEmpty());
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
    return form_->speakTextNote->isHidden() ? QString() : form_->speakTextNote->text();
}

void TaskDialog::setTask(const NewTask& t) {
    fillTaskForm(*form_, t, clock_.now());
    updateRows();
}

NewTask TaskDialog::task() const {
    return readTaskForm(*form_, clock_.now().date());
}

void TaskDialog::mark(QWidget* field, const QString& reason) {
    if (marked_ && marked_ != field)
        markInvalid(marked_, false, QString());
    marked_ = field;
    if (field)
        markInvalid(field, true, reason);
    form_->error->setText(reason);
    form_->saveButton->setEnabled(reason.isEmpty());
}

std::optional<Refusal> TaskDialog::validate() {
    NewTask t = task();
    if (timeBlank_)
        t.time = QTime(); // the time field says that none is chosen yet
    const std::optional<Refusal> refusal = checkNewTask(t, clock_.now());
    if (refusal) {
        // Nothing is called wrong before the user changed a field or pressed save.
        if (complain_)
            mark(fieldFor(*form_, refusal->field), refusalText(*refusal));
        else
            mark(nullptr, QString());
        form_->nextInfo->clear();
        return refusal;
    }
    mark(nullptr, QString());
    updateNextInfo();
    return std::nullopt;
}

QString TaskDialog::comesInText() const {
    const NewTask t = task();
    const QDateTime now = clock_.now();
    const std::optional<QDateTime> next = nextOccurrenceOf(t, now);
    return next ? velmora::comesInText(t.type, *next, now) : QStringLiteral("不会再发生");
}

void TaskDialog::movePastTimeToTomorrow() {
    if (formCycle(*form_) != Cycle::Once || timeBlank_)
        return;
    const QDateTime now = clock_.now();
    const QDate today = now.date();
    QDateEdit* dateEdit = form_->dateEdit;
    if (dateEdit->date() != today || QDateTime(today, form_->timeEdit->time()) > now)
        return;
    {
        const QSignalBlocker block(dateEdit);
        dateEdit->setDate(today.addDays(1));
    }
    const bool alarm = form_->type() == TaskType::Alarm;
    pastNote_ = QStringLiteral("今天 %1 已过，将在明天%2")
                    .arg(timeText(form_->timeEdit->time()),
                         alarm ? QStringLiteral("响铃") : QStringLiteral("执行"));
}

void TaskDialog::updateNextInfo() {
    const NewTask t = task();
    const QDateTime now = clock_.now();
    const std::optional<QDateTime> next = nextOccurrenceOf(t, now);
    if (!next) {
        form_->nextInfo->setText(QStringLiteral("不会再发生"));
        return;
    }
    form_->nextInfo->setText(nextOccurrenceLine(t, *next, now, pastNote_));
}

bool TaskDialog::ask(const QString& question) {
    return confirm_ && confirm_(question);
}

bool TaskDialog::confirmPowerSoon(const NewTask& t) {
    if (t.type != TaskType::Shut)
        return true;
    const QDateTime now = clock_.now();
    const std::optional<QDateTime> next = nextOccurrenceOf(t, now);
    return !next || now.secsTo(*next) >= 10 * 60 ||
           ask(QStringLiteral("这个任务将在 %1（%2 分钟内）%3。确定要保存吗？")
                   .arg(timeText(next->time()))
                   .arg((now.secsTo(*next) + 59) / 60)
                   .arg(form_->actionBox->currentText()));
}

bool TaskDialog::save() {
    complain_ = true;
    if (validate())
        return false;
    const NewTask t = task();
    if (!confirmPowerSoon(t))
        return false;
    const TaskSaved saved = saveTask(path_, mode_ == Mode::Edit, guid_, t, original_, clock_,
                                     [this](const QString& question) { return ask(question); });
    if (!saved.saved) {
        if (!saved.error.isEmpty())
            form_->error->setText(saved.error);
        return false;
    }
    savedGuid_ = saved.guid;
    notifyMonitorLater(MonitorChange::TaskFile);
    initial_ = t; // what is saved is no unsaved change
    return true;
}

void TaskDialog::taskFileChanged() {
    if (mode_ != Mode::Edit || !original_)
        return;
    QLabel* notice = form_->notice;
    switch (storedTaskNow(path_, guid_, *original_)) {
    case StoredTask::Unknown:
        return; // a file that does not read says nothing about the task
    case StoredTask::Vanished:
        notice->setText(
            QStringLiteral("注意：这个任务已在别处被删除。保存时会询问是否另存为新任务。"));
        break;
    case StoredTask::Changed:
        notice->setText(QStringLiteral("注意：这个任务已在别处被更改。保存时会询问是否覆盖。"));
        break;
    case StoredTask::Same:
        notice->clear();
        break;
    }
    notice->setVisible(!notice->text().isEmpty());
}

QString TaskDialog::noticeText() const {
    return form_->notice->text();
}
QString TaskDialog::errorText() const {
    return form_->error->text();
}

} // namespace velmora
