// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/NewTask.h"

#include <QDate>
#include <QHash>
#include <QString>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QVBoxLayout;

namespace velmora {

// The repetitions the task form offers beside the engine's cycles: 每天 and 工作日, stored as a
// daily or weekly cycle.
enum TaskFormChoice { DailyChoice = 101, WorkdaysChoice = 102 };

// The inputs of the task dialog, one row of the grid for each, and what the rows show for a kind
// of task and a repetition. buildTaskForm() makes them; TaskFormMapping fills them from a task
// and reads the task back.
struct TaskForm {
    QGridLayout* grid = nullptr;
    QHash<QWidget*, QLabel*> labels; // each row's field and its label

    QComboBox* typeBox = nullptr;
    QLineEdit* titleEdit = nullptr;
    QComboBox* repeatBox = nullptr;
    QDateEdit* dateEdit = nullptr;
    QTimeEdit* timeEdit = nullptr;
    QSpinBox* intervalSpin = nullptr;
    QWidget* weekdays = nullptr;
    QCheckBox* weekdayChecks[7] = {};
    QSpinBox* monthDaySpin = nullptr;
    QLabel* monthNote = nullptr;
    QWidget* monthly = nullptr;
    QWidget* yearly = nullptr;
    QSpinBox* yearlyMonth = nullptr;
    QSpinBox* yearlyDay = nullptr;
    QCheckBox* validCheck = nullptr;
    QWidget* valid = nullptr;
    QDateTimeEdit* validFrom = nullptr;
    QDateTimeEdit* validTo = nullptr;
    QComboBox* calendarBox = nullptr;
    QDateEdit* solarBirth = nullptr;
    QWidget* lunarBirth = nullptr;
    QSpinBox* lunarYear = nullptr;
    QComboBox* lunarMonth = nullptr;
    QComboBox* lunarDay = nullptr;
    QSpinBox* aheadSpin = nullptr;
    QLabel* nextInfo = nullptr; // when the task comes next
    QPlainTextEdit* textEdit = nullptr;
    QLineEdit* pathEdit = nullptr;
    QWidget* pathRow = nullptr;
    QComboBox* actionBox = nullptr;
    QSpinBox* countdownSpin = nullptr;
    QWidget* ring = nullptr;
    QComboBox* ringBox = nullptr;
    QSpinBox* ringMinutes = nullptr;
    QSpinBox* fadeSpin = nullptr; // the ring's rise, seconds (0 none)
    QWidget* soundRow = nullptr;
    QLineEdit* soundEdit = nullptr;
    QPushButton* listenButton = nullptr;
    QCheckBox* speakCheck = nullptr;
    QCheckBox* speakTextCheck = nullptr; // the reminder text read aloud
    QWidget* speakTextRow = nullptr;
    QLabel* speakTextNote = nullptr; // when the speech service cannot read it in Chinese
    QWidget* wakeRow = nullptr;
    QCheckBox* wakeCheck = nullptr;
    QLabel* wakeNote = nullptr; // why this computer cannot be woken, when that is known
    QLabel* notice = nullptr;
    QLabel* error = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QPushButton* saveButton = nullptr;

    // What the form keeps of the stored task that no input shows.
    bool dailyAsWeekly = false; // the task's 每天 is stored as every weekday
    QDate dailyStart;           // the start of a task stored as every 1 day

    TaskType type() const;
    bool lunarCalendar() const;
    // Shows the rows of a kind and a repetition (and the validity window's when `validity`).
    void showRows(TaskType type, int choice, bool validity);
    // The lunar months of the year in the year field (its leap month too), keeping the one
    // chosen; the days once.
    void fillLunarMonths();
};

// Builds every row of the form into `dialog`'s layout `outer`, in the order of the keyboard's
// path through them, with the notice, the error line and the buttons below.
TaskForm buildTaskForm(QDialog* dialog, QVBoxLayout* outer);

// Marks a refused field (or takes the mark off): a frame over its edge and the reason as its
// tip.
void markInvalid(QWidget* field, bool invalid, const QString& reason);

} // namespace velmora
