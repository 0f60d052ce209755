// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/ManagerWindow.h"

#include "core/Holidays.h"
#include "core/IniFile.h"
#include "core/Skip.h"
#include "core/TaskNames.h"
#include "core/TaskRecord.h"
#include "core/WindowPlaces.h"
#include "manager/Autostart.h"
#include "manager/Question.h"
#include "manager/SettingsDialog.h"
#include "manager/TaskDialog.h"
#include "manager/TaskEditing.h"
#include "manager/TaskListModel.h"
#include "manager/TaskTexts.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/MonitorBus.h"
#include "platform/SystemErrorText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {
namespace {

// Builds one of the two task tables on a filter; buildLists() calls it for the active and the
// finished tasks. The model is set first because the calls below depend on it: a single header
// section can be given its own resize mode only once the model has provided that column, and a
// later setModel() would replace the selection model that buildLists() connects to.
QTableView* makeView(TaskFilter* filter, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setModel(filter);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next control instead of walking its cells.
    view->setTabKeyNavigation(false);
    view->verticalHeader()->hide();
    // The first call sets every column to the width of its contents, the second overrides it for
    // column 1, which takes the width left over. In the other order the general call would undo
    // the special one.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Soonest first; a click on a column's header sorts by that column.
    view->horizontalHeader()->setSortIndicator(TaskListModel::NextColumn, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the column and direction of the indicator, so the
    // indicator has to be set before this call.
    view->setSortingEnabled(true);
    return view;
}

} // namespace

// Both folders must end with a separator: file names are appended to them directly, and the places
// that need the bare folder cut one character off. An empty programFolder falls back to folder_,
// the member, since the parameter has been moved from by then; folder_ must therefore be
// initialised first. The order in the body matters too: the model and filters exist before the
// views use them, and all the widgets and the watcher exist before the first refresh(), which
// touches both.
ManagerWindow::ManagerWindow(QString folder, const Clock& clock, QWidget* parent,
                             QString programFolder)
    : QMainWindow(parent), folder_(std::move(folder)),
      programFolder_(programFolder.isEmpty() ? folder_ : std::move(programFolder)), clock_(clock) {
    setObjectName(QStringLiteral("ManagerWindow"));
    setWindowTitle(QStringLiteral("Velmora电脑闹钟"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tikora.png")));
    // One model feeds both filters, so a single reload updates both tabs.
    model_ = new TaskListModel(folder_ + QStringLiteral("Date.xml"), clock_, this);
    active_ = new TaskFilter(false, this);
    active_->setSourceModel(model_);
    finished_ = new TaskFilter(true, this);
    finished_->setSourceModel(model_);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    buildTools(central, layout);
    buildFilters(central, layout);
    buildLists(central, layout);
    buildBottom(central, layout);
    setCentralWidget(central);

    buildUndo();
    watchTaskFile();

    // Next occurrences move on with the clock.
    auto* refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, [this] { refresh(); });
    // Every 30 seconds, so a shown next occurrence may lag the clock by about that long when
    // nothing else causes a refresh.
    refreshTimer->start(30000);
    refresh();
    // Whether the monitor runs, as the bus tells when its name's owner changes.
    monitor_ = new MonitorPresence(this);
    connect(monitor_, &MonitorPresence::changed, this, [this] { updateMonitorStatus(); });
    // The signal reports changes only, so the first state is shown by calling this once by hand.
    updateMonitorStatus();
    // Where the desktop widgets leave room for it (they start beside it, not over it).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(managerDefaultGeometry(screen->availableGeometry()));
    else
        resize(ManagerDefaultSize);
}

// Creates the row of buttons and the window's shortcuts. Each button acts on the selection at the
// time of the click, which the called method looks up itself. Only the two skip buttons are kept
// in members, because updateActions() enables and disables them; the other actions check for a
// missing selection and do nothing.
void ManagerWindow::buildTools(QWidget* central, QVBoxLayout* layout) {
    auto* tools = new QHBoxLayout;
    const auto button = [&](const QString& text, const char* name, auto slot) {
        auto* b = new QPushButton(text, central);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        tools->addWidget(b);
        return b;
    };
    button(QStringLiteral("新建(&N)"), "newButton", [this] { newTask(); });
    button(QStringLiteral("编辑(&E)"), "editButton", [this] { editSelected(); });
    button(QStringLiteral("复制(&C)"), "duplicateButton", [this] { duplicateSelected(); });
    button(QStringLiteral("启用/停用(&T)"), "toggleButton", [this] { toggleSelected(); });
    skipButton_ =
        button(QStringLiteral("跳过下一次(&K)"), "skipButton", [this] { skipSelected(); });
    undoSkipButton_ =
        button(QStringLiteral("取消跳过(&U)"), "undoSkipButton", [this] { undoSkipSelected(); });
    button(QStringLiteral("删除(&R)"), "removeButton", [this] { removeSelected(); });
    tools->addStretch();
    button(QStringLiteral("设置(&S)"), "settingsButton", [this] { openSettings(); });
    layout->addLayout(tools);
    // The usual keys as well: Ctrl+N a new task, Delete removes the selected one, Ctrl+Z puts
    // it back, Ctrl+F goes to the search.
    connect(new QShortcut(QKeySequence::New, this), &QShortcut::activated, this,
            [this] { newTask(); });
    connect(new QShortcut(QKeySequence::Delete, this), &QShortcut::activated, this,
            [this] { removeSelected(); });
    connect(new QShortcut(QKeySequence::Undo, this), &QShortcut::activated, this,
            [this] { undoRemove(); });
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        // search_ is not created until buildFilters() runs. That is fine here because the lambda
        // reads the member when the key is pressed, not when the shortcut is made.
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
}

// Creates the type box and the search field. Each change goes to both filters, so switching tabs
// keeps the same narrowing. The type box shows a translated text but carries the type name as item
// data, and it is the data that the filters receive.
void ManagerWindow::buildFilters(QWidget* central, QVBoxLayout* layout) {
    auto* filters = new QHBoxLayout;
    typeFilter_ = new QComboBox(central);
    typeFilter_->setObjectName(QStringLiteral("typeFilter"));
    typeFilter_->addItem(QStringLiteral("全部类型"), QString());
    for (const char* type : {"Alarm", "Open", "Shut", "CountDown", "Birthday"})
        typeFilter_->addItem(taskTypeText(QString::fromLatin1(type)), QString::fromLatin1(type));
    connect(typeFilter_, &QComboBox::currentIndexChanged, this, [this] {
        active_->setType(typeFilter_->currentData().toString());
        finished_->setType(typeFilter_->currentData().toString());
    });
    search_ = new QLineEdit(central);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(QStringLiteral("按标题搜索（Ctrl+F）"));
    search_->setAccessibleName(QStringLiteral("按标题搜索"));
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        active_->setSearch(text);
        finished_->setSearch(text);
    });
    auto* typeLabel = new QLabel(QStringLiteral("类型(&Y)"), central);
    typeLabel->setBuddy(typeFilter_);
    filters->addWidget(typeLabel);
    filters->addWidget(typeFilter_);
    filters->addWidget(search_, 1);
    layout->addLayout(filters);
}

// Creates the error line above the tabs and the two lists. The error line stays hidden until
// refresh() fails to read the task file.
void ManagerWindow::buildLists(QWidget* central, QVBoxLayout* layout) {
    fileError_ = new QLabel(central);
    fileError_->setObjectName(QStringLiteral("fileError"));
    fileError_->setWordWrap(true);
    fileError_->setProperty("tone", QStringLiteral("error"));
    fileError_->hide();
    layout->addWidget(fileError_);

    tabs_ = new QTabWidget(central);
    tabs_->setObjectName(QStringLiteral("tabs"));
    activeView_ = makeView(active_, tabs_);
    activeView_->setObjectName(QStringLiteral("activeView"));
    finishedView_ = makeView(finished_, tabs_);
    finishedView_->setObjectName(QStringLiteral("finishedView"));
    tabs_->addTab(activeView_, QStringLiteral("任务(&L)"));
    tabs_->addTab(finishedView_, QStringLiteral("已完成和已错过(&D)"));
    // Ctrl+1 and Ctrl+2 go to the lists as well, with the keyboard in the list.
    for (int tab = 0; tab < tabs_->count(); ++tab)
        connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + tab)), this),
                &QShortcut::activated, this, [this, tab] {
                    // Qt::Key_1 + tab gives Ctrl+1 for index 0 and Ctrl+2 for index 1, so the keys
                    // follow the order of the addTab() calls above. tab is captured by value, as
                    // the loop variable is gone when the key is pressed.
                    tabs_->setCurrentIndex(tab);
                    tabs_->currentWidget()->setFocus(Qt::ShortcutFocusReason);
                });
    tabs_->setAccessibleName(QStringLiteral("任务列表"));
    activeView_->setAccessibleName(QStringLiteral("任务"));
    finishedView_->setAccessibleName(QStringLiteral("已完成和已错过的任务"));
    layout->addWidget(tabs_, 1);
    // A double click or Return opens the task.
    connect(activeView_, &QTableView::activated, this, [this] { editSelected(); });
    connect(finishedView_, &QTableView::activated, this, [this] { editSelected(); });
    for (QTableView* view : {activeView_, finishedView_})
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { updateActions(); });
    // Each list keeps its own selection, so a change of tab changes the selected task without any
    // selection signal. The skip buttons have to be worked out again here.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { updateActions(); });
}

void ManagerWindow::buildBottom(QWidget* central, QVBoxLayout* layout) {
    auto* bottom = new QHBoxLayout;
    monitorStatus_ = new QLabel(central);
    monitorStatus_->setObjectName(QStringLiteral("monitorStatus"));
    startMonitor_ = new QPushButton(QStringLiteral("启动监控(&J)"), central);
    startMonitor_->setObjectName(QStringLiteral("startMonitor"));
    // Starts the monitor as a separate process that outlives this window, with the program folder
    // as its working directory. A successful start changes nothing on screen by itself.
    connect(startMonitor_, &QPushButton::clicked, this, [this] {
        const QString program = programFolder_ + QStringLiteral("TikoraJk");
        if (!QProcess::startDetached(program, {}, programFolder_))
            showError(QStringLiteral("无法启动 %1：%2")
                          .arg(program, processErrorText(QProcess::FailedToStart, program)));
        // The status changes when the monitor takes its name on the bus.
    });
    autostart_ = new QCheckBox(QStringLiteral("开机自动启动(&A)"), central);
    autostart_->setObjectName(QStringLiteral("autostart"));
    // Set before the signal is connected; otherwise showing the present state would itself call
    // setAutostart().
    autostart_->setChecked(autostartEnabled());
    connect(autostart_, &QCheckBox::toggled, this, [this](bool on) {
        QString why;
        // programFolder_.chopped(1) passes the folder without its final separator, for example
        // "/opt/app/" as "/opt/app".
        if (!setAutostart(on, programFolder_.chopped(1), &why)) {
            showError(why);
            // After a failure the box returns to the state that really holds. The blocker keeps
            // this correction from emitting toggled(), which would run the handler again and try a
            // second change.
            const QSignalBlocker block(autostart_);
            autostart_->setChecked(autostartEnabled());
        }
    });
    bottom->addWidget(monitorStatus_);
    bottom->addWidget(startMonitor_);
    bottom->addStretch();
    bottom->addWidget(autostart_);
    layout->addLayout(bottom);
}

// Prepares the undo of a removal: a button in the status bar and a timer that ends the offer.
// removeSelected() shows the button and starts the timer, undoRemove() stops it.
void ManagerWindow::buildUndo() {
    // A removed task may be put back for a while.
    undoButton_ = new QPushButton(QStringLiteral("撤销(&Z)"), this);
    undoButton_->setObjectName(QStringLiteral("undoRemoveButton"));
    undoButton_->hide();
    connect(undoButton_, &QPushButton::clicked, this, [this] { undoRemove(); });
    statusBar()->addPermanentWidget(undoButton_);
    undoTimer_ = new QTimer(this);
    undoTimer_->setSingleShot(true);
    undoTimer_->setInterval(15000);
    connect(undoTimer_, &QTimer::timeout, this, [this] {
        // After 15 seconds the removed task is forgotten, so Ctrl+Z does nothing from then on,
        // just as the button is gone.
        removed_.reset();
        undoButton_->hide();
    });
}

// Connects changes on disk to the list. Every notice restarts a 150 ms timer, and the reload
// happens when the timer runs out. One save often causes several notices: with notices at 0, 50
// and 100 ms there is a single reload, at about 250 ms.
void ManagerWindow::watchTaskFile() {
    watcher_ = new QFileSystemWatcher(this);
    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(150);
    connect(reloadTimer_, &QTimer::timeout, this, [this] {
        // The list is reloaded before the open task dialog is told, so the model is already up to
        // date when the dialog reacts.
        refresh();
        if (dialog_)
            dialog_->taskFileChanged();
    });
    // A save by rename replaces the file: the watch on it goes, the folder's fires; arm again.
    // Any change may be a new holiday schedule: it is read again with the list.
    const auto changed = [this] {
        holidaysStale_ = true;
        reloadTimer_->start();
    };
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    watch();
}

// A window can be shown more than once, so the flag keeps the offer to one per run. The zero timer
// puts the question off until control is back in the event loop, instead of asking inside the show
// event.
void ManagerWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A task left unsaved last time is offered once the window shows.
    if (!draftOffered_) {
        draftOffered_ = true;
        QTimer::singleShot(0, this, [this] { offerDraft(); });
    }
}

// Asks a yes or no question. If confirm_ is set it answers in place of the dialog and gets the
// question alone; the button texts and the default are then unused.
bool ManagerWindow::ask(const QString& question, const QString& yes, const QString& no,
                        bool yesIsDefault) {
    if (confirm_)
        return confirm_(question);
    return askUser(this, question, yes, no, yesIsDefault);
}

// Closes the open dialogs along with the window. Unsaved edits go into draft files, which
// offerDraft() picks up at the next start, so closing need not wait for the user to decide about
// them.
void ManagerWindow::closeEvent(QCloseEvent* event) {
    if (dialog_ && dialog_->isModified()) {
        TaskDraft draft;
        draft.mode = int(dialog_->mode());
        draft.task = dialog_->task();
        draft.original = dialog_->original();
        try {
            // The draft is written before the dialog is discarded. If writing throws,
            // closeDiscarding() is skipped and the edits are still in the dialog.
            writeTaskDraft(taskDraftPath(model_->path()), draft);
            dialog_->closeDiscarding();
        } catch (const Error&) {
            // The draft cannot be written: the dialog stays open and asks as ever.
            dialog_->close();
        }
    } else if (dialog_) {
        dialog_->close();
    }
    if (settings_) {
        // Changed settings are kept the same way, in a draft beside Config.ini.
        if (settings_->isModified()) {
            try {
                settings_->writeDraft(settingsDraftPath());
            } catch (const Error&) {
            }
        }
        settings_->closeDiscarding();
    }
    event->accept();
}

QString ManagerWindow::settingsDraftPath() const {
    return folder_ + QStringLiteral("Config.ini.draft");
}

// Offers the drafts that closeEvent() left, the settings first and then the task. A draft is read
// into memory and its file removed after the answer, whichever it was, so the same draft is not
// offered again. A file that gives no values is removed without a question, because ask() is not
// reached. If the window has been hidden meanwhile, nothing is touched and the files stay for a
// later start.
void ManagerWindow::offerDraft() {
    if (!isVisible())
        return;
    if (QFileInfo::exists(settingsDraftPath())) {
        const auto values = SettingsDialog::readDraft(settingsDraftPath());
        const bool restore =
            values && ask(QStringLiteral("上次关闭时，设置的修改还没有保存。\n"
                                         "恢复未保存的设置？"),
                          QStringLiteral("恢复(&R)"), QStringLiteral("丢弃(&D)"), true);
        QFile::remove(settingsDraftPath());
        if (restore) {
            // openSettings() must come first: it sets settings_ to the dialog that then receives
            // the restored values.
            openSettings();
            settings_->setValues(*values);
        }
    }
    const QString path = taskDraftPath(model_->path());
    if (!QFileInfo::exists(path))
        return;
    const std::optional<TaskDraft> draft = readTaskDraft(path);
    const bool restore =
        draft &&
        ask(QStringLiteral("上次关闭时，任务“%1”还没有保存。\n恢复未保存的任务？")
                .arg(draft->task.title.isEmpty() ? defaultTitle(draft->task) : draft->task.title),
            QStringLiteral("恢复(&R)"), QStringLiteral("丢弃(&D)"), true);
    QFile::remove(path);
    if (restore)
        openDraft(*draft);
}

// Opens the task dialog on a restored draft. A draft of an edit keeps its mode and its original
// record. Any other mode, a duplicate included, opens as a new task without an original, since the
// contents come from setTask() anyway.
void ManagerWindow::openDraft(const TaskDraft& draft) {
    if (dialog_)
        return;
    const auto mode = TaskDialog::Mode(draft.mode);
    auto* dialog = new TaskDialog(
        model_->path(), clock_, mode == TaskDialog::Mode::Edit ? mode : TaskDialog::Mode::Create,
        mode == TaskDialog::Mode::Edit ? draft.original : std::nullopt, this);
    dialog->setTask(draft.task);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog] { saved(dialog->comesInText()); });
    dialog->show();
}

// Arms whatever is not being watched, and can be called any number of times: paths already watched
// are skipped, so when both folders are the same the second adds nothing. A file that does not
// exist yet is passed over; the watch on its folder reports when it appears, and the refresh that
// follows calls this again.
void ManagerWindow::watch() {
    const QString file = model_->path();
    for (const QString& folder : {folder_, programFolder_})
        if (!watcher_->directories().contains(folder.chopped(1)))
            watcher_->addPath(folder.chopped(1));
    // Log.ini too: a skip from the command line, a mark the monitor writes, move the list; and a
    // holiday schedule changed in place.
    for (const QString& watched : {file, model_->logPath(), programFolder_ + holidayFileName()})
        if (QFileInfo::exists(watched) && !watcher_->files().contains(watched))
            watcher_->addPath(watched);
}

// Loads the holiday schedule and warns once per problem. The same text again stays silent, while a
// successful load clears the remembered text. So problem A, A again, a good load and then A once
// more gives two warnings, not three.
void ManagerWindow::loadHolidays() {
    const std::optional<QString> problem = loadOfficialCalendar(programFolder_);
    if (!problem || *problem == holidayProblem_) {
        holidayProblem_ = problem.value_or(QString());
        return;
    }
    holidayProblem_ = *problem;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                *problem + QStringLiteral("\n已改用程序自带的节假日安排。"),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("holidayProblem"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // Shown from the event loop: at start, above the window that is about to appear.
    QTimer::singleShot(0, box, [box] { box->show(); });
}

// Brings the window in line with the files; the clock timer, the file watcher and the window's own
// changes all end up here. When the task file cannot be read, the error line appears and the
// method stops before restoring the selection.
void ManagerWindow::refresh() {
    // Armed before the file is read, so that a change arriving during the read still causes a
    // notice and another refresh.
    watch();
    // A newer holiday schedule may have come with an update: read it when the folders changed,
    // not at every tick of the clock or change the window makes.
    if (std::exchange(holidaysStale_, false))
        loadHolidays();
    // Taken before the reload, which may move or replace the rows. Afterwards the task is found
    // again by its guid, not by its row number: a task that was in row 2 may now be in row 0.
    const QString guid = selectedGuid();
    if (!model_->reload()) {
        fileError_->setText(QStringLiteral("无法读取任务文件：%1").arg(model_->error()));
        fileError_->show();
        updateActions();
        return;
    }
    fileError_->hide();
    if (!guid.isEmpty())
        for (int row = 0; row < active_->rowCount(); ++row)
            if (active_->index(row, 0).data(TaskListModel::GuidRole).toString() == guid)
                activeView_->selectRow(row);
    // Needed even if the same row is still selected: its data may have changed, for instance
    // whether its next occurrence is skipped.
    updateActions();
}

// Sets the two skip buttons from the selected row of the visible list. Skipping needs a task that
// the model marks as skippable, undoing needs one that has a skipped occurrence. Without a
// selection both are off.
void ManagerWindow::updateActions() {
    const QTableView* view = tabs_->currentWidget() == finishedView_ ? finishedView_ : activeView_;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    const QModelIndex row = rows.isEmpty() ? QModelIndex() : rows.first();
    skipButton_->setEnabled(row.isValid() && row.data(TaskListModel::SkippableRole).toBool());
    undoSkipButton_->setEnabled(row.isValid() && !row.data(TaskListModel::SkippedRole).isNull());
}

// Returns the guid of the selected task in the visible list, or an empty string if none is
// selected. The views select whole rows and one at a time, so the first row is the only one.
QString ManagerWindow::selectedGuid() const {
    const QTableView* view = tabs_->currentWidget() == finishedView_ ? finishedView_ : activeView_;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    return rows.first().data(TaskListModel::GuidRole).toString();
}

// Opens the dialog to create, edit or duplicate; mode is a TaskDialog::Mode passed as an int. An
// empty guid means no source task. With a guid, the task must still be in the model and must
// decode, otherwise no dialog opens.
void ManagerWindow::openTaskDialog(int mode, const QString& guid) {
    // One task dialog at a time. It is not modal: a close request to this window (the monitor's
    // "后台运行", the updater) must close the manager even while the user edits a task.
    if (dialog_ && dialog_->isVisible()) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    std::optional<TaskRecord> record;
    if (!guid.isEmpty()) {
        const TaskRecord* r = model_->task(guid);
        if (!r)
            return;
        // A record that does not decode is refused with a reason. If taskFault() finds a bad field
        // the message names it; if not, the task is simply of a kind this dialog does not handle.
        if (!decodeTask(*r)) {
            const std::optional<TaskFieldError> fault = taskFault(*r);
            showError(fault ? QStringLiteral("这个任务有误，不能在这里编辑：%1")
                                  .arg(fieldFaultText(fault->field, fault->value, fault->reason))
                            : QStringLiteral("这种任务不能在这里编辑"));
            return;
        }
        // Copied, because r points into the model, which may be reloaded while the dialog is open.
        record = *r;
    }
    auto* dialog = new TaskDialog(model_->path(), clock_, TaskDialog::Mode(mode), record, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    connect(dialog, &QDialog::accepted, this, [this, dialog] { saved(dialog->comesInText()); });
    dialog->show();
}

void ManagerWindow::newTask() {
    openTaskDialog(int(TaskDialog::Mode::Create), QString());
}

void ManagerWindow::editSelected() {
    const QString guid = selectedGuid();
    if (!guid.isEmpty())
        openTaskDialog(int(TaskDialog::Mode::Edit), guid);
}

void ManagerWindow::duplicateSelected() {
    const QString guid = selectedGuid();
    if (!guid.isEmpty())
        openTaskDialog(int(TaskDialog::Mode::Duplicate), guid);
}

// Switches the selected task on if its state is "off", and off in every other state. The change is
// written to the file, and the list shows it through refresh().
void ManagerWindow::toggleSelected() {
    const QString guid = selectedGuid();
    const TaskRecord* r = model_->task(guid);
    if (!r)
        return;
    try {
        setTaskEnabled(model_->path(), guid, taskStateName(*r) == u"off", clock_.now());
    } catch (const TaskConflict&) {
        showError(QStringLiteral("这个任务已被删除"));
    } catch (const Error& error) {
        showError(error.text());
    }
    // Done after a failure too. If the task was deleted elsewhere, the list is out of date and the
    // refresh removes it.
    notifyMonitorLater(MonitorChange::TaskFile);
    refresh();
}

// Removes the selected task and keeps it for undoRemove(). With confirm false no question is
// asked.
void ManagerWindow::removeSelected(bool confirm) {
    const QString guid = selectedGuid();
    const TaskRecord* r = model_->task(guid);
    if (!r)
        return;
    // A copy, for two reasons: a reload of the model while the question is open could leave r
    // pointing at nothing, and the undo needs the whole record once the file no longer has it.
    const TaskRecord task = *r;
    const QString title = task.field(FieldTitle);
    // Return keeps the task: the default answer is not to remove it.
    if (confirm && !ask(QStringLiteral("删除任务“%1”吗？").arg(title), QStringLiteral("删除(&D)"),
                        QStringLiteral("取消(&C)"), false))
        return;
    try {
        removeTask(model_->path(), guid);
        // Reached only if removeTask() did not throw, so a failed removal offers no undo. There is
        // room for one task: after removing A and, 10 seconds later, B, the undo brings back B,
        // and the timer starts its 15 seconds again from B.
        removed_ = task;
        statusBar()->showMessage(QStringLiteral("已删除“%1”（Ctrl+Z 撤销）").arg(title),
                                 int(undoTimer_->interval()));
        undoButton_->show();
        undoTimer_->start();
    } catch (const TaskConflict&) {
        // already gone
    } catch (const Error& error) {
        showError(error.text());
    }
    notifyMonitorLater(MonitorChange::TaskFile);
    refresh();
}

// Puts the last removed task back into the file. It does nothing when no removal is pending, which
// is the usual case for Ctrl+Z.
void ManagerWindow::undoRemove() {
    if (!removed_)
        return;
    // Taking the task out empties removed_ at once, so pressing Ctrl+Z twice restores it a single
    // time.
    const TaskRecord task = *std::exchange(removed_, std::nullopt);
    undoTimer_->stop();
    undoButton_->hide();
    try {
        restoreTask(model_->path(), task);
        statusBar()->showMessage(QStringLiteral("已恢复“%1”").arg(task.field(FieldTitle)), 10000);
    } catch (const Error& error) {
        showError(error.text());
    }
    notifyMonitorLater(MonitorChange::TaskFile);
    refresh();
}

// Finds the task in a fresh read of the file instead of in the model. An empty guid gives nothing
// without a message, a failed read shows its error, and a task no longer there is reported and the
// list refreshed, since it still showed that task. Callers need only check for an empty result.
std::optional<TaskRecord> ManagerWindow::currentTask(const QString& guid) {
    if (guid.isEmpty())
        return std::nullopt;
    try {
        for (TaskRecord& r : loadTasks(model_->path()))
            if (r.field(FieldGuid) == guid)
                return std::move(r);
    } catch (const Error& error) {
        showError(error.text());
        return std::nullopt;
    }
    showError(QStringLiteral("这个任务已被删除"));
    refresh();
    return std::nullopt;
}

void ManagerWindow::skipSelected() {
    changeSkip(true);
}

void ManagerWindow::undoSkipSelected() {
    changeSkip(false);
}

// Skips the next occurrence or takes a skip back, recording it in the log file and leaving the
// task file alone. Both operations return either a refusal or the date concerned. A refusal is
// shown and the monitor is not notified.
void ManagerWindow::changeSkip(bool skip) {
    // The task as the file holds it now: the skip follows its schedule of this moment.
    const std::optional<TaskRecord> task = currentTask(selectedGuid());
    if (!task)
        return;
    try {
        IniFile log(model_->logPath());
        const QDateTime now = clock_.now();
        const auto done = skip ? skipNextOccurrence(log, *task, now) : undoSkip(log, *task, now);
        if (const Refusal* refusal = std::get_if<Refusal>(&done)) {
            showError(refusalText(*refusal));
            refresh();
            return;
        }
        // showError() just puts a text in the status bar, so it serves for the success message as
        // well.
        showError(skipDoneText(skip, std::get<QDate>(done)));
    } catch (const Error& error) {
        showError(error.text()); // an undo may have written some of its marks: tell the monitor
    }
    notifyMonitorLater(MonitorChange::TaskFile);
    refresh();
}

// Shows the settings, or brings the open dialog to the front so that there are never two visible.
// show() does not wait for the user, so settings_ is ready for use when this returns.
void ManagerWindow::openSettings() {
    if (settings_ && settings_->isVisible()) {
        settings_->raise();
        settings_->activateWindow();
        return;
    }
    auto* dialog = new SettingsDialog(folder_ + QStringLiteral("Config.ini"), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    settings_ = dialog;
    dialog->show();
}

// Shows one of three states: not known yet, with no text and no button; running, with a text
// alone; not running, with a warning and the button to start the monitor.
void ManagerWindow::updateMonitorStatus() {
    // Until the bus has answered, nothing is said.
    const bool running = monitor_->running();
    monitorStatus_->setText(!monitor_->known() ? QString()
                            : running          ? QStringLiteral("监控程序正在运行")
                                      : QStringLiteral("监控程序未运行，任务不会提醒"));
    startMonitor_->setVisible(monitor_->known() && !running);
}

// Runs when a task dialog is accepted, whether it was opened normally or from a draft. comesIn is
// the dialog's own text about the next occurrence.
void ManagerWindow::saved(const QString& comesIn) {
    refresh();
    // When it comes next, said relatively, so that a wrong hour or day shows at once.
    statusBar()->showMessage(QStringLiteral("已保存，") + comesIn, 10000);
}

// Shows a text in the status bar for 10 seconds without interrupting the user. The next message
// replaces it, even if that time is not up.
void ManagerWindow::showError(const QString& text) {
    statusBar()->showMessage(text, 10000);
}

} // namespace velmora
