// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "manager/TaskDialog.h"
#include "manager/TaskEditing.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class QTimer;
class QVBoxLayout;

namespace velmora {

class Clock;
class MonitorPresence;
class SettingsDialog;
class TaskFilter;
class TaskListModel;

// The manager's main window: the task list with its filters, the buttons that create and change
// tasks, the settings, and the monitor's status. Titled "Velmora电脑闹钟", which the monitor and
// the updater look for.
class ManagerWindow : public QMainWindow {
    Q_OBJECT

public:
    // `folder`: the user's data folder, with a trailing "/"; `programFolder` (the same when empty)
    // holds the monitor and the official holiday schedule an update brought.
    ManagerWindow(QString folder, const Clock& clock, QWidget* parent = nullptr,
                  QString programFolder = {});

    TaskListModel* model() const { return model_; }
    TaskFilter* activeFilter() const { return active_; }
    TaskFilter* finishedFilter() const { return finished_; }
    QTableView* activeView() const { return activeView_; }
    // The dialog open for a task, if any (tests drive it).
    TaskDialog* openDialog() const { return dialog_; }

    // Reads the task file again (also on its own when the file changes on disk).
    void refresh();
    void newTask();
    void editSelected();
    void duplicateSelected();
    void toggleSelected();
    void removeSelected(bool confirm = true);
    // Skips the selected task's next occurrence, or undoes the skips still to come, by the
    // handled marks in Log.ini.
    void skipSelected();
    void undoSkipSelected();
    void openSettings();
    void updateMonitorStatus();
    // Puts the task removed last back (Ctrl+Z, or "撤销" in the status line for a while).
    void undoRemove();
    // Offers the task left unsaved when the manager last had to close (at start).
    void offerDraft();
    // Answers the window's questions instead of a message box (tests).
    void setConfirm(std::function<bool(const QString&)> confirm) { confirm_ = std::move(confirm); }

protected:
    // Asked to close (by the user, the monitor or the updater): it closes, and a task dialog's
    // unsaved changes are kept as a draft beside the task file.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The window's parts, top to bottom: the buttons and their keys, the type filter and the
    // search, the file's error and the two lists, the monitor's status and the autostart switch.
    void buildTools(QWidget* central, QVBoxLayout* layout);
    void buildFilters(QWidget* central, QVBoxLayout* layout);
    void buildLists(QWidget* central, QVBoxLayout* layout);
    void buildBottom(QWidget* central, QVBoxLayout* layout);
    // The undo button of the status bar, for a while after a removal.
    void buildUndo();
    // The list follows the task file (and the holiday schedule beside it) as it changes.
    void watchTaskFile();
    bool ask(const QString& question, const QString& yes, const QString& no, bool yesIsDefault);
    QString settingsDraftPath() const;
    void openDraft(const TaskDraft& draft);
    QString selectedGuid() const;
    void watch();
    // Reads the official holiday schedule again (a Holidays.txt an update brought); a problem is
    // told once.
    void loadHolidays();
    // Enables the buttons that apply to the selected task.
    void updateActions();
    void changeSkip(bool skip);
    // The selected task as the task file holds it now, or nothing (said) when it went.
    std::optional<TaskRecord> currentTask(const QString& guid);
    void openTaskDialog(int mode, const QString& guid);
    void showError(const QString& text);
    // A task dialog saved: the list again, and when the task comes next.
    void saved(const QString& comesIn);

    QString folder_;
    QString programFolder_;
    const Clock& clock_;
    TaskListModel* model_ = nullptr;
    TaskFilter* active_ = nullptr;
    TaskFilter* finished_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableView* activeView_ = nullptr;
    QTableView* finishedView_ = nullptr;
    QComboBox* typeFilter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* fileError_ = nullptr;
    QLabel* monitorStatus_ = nullptr;
    QPushButton* startMonitor_ = nullptr;
    MonitorPresence* monitor_ = nullptr;
    QPushButton* skipButton_ = nullptr;
    QPushButton* undoSkipButton_ = nullptr;
    QString holidayProblem_;    // the problem with Holidays.txt told last
    bool holidaysStale_ = true; // the watched files changed since Holidays.txt was read
    QCheckBox* autostart_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* reloadTimer_ = nullptr;
    QPointer<TaskDialog> dialog_;
    QPointer<SettingsDialog> settings_;
    std::function<bool(const QString&)> confirm_;
    std::optional<TaskRecord> removed_; // the task removed last, while it may be undone
    QPushButton* undoButton_ = nullptr;
    QTimer* undoTimer_ = nullptr;
    bool draftOffered_ = false;
};

} // namespace velmora
