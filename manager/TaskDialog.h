// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/NewTask.h"
#include "core/TaskRecord.h"
#include "platform/SpeechVoices.h"
#include "platform/WakeCheck.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class RingtonePreview;
struct TaskForm;

// The dialog in which the user creates, edits or duplicates one task. Every field has its own
// input; what is wrong is marked in its field with the reason, and nothing is saved until the
// task is valid. Saving re-reads the task file under its lock, writes it atomically and tells
// the running monitor.
class TaskDialog : public QDialog {
    Q_OBJECT

public:
    enum class Mode { Create, Edit, Duplicate };

    // `record`: the task to edit or duplicate (nothing for a new one).
    TaskDialog(QString path, const Clock& clock, Mode mode,
               const std::optional<TaskRecord>& record = std::nullopt, QWidget* parent = nullptr);

    // The task as the fields describe it now.
    NewTask task() const;
    // When that task comes next from now, and how that is said: "将在 15 小时 30 分钟后响铃".
    QString comesInText() const;
    // Fills the fields from a task.
    void setTask(const NewTask& task);
    // What is wrong with the fields now, or nothing; marks the field concerned.
    std::optional<Refusal> validate();
    // Saves when valid; true on success. Asks through the confirmation hook when the task was
    // changed or removed meanwhile.
    bool save();
    // The task file changed on disk: tells the user when the task being edited changed or went.
    void taskFileChanged();
    // Asks the user a yes/no question (a message box; tests replace it).
    void setConfirm(std::function<bool(const QString&)> confirm) { confirm_ = std::move(confirm); }
    // How the dialog asks whether the speech service has a Chinese voice (checkChineseVoice;
    // tests replace it). Asked once the dialog is shown with 朗读提醒内容 ticked, or when it is
    // ticked.
    using VoiceCheck = std::function<void(QObject* context, std::function<void(ChineseVoice)>)>;
    void setVoiceCheck(VoiceCheck check) { voiceCheck_ = std::move(check); }
    // What the dialog says beside 朗读提醒内容 (empty while nothing is wrong).
    QString speakTextNote() const;

    // Where a dialog looks, when it opens, for what keeps this machine from waking for a task
    // (the program sets it; without it nothing is looked at).
    static std::optional<WakeCheckPlaces>& wakeCheckPlaces();
    // The text beside "唤醒电脑", empty when nothing is known to stand in the way.
    QString wakeNoteText() const;

    ~TaskDialog() override;
    // Plays the chosen ringtone (the built-in one for "默认铃声"), or stops it when it plays.
    void toggleListen();
    bool listening() const;

    QString savedGuid() const { return savedGuid_; }
    QString noticeText() const;
    QString errorText() const;
    Mode mode() const { return mode_; }
    // The stored task the dialog edits or copies, if any.
    const std::optional<TaskRecord>& original() const { return original_; }

    // Whether the fields differ from what the dialog opened with.
    bool isModified() const;
    // Escape, the close box and "取消" ask before changes are thrown away.
    void reject() override;
    // Closes without asking (the changes were kept elsewhere, as a draft).
    void closeDiscarding();
    // As high as the tallest repetition of the kind needs, so that trying the repetitions does
    // not change the dialog's height.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A field changed by the user: from now on what is wrong is shown.
    void fieldChanged();
    // A new power task shows no time until the user picks one.
    void updateTimeField();

    // What the dialog does when its fields change.
    void connectFields();
    void showWakeProblems();
    void updateRows();
    void updateNextInfo();
    // A one-time task set to a time of today that has passed moves to tomorrow, and says so.
    void movePastTimeToTomorrow();
    void mark(QWidget* field, const QString& reason);
    bool ask(const QString& question);
    // A power action minutes away is asked about: one Return must not shut the computer down.
    bool confirmPowerSoon(const NewTask& task);
    void askForVoice();

    QString path_;
    const Clock& clock_;
    Mode mode_;
    std::optional<TaskRecord> original_;
    QString guid_;
    QString savedGuid_;
    std::function<bool(const QString&)> confirm_;
    QWidget* marked_ = nullptr;
    NewTask initial_;        // the fields as the dialog opened
    bool ready_ = false;     // built and filled: later changes are the user's
    bool complain_ = false;  // the user changed a field or pressed save
    bool timeChosen_ = true; // false in a new task until the user sets its time
    QString pastNote_; // "今天 07:30 已过，将在明天响铃" while the date is the one moved to
    bool timeBlank_ = false;             // the time field shows that no time is chosen
    bool discarding_ = false;            // closing without asking
    std::optional<TaskType> heightType_; // the kind the dialog's height was measured for
    int steadyHeight_ = 0;               // the height of its tallest repetition

    std::unique_ptr<TaskForm> form_;
    RingtonePreview* preview_ = nullptr;
    VoiceCheck voiceCheck_ = checkChineseVoice;
    std::optional<ChineseVoice> voice_; // the answer, once asked
    bool askingVoice_ = false;
};

} // namespace velmora
