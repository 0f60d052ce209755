// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The manager's window and dialogs on the offscreen platform with the program's style sheet:
// the task list over the task file, creating and changing tasks, refusals, conflicts with other
// writers, the settings and the autostart entry.

#include "manager/ManagerWindow.h"

#include "LayoutCheck.h"
#include "TypingCheck.h"
#include "core/Holidays.h"
#include "core/Hotkey.h"
#include "core/IniFile.h"
#include "core/Lunar.h"
#include "core/TaskFile.h"
#include "core/TaskStore.h"
#include "core/WakeTime.h"
#include "manager/Autostart.h"
#include "manager/SettingsDialog.h"
#include "manager/TaskDialog.h"
#include "manager/TaskEditing.h"
#include "manager/TaskListModel.h"
#include "platform/Clock.h"
#include "platform/MonitorBus.h"
#include "platform/StyleSheet.h"
#include "support/PrivateSystemBus.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

using namespace velmora;

namespace {

// Tuesday at eight in the morning. The expected texts in the tests below are worked out from this
// moment, such as "09:00, an hour from now", weekday2 ticked at first, or the sixteenth as
// tomorrow. Changing it means working those out again.
const QDateTime Now(QDate(2026, 12, 15), QTime(8, 0, 0));

// Finds a descendant by object name and type. A missing one is reported as a failure, but the null
// pointer is still returned, so a caller that uses it straight away crashes right after the
// message naming the widget.
template <typename T> T* child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Chooses a repetition in the task dialog by what it is, not by its place in the box.
void chooseRepeat(QWidget* dialog, Cycle repeat) {
    // The ASSERTs here leave just this helper, not the test that called it. After a failure the
    // dialog keeps the repetition it had and the test runs on, so read the first message reported.
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("repeatBox"));
    ASSERT_NE(box, nullptr);
    const int index = box->findData(int(repeat));
    ASSERT_GE(index, 0) << int(repeat);
    box->setCurrentIndex(index);
}

// Every widget a layout places lies inside its parent, and no two that one layout places overlap.
void expectTidyLayout(QWidget* top) {
    // The top widget is added to its own descendants below because its layout is checked as well.
    // The helper needs the window to be shown already: on a hidden window the loop skips each
    // widget and the check passes without looking at anything.
    const QList<QWidget*> all = top->findChildren<QWidget*>();
    for (QWidget* w : all + QList<QWidget*>{top}) {
        if (!w->isVisible() || !w->layout())
            continue;
        QList<QWidget*> placed;
        // Held in a std::function so that the lambda can call itself for a layout inside a layout.
        // Widgets of nested layouts are still children of w, so their geometries share one
        // coordinate system and can be compared with each other and with w's rectangle.
        std::function<void(QLayout*)> walk = [&](QLayout* layout) {
            for (int i = 0; i < layout->count(); ++i) {
                QLayoutItem* item = layout->itemAt(i);
                if (item->widget() && item->widget()->isVisible())
                    placed << item->widget();
                else if (item->layout())
                    walk(item->layout());
            }
        };
        walk(w->layout());
        // A height of nothing would pass the two checks that follow, since an empty rectangle
        // overlaps nothing. It has to be caught on its own.
        for (QWidget* p : placed)
            EXPECT_GT(p->height(), 0) << p->metaObject()->className() << " "
                                      << p->objectName().toStdString() << " is squeezed flat";
        for (QWidget* p : placed)
            EXPECT_TRUE(w->rect().contains(p->geometry()))
                << p->metaObject()->className() << " " << p->objectName().toStdString()
                << " leaves " << w->objectName().toStdString();
        // Each pair is compared once, with j starting after i. Rectangles that merely touch share
        // no pixel and do not count as intersecting, so a layout without spacing passes.
        for (qsizetype i = 0; i < placed.size(); ++i)
            for (qsizetype j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                    << placed[i]->objectName().toStdString() << " overlaps "
                    << placed[j]->metaObject()->className() << " "
                    << placed[j]->objectName().toStdString() << " in "
                    << w->objectName().toStdString();
    }
    test::expectNamedControls(top);
    test::expectLegible(top);
}

// GoogleTest makes a new fixture for each test, so each one starts with its own empty folder and
// with the clock back at Now. The style sheet, the environment and the holiday calendar belong to
// the process instead, and are handled in SetUp and TearDown.
class ManagerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(velmora::applyStyleSheet());
        ASSERT_TRUE(dir_.isValid());
        // The autostart entry is looked for below this variable, so ticking the box in a test
        // writes into the temporary folder rather than the real user's configuration. The folder
        // named here is not created, and one test puts a plain file in its place.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
    }
    void TearDown() override {
        // The holiday schedule is the process's: the built-in one for the next test.
        setOfficialCalendar(std::make_shared<const HolidayCalendar>(HolidayCalendar::builtIn()));
        qApp->setStyleSheet({});
        qunsetenv("XDG_CONFIG_HOME");
    }

    // The two spellings differ on purpose in use: the window is given the folder with its closing
    // slash, while path() names the task file inside it, which the dialogs and the task functions
    // take.
    QString folder() const { return dir_.path() + u'/'; }
    QString path() const { return dir_.filePath(QStringLiteral("Date.xml")); }

    // Stores a task without going through the dialog, so none of the dialog's checks or questions
    // apply, and returns the new task's GUID for setField and find. The date and time are both
    // taken from one moment, usually given as a distance from Now.
    QString add(TaskType type, Cycle repeat, const QString& title, QDateTime at) {
        NewTask t;
        t.type = type;
        t.repeat = repeat;
        t.title = title;
        t.date = at.date();
        t.time = at.time();
        // With an interval of one, an EveryDays task is a plain daily one, which is why the list
        // test expects 每天 for it. Repetitions that have no interval do not depend on this value.
        t.interval = 1;
        if (type == TaskType::Shut)
            t.action = 4;
        return addTask(path(), t, clock_.now());
    }
    // Changes one field directly in the file. It serves two purposes: to bring a task into a state
    // that the dialog does not offer, such as State 3, and to play another program writing while a
    // window or dialog is open. It also adds fields the task did not have, like Later and Memo.
    void setField(const QString& guid, const QString& name, const QString& value) {
        changeTaskFile(path(), false, [&](TaskFile& file) {
            file.root().child(findTaskByGuid(file, guid)).child(name).setText(value);
        });
    }
    // Reads the file anew on each call, so a test sees what has really been stored and not what a
    // dialog or model holds. An unknown GUID gives nullopt, which the tests use to show that a
    // task has been removed. The record returned is a copy.
    std::optional<TaskRecord> find(const QString& guid) const {
        for (TaskRecord& r : loadTasks(path()))
            if (r.field(QStringLiteral("GUID")) == guid)
                return r;
        return std::nullopt;
    }
    // The titles come in the row order of the model passed in. Given a filter model, that is the
    // order the user sees, so comparing the list checks filtering and sorting at once.
    static QStringList titles(const QAbstractItemModel* model) {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, TaskListModel::TitleColumn).data().toString();
        return out;
    }

    QTemporaryDir dir_;
    // Time stands still unless a test moves it. Windows and dialogs are handed this same clock, so
    // a later set or advanceMs changes what an already open dialog takes for the present.
    ManualClock clock_{Now};
};

// Six tasks are stored and three of them are then given another State in the file, all before the
// window is built, so that its first load already sees them. States 3 and 4 belong in the finished
// list, while state 0, switched off, stays in the active one.
TEST_F(ManagerWindowTest, ListSortsByNextOccurrenceFiltersAndShowsFinishedTasksApart) {
    add(TaskType::Alarm, Cycle::Once, QStringLiteral("明天的闹钟"), Now.addDays(1));
    add(TaskType::Alarm, Cycle::EveryDays, QStringLiteral("每天起床"), Now.addSecs(3600));
    const QString done =
        add(TaskType::Alarm, Cycle::Once, QStringLiteral("响过了"), Now.addSecs(60));
    const QString missed =
        add(TaskType::Shut, Cycle::Once, QStringLiteral("错过的关机"), Now.addSecs(90));
    const QString off =
        add(TaskType::Alarm, Cycle::Once, QStringLiteral("停用的"), Now.addSecs(30));
    add(TaskType::CountDown, Cycle::CountDownEnd, QStringLiteral("新年倒计时"), Now.addDays(17));
    setField(done, QStringLiteral("State"), QStringLiteral("3"));
    setField(missed, QStringLiteral("State"), QStringLiteral("4"));
    setField(off, QStringLiteral("State"), QStringLiteral("0"));

    ManagerWindow window(folder(), clock_);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora电脑闹钟"));
    // By next occurrence: today 09:00, tomorrow 08:00, then seventeen days ahead. The task that is
    // off has the earliest stored time of all, 08:00:30 today, and still comes last, because it
    // has no next occurrence and shows a dash.
    EXPECT_EQ(titles(window.activeFilter()),
              (QStringList{"每天起床", "明天的闹钟", "新年倒计时", "停用的"}));
    EXPECT_EQ(titles(window.finishedFilter()), (QStringList{"响过了", "错过的关机"}));
    const QAbstractItemModel* list = window.activeFilter();
    EXPECT_EQ(list->index(0, TaskListModel::NextColumn).data().toString(),
              QStringLiteral("今天 09:00，还有 1 小时"));
    EXPECT_EQ(list->index(0, TaskListModel::NextColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("2026-12-15 09:00"));
    EXPECT_EQ(list->index(0, TaskListModel::TypeColumn).data().toString(), QStringLiteral("闹钟"));
    EXPECT_EQ(list->index(0, TaskListModel::RepetitionColumn).data().toString(),
              QStringLiteral("每天"));
    EXPECT_EQ(list->index(3, TaskListModel::StateColumn).data().toString(),
              QStringLiteral("已停用"));
    EXPECT_EQ(list->index(3, TaskListModel::NextColumn).data().toString(), QStringLiteral("-"));

    auto* type = child<QComboBox>(&window, "typeFilter");
    type->setCurrentIndex(type->findData(QStringLiteral("CountDown")));
    EXPECT_EQ(titles(window.activeFilter()), QStringList{"新年倒计时"});
    // The kind has to go back to its first entry before the search is tried. The two filters work
    // together, and with the countdown kind still chosen no title containing 闹钟 would be left.
    type->setCurrentIndex(0);
    child<QLineEdit>(&window, "search")->setText(QStringLiteral("闹钟"));
    // The daily task is an alarm too, and its type column reads 闹钟, yet it is not found. The
    // search goes by the title and not by the text of the type column.
    EXPECT_EQ(titles(window.activeFilter()), QStringList{"明天的闹钟"});
}

TEST_F(ManagerWindowTest, ListRefreshesWhenAnotherProgramReplacesTheFile) {
    add(TaskType::Alarm, Cycle::Once, QStringLiteral("第一个"), Now.addDays(1));
    ManagerWindow window(folder(), clock_);
    // One row to begin with, so that the round number in the loop is also the row count expected
    // after that round: two after the first save, three after the second.
    ASSERT_EQ(window.model()->rowCount(), 1);
    // Twice: the watch must be armed again after each save by rename.
    for (int round = 2; round <= 3; ++round) {
        add(TaskType::Alarm, Cycle::Once, QStringLiteral("另一个%1").arg(round),
            Now.addDays(round));
        // qWaitFor runs the event loop while it waits, which lets the notice of the changed file
        // reach the window. The condition ends the wait as soon as it holds, and the five seconds
        // are just the limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.model()->rowCount() == round; }, 5000))
            << "round " << round;
    }
    // A file that no longer parses: the list stays, the reason is shown.
    QSaveFile broken(path());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Neither element is closed, so this is not well-formed XML. The commit puts it in place of
    // the whole file, and the three tasks then exist nowhere but in the window's model.
    broken.write("<Data><Alarm>");
    ASSERT_TRUE(broken.commit());
    auto* error = child<QLabel>(&window, "fileError");
    // isHidden is asked rather than isVisible because the window is not shown in this test. A
    // child of a window that is not shown is never visible, whereas isHidden tells whether the
    // label itself has been hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !error->isHidden(); }, 5000));
    EXPECT_EQ(window.model()->rowCount(), 3);
    EXPECT_TRUE(error->text().contains(path())) << error->text().toStdString();
}

// Fills the dialog for one kind of task; the expected stored fields follow.
struct CreateCase {
    // The fields listed are the ones compared, and others in the stored record are not looked at.
    // A case therefore names what its inputs should have produced, including values the dialog
    // makes up itself, such as a title that was not typed.
    const char* name;
    std::function<void(TaskDialog&)> fill;
    QString element;
    std::vector<std::pair<QString, QString>> fields;
};

TEST_F(ManagerWindowTest, TaskDialogCreatesEachKindOfTask) {
    const QString sound = dir_.filePath(QStringLiteral("ring.wav"));
    // Creates an empty file, closed again as the temporary goes at the end of the statement. That
    // is enough here: saving wants the sound file to exist, and whether it can be played is not
    // asked until the listen button is pressed.
    QFile(sound).open(QIODevice::WriteOnly);
    const std::vector<CreateCase> cases = {
        {"weekly alarm",
         [&](TaskDialog& d) {
             // The week is stored as the digits of its ticked days in CycleSet. Tuesday is taken
             // out and Monday and Friday are ticked, which gives "15", that is one and five and
             // not fifteen.
             chooseRepeat(&d, Cycle::Weekly);
             child<QTimeEdit>(&d, "timeEdit")->setTime(QTime(7, 30));
             child<QCheckBox>(&d, "weekday2")->setChecked(false); // today's, ticked at first
             child<QCheckBox>(&d, "weekday1")->setChecked(true);
             child<QCheckBox>(&d, "weekday5")->setChecked(true);
             child<QLineEdit>(&d, "titleEdit")->setText(QStringLiteral("上班"));
             child<QPlainTextEdit>(&d, "textEdit")->setPlainText(QStringLiteral("出门"));
             child<QComboBox>(&d, "ringBox")->setCurrentIndex(3);
             child<QSpinBox>(&d, "ringMinutes")->setValue(5);
             child<QLineEdit>(&d, "soundEdit")->setText(sound);
             child<QCheckBox>(&d, "speakCheck")->setChecked(true);
         },
         "Alarm",
         {{"Title", "上班"},
          {"Cycle", "5"},
          {"CycleSet", "15"},
          {"Content", "出门"},
          {"Music", sound},
          {"AlarmBetween", "5"},
          {"SpeakTime", "1"},
          {"State", "1"}}},
        {"open every two hours",
         [&](TaskDialog& d) {
             // The kind comes first, since changing it resets or hides other inputs. No title is
             // entered in this case, so the stored one is made from the target, 打开 followed by the
             // address. A web address is accepted without a file of that name.
             child<QComboBox>(&d, "typeBox")->setCurrentIndex(1);
             chooseRepeat(&d, Cycle::EveryHours);
             child<QSpinBox>(&d, "intervalSpin")->setValue(2);
             child<QLineEdit>(&d, "pathEdit")->setText(QStringLiteral("https://example.org"));
         },
         "Open",
         {{"Title", "打开 https://example.org"},
          {"Cycle", "3"},
          {"CycleSet", "2"},
          {"Music", "https://example.org"}}},
        {"yearly restart",
         [&](TaskDialog& d) {
             // A power task opens with no time chosen, so the time set at the end of this case is
             // required for saving. 29 February is accepted although most years lack it, in
             // contrast to 30 February in the refusal test, which no year has.
             child<QComboBox>(&d, "typeBox")->setCurrentIndex(2);
             chooseRepeat(&d, Cycle::Yearly);
             child<QSpinBox>(&d, "yearlyMonth")->setValue(2);
             child<QSpinBox>(&d, "yearlyDay")->setValue(29);
             child<QComboBox>(&d, "actionBox")->setCurrentIndex(4);
             child<QSpinBox>(&d, "countdownSpin")->setValue(30);
             child<QTimeEdit>(&d, "timeEdit")->setTime(QTime(21, 0));
         },
         "Shut",
         {{"Title", "重启"},
          {"Cycle", "7"},
          {"CycleSet", "02-29"},
          {"Content", "4"},
          {"AlarmBetween", "30"}}},
        {"countdown",
         [&](TaskDialog& d) {
             // The kind's own title, 倒计时, is stored as none was entered. The date and time are
             // both set, so the countdown ends at midnight as the new year begins.
             child<QComboBox>(&d, "typeBox")->setCurrentIndex(3);
             child<QDateEdit>(&d, "dateEdit")->setDate(QDate(2027, 1, 1));
             child<QTimeEdit>(&d, "timeEdit")->setTime(QTime(0, 0));
         },
         "CountDown",
         {{"Title", "倒计时"}, {"Cycle", "8"}, {"Music", "1"}}},
        {"lunar birthday",
         [&](TaskDialog& d) {
             // The calendar is switched to lunar before the lunar inputs are filled. The third
             // month, eighth day of 1990 is stored as month, day and year, "03-08-1990", and the
             // three days of advance notice go into Content.
             child<QComboBox>(&d, "typeBox")->setCurrentIndex(4);
             child<QComboBox>(&d, "calendarBox")->setCurrentIndex(1);
             child<QSpinBox>(&d, "lunarYear")->setValue(1990);
             auto* month = child<QComboBox>(&d, "lunarMonth");
             month->setCurrentIndex(month->findText(QStringLiteral("三月")));
             auto* day = child<QComboBox>(&d, "lunarDay");
             day->setCurrentIndex(day->findText(QStringLiteral("初八")));
             child<QSpinBox>(&d, "aheadSpin")->setValue(3);
             child<QLineEdit>(&d, "titleEdit")->setText(QStringLiteral("妈妈生日"));
         },
         "Birthday",
         {{"Title", "妈妈生日"},
          {"Cycle", "9"},
          {"CycleSet", "03-08-1990"},
          {"Content", "3"},
          {"Calendar", "2"}}},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a dialog of its own, but they all save into the same task file. The
        // record is therefore looked up by the GUID that the dialog reports and not by its place
        // in the file.
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
        c.fill(dialog);
        dialog.resize(dialog.sizeHint());
        // Shown before the layout check, which passes over invisible widgets. Filling comes
        // earlier, so what is measured is the arrangement for this kind of task and not the one
        // the dialog opens with.
        dialog.show();
        EXPECT_FALSE(dialog.validate().has_value())
            << c.name << ": " << dialog.errorText().toStdString();
        expectTidyLayout(&dialog);
        ASSERT_TRUE(dialog.save()) << c.name << ": " << dialog.errorText().toStdString();
        const std::optional<TaskRecord> saved = find(dialog.savedGuid());
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(saved->element, c.element) << c.name;
        for (const auto& [name, value] : c.fields)
            EXPECT_EQ(saved->field(name), value) << c.name << " " << name.toStdString();
    }
}

TEST_F(ManagerWindowTest, BirthdayShowsItsNextReminderAndAge) {
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    dialog.show();
    for (int type = 1; type <= 4; ++type) { // through every other kind, as the arrow keys go
        // The events are processed after each change so that every kind is really laid out once. A
        // row that one kind shows and the next fails to hide would then be found among the
        // birthday's inputs at the end.
        child<QComboBox>(&dialog, "typeBox")->setCurrentIndex(type);
        QApplication::processEvents();
    }
    expectTidyLayout(&dialog);
    // The birthday's own inputs, and none of an alarm's repetition.
    for (const char* shown : {"calendarBox", "solarBirth", "aheadSpin", "timeEdit", "ringBox"})
        EXPECT_TRUE(child<QWidget>(&dialog, shown)->isVisible()) << shown;
    for (const char* hidden : {"repeatBox", "dateEdit", "lunarBirth", "textEdit", "validCheck"})
        EXPECT_FALSE(child<QWidget>(&dialog, hidden)->isVisible()) << hidden;
    // Two days before 20 December is the eighteenth, still ahead of Now, so this year's reminder
    // is the next one. The age follows from the years, 2026 less 1990, and is the one reached on
    // the birthday itself and not on the day of the reminder.
    child<QDateEdit>(&dialog, "solarBirth")->setDate(QDate(1990, 12, 20));
    child<QSpinBox>(&dialog, "aheadSpin")->setValue(2);
    EXPECT_EQ(child<QLabel>(&dialog, "nextInfo")->text(),
              QStringLiteral("2026-12-18 08:00 提醒，2026-12-20 过 36 岁生日"));
}

TEST_F(ManagerWindowTest, EveryFewDaysStartsAtTwoDaysNotAtWhatDailySays) {
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    dialog.show();
    // The box has two entries that both end up stored as cycle 2: the daily one, with an interval
    // of one, and this one. Looking up the value of EveryDays finds the latter, so the interval
    // field must open on a number that differs from daily.
    chooseRepeat(&dialog, Cycle::EveryDays);
    EXPECT_EQ(child<QSpinBox>(&dialog, "intervalSpin")->value(), 2);
    EXPECT_EQ(dialog.task().interval, 2);
}

// A day of the month that some months lack says which months pass without the task, and the
// dialog stays tidy with it.
TEST_F(ManagerWindowTest, AMonthlyDayThatShortMonthsLackSaysTheyAreSkipped) {
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    dialog.show();
    // The window has to be on screen first. Until then the note counts as invisible whatever its
    // text, and the rows have no final places to be measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    chooseRepeat(&dialog, Cycle::Monthly);
    auto* day = child<QSpinBox>(&dialog, "monthDaySpin");
    auto* note = child<QLabel>(&dialog, "monthNote");
    const struct {
        int day;
        const char* note; // empty: none shown
    } cases[] = {
        {31, "2、4、6、9、11 月没有 31 日，这些月跳过"},
        {30, "2 月没有 30 日，那个月跳过"},
        {29, "平年的 2 月没有 29 日，那个月跳过"},
        {28, ""},
        {1, ""},
    };
    // The values run downwards through one dialog, so the note must change its text twice and then
    // disappear again. A dialog made anew for each value would not show a note left over from the
    // value before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        day->setValue(c.day);
        QApplication::processEvents(); // the layout takes the note's new text
        EXPECT_EQ(note->isVisible(), *c.note != 0);
        if (*c.note) {
            EXPECT_EQ(note->text(), QString::fromUtf8(c.note));
        }
        // The note informs and does not correct: the day chosen is what gets stored, and 31 is not
        // turned into the last day of a shorter month.
        EXPECT_EQ(dialog.task().monthDay, c.day);
        // The qualified name calls the shared check from the test support headers, not the
        // function of the same name at the top of this namespace.
        test::expectTidyLayout(&dialog);
    }
}

TEST_F(ManagerWindowTest, APassedTimeOfTodayMovesToTomorrowAndTheSaveSaysWhenItRings) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n</Data>\n");
    // Closed before the window is made, because what QFile still holds in its buffer would not be
    // there for the window to read.
    file.close();
    ManagerWindow window(folder(), clock_);
    window.show();
    // The call returns with the dialog open, it does not wait for an answer. That is why the test
    // can fetch the dialog from the window and go on working with both.
    window.newTask();
    TaskDialog* dialog = window.openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* info = child<QLabel>(dialog, "nextInfo");
    // At 08:00 a new alarm starts at 09:00, an hour from now.
    EXPECT_EQ(info->text(), QStringLiteral("2026-12-15 09:00（1 小时后）"));
    // Just the time is set, and the dialog itself moves the date on. From 08:00 on the fifteenth
    // to 07:30 on the sixteenth is a day less half an hour, the 23 hours 30 minutes in the text.
    child<QTimeEdit>(dialog, "timeEdit")->setTime(QTime(7, 30));
    EXPECT_EQ(child<QDateEdit>(dialog, "dateEdit")->date(), QDate(2026, 12, 16));
    EXPECT_EQ(
        info->text(),
        QStringLiteral("今天 07:30 已过，将在明天响铃：2026-12-16 07:30（23 小时 30 分钟后）"));
    // The move to tomorrow is explained in the information line and is not an error. The save
    // button can therefore be pressed at once.
    EXPECT_EQ(dialog->errorText(), QString());
    // Pressed like a user would, as the message expected next stands in the window's status bar.
    // It takes the whole way from the button through the dialog to the window, which save() on the
    // dialog alone would not show.
    QTest::mouseClick(child<QPushButton>(dialog, "saveButton"), Qt::LeftButton);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("已保存，将在 23 小时 30 分钟后响铃"));
}

struct RefusalCase {
    // One input that must be refused. field names the widget where the mark is looked for, and
    // reason is the full text, compared both with the dialog's error text and with the tool tip of
    // the marked widget.
    const char* name;
    std::function<void(TaskDialog&)> fill;
    const char* field;
    QString reason;
};

TEST_F(ManagerWindowTest, TaskDialogMarksTheInvalidFieldAndSavesNothing) {
    // A lunar year with a leap month and a month of 29 days in it.
    int leapYear = 2023;
    // The cases below rely on this year having a leap second month, which gives the month box an
    // entry 闰二月. The ASSERT stops the test here if the lunar table says otherwise, before a failed
    // lookup could confuse the picture.
    ASSERT_EQ(lunar::leapMonth(leapYear), 2);
    int shortMonth = 1;
    // Takes the first month of 29 days from the same table the dialog's code base uses, instead of
    // fixing a month by hand. A lunar year has several of them, so the search ends within the
    // year.
    while (lunar::monthDays(leapYear, shortMonth) != 29)
        ++shortMonth;
    const std::vector<RefusalCase> cases = {
        {"one-time on a past day",
         [](TaskDialog& d) { child<QDateEdit>(&d, "dateEdit")->setDate(QDate(2026, 12, 14)); },
         "dateEdit",
         "时间已过，请选择将来的时间（2026-12-14 09:00:00，现在是 2026-12-15 08:00:00）"},
        {"weekly without a day",
         [](TaskDialog& d) {
             // A weekly task opens with today's weekday ticked, so unticking Tuesday leaves an
             // empty week. The mark is expected on the row of check boxes, as no single day is at
             // fault.
             chooseRepeat(&d, Cycle::Weekly);
             child<QCheckBox>(&d, "weekday2")->setChecked(false); // today, ticked at first
         },
         "weekdays", "请至少选择一天"},
        {"30 February",
         [](TaskDialog& d) {
             // The month and the day are separate fields, and the day field takes 30 whatever the
             // month is. The combination is therefore caught by the check and not by the limits of
             // the inputs.
             chooseRepeat(&d, Cycle::Yearly);
             child<QSpinBox>(&d, "yearlyMonth")->setValue(2);
             child<QSpinBox>(&d, "yearlyDay")->setValue(30);
         },
         "yearly", "一年中没有 02-30 这一天"},
        {"window over",
         [](TaskDialog& d) {
             // The window runs from 6 to 13 December at 08:00, which is in order in itself but
             // lies wholly in the past. A daily task limited to it would have no occurrence left.
             chooseRepeat(&d, Cycle::EveryDays);
             child<QCheckBox>(&d, "validCheck")->setChecked(true);
             child<QDateTimeEdit>(&d, "validFrom")->setDateTime(Now.addDays(-9));
             child<QDateTimeEdit>(&d, "validTo")->setDateTime(Now.addDays(-2));
         },
         "validFrom", "有效期已在 2026-12-13 08:00:00 结束"},
        {"missing sound file",
         [&](TaskDialog& d) {
             child<QLineEdit>(&d, "soundEdit")->setText(dir_.filePath(QStringLiteral("no.mp3")));
         },
         "soundEdit", "铃声文件不存在：" + dir_.filePath(QStringLiteral("no.mp3"))},
        {"missing file to open",
         [&](TaskDialog& d) {
             child<QComboBox>(&d, "typeBox")->setCurrentIndex(1);
             child<QLineEdit>(&d, "pathEdit")->setText(dir_.filePath(QStringLiteral("gone")));
         },
         "pathEdit", "没有这个文件或文件夹：" + dir_.filePath(QStringLiteral("gone"))},
        {"only blanks to open",
         [](TaskDialog& d) {
             // Two blanks count as nothing entered. The reason asks for a choice and does not
             // report a missing file with a blank name.
             child<QComboBox>(&d, "typeBox")->setCurrentIndex(1);
             child<QLineEdit>(&d, "pathEdit")->setText(QStringLiteral("  "));
         },
         "pathEdit", "请选择要打开的文件、程序或网址"},
        {"lunar day the month lacks",
         [&](TaskDialog& d) {
             // The day list counts from zero, so index 29 is the thirtieth, a day that the chosen
             // month of 29 days lacks. The month is found by its data value, which for an ordinary
             // month is twice its number.
             child<QComboBox>(&d, "typeBox")->setCurrentIndex(4);
             child<QComboBox>(&d, "calendarBox")->setCurrentIndex(1);
             child<QSpinBox>(&d, "lunarYear")->setValue(leapYear);
             auto* month = child<QComboBox>(&d, "lunarMonth");
             month->setCurrentIndex(month->findData(shortMonth * 2));
             child<QComboBox>(&d, "lunarDay")->setCurrentIndex(29);
         },
         "lunarYear",
         QStringLiteral("农历 %1 年没有%2三十")
             .arg(leapYear)
             .arg(lunar::customaryMonthName(shortMonth))},
        {"leap month",
         [&](TaskDialog& d) {
             // A leap month occurs in few years, so it is refused as a birthday's month. The
             // reason tells the user which entry to take instead, the ordinary second month.
             child<QComboBox>(&d, "typeBox")->setCurrentIndex(4);
             child<QComboBox>(&d, "calendarBox")->setCurrentIndex(1);
             child<QSpinBox>(&d, "lunarYear")->setValue(leapYear);
             auto* month = child<QComboBox>(&d, "lunarMonth");
             month->setCurrentIndex(month->findText(QStringLiteral("闰二月")));
         },
         "lunarYear", "闰月的生日按同名的月份提醒：请选择“二月”"},
    };
    for (const RefusalCase& c : cases) {
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
        c.fill(dialog);
        // The call does more than return the refusal: it also sets the error text and marks the
        // field. The checks below read those from the dialog without another step.
        const std::optional<Refusal> refusal = dialog.validate();
        ASSERT_TRUE(refusal) << c.name;
        EXPECT_EQ(dialog.errorText(), c.reason)
            << c.name << ": " << dialog.errorText().toStdString();
        // The field concerned (or the row holding it) carries the mark and the reason.
        QWidget* field = child<QWidget>(&dialog, c.field);
        QWidget* marked = field;
        // Goes from the named field up through its parents until one carries the mark, since for
        // inputs that belong together the whole row is marked. A widget without the property
        // yields false, and the climb ends with null above the dialog.
        while (marked && !marked->property("invalid").toBool())
            marked = marked->parentWidget();
        ASSERT_NE(marked, nullptr) << c.name;
        // A mark on the dialog itself would satisfy the climb but would not tell the user which
        // input is meant.
        EXPECT_NE(marked, &dialog) << c.name;
        EXPECT_EQ(marked->toolTip(), c.reason) << c.name;
        EXPECT_FALSE(child<QPushButton>(&dialog, "saveButton")->isEnabled()) << c.name;
        EXPECT_FALSE(dialog.save()) << c.name;
        // No case in this test may save, so the task file must not exist after any of them. One
        // wrongly accepted case would leave it behind and fail the later ones too.
        EXPECT_FALSE(QFile::exists(path())) << c.name;
    }
}

TEST_F(ManagerWindowTest, EditKeepsUnknownFieldsAndNeverSilentlyOverwritesAnotherChange) {
    const QString guid =
        add(TaskType::Alarm, Cycle::Once, QStringLiteral("原来的"), Now.addDays(1));
    // Later is a field inside the task and Future, added next, an element beside the tasks. Both
    // are names the dialog knows nothing of, and a save that rebuilt the task or the file from
    // known fields would lose them.
    setField(guid, QStringLiteral("Later"), QStringLiteral("一个新版本的字段"));
    changeTaskFile(path(), false, [](TaskFile& file) {
        file.root().appendChild(QStringLiteral("Future")).setText(QStringLiteral("保留"));
    });

    // A plain edit: from once to daily with a window; the unknown field and element stay.
    {
        // The record handed over is the state of the task as the user opened it. It later serves
        // to tell whether the file has been changed by someone else.
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Edit, find(guid));
        EXPECT_EQ(child<QLineEdit>(&dialog, "titleEdit")->text(), QStringLiteral("原来的"));
        chooseRepeat(&dialog, Cycle::EveryDays);
        child<QCheckBox>(&dialog, "validCheck")->setChecked(true);
        ASSERT_TRUE(dialog.save()) << dialog.errorText().toStdString();
    }
    std::optional<TaskRecord> saved = find(guid);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->field(QStringLiteral("Cycle")), QStringLiteral("2"));
    EXPECT_TRUE(saved->hasField(QStringLiteral("StartStopDate")));
    EXPECT_EQ(saved->field(QStringLiteral("Later")), QStringLiteral("一个新版本的字段"));
    EXPECT_TRUE(QFile(path()).open(QIODevice::ReadOnly));
    {
        // The file is read as text here because find returns tasks, and Future is not one. Its
        // exact spelling, including its content, has to be there after the save.
        QFile f(path());
        f.open(QIODevice::ReadOnly);
        EXPECT_TRUE(
            QString::fromUtf8(f.readAll()).contains(QStringLiteral("<Future>保留</Future>")));
    }

    // Back to once: the window goes again.
    {
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Edit, find(guid));
        // A one-time task has no validity window, so the field stored a moment ago must be removed
        // and not left behind with its old dates.
        chooseRepeat(&dialog, Cycle::Once);
        ASSERT_TRUE(dialog.save()) << dialog.errorText().toStdString();
        EXPECT_FALSE(find(guid)->hasField(QStringLiteral("StartStopDate")));
    }

    // Someone else changes the task while the dialog is open: the user is told and asked.
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Edit, find(guid));
    QStringList asked;
    bool answer = false;
    // Takes the place of the question box, which would otherwise wait for a click. The answer is
    // captured by reference, so setting the variable later changes the reply of the function
    // already installed.
    dialog.setConfirm([&](const QString& q) {
        asked << q;
        return answer;
    });
    child<QLineEdit>(&dialog, "titleEdit")->setText(QStringLiteral("我的修改"));
    // An empty field that another reader added is no change.
    setField(guid, QStringLiteral("Memo"), QString());
    // Called by hand, since this dialog stands alone without a window that watches the file. In
    // the program's window the notice comes from the watch, which a later test covers.
    dialog.taskFileChanged();
    EXPECT_EQ(dialog.noticeText(), QString());
    setField(guid, QStringLiteral("Title"), QStringLiteral("别人的修改"));
    dialog.taskFileChanged();
    EXPECT_TRUE(dialog.noticeText().contains(QStringLiteral("已在别处被更改")));
    // The question is refused, so nothing is written and the other writer's title stays. One
    // question, not two, must have been asked: the notice given earlier does not count as one.
    EXPECT_FALSE(dialog.save());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(find(guid)->field(QStringLiteral("Title")), QStringLiteral("别人的修改"));
    answer = true;
    // The dialog is still open with its entry intact after the refusal, and the same save now goes
    // through once the answer is yes.
    EXPECT_TRUE(dialog.save());
    EXPECT_EQ(find(guid)->field(QStringLiteral("Title")), QStringLiteral("我的修改"));

    // The task goes meanwhile: saving offers a new task instead.
    TaskDialog gone(path(), clock_, TaskDialog::Mode::Edit, find(guid));
    gone.setConfirm([](const QString&) { return true; });
    removeTask(path(), guid);
    // The clock moves on by a second, so the task made by the save below is created at another
    // time than the one that was removed.
    clock_.advanceMs(1000);
    gone.taskFileChanged();
    EXPECT_TRUE(gone.noticeText().contains(QStringLiteral("已在别处被删除")));
    ASSERT_TRUE(gone.save());
    // A different GUID shows that a new task was created and the removed one was not brought back.
    // Its title comes from what the dialog held, as there is nothing on disk any more to take it
    // from.
    EXPECT_NE(gone.savedGuid(), guid);
    EXPECT_EQ(find(gone.savedGuid())->field(QStringLiteral("Title")), QStringLiteral("我的修改"));
}

TEST_F(ManagerWindowTest, WindowDuplicatesTogglesAndRemovesTheSelectedTask) {
    const QString guid = add(TaskType::Alarm, Cycle::Once, QStringLiteral("唯一"), Now.addDays(1));
    ManagerWindow window(folder(), clock_);
    // Duplicating, switching, editing and removing act on the selected row, so a row has to be
    // selected before each of them. Nothing is selected by the test's set-up itself.
    window.activeView()->selectRow(0);
    window.duplicateSelected();
    TaskDialog* dialog = window.openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->save());
    EXPECT_NE(dialog->savedGuid(), guid);
    // save() stores the task and leaves the dialog open. Accepting it is what ends the dialog,
    // after which the window's list must already contain the copy.
    dialog->accept();
    EXPECT_EQ(window.model()->rowCount(), 2);

    window.refresh();
    // The copy has the original's date and time, so the order of the two rows says nothing about
    // which is which. The row is found by GUID, as switching or removing the copy by mistake would
    // still leave a plausible list.
    for (int row = 0; row < 2; ++row)
        if (window.activeFilter()->index(row, 0).data(TaskListModel::GuidRole) == guid)
            window.activeView()->selectRow(row);
    window.toggleSelected();
    EXPECT_EQ(find(guid)->field(QStringLiteral("State")), QStringLiteral("0"));
    window.toggleSelected();
    EXPECT_EQ(find(guid)->field(QStringLiteral("State")), QStringLiteral("1"));
    // The argument leaves out the question that removeSelected asks otherwise. Without it this
    // test would stand still in front of a message box.
    window.removeSelected(false);
    EXPECT_FALSE(find(guid));
    EXPECT_EQ(loadTasks(path()).size(), 1u);
}

TEST_F(ManagerWindowTest, AnOpenEditHearsOfAChangeOnDisk) {
    const QString guid = add(TaskType::Alarm, Cycle::Once, QStringLiteral("早起"), Now.addDays(1));
    ManagerWindow window(folder(), clock_);
    window.activeView()->selectRow(0);
    window.editSelected();
    TaskDialog* dialog = window.openDialog();
    ASSERT_NE(dialog, nullptr);
    // The monitor retires the task meanwhile.
    setField(guid, QStringLiteral("State"), QStringLiteral("3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->noticeText().isEmpty(); }, 5000));
    EXPECT_TRUE(dialog->noticeText().contains(QStringLiteral("已在别处被更改")));
    // State 3 belongs to the finished tasks, so the list has moved the row over as well. The open
    // dialog does not keep the list from being refreshed.
    EXPECT_EQ(titles(window.finishedFilter()), QStringList{"早起"});
    // Another task dialog raises the open one rather than opening a second.
    window.newTask();
    EXPECT_EQ(window.openDialog(), dialog);
    EXPECT_EQ(window.findChildren<TaskDialog*>().size(), 1);
}

TEST_F(ManagerWindowTest, SettingsWriteTheChangedKeysAndCaptureHotkeys) {
    const QString ini = dir_.filePath(QStringLiteral("Config.ini"));
    SettingsDialog dialog(ini);
    // There is no Config.ini yet, so what the fields show here are the built-in defaults. They are
    // not written back later unless changed, which the check on DouDong confirms.
    EXPECT_EQ(child<QSpinBox>(&dialog, "volume")->value(), 50);
    EXPECT_EQ(child<QLineEdit>(&dialog, "trayKey")->text(), QStringLiteral("Ctrl+F3"));
    child<QSpinBox>(&dialog, "volume")->setValue(80);
    // The hours are stored as a row of digits with hour 0 in the last place. Unticking that one
    // box gives a row of ones that ends in a zero.
    child<QCheckBox>(&dialog, "hour0")->setChecked(false);
    // The box counts from zero and the file from one, so index 3 is stored as Way 4.
    child<QComboBox>(&dialog, "way")->setCurrentIndex(3);
    EXPECT_EQ(child<QSpinBox>(&dialog, "closeAfter")->text(), QStringLiteral("不自动关闭"));
    child<QSpinBox>(&dialog, "closeAfter")->setValue(3);
    auto* tray = child<ShortcutField>(&dialog, "trayKey");
    QTest::keyClick(tray, Qt::Key_F7, Qt::ControlModifier | Qt::AltModifier);
    // The code is the modifiers' high bits with the key in the low byte: 0x4000 and 0x8000
    // together with 0x76 make 0xC076, the number read back from the file below.
    EXPECT_EQ(tray->code(), 0x4000 | 0x8000 | 0x76);
    EXPECT_EQ(tray->text(), QStringLiteral("Ctrl+Alt+F7"));
    ASSERT_TRUE(dialog.apply()) << dialog.errorText().toStdString();
    // posted names the messages of the latest apply and does not collect them over several. After
    // the next change another name stands there alone, which shows that the message depends on
    // which settings were altered.
    EXPECT_EQ(dialog.posted(), QStringList{"QzReSet"});
    IniFile file(ini);
    EXPECT_EQ(file.readInteger(QStringLiteral("Convention"), QStringLiteral("Volume"), 0), 80);
    EXPECT_EQ(file.readInteger(QStringLiteral("SpeakTime"), QStringLiteral("Way"), 0), 4);
    EXPECT_EQ(file.readString(QStringLiteral("SpeakTime"), QStringLiteral("Clock"), QString()),
              QStringLiteral("111111111111111111111110"));
    EXPECT_EQ(file.readInteger(QStringLiteral("HotKey"), QStringLiteral("Tray"), 0), 0xC076);
    EXPECT_EQ(file.readInteger(QStringLiteral("Convention"), QStringLiteral("CloseForm"), 0), 3);
    // Untouched keys stay out of the file.
    EXPECT_EQ(file.readString(QStringLiteral("Convention"), QStringLiteral("DouDong"), "none"),
              QStringLiteral("none"));

    child<QCheckBox>(&dialog, "numClock")->setChecked(false);
    ASSERT_TRUE(dialog.apply());
    EXPECT_EQ(dialog.posted(), QStringList{"QzReTabel"});
    // The tray's "退出" asks unless told not to; asking again is set here.
    auto* ask = child<QCheckBox>(&dialog, "askBeforeQuit");
    EXPECT_TRUE(ask->isChecked());
    ask->setChecked(false);
    ASSERT_TRUE(dialog.apply());
    EXPECT_EQ(IniFile(ini).readString(QStringLiteral("Convention"), QStringLiteral("AskBeforeQuit"),
                                      QString()),
              QStringLiteral("0"));
    // Zero in the field means that the reminder does not close by itself, and is stored as -1.
    // Reading with a default of zero keeps this apart from a key that was not written at all.
    child<QSpinBox>(&dialog, "closeAfter")->setValue(0);
    ASSERT_TRUE(dialog.apply());
    EXPECT_EQ(
        IniFile(ini).readInteger(QStringLiteral("Convention"), QStringLiteral("CloseForm"), 0), -1);

    // The speak hotkey may not take the tray's combination, nor a key without a modifier.
    auto* speak = child<ShortcutField>(&dialog, "speakKey");
    // The tray field still holds this same combination from above. The field accepts the key press
    // as such, and the clash is reported when the settings are applied.
    QTest::keyClick(speak, Qt::Key_F7, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(dialog.apply());
    EXPECT_EQ(dialog.errorText(), QStringLiteral("这个组合键（Ctrl+Alt+F7）已被另一个热键使用"));
    // Replaces the combination just refused. The reason must change with it, since now the lack of
    // a modifier is what is wrong and no longer the clash.
    QTest::keyClick(speak, Qt::Key_Q);
    EXPECT_FALSE(dialog.apply());
    EXPECT_EQ(dialog.errorText(), QStringLiteral("热键需要包含 Ctrl、Alt 或 Shift"));
    // Neither refused value has reached the file, so the read falls back to its default of zero.
    EXPECT_EQ(IniFile(ini).readInteger(QStringLiteral("HotKey"), QStringLiteral("SpeakTime"), 0),
              0);
}

TEST_F(ManagerWindowTest, RingtoneCanBeHeardBeforeSaving) {
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    auto* listen = child<QPushButton>(&dialog, "listenButton");
    // One button starts and stops, and its caption says what the next press would do. The test
    // reads the caption after each press to know which state the button is in.
    listen->click(); // the built-in ringtone
    EXPECT_EQ(listen->text(), QStringLiteral("停止(&P)"));
    listen->click();
    EXPECT_EQ(listen->text(), QStringLiteral("试听(&P)"));
    EXPECT_FALSE(dialog.listening());
    // A file that is no audio: said, and nothing plays.
    const QString notAudio = dir_.filePath(QStringLiteral("notes.wav"));
    QFile file(notAudio);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just text");
    file.close();
    // The file exists, so the check that refuses missing sound files has nothing to say. The
    // failure is found when the file is to be played, and the button must be back at 试听
    // afterwards.
    child<QLineEdit>(&dialog, "soundEdit")->setText(notAudio);
    listen->click();
    EXPECT_EQ(listen->text(), QStringLiteral("试听(&P)"));
    EXPECT_EQ(dialog.errorText(), QStringLiteral("无法播放这个铃声"));
}

// Run by its own test entry, on an audio driver that does not exist (SDL_AUDIODRIVER=none).
TEST_F(ManagerWindowTest, RingtonePreviewWithoutAnAudioOutputSaysSo) {
    // SDL takes its audio driver from the environment, so the condition has to be set for the
    // whole test process from outside. In an ordinary run the test is skipped and not counted as
    // passed.
    if (qgetenv("SDL_AUDIODRIVER") != "none")
        GTEST_SKIP() << "runs with SDL_AUDIODRIVER=none";
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    auto* listen = child<QPushButton>(&dialog, "listenButton");
    listen->click();
    // The missing device may be reported some time after the click, so the text is waited for. The
    // test then compares the whole sentence to tell it from other errors.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.errorText().isEmpty(); }, 2000));
    EXPECT_EQ(dialog.errorText(), QStringLiteral("无法响铃：没有音频输出设备。"));

    // The settings' own 试听 beside the volume says the same.
    SettingsDialog settings(dir_.filePath(QStringLiteral("Config.ini")));
    auto* settingsListen = child<QPushButton>(&settings, "listenButton");
    settingsListen->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settings.errorText().isEmpty(); }, 2000));
    EXPECT_EQ(settings.errorText(), QStringLiteral("无法响铃：没有音频输出设备。"));
}

// The settings dialog plays the built-in ringtone at the volume in its field, says when that
// volume is nothing, and stops with the dialog.
TEST_F(ManagerWindowTest, TheSettingsVolumeCanBeHeardAndZeroIsSaid) {
    SettingsDialog settings(dir_.filePath(QStringLiteral("Config.ini")));
    auto* listen = child<QPushButton>(&settings, "listenButton");
    EXPECT_EQ(listen->text(), QStringLiteral("试听(&R)"));
    listen->click();
    EXPECT_EQ(listen->text(), QStringLiteral("停止(&R)"));
    EXPECT_EQ(settings.errorText(), QString());
    listen->click();
    EXPECT_EQ(listen->text(), QStringLiteral("试听(&R)"));
    // The field's value counts as it stands, although nothing has been applied. The user is told
    // why the ringtone cannot be heard, as silence by itself could as well be a broken device.
    child<QSpinBox>(&settings, "volume")->setValue(0);
    listen->click();
    EXPECT_EQ(settings.errorText(), QStringLiteral("闹钟音量为 0，听不到铃声。"));
    listen->click();
    EXPECT_EQ(listen->text(), QStringLiteral("试听(&R)"));
}

// The speech service is asked only once the box is ticked on a dialog on screen, its answer
// comes later, and a missing Chinese voice or service is said beside the box.
TEST_F(ManagerWindowTest, ReadingAloudSaysWhenTheSpeechServiceHasNoChineseVoice) {
    const struct {
        ChineseVoice answer;
        QString note;
    } cases[] = {
        {ChineseVoice::Found, QString()},
        {ChineseVoice::None, QStringLiteral("语音服务没有中文语音，提醒内容无法用中文朗读。")},
        {ChineseVoice::NoService, QStringLiteral("没有可用的语音服务，提醒内容无法朗读。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
        int asked = 0;
        // Replaces the real enquiry with one that answers after 20 ms. Passing the context to the
        // timer ties the answer to that object, so the callback is dropped if the object goes
        // first. The answer is copied into the lambda because the timer fires later.
        dialog.setVoiceCheck([&](QObject* context, std::function<void(ChineseVoice)> done) {
            ++asked;
            QTimer::singleShot(20, context, [done, answer = c.answer] { done(answer); });
        });
        dialog.show();
        auto* box = child<QCheckBox>(&dialog, "speakTextCheck");
        EXPECT_EQ(asked, 0) << "asked before anyone wants the text read";
        box->setChecked(true);
        // The enquiry goes out during the tick itself, whereas its answer needs the event loop.
        // That is why the note can be checked for being empty in between, without a race.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(dialog.speakTextNote(), QString()) << "said before the answer came";
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.speakTextNote() == c.note; }, 2000))
            << dialog.speakTextNote().toStdString();
        // When a voice is found the note stays empty, so the wait above ends at once, before the
        // answer has arrived. Another 100 ms, well beyond the answer's 20, give a wrong note the
        // time to appear.
        QTest::qWait(c.note.isEmpty() ? 100 : 0);
        EXPECT_EQ(dialog.speakTextNote(), c.note);
        box->setChecked(false);
        EXPECT_EQ(dialog.speakTextNote(), QString());
        // Ticking again brings the note back at once from the answer already received. The count
        // below stays at one, as the service is asked once for each dialog.
        box->setChecked(true);
        EXPECT_EQ(dialog.speakTextNote(), c.note);
        EXPECT_EQ(asked, 1) << "asked again within one dialog";
        EXPECT_TRUE(dialog.errorText().isEmpty()) << "a note, not a refusal";
    }

    // A task that already reads aloud is asked about as its dialog opens.
    NewTask reading;
    reading.type = TaskType::Alarm;
    reading.repeat = Cycle::EveryDays;
    reading.interval = 1;
    reading.title = QStringLiteral("朗读");
    reading.date = clock_.now().date();
    reading.time = QTime(9, 0);
    reading.speakText = true;
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    // The task is loaded and its box ticked before the dialog is on screen. The enquiry must hold
    // off until show(), even though reading aloud is already wanted by then.
    dialog.setTask(reading);
    int asked = 0;
    dialog.setVoiceCheck([&](QObject* context, std::function<void(ChineseVoice)> done) {
        ++asked;
        QTimer::singleShot(0, context, [done] { done(ChineseVoice::None); });
    });
    EXPECT_EQ(asked, 0);
    dialog.show();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.speakTextNote().isEmpty(); }, 2000));
}

TEST_F(ManagerWindowTest, ShortcutCodesRoundTrip) {
    // Converts each code to a key combination and back. The number 16498 is 0x4072, so its low
    // byte 0x72 is the key and 0x4000 the modifier. Each code listed must have a combination,
    // since the result is dereferenced without a check.
    for (int code : {16498, 16500, 0x2000 | 0x41, 0x8000 | 0x4000 | 0x2000 | 0x39, 0x4000 | 0x20})
        EXPECT_EQ(shortcutCode(*keyCombination(code)), code) << code;
    EXPECT_FALSE(keyCombination(0));
    // A modifier alone does not make a hotkey: the low byte 0xFF stands for no key that can be
    // converted, so there is no result, just as for a code of zero.
    EXPECT_FALSE(keyCombination(0x4000 | 0xFF));
}

TEST_F(ManagerWindowTest, AutostartSwitchWritesAndRemovesTheMonitorsEntry) {
    ManagerWindow window(folder(), clock_);
    auto* box = child<QCheckBox>(&window, "autostart");
    EXPECT_FALSE(box->isChecked());
    // Ticking the box writes the entry straight away, without a save button, which is why the file
    // can be opened immediately after.
    box->setChecked(true);
    const QString entry =
        dir_.filePath(QStringLiteral("config/autostart/velmora-tikorajk.desktop"));
    EXPECT_EQ(autostartEntryPath(), entry);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The program's path stands in quotes in Exec, so a folder with blanks in its name would still
    // be one argument. Path takes the same folder without its closing slash and without quotes.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"%1TikoraJk\"").arg(folder())))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Path=%1\n").arg(dir_.path())));
    EXPECT_FALSE(text.contains(u'@'));
    box->setChecked(false);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(child<QLabel>(&window, "monitorStatus")->text().contains(QStringLiteral("未运行")));
}

// An entry that cannot be written says which file and why, in Chinese.
TEST_F(ManagerWindowTest, AutostartEntryThatCannotBeWrittenSaysWhyInChinese) {
    QFile blocker(dir_.filePath(QStringLiteral("config")));
    // A plain file now stands where the configuration folder should be, so the folder for the
    // entry cannot be created below it. This works whatever rights the test runs with, which a
    // write-protected folder would not.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString why;
    // The reason is handed back through the last argument and names the entry's own path, not the
    // file that is in the way further up.
    EXPECT_FALSE(setAutostart(true, dir_.path(), &why));
    EXPECT_EQ(why, QStringLiteral("无法打开 %1：路径中有一项不是文件夹").arg(autostartEntryPath()));
}

// A package install keeps the user's files apart from the programs: the entry starts the
// installed monitor, with the theme's icon unless its own lies beside it.
TEST_F(ManagerWindowTest, AutostartEntryStartsTheMonitorOfTheProgramFolder) {
    QTemporaryDir programs;
    const QString programFolder = programs.path() + u'/';
    // The last argument separates the programs from the task folder. Both are temporary folders
    // with different paths, so an entry made from the wrong one would be noticed in the text.
    ManagerWindow window(folder(), clock_, nullptr, programFolder);
    child<QCheckBox>(&window, "autostart")->setChecked(true);
    QFile file(autostartEntryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"%1TikoraJk\"\n").arg(programFolder)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Icon=com.velmora.TikoraJk\n"))) << text.toStdString();
    // After the programs are removed, the entry is skipped at login instead of failing.
    EXPECT_TRUE(text.contains(QStringLiteral("TryExec=%1TikoraJk\n").arg(programFolder)))
        << text.toStdString();

    QFile icon(programFolder + QStringLiteral("TikoraJk.png"));
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.close();
    // An empty picture file is enough, as its presence decides which icon is named. The text is
    // requested directly here, without writing the entry again, and the folder is passed without
    // its closing slash to check that one is put in.
    EXPECT_TRUE(autostartEntryText(programs.path())
                    .contains(QStringLiteral("Icon=%1TikoraJk.png\n").arg(programFolder)));
}

TEST_F(ManagerWindowTest, OfficialCalendarRepetitionsRoundTripThroughTheDialog) {
    for (const Cycle repeat : {Cycle::OfficialWorkdays, Cycle::OfficialDaysOff}) {
        // Both repetitions run through the same steps, so the messages carry the number of the one
        // at hand. It is also the number that must be found in the Cycle field.
        const std::string name = std::to_string(int(repeat));
        QString guid;
        {
            TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
            chooseRepeat(&dialog, repeat);
            child<QTimeEdit>(&dialog, "timeEdit")->setTime(QTime(8, 30));
            child<QCheckBox>(&dialog, "validCheck")->setChecked(true);
            dialog.show();
            dialog.resize(dialog.sizeHint());
            QApplication::processEvents();
            // A time of day and the validity window, nothing else of a repetition.
            for (const char* shown : {"timeEdit", "validCheck", "valid"})
                EXPECT_TRUE(child<QWidget>(&dialog, shown)->isVisible()) << name << " " << shown;
            for (const char* hidden :
                 {"dateEdit", "intervalSpin", "weekdays", "monthDaySpin", "yearly", "calendarBox"})
                EXPECT_FALSE(child<QWidget>(&dialog, hidden)->isVisible()) << name << " " << hidden;
            expectTidyLayout(&dialog);
            ASSERT_TRUE(dialog.save()) << name << ": " << dialog.errorText().toStdString();
            guid = dialog.savedGuid();
        }
        const std::optional<TaskRecord> created = find(guid);
        ASSERT_TRUE(created) << name;
        EXPECT_EQ(created->field(QStringLiteral("Cycle")), QString::number(int(repeat))) << name;
        EXPECT_TRUE(created->hasField(QStringLiteral("StartStopDate"))) << name;
        // The days come from the official calendar, so a stored date would have no meaning. The
        // time of day and the validity window are what limits such a task.
        EXPECT_FALSE(created->hasField(QStringLiteral("Date"))) << name;

        // Opened again, the repetition and its window are chosen; saved as it is, it stays.
        ManagerWindow window(folder(), clock_);
        // The second time round the file already holds the task of the first, so the row is chosen
        // by GUID.
        for (int row = 0; row < window.activeFilter()->rowCount(); ++row)
            if (window.activeFilter()->index(row, 0).data(TaskListModel::GuidRole) == guid)
                window.activeView()->selectRow(row);
        window.editSelected();
        TaskDialog* dialog = window.openDialog();
        ASSERT_NE(dialog, nullptr) << name;
        auto* box = child<QComboBox>(dialog, "repeatBox");
        EXPECT_EQ(box->currentData().toInt(), int(repeat)) << name;
        EXPECT_EQ(box->currentText(), repetitionText(*created)) << name;
        EXPECT_TRUE(child<QCheckBox>(dialog, "validCheck")->isChecked()) << name;
        EXPECT_EQ(child<QTimeEdit>(dialog, "timeEdit")->time(), QTime(8, 30)) << name;
        // A minute passes before the save, so the record's ChangeTime may differ from before.
        // Everything else has to stay as it was.
        clock_.advanceMs(60000);
        ASSERT_TRUE(dialog->save()) << name << ": " << dialog->errorText().toStdString();
        dialog->close();
        // Copies the fields and drops ChangeTime, so that the comparison covers all the others,
        // including fields that were added or lost. Comparing a chosen few would miss those.
        const auto fields = [](const TaskRecord& r) {
            auto kept = r.fields;
            std::erase_if(kept, [](const auto& f) { return f.first == u"ChangeTime"; });
            return kept;
        };
        EXPECT_EQ(fields(*find(guid)), fields(*created)) << name;
    }
}

TEST_F(ManagerWindowTest, SkipAndUndoFromTheWindowWriteTheDaysMarkAndShowInTheList) {
    // Tuesday 2026-12-15 08:00, a working day: the workday alarm's next occurrence is at 09:00.
    const QString guid = add(TaskType::Alarm, Cycle::OfficialWorkdays, QStringLiteral("上班"),
                             QDateTime(Now.date(), QTime(9, 0)));
    const QString once = add(TaskType::Alarm, Cycle::Once, QStringLiteral("一次"), Now.addDays(2));
    // This one rings several times on the same day. A skip is noted for a whole day, so there
    // would be no telling which of the day's occurrences was meant, and the button stays disabled.
    const QString hourly =
        add(TaskType::Alarm, Cycle::EveryHours, QStringLiteral("每小时"), Now.addSecs(600));
    ManagerWindow window(folder(), clock_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    expectTidyLayout(&window);
    auto* skip = child<QPushButton>(&window, "skipButton");
    auto* undo = child<QPushButton>(&window, "undoSkipButton");
    const auto select = [&](const QString& which) {
        for (int row = 0; row < window.activeFilter()->rowCount(); ++row)
            if (window.activeFilter()->index(row, 0).data(TaskListModel::GuidRole) == which)
                window.activeView()->selectRow(row);
    };
    // Finds the row by GUID each time, because skipping changes the next occurrence and with it
    // the sorting. An empty text means that the task is not in the active list.
    const auto cell = [&](const QString& which, int column) {
        for (int row = 0; row < window.activeFilter()->rowCount(); ++row)
            if (window.activeFilter()->index(row, 0).data(TaskListModel::GuidRole) == which)
                return window.activeFilter()->index(row, column).data().toString();
        return QString();
    };
    // Only a repeating task that rings once a day can be skipped; nothing is skipped yet.
    for (const auto& [which, skippable] :
         {std::pair{once, false}, std::pair{hourly, false}, std::pair{guid, true}}) {
        select(which);
        EXPECT_EQ(skip->isEnabled(), skippable) << which.toStdString();
        EXPECT_FALSE(undo->isEnabled()) << which.toStdString();
    }

    // The same object is read again after each step, so it has to give the file's present content
    // and not what was there when it was made.
    const IniFile log(folder() + QStringLiteral("Log.ini"));
    // By the keyboard: the button's mnemonic (which presses the button a moment later).
    QTest::keyClick(&window, Qt::Key_K, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return undo->isEnabled(); }, 5000));
    // The mark stands under the day, written as year, month and day, with the task's GUID as the
    // key. The value "2" means skipped. Undoing writes "0" in its place and does not delete the
    // key.
    EXPECT_EQ(log.readString(QStringLiteral("20261215"), guid, QString()), QStringLiteral("2"));
    // With today's 09:00 skipped, the next working day is Wednesday the sixteenth. From 08:00
    // today that is a day and an hour.
    EXPECT_EQ(cell(guid, TaskListModel::NextColumn),
              QStringLiteral("明天 09:00，还有 1 天 1 小时"));
    EXPECT_EQ(cell(guid, TaskListModel::RepetitionColumn),
              QStringLiteral("法定工作日（已跳过 2026-12-15）"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("已跳过 2026-12-15 的一次"));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(skip->isEnabled()); // the one after may be skipped as well

    undo->click();
    EXPECT_EQ(log.readString(QStringLiteral("20261215"), guid, QString()), QStringLiteral("0"));
    EXPECT_EQ(cell(guid, TaskListModel::NextColumn), QStringLiteral("今天 09:00，还有 1 小时"));
    EXPECT_EQ(cell(guid, TaskListModel::RepetitionColumn), QStringLiteral("法定工作日"));
    EXPECT_FALSE(undo->isEnabled());
    // Nothing left to undo: the refusal is said, in Chinese.
    window.undoSkipSelected();
    EXPECT_EQ(window.statusBar()->currentMessage(), refusalText(Refusal(RefusalCode::SkipNothing)));

    // A skip written by another program (the command line) shows without a reload by hand.
    IniFile(folder() + QStringLiteral("Log.ini"))
        .writeString(QStringLiteral("20261215"), guid, QStringLiteral("2"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return cell(guid, TaskListModel::RepetitionColumn).contains(u"已跳过"); }, 5000));
    EXPECT_EQ(cell(guid, TaskListModel::NextColumn),
              QStringLiteral("明天 09:00，还有 1 天 1 小时"));
}

TEST_F(ManagerWindowTest, AnOccurrenceInAYearWithoutASchedulesSaysSoAndAnUpdatedScheduleIsRead) {
    // New Year's Eve after the alarm's time: the workday alarm's next occurrence lies in 2027,
    // whose schedule the built-in table does not have.
    clock_.set(QDateTime(QDate(2026, 12, 31), QTime(10, 0)));
    // The alarm's time, 09:00, was an hour ago, so the search for the next working day starts on 1
    // January 2027. For a year without a schedule the ordinary week decides, and that day is a
    // Friday, so it counts as a working day, 23 hours away.
    const QString workday = add(TaskType::Alarm, Cycle::OfficialWorkdays, QStringLiteral("上班"),
                                QDateTime(QDate(2026, 12, 31), QTime(9, 0)));
    const QString daily = add(TaskType::Alarm, Cycle::EveryDays, QStringLiteral("每天"),
                              QDateTime(QDate(2026, 12, 31), QTime(9, 0)));
    ManagerWindow window(folder(), clock_);
    const auto cell = [&](const QString& which, int column) {
        for (int row = 0; row < window.activeFilter()->rowCount(); ++row)
            if (window.activeFilter()->index(row, 0).data(TaskListModel::GuidRole) == which)
                return window.activeFilter()->index(row, column);
        return QModelIndex();
    };
    const QString note = QStringLiteral("2027年的法定节假日安排尚未公布");
    EXPECT_EQ(cell(workday, TaskListModel::NextColumn).data().toString(),
              QStringLiteral("明天 09:00，还有 23 小时"));
    EXPECT_EQ(cell(workday, TaskListModel::RepetitionColumn).data().toString(),
              QStringLiteral("法定工作日（%1）").arg(note));
    EXPECT_TRUE(cell(workday, TaskListModel::RepetitionColumn)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(note));
    // A task that does not follow the schedule says nothing of it.
    EXPECT_EQ(cell(daily, TaskListModel::NextColumn).data().toString(),
              QStringLiteral("明天 09:00，还有 23 小时"));
    EXPECT_EQ(cell(daily, TaskListModel::RepetitionColumn).data().toString(),
              QStringLiteral("每天"));

    // An update brings the 2027 schedule: the list reads it with the folder's change.
    QFile holidays(dir_.filePath(QStringLiteral("Holidays.txt")));
    ASSERT_TRUE(holidays.open(QIODevice::WriteOnly));
    // The new schedule makes 1 January a day off. The second and third are a weekend, so the next
    // working day is Monday the fourth, which is the date waited for below.
    holidays.write("year 2027\n2027-01-01 off\n");
    holidays.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return cell(workday, TaskListModel::NextColumn).data(Qt::ToolTipRole).toString() ==
                   u"2027-01-04 09:00";
        },
        5000));
    EXPECT_EQ(cell(workday, TaskListModel::RepetitionColumn).data().toString(),
              QStringLiteral("法定工作日"));
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());

    // A schedule that does not read: said once, in a box that leaves the window usable; the
    // built-in table holds meanwhile.
    ASSERT_TRUE(holidays.open(QIODevice::WriteOnly));
    holidays.write("year 2027\n2027-01-01 holiday\n");
    holidays.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            auto* box = window.findChild<QMessageBox*>(QStringLiteral("holidayProblem"));
            // Presence alone is not enough, the box has to be on screen. The lookup runs again in
            // each round because the box does not exist until the change has been noticed.
            return box && box->isVisible();
        },
        5000));
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("holidayProblem"));
    ASSERT_NE(box, nullptr);
    test::expectLegible(box);
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->text().contains(holidays.fileName())) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(u"第2行")) << box->text().toStdString();
    // The first of January is back as the next occurrence. The schedule read a moment ago is gone
    // as well: a file with an error falls back to the built-in table and not to the last good
    // state.
    EXPECT_EQ(cell(workday, TaskListModel::NextColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("2027-01-01 09:00"));
    // A second reading meets the same broken file. There must still be just one box, or each
    // refresh would put another in front of the user.
    window.refresh();
    QApplication::processEvents();
    EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
}

TEST_F(ManagerWindowTest, LayoutsHoldInA1280By720Screen) {
    add(TaskType::Alarm, Cycle::EveryDays, QStringLiteral("每天起床"), Now.addSecs(3600));
    // A task that is off is greyed, and still legible.
    setField(add(TaskType::Alarm, Cycle::Once, QStringLiteral("已停用"), Now.addDays(1)),
             QStringLiteral("State"), QStringLiteral("0"));
    ManagerWindow window(folder(), clock_);
    window.show();
    EXPECT_LE(window.width(), 1280);
    EXPECT_LE(window.height(), 720);
    QApplication::processEvents();
    expectTidyLayout(&window);

    for (int type = 0; type < 5; ++type) {
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
        child<QComboBox>(&dialog, "typeBox")->setCurrentIndex(type);
        chooseRepeat(&dialog, Cycle::EveryDays);
        // Opens the validity row as well, so that the dialog is measured at its tallest for this
        // kind. Kinds that have no such row keep it hidden and are measured without it.
        child<QCheckBox>(&dialog, "validCheck")->setChecked(true);
        dialog.show();
        // The size hint is taken after showing, when the rows for the kind have been chosen. The
        // events processed next let the layout settle before the height is compared with the
        // screen.
        dialog.resize(dialog.sizeHint());
        QApplication::processEvents();
        EXPECT_LE(dialog.height(), 720) << type;
        EXPECT_LE(dialog.width(), 1280) << type;
        expectTidyLayout(&dialog);
    }
    SettingsDialog settings(dir_.filePath(QStringLiteral("Config.ini")));
    settings.show();
    settings.resize(settings.sizeHint());
    QApplication::processEvents();
    EXPECT_LE(settings.height(), 720);
    expectTidyLayout(&settings);
}

// ---- a new user's first hour ----

// Chooses an entry of the repetition box by its words.
void chooseRepeatText(QWidget* dialog, const QString& text) {
    // Looks for the caption because the daily and the workday entries are shorthand for
    // repetitions that exist in a general form too. chooseRepeat finds the general ones by their
    // value.
    auto* box = dialog->findChild<QComboBox*>(QStringLiteral("repeatBox"));
    ASSERT_NE(box, nullptr);
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
}

// Whether any widget of the dialog carries the mark of a refused input.
bool anythingMarked(QWidget* dialog) {
    // Goes through the descendants, not the dialog itself. The mark is the same property that the
    // refusal test looks for.
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if (w->property("invalid").toBool())
            return true;
    return false;
}

TEST_F(ManagerWindowTest, ANewTaskStartsAtTheNextFullHourWithTodayInEveryRepetition) {
    {
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
        EXPECT_EQ(child<QDateEdit>(&dialog, "dateEdit")->date(), Now.date());
        // At exactly 08:00 the next full hour is 09:00 and not the present moment, so a new
        // one-time task lies in the future from the start.
        EXPECT_EQ(child<QTimeEdit>(&dialog, "timeEdit")->time(), QTime(9, 0));
        EXPECT_EQ(child<QTimeEdit>(&dialog, "timeEdit")->text(), QStringLiteral("09:00"));
        // Each repetition opens on today (Tuesday 15 December), and nothing is called wrong.
        chooseRepeat(&dialog, Cycle::Weekly);
        for (int day = 1; day <= 7; ++day)
            EXPECT_EQ(child<QCheckBox>(&dialog, qPrintable(QStringLiteral("weekday%1").arg(day)))
                          ->isChecked(),
                      day == 2)
                << day;
        EXPECT_EQ(dialog.errorText(), QString());
        EXPECT_FALSE(anythingMarked(&dialog));
        chooseRepeat(&dialog, Cycle::Monthly);
        EXPECT_EQ(child<QSpinBox>(&dialog, "monthDaySpin")->value(), 15);
        chooseRepeat(&dialog, Cycle::Yearly);
        EXPECT_EQ(child<QSpinBox>(&dialog, "yearlyMonth")->value(), 12);
        EXPECT_EQ(child<QSpinBox>(&dialog, "yearlyDay")->value(), 15);
    }
    // Late in the evening: tomorrow morning at seven.
    clock_.set(QDateTime(Now.date(), QTime(22, 40)));
    TaskDialog late(path(), clock_, TaskDialog::Mode::Create);
    EXPECT_EQ(child<QDateEdit>(&late, "dateEdit")->date(), Now.date().addDays(1));
    EXPECT_EQ(child<QTimeEdit>(&late, "timeEdit")->time(), QTime(7, 0));
}

TEST_F(ManagerWindowTest, NothingIsMarkedWrongBeforeTheUserChangesAFieldOrSaves) {
    TaskDialog fresh(path(), clock_, TaskDialog::Mode::Create);
    EXPECT_EQ(fresh.errorText(), QString());
    EXPECT_FALSE(anythingMarked(&fresh));
    EXPECT_TRUE(child<QPushButton>(&fresh, "saveButton")->isEnabled());
    // A file to open that is not chosen yet: wrong, but said only when save is pressed.
    auto* type = child<QComboBox>(&fresh, "typeBox");
    {
        const QSignalBlocker quiet(type); // as though the dialog had opened on this kind
        type->setCurrentIndex(1);
    }
    // The press on save is what makes the dialog speak up. Until then the missing target is known
    // to the check but is not shown, so that a new user does not meet an error before doing
    // anything.
    EXPECT_FALSE(fresh.save());
    EXPECT_EQ(fresh.errorText(), refusalText(Refusal(RefusalCode::NothingToOpen)));
    EXPECT_TRUE(anythingMarked(&fresh));
}

TEST_F(ManagerWindowTest, EveryTimeFieldOfTheTaskDialogTakesTypingForEveryKindOfTask) {
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    // Answers each question with no, so that nothing opened by the typing can hold up the test
    // with a box waiting for a click.
    dialog.setConfirm([](const QString&) { return false; });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* type = child<QComboBox>(&dialog, "typeBox");
    auto* validity = dialog.findChild<QCheckBox*>("validCheck");
    for (int kind = 0; kind < type->count(); ++kind) {
        // A power task starts with its time empty ("请选择时间").
        type->setCurrentIndex(kind);
        // The validity window brings two more fields for date and time, and they are there to be
        // typed into just when the box is ticked. Kinds without a validity window are passed over.
        if (validity && validity->isVisible())
            validity->setChecked(true);
        expectEveryTimeFieldTakesTyping(&dialog, qPrintable(type->currentText()));
    }
}

TEST_F(ManagerWindowTest, EveryDatePickerOpensItsCalendarByTheKeyboard) {
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    dialog.setConfirm([](const QString&) { return false; });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* type = child<QComboBox>(&dialog, "typeBox");
    int fields = 0;
    for (int kind = 0; kind < type->count(); ++kind) {
        type->setCurrentIndex(kind);
        // The counter is handed on from kind to kind and adds up the fields tried. Without the
        // check at the end, a helper that found no date field at all would pass without having
        // tested anything.
        expectEveryCalendarOpensByKeyboard(&dialog, qPrintable(type->currentText()), &fields);
    }
    EXPECT_GE(fields, 4); // the date of four kinds, and a birthday's
}

TEST_F(ManagerWindowTest, APowerTaskHasNoTimeUntilOneIsPickedAndSoonIsAskedAbout) {
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    QStringList asked;
    bool answer = false;
    dialog.setConfirm([&](const QString& q) {
        asked << q;
        return answer;
    });
    dialog.show();
    child<QComboBox>(&dialog, "typeBox")->setCurrentIndex(2);
    auto* time = child<QTimeEdit>(&dialog, "timeEdit");
    EXPECT_EQ(time->text(), QStringLiteral("请选择时间"));
    // One Return schedules nothing: the time is missing, and said so.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(dialog.errorText(), refusalText(Refusal(RefusalCode::NoTimeOfDay)));
    EXPECT_TRUE(dialog.isVisible());

    // Five minutes from now: asked first; no keeps it unsaved, yes saves.
    time->setTime(QTime(8, 5));
    EXPECT_EQ(time->text(), QStringLiteral("08:05"));
    EXPECT_EQ(dialog.errorText(), QString());
    EXPECT_FALSE(dialog.save());
    ASSERT_EQ(asked.size(), 1);
    // The question has to name both the time and the action, so that the user can see what is
    // about to happen and when.
    EXPECT_TRUE(asked.at(0).contains(QStringLiteral("08:05"))) << asked.at(0).toStdString();
    EXPECT_TRUE(asked.at(0).contains(QStringLiteral("关机"))) << asked.at(0).toStdString();
    EXPECT_FALSE(QFile::exists(path()));
    answer = true;
    ASSERT_TRUE(dialog.save());
    EXPECT_EQ(find(dialog.savedGuid())->element, QStringLiteral("Shut"));

    // An hour ahead: no question.
    TaskDialog later(path(), clock_, TaskDialog::Mode::Create);
    later.setConfirm([&](const QString& q) {
        asked << q;
        return false;
    });
    child<QComboBox>(&later, "typeBox")->setCurrentIndex(2);
    child<QTimeEdit>(&later, "timeEdit")->setTime(QTime(9, 0));
    EXPECT_TRUE(later.save()) << later.errorText().toStdString();
    // The counter stands at two from the first dialog, once for no and once for yes. A shutdown an
    // hour ahead must not add a third.
    EXPECT_EQ(asked.size(), 2) << asked.join(u'|').toStdString();
    // Back to an alarm before a time was picked: the usual next full hour.
    TaskDialog back(path(), clock_, TaskDialog::Mode::Create);
    child<QComboBox>(&back, "typeBox")->setCurrentIndex(2);
    child<QComboBox>(&back, "typeBox")->setCurrentIndex(0);
    EXPECT_EQ(child<QTimeEdit>(&back, "timeEdit")->text(), QStringLiteral("09:00"));
}

TEST_F(ManagerWindowTest, EveryDayAndWorkdaysAreRepetitionsOfTheirOwn) {
    // Each choice is a shorthand with its stored form. Daily is cycle 2 with an interval of one,
    // and the workdays are cycle 5, the weekly one, with the digits of Monday to Friday.
    const struct {
        const char* choice;
        QString cycle;
        QString set;
    } cases[] = {{"每天", "2", "1"}, {"工作日（周一至周五）", "5", "12345"}};
    for (const auto& c : cases) {
        QString guid;
        {
            TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
            chooseRepeatText(&dialog, QString::fromUtf8(c.choice));
            dialog.show();
            QApplication::processEvents();
            for (const char* hidden : {"dateEdit", "intervalSpin", "weekdays"})
                EXPECT_FALSE(child<QWidget>(&dialog, hidden)->isVisible()) << c.choice << hidden;
            ASSERT_TRUE(dialog.save()) << dialog.errorText().toStdString();
            guid = dialog.savedGuid();
        }
        EXPECT_EQ(find(guid)->field(QStringLiteral("Cycle")), c.cycle) << c.choice;
        EXPECT_EQ(find(guid)->field(QStringLiteral("CycleSet")), c.set) << c.choice;
        // Reading back goes the other way, from the stored form to the shorthand entry. Choosing
        // that entry while loading must not count as a change, or closing an untouched dialog
        // would ask about discarding it.
        TaskDialog again(path(), clock_, TaskDialog::Mode::Edit, find(guid));
        EXPECT_EQ(child<QComboBox>(&again, "repeatBox")->currentText(),
                  QString::fromUtf8(c.choice));
        EXPECT_FALSE(again.isModified());
    }
    // A weekly task on all seven days shows as every day, and stays weekly when saved.
    const QString weekly = add(TaskType::Alarm, Cycle::Weekly, QStringLiteral("七天"), Now);
    setField(weekly, QStringLiteral("CycleSet"), QStringLiteral("1234567"));
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Edit, find(weekly));
    EXPECT_EQ(child<QComboBox>(&dialog, "repeatBox")->currentText(), QStringLiteral("每天"));
    ASSERT_TRUE(dialog.save());
    // The box shows the daily entry for seven ticked days, whose stored form would be cycle 2. As
    // the user has not chosen anything, the save keeps the form found in the file.
    EXPECT_EQ(find(weekly)->field(QStringLiteral("Cycle")), QStringLiteral("5"));
    EXPECT_EQ(find(weekly)->field(QStringLiteral("CycleSet")), QStringLiteral("1234567"));
}

TEST_F(ManagerWindowTest, TimesShowSecondsOnlyWhenSet) {
    const QString plain = add(TaskType::Alarm, Cycle::Once, QStringLiteral("整分"),
                              QDateTime(Now.date(), QTime(9, 30)));
    const QString exact = add(TaskType::Alarm, Cycle::Once, QStringLiteral("带秒"),
                              QDateTime(Now.date(), QTime(9, 30, 15)));
    TaskDialog withSeconds(path(), clock_, TaskDialog::Mode::Edit, find(exact));
    EXPECT_EQ(child<QTimeEdit>(&withSeconds, "timeEdit")->text(), QStringLiteral("09:30:15"));
    TaskDialog without(path(), clock_, TaskDialog::Mode::Edit, find(plain));
    EXPECT_EQ(child<QTimeEdit>(&without, "timeEdit")->text(), QStringLiteral("09:30"));
    ManagerWindow window(folder(), clock_);
    EXPECT_EQ(window.activeFilter()->index(0, TaskListModel::NextColumn).data().toString(),
              QStringLiteral("今天 09:30，还有 1 小时 30 分钟"));
    // From 08:00:00 to 09:30:15 is an hour, 30 minutes and 15 seconds. The remainder is rounded up
    // to 31 minutes, so the list does not promise less time than there is.
    EXPECT_EQ(window.activeFilter()->index(1, TaskListModel::NextColumn).data().toString(),
              QStringLiteral("今天 09:30:15，还有 1 小时 31 分钟"));
}

TEST_F(ManagerWindowTest, TheListShowsDueTimesGreysWhatIsOffSortsByAnyColumnAndNamesCopies) {
    const QString missed = add(TaskType::Alarm, Cycle::Once, QStringLiteral("错过的"),
                               QDateTime(Now.date(), QTime(7, 30)));
    setField(missed, QStringLiteral("State"), QStringLiteral("4"));
    // A countdown that ended: done, not an active task without a time.
    const QString ended =
        add(TaskType::CountDown, Cycle::CountDownEnd, QStringLiteral("结束了"), Now.addDays(1));
    // A countdown cannot be created with an end in the past through the usual way, so the date is
    // moved back in the file. The number is a day count and lands on the day before Now, which
    // makes the countdown a finished one although its State was not touched.
    setField(ended, QStringLiteral("Date"), QStringLiteral("46370")); // 2026-12-14
    const QString off = add(TaskType::Alarm, Cycle::Once, QStringLiteral("A 停用"), Now.addDays(2));
    setField(off, QStringLiteral("State"), QStringLiteral("0"));
    add(TaskType::Alarm, Cycle::Once, QStringLiteral("B 明天"), Now.addDays(1));
    ManagerWindow window(folder(), clock_);
    window.show();

    const QAbstractItemModel* finished = window.finishedFilter();
    // Sorted by the time they were due: the countdown ended on the fourteenth, the alarm was
    // missed on the fifteenth at 07:30. The same column that shows the next occurrence in the
    // active list shows this time here.
    EXPECT_EQ(titles(finished), (QStringList{"结束了", "错过的"}));
    EXPECT_EQ(finished->headerData(TaskListModel::NextColumn, Qt::Horizontal).toString(),
              QStringLiteral("到期时间"));
    EXPECT_EQ(finished->index(1, TaskListModel::NextColumn).data().toString(),
              QStringLiteral("2026-12-15 07:30"));
    EXPECT_EQ(finished->index(0, TaskListModel::StateColumn).data().toString(),
              QStringLiteral("已完成"));

    const QAbstractItemModel* list = window.activeFilter();
    ASSERT_EQ(titles(list), (QStringList{"B 明天", "A 停用"}));
    // Greyed: paler than the list's text (its legibility is the layout checks' business).
    const QVariant greyed = list->index(1, TaskListModel::TitleColumn).data(Qt::ForegroundRole);
    ASSERT_TRUE(greyed.canConvert<QColor>());
    // Compares lightness and does not fix a colour. The title that is switched on has no colour of
    // its own at all, so the view draws it in its normal text colour.
    EXPECT_GT(greyed.value<QColor>().lightness(),
              QGuiApplication::palette().color(QPalette::Text).lightness());
    EXPECT_FALSE(list->index(0, TaskListModel::TitleColumn).data(Qt::ForegroundRole).isValid());
    // A click on the title's header sorts by title, another the other way round.
    QHeaderView* header = window.activeView()->horizontalHeader();
    // The mouse event has to go to the header's viewport, which is the widget that receives it,
    // and the position is counted from there. Five pixels in keeps the click inside the title's
    // section and off the spot where its width is dragged.
    const QPoint titleHeader(header->sectionViewportPosition(TaskListModel::TitleColumn) + 5,
                             header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, titleHeader);
    EXPECT_EQ(titles(list), (QStringList{"A 停用", "B 明天"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, titleHeader);
    // Sorting by title the other way round puts B first again, as the opening order did. The click
    // in between, with A first, shows that the title and not the next occurrence decides.
    EXPECT_EQ(titles(list), (QStringList{"B 明天", "A 停用"}));

    // A copy is named after its original.
    window.activeView()->selectRow(0);
    window.duplicateSelected();
    ASSERT_NE(window.openDialog(), nullptr);
    EXPECT_EQ(child<QLineEdit>(window.openDialog(), "titleEdit")->text(),
              QStringLiteral("%1 副本").arg(titles(list).at(0)));
}

TEST_F(ManagerWindowTest, EscapeAsksBeforeChangesAreThrownAway) {
    QStringList asked;
    bool answer = false;
    // Makes a dialog that deletes itself when closed, hence the heap and the QPointer, which turns
    // null at that moment. The tests below use this to tell a dialog that is gone from one that is
    // merely hidden.
    const auto open = [&] {
        auto* dialog = new TaskDialog(path(), clock_, TaskDialog::Mode::Create);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setConfirm([&](const QString& q) {
            asked << q;
            return answer;
        });
        dialog->show();
        return QPointer<TaskDialog>(dialog);
    };
    // Unchanged: closes at once.
    QPointer<TaskDialog> dialog = open();
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The deletion takes place in the event loop and not within the key press, so it has to be
    // waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    EXPECT_TRUE(asked.isEmpty());
    // Changed: asked, by Escape and by the close box alike.
    dialog = open();
    child<QLineEdit>(dialog, "titleEdit")->setText(QStringLiteral("写了一半"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_EQ(asked.size(), 1);
    // The pointer is checked before it is used, since a dialog that closed in spite of the answer
    // may already have been deleted.
    EXPECT_TRUE(dialog && dialog->isVisible());
    dialog->close();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(dialog && dialog->isVisible());
    answer = true;
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ManagerWindowTest, TheSettingsAskBeforeChangesAreThrownAwayButNotOnACloseRequest) {
    ManagerWindow window(folder(), clock_);
    window.show();
    window.openSettings();
    auto* settings = window.findChild<SettingsDialog*>();
    ASSERT_NE(settings, nullptr);
    QStringList asked;
    settings->setConfirm([&](const QString& q) {
        asked << q;
        return false;
    });
    QTest::keyClick(settings, Qt::Key_Escape); // unchanged: no question
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(settings->isVisible());
    window.openSettings(); // at once again: a new one, not the one on its way out
    settings = nullptr;
    // The first dialog may still be among the window's children while it waits to be deleted. The
    // visible one is the new one, and taking the first found could give the old.
    for (auto* s : window.findChildren<SettingsDialog*>())
        if (s->isVisible())
            settings = s;
    ASSERT_NE(settings, nullptr);
    settings->setConfirm([&](const QString& q) {
        asked << q;
        return false;
    });
    child<QSpinBox>(settings, "volume")->setValue(90);
    // This is the user's own way out, so the question is asked, and the answer no keeps the dialog
    // open with its change.
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_EQ(asked, QStringList{"放弃对设置的修改吗？"});
    EXPECT_TRUE(settings->isVisible());
    // The monitor or the updater closes the manager: no question holds it up, and the changes
    // wait in a draft for the next start.
    window.close();
    // Still the one question from before. Closing the window has taken the dialog down without
    // asking, although it holds a change.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(settings->isVisible());
    const QString draft = dir_.filePath(QStringLiteral("Config.ini.draft"));
    ASSERT_TRUE(QFile::exists(draft));

    ManagerWindow again(folder(), clock_);
    QStringList offered;
    // Installed before the window is shown, because the offer to restore comes with the showing.
    // Set later, it would leave a real question box waiting.
    again.setConfirm([&](const QString& q) {
        offered << q;
        return true;
    });
    again.show();
    QApplication::processEvents();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered.at(0).contains(QStringLiteral("恢复未保存的设置？")));
    // The draft is used up once it has been offered. Were it left, the same question would come at
    // each start.
    EXPECT_FALSE(QFile::exists(draft));
    SettingsDialog* restored = nullptr;
    for (auto* s : again.findChildren<SettingsDialog*>())
        if (s->isVisible())
            restored = s;
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(child<QSpinBox>(restored, "volume")->value(), 90);
    EXPECT_TRUE(restored->isModified()); // shown, not yet written
    // The read falls back to 50, the value shown when nothing is stored. It being 50 and not 90
    // proves that restoring fills the dialog and leaves the settings file alone.
    EXPECT_EQ(IniFile(dir_.filePath(QStringLiteral("Config.ini")))
                  .readInteger(QStringLiteral("Convention"), QStringLiteral("Volume"), 50),
              50);
}

TEST_F(ManagerWindowTest, UnsavedEditsSurviveACloseRequestAsADraftOfferedAtTheNextStart) {
    const QString guid = add(TaskType::Alarm, Cycle::Once, QStringLiteral("原来"), Now.addDays(1));
    const QString draft = path() + QStringLiteral(".draft");
    {
        ManagerWindow window(folder(), clock_);
        window.show();
        window.activeView()->selectRow(0);
        window.editSelected();
        TaskDialog* dialog = window.openDialog();
        ASSERT_NE(dialog, nullptr);
        child<QLineEdit>(dialog, "titleEdit")->setText(QStringLiteral("改了一半"));
        // Nothing checks this text later; together with the title it makes the unsaved edit span
        // two fields when the draft is written.
        child<QPlainTextEdit>(dialog, "textEdit")->setPlainText(QStringLiteral("别忘了"));
        // The monitor's or the updater's close request: no question holds it up.
        window.close();
        QApplication::processEvents();
        EXPECT_EQ(window.openDialog(), nullptr);
        EXPECT_FALSE(window.isVisible());
    }
    ASSERT_TRUE(QFile::exists(draft));
    // The draft is a file of its own beside the task file. The task itself still has its old
    // title, so the monitor does not act on half an edit.
    EXPECT_EQ(find(guid)->field(QStringLiteral("Title")), QStringLiteral("原来"));

    // Declined: the draft goes.
    {
        ManagerWindow window(folder(), clock_);
        QStringList asked;
        window.setConfirm([&](const QString& q) {
            asked << q;
            return false;
        });
        window.show();
        QApplication::processEvents();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.at(0).contains(QStringLiteral("恢复未保存的任务？")));
        EXPECT_EQ(window.openDialog(), nullptr);
        EXPECT_FALSE(QFile::exists(draft));
    }

    // Again, and this time restored: the edit goes on where it stopped and saves over the task.
    {
        ManagerWindow window(folder(), clock_);
        // The window is not shown this time, and closing it must write the draft all the same.
        window.activeView()->selectRow(0);
        window.editSelected();
        child<QLineEdit>(window.openDialog(), "titleEdit")->setText(QStringLiteral("改了一半"));
        window.close();
    }
    ManagerWindow window(folder(), clock_);
    window.setConfirm([](const QString&) { return true; });
    window.show();
    QApplication::processEvents();
    TaskDialog* dialog = window.openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(QFile::exists(draft));
    // The draft remembers that it belongs to an existing task. Restored as a new one, its save
    // would leave two tasks, which the GUID and the count at the end rule out.
    EXPECT_EQ(dialog->mode(), TaskDialog::Mode::Edit);
    EXPECT_EQ(child<QLineEdit>(dialog, "titleEdit")->text(), QStringLiteral("改了一半"));
    ASSERT_TRUE(dialog->save()) << dialog->errorText().toStdString();
    EXPECT_EQ(dialog->savedGuid(), guid);
    EXPECT_EQ(find(guid)->field(QStringLiteral("Title")), QStringLiteral("改了一半"));
    EXPECT_EQ(loadTasks(path()).size(), 1u);
}

TEST_F(ManagerWindowTest, ReturnDoesNotDeleteAndADeleteCanBeUndone) {
    const QString guid = add(TaskType::Alarm, Cycle::Once, QStringLiteral("留着"), Now.addDays(1));
    setField(guid, QStringLiteral("Later"), QStringLiteral("新版本的字段"));
    ManagerWindow window(folder(), clock_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.activeView()->setFocus();
    window.activeView()->selectRow(0);
    // The real question: Return answers it with its default, which keeps the task.
    QString question;
    // removeSelected opens the question box and does not return until it is answered. The timer is
    // started beforehand and fires inside the box's own event loop, where it reads the text and
    // presses Return.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        question = qobject_cast<QMessageBox*>(box)->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    window.removeSelected();
    EXPECT_EQ(question, QStringLiteral("删除任务“留着”吗？"));
    ASSERT_TRUE(find(guid));

    window.setConfirm([](const QString&) { return true; });
    // The button appears with the first deletion and goes once there is nothing to undo. It is
    // looked at before, after the deletion and after the undoing.
    auto* undo = child<QPushButton>(&window, "undoRemoveButton");
    EXPECT_FALSE(undo->isVisible());
    window.removeSelected();
    EXPECT_FALSE(find(guid));
    EXPECT_TRUE(undo->isVisible());
    window.activateWindow(); // back from the question's box
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(find(guid));
    // The whole task comes back, including a field the program does not know, so the undo must
    // hold the task as it was in the file and not just the known fields.
    EXPECT_EQ(find(guid)->field(QStringLiteral("Later")), QStringLiteral("新版本的字段"));
    EXPECT_FALSE(undo->isVisible());
    EXPECT_EQ(window.model()->rowCount(), 1);
    // And by the status line's button.
    window.activeView()->selectRow(0);
    window.removeSelected();
    // The function that answers yes is still installed, so the second deletion goes through
    // without a box. The button leads to the same result as the shortcut.
    undo->click();
    EXPECT_TRUE(find(guid));
    EXPECT_EQ(loadTasks(path()).size(), 1u);
}

using test::expectMnemonics;

TEST_F(ManagerWindowTest, TheKeyboardReachesEverything) {
    add(TaskType::Alarm, Cycle::Once, QStringLiteral("早起"), Now.addDays(1));
    ManagerWindow window(folder(), clock_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    expectMnemonics(&window);
    QTableView* view = window.activeView();
    // Ctrl+F goes to the search.
    view->setFocus();
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(child<QLineEdit>(&window, "search")->hasFocus());
    // Ctrl+2 and Ctrl+1 go to the two lists, the keyboard in the list.
    QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier);
    // The shortcut does two things, and both matter: it changes the page and it puts the focus
    // into the list, so that the arrow keys work without another Tab.
    EXPECT_EQ(child<QTabWidget>(&window, "tabs")->currentIndex(), 1);
    EXPECT_TRUE(window.findChild<QTableView*>(QStringLiteral("finishedView"))->hasFocus());
    QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(child<QTabWidget>(&window, "tabs")->currentIndex(), 0);
    EXPECT_TRUE(view->hasFocus());
    // Tab leaves the list rather than walking its cells.
    view->setFocus();
    view->selectRow(0);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_FALSE(view->hasFocus());
    // Return on a row opens it.
    view->setFocus();
    // Return acts on the current row, and row 0 was selected above. The dialog it opens gets its
    // own check of the letters, since it is a window of its own.
    QTest::keyClick(view, Qt::Key_Return);
    TaskDialog* dialog = window.openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    expectMnemonics(dialog);
    // Tab in the reminder text moves on instead of typing a tab.
    auto* text = child<QPlainTextEdit>(dialog, "textEdit");
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_FALSE(text->toPlainText().contains(u'\t'));
    EXPECT_FALSE(text->hasFocus());
    child<QComboBox>(dialog, "typeBox")->setEnabled(true);
    child<QComboBox>(dialog, "typeBox")->setCurrentIndex(1); // the open task's own buttons
    expectMnemonics(dialog);
    // Closes without asking about the kind changed just before. An ordinary close would bring up
    // the question of discarding the change.
    dialog->closeDiscarding();

    // Backspace clears a hotkey: no hotkey at all.
    const QString ini = dir_.filePath(QStringLiteral("Config.ini"));
    SettingsDialog settings(ini);
    settings.show();
    expectMnemonics(&settings);
    auto* tray = child<ShortcutField>(&settings, "trayKey");
    QTest::keyClick(tray, Qt::Key_Backspace);
    EXPECT_EQ(tray->code(), 0);
    EXPECT_EQ(tray->text(), QStringLiteral("（无）"));
    ASSERT_TRUE(settings.apply()) << settings.errorText().toStdString();
    // The default of -1 tells a stored zero from a key that is absent. That matters here, because
    // without a key the field shows Ctrl+F3 again, and the cleared hotkey would return.
    EXPECT_EQ(IniFile(ini).readInteger(QStringLiteral("HotKey"), QStringLiteral("Tray"), -1), 0);
}

// Every label of a field, every button and every tab has a letter of its own in every kind of
// task and repetition the dialog shows, and in every page of the settings.
TEST_F(ManagerWindowTest, EveryLabelButtonAndTabHasAMnemonicOfItsOwnInEveryVariantOfTheDialogs) {
    // One dialog goes through all the combinations, so letters have to be free of clashes in the
    // rows visible at each point and not just when it opens. With the validity window and the
    // minutes switched on, more rows are on screen at once.
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    dialog.setConfirm([](const QString&) { return false; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* type = child<QComboBox>(&dialog, "typeBox");
    auto* repeat = child<QComboBox>(&dialog, "repeatBox");
    auto* calendar = child<QComboBox>(&dialog, "calendarBox");
    auto* ring = child<QComboBox>(&dialog, "ringBox");
    child<QCheckBox>(&dialog, "validCheck")->setChecked(true);
    ring->setCurrentIndex(ring->findData(1)); // the minutes as well
    for (int kind = 0; kind < type->count(); ++kind) {
        type->setCurrentIndex(kind);
        for (int choice = 0; choice < repeat->count(); ++choice) {
            repeat->setCurrentIndex(choice);
            for (int reckoning = 0; reckoning < calendar->count(); ++reckoning) {
                calendar->setCurrentIndex(reckoning);
                // Names the kind, the repetition and the calendar of the round in each failure.
                // The three loops run for kinds that hide some of these boxes too, where the inner
                // rounds look at the same picture again.
                SCOPED_TRACE((type->currentText() + u' ' + repeat->currentText() + u' ' +
                              calendar->currentText())
                                 .toStdString());
                expectMnemonics(&dialog);
            }
        }
    }

    // A label's key moves the keyboard to its field; one that leads into a row of check boxes
    // ticks none of them.
    type->setCurrentIndex(type->findData(int(TaskType::Alarm)));
    chooseRepeat(&dialog, Cycle::Weekly);
    auto* monday = child<QCheckBox>(&dialog, "weekday1");
    const bool ticked = monday->isChecked();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The letter belongs to the label in front of the weekdays. Monday gets the focus as the first
    // box of the row, and its tick is compared with the one noted before, because a mnemonic on a
    // check box itself would toggle it.
    QTest::keyClick(&dialog, Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return monday->hasFocus(); }));
    EXPECT_TRUE(monday->hasFocus());
    EXPECT_EQ(monday->isChecked(), ticked);
    // Tab and Shift+Tab pass the row as a whole by: no key stays caught in it.
    QTest::keyClick(monday, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(child<QWidget>(&dialog, "weekdays")->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), monday);
    QTest::keyClick(&dialog, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return child<QPlainTextEdit>(&dialog, "textEdit")->hasFocus(); }));
    EXPECT_TRUE(child<QPlainTextEdit>(&dialog, "textEdit")->hasFocus());
    dialog.closeDiscarding();

    SettingsDialog settings(dir_.filePath(QStringLiteral("Config.ini")));
    settings.show();
    auto* pages = settings.findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        SCOPED_TRACE(pages->tabText(page).toStdString());
        expectMnemonics(&settings);
    }
}

// Each kind of control the manager uses shows that it has the focus: it looks different with it.
TEST_F(ManagerWindowTest, EveryFocusedControlShowsItsFocusMark) {
    // A plain dialog holding one control of each kind, so that the style sheet is tested by itself
    // without the manager's own windows. It lives on the stack and owns the controls as their
    // parent.
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new QTableView(&window);
    auto* model = new QStandardItemModel(2, 2, table);
    table->setModel(model);
    auto* tabs = new QTabWidget(&window);
    tabs->addTab(new QWidget(tabs), QStringLiteral("任务"));
    tabs->addTab(new QWidget(tabs), QStringLiteral("已完成"));
    auto* combo = new QComboBox(&window);
    combo->addItem(QStringLiteral("闹钟"));
    auto* check = new QCheckBox(QStringLiteral("报时"), &window);
    const std::vector<QWidget*> controls = {
        new QPushButton(QStringLiteral("保存(&S)"), &window),
        new QLineEdit(QStringLiteral("标题"), &window),
        combo,
        new QSpinBox(&window),
        new QTimeEdit(QTime(8, 0), &window),
        new QDateEdit(QDate(2026, 12, 15), &window),
        check,
        new QPlainTextEdit(QStringLiteral("内容"), &window),
        table,
        tabs->tabBar(),
    };
    // The tab bar is part of the tab widget and must stay there. It is in the list so that it is
    // tested for focus, while the tab widget goes into the layout as a whole afterwards.
    for (QWidget* control : controls)
        if (control != tabs->tabBar())
            layout->addWidget(control);
    layout->addWidget(tabs);
    auto* elsewhere = new QPushButton(QStringLiteral("别处"), &window);
    layout->addWidget(elsewhere);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // As after a Tab: the focus moves by the keyboard, and the styles show it then.
    QTest::keyClick(elsewhere, Qt::Key_Tab);
    ASSERT_TRUE(window.testAttribute(Qt::WA_KeyboardFocusChange));
    for (QWidget* control : controls) {
        const char* kind = control->metaObject()->className();
        elsewhere->setFocus();
        QApplication::processEvents();
        // The picture without focus is taken while another button holds it, right before the
        // control receives it. The two pictures then differ in nothing but the focus, and any
        // difference at all is accepted as a mark.
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(control->hasFocus()) << kind;
        EXPECT_NE(control->grab().toImage(), without) << kind << " shows no focus";
    }
}

// The visible rows of the task dialog's form: their places, top to bottom.
std::vector<QRect> formRows(QWidget* dialog) {
    // Takes the first grid found in the dialog as the form and goes by its second column, where
    // the inputs stand. Without a grid the result is empty, which the caller's minimum of three
    // rows turns into a failure.
    auto* grid = dialog->findChild<QGridLayout*>();
    std::vector<QRect> rows;
    if (!grid)
        return rows;
    // The rectangles are those of the grid's cells and not of the widgets in them. Rows whose
    // input is hidden are left out, so neighbours in the result are neighbours on screen.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (QLayoutItem* item = grid->itemAtPosition(r, 1);
            item && item->widget() && item->widget()->isVisible())
            rows.push_back(grid->cellRect(r, 1));
    return rows;
}

TEST_F(ManagerWindowTest, LayoutsTheTaskDialogKeepsItsHeightAndEvenRowsAcrossRepetitions) {
    for (int type = 0; type < 5; ++type) {
        SCOPED_TRACE(type);
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
        child<QComboBox>(&dialog, "typeBox")->setCurrentIndex(type);
        dialog.show();
        dialog.resize(dialog.sizeHint());
        QApplication::processEvents();
        // The height is taken once for the kind, before any repetition is chosen. Each later
        // choice is compared with this one value, so the dialog may not grow and stay grown
        // either.
        const int height = dialog.height();
        auto* repeat = child<QComboBox>(&dialog, "repeatBox");
        // A kind without a repetition box is measured once, with and without the validity window.
        // The index chosen in the hidden box then has no effect on what is shown.
        for (int i = 0; i < (repeat->isVisible() ? repeat->count() : 1); ++i) {
            SCOPED_TRACE(repeat->itemText(i).toStdString());
            repeat->setCurrentIndex(i);
            for (const bool validity : {false, true}) {
                child<QCheckBox>(&dialog, "validCheck")->setChecked(validity);
                QApplication::processEvents();
                EXPECT_EQ(dialog.height(), height);
                test::expectTidyLayout(&dialog);
                // Rows of one line are alike, with even gaps between all of them.
                const std::vector<QRect> rows = formRows(&dialog);
                ASSERT_GE(rows.size(), 3u);
                const int line = rows.front().height();
                // The bottom of a QRect is its last row of pixels, so this number is one more than
                // the spacing. That does no harm, as the gaps are compared with each other and not
                // with a fixed size.
                const int gap = rows.at(1).top() - rows.at(0).bottom();
                for (std::size_t r = 1; r < rows.size(); ++r) {
                    EXPECT_EQ(rows[r].top() - rows[r - 1].bottom(), gap) << "row " << r;
                    // A row more than twice as high as the first can just be the reminder text's
                    // box, which may be taller. It is exempt from the equal height but not from
                    // the even gap above it.
                    const bool textBox = rows[r].height() > 2 * line;
                    if (!textBox) {
                        EXPECT_EQ(rows[r].height(), line) << "row " << r;
                    }
                }
            }
        }
    }
}

TEST_F(ManagerWindowTest, LayoutsTheErrorMarkLeavesTheTimeFieldAsItIs) {
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    dialog.show();
    dialog.resize(dialog.sizeHint());
    auto* time = child<QTimeEdit>(&dialog, "timeEdit");
    time->setTime(QTime(8, 30));
    QApplication::processEvents();
    ASSERT_TRUE(dialog.errorText().isEmpty());
    const QImage before = time->grab().toImage();
    // The moment passes: the same time is refused now.
    clock_.set(QDateTime(Now.date(), QTime(8, 45)));
    ASSERT_TRUE(dialog.validate());
    QApplication::processEvents();
    const QImage marked = time->grab().toImage();
    ASSERT_EQ(marked.size(), before.size());
    // The mark is a frame on the edge; inside it, the field and its arrows are drawn as ever.
    const int edge = int(std::ceil(marked.devicePixelRatio()));
    const QRect inside = marked.rect().adjusted(edge, edge, -edge, -edge);
    EXPECT_EQ(marked.copy(inside), before.copy(inside));
    // Taken with the comparison before it, this says that the whole difference lies on the edge.
    // Without it, a field that got no mark at all would pass the test.
    EXPECT_NE(marked, before);
    clock_.set(Now);
    ASSERT_FALSE(dialog.validate());
    QApplication::processEvents();
    EXPECT_EQ(time->grab().toImage(), before) << "the field's own frame is back";
}

TEST_F(ManagerWindowTest, LayoutsTheDatePickersCalendarShowsItsLastWeek) {
    TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
    dialog.show();
    QApplication::processEvents();
    auto* date = child<QDateEdit>(&dialog, "dateEdit");
    // Five pixels from the right edge is where the field's arrow is, and a click elsewhere would
    // put the cursor into the date and open nothing.
    QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 5, date->height() / 2));
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    auto* weeks = popup->findChild<QTableView*>();
    ASSERT_NE(weeks, nullptr);
    const int last = weeks->model()->rowCount() - 1;
    // The top of the last row and its height together give its lower edge. If that lies beyond the
    // viewport, the month's last week is cut off.
    EXPECT_LE(weeks->rowViewportPosition(last) + weeks->rowHeight(last),
              weeks->viewport()->height());
    // Its month is named in Chinese, also where the system's locale is not.
    auto* month = popup->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_TRUE(month->text().contains(u'月')) << month->text().toStdString();
    popup->close();
}

// The "唤醒电脑" flag: offered for alarms, countdowns and birthdays, new ones taking the settings'
// choice, saved as Wake and taken away again; beside it, why this computer cannot be woken when
// the monitor has found that out.
TEST_F(ManagerWindowTest, TheWakeFlagFollowsTheSettingAndSavesAsTheTasksWake) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // What the monitor has found out about waking is kept below this variable. Pointing it to the
    // temporary folder gives the first dialog a clean start with nothing known, and keeps the
    // problem recorded later away from the user's session.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    {
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
        dialog.show();
        EXPECT_TRUE(child<QCheckBox>(&dialog, "wakeCheck")->isVisible());
        EXPECT_FALSE(child<QCheckBox>(&dialog, "wakeCheck")->isChecked()) << "off by default";
        EXPECT_FALSE(child<QLabel>(&dialog, "wakeNote")->isVisible()) << "nothing known";
        for (int type = 0; type < 5; ++type) {
            child<QComboBox>(&dialog, "typeBox")->setCurrentIndex(type);
            // The kind is read from the entry's data and not taken from its place. The expectation
            // then comes from canWake, so the dialog and the rule are compared for all five kinds.
            const auto kind = TaskType(child<QComboBox>(&dialog, "typeBox")->currentData().toInt());
            EXPECT_EQ(child<QCheckBox>(&dialog, "wakeCheck")->isVisible(), canWake(kind)) << type;
        }
    }
    {
        SettingsDialog settings(dir_.filePath(QStringLiteral("Config.ini")));
        // Applied to the Config.ini that lies beside the task file. The dialogs made after this
        // take their first value for the box from there, though they are given just the task
        // file's path.
        child<QCheckBox>(&settings, "wakeComputer")->setChecked(true);
        ASSERT_TRUE(settings.apply());
    }
    // The recorded problem adds a note and does not lock the box. The next dialog is saved with
    // the flag set although the computer cannot be woken at present.
    recordWakeProblem(QStringLiteral("找不到 pkexec"));
    QString guid;
    {
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Create);
        dialog.show();
        EXPECT_TRUE(child<QCheckBox>(&dialog, "wakeCheck")->isChecked()) << "as Config.ini says";
        EXPECT_TRUE(child<QLabel>(&dialog, "wakeNote")->isVisible());
        EXPECT_TRUE(child<QLabel>(&dialog, "wakeNote")->text().contains(u"找不到 pkexec"));
        ASSERT_TRUE(dialog.save()) << dialog.errorText().toStdString();
        guid = dialog.savedGuid();
    }
    EXPECT_EQ(find(guid)->field(QStringLiteral("Wake")), u"1");
    {
        TaskDialog dialog(path(), clock_, TaskDialog::Mode::Edit, find(guid));
        EXPECT_TRUE(child<QCheckBox>(&dialog, "wakeCheck")->isChecked());
        child<QCheckBox>(&dialog, "wakeCheck")->setChecked(false);
        ASSERT_TRUE(dialog.save()) << dialog.errorText().toStdString();
    }
    // Taking the tick away removes the field altogether and does not store a zero, so the task
    // looks like one that never had the flag.
    EXPECT_FALSE(find(guid)->hasField(QStringLiteral("Wake")));
    qputenv("XDG_RUNTIME_DIR", runtime);
}

// A monitor on the bus that answers every call only after `delayMs`, as a busy one would. It is
// a connection of its own, and its answers leave from a thread of their own, as from another
// process.
class SlowMonitor : public QDBusVirtualObject {
public:
    SlowMonitor(QDBusConnection bus, int delayMs) : bus_(std::move(bus)), delayMs_(delayMs) {
        // Registering a virtual object sends all the messages for this path to handleMessage,
        // whatever the method is called. The bus name is registered separately by the test that
        // uses the class.
        bus_.registerVirtualObject(QString::fromLatin1(monitorbus::ObjectPath), this);
    }
    ~SlowMonitor() override {
        // The answering threads use the connection and the counter, so they must have ended before
        // these members go. Joining also means that destroying the object can take up to the full
        // delay.
        for (std::thread& t : answers_)
            t.join();
        bus_.unregisterObject(QString::fromLatin1(monitorbus::ObjectPath));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        calls << message.member();
        // The reply is created here, while the message is at hand, and moved into the thread.
        // Handling returns at once, so further calls are received during the delay, each with a
        // thread of its own.
        answers_.emplace_back([this, reply = message.createReply()] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
            // Counted before it leaves: the window may see the answer before this thread
            // runs again.
            ++replied;
            bus_.send(reply);
        });
        // Tells Qt that the message has been dealt with. With false it would answer the caller
        // with an error at once, and the delayed reply would come too late.
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    QStringList calls;
    // Written by the answering threads and read by the test's thread, hence atomic. The list of
    // calls is filled in handleMessage before the thread for the answer is started.
    std::atomic<int> replied = 0;

private:
    QDBusConnection bus_;
    int delayMs_;
    std::vector<std::thread> answers_;
};

// The window learns of the monitor from the bus's notices of its name's owner, at once, both ways.
TEST_F(ManagerWindowTest, TheMonitorsStatusFollowsItsNameOnTheBus) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8()); // before the first use
    // The window is built after the address is set, because Qt connects to the session bus once
    // for the process and keeps that connection. Setting the address later would leave the window
    // listening to the real session.
    ManagerWindow window(folder(), clock_);
    window.show();
    auto* status = child<QLabel>(&window, "monitorStatus");
    auto* start = child<QPushButton>(&window, "startMonitor");
    const QString notRunning = QStringLiteral("监控程序未运行，任务不会提醒");
    const QString running = QStringLiteral("监控程序正在运行");
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == notRunning; }, 1000))
        << status->text().toStdString();
    EXPECT_TRUE(start->isVisible());

    QDBusConnection monitor = bus.connect(QStringLiteral("monitor"));
    // Two rounds, as a notice that is received once and then lost would pass a single one. Each
    // wait is a second at most, so the window has to follow the bus notices promptly.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(monitor.registerService(QString::fromLatin1(monitorbus::ServiceName)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == running; }, 1000))
            << status->text().toStdString();
        EXPECT_FALSE(start->isVisible());
        ASSERT_TRUE(monitor.unregisterService(QString::fromLatin1(monitorbus::ServiceName)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == notRunning; }, 1000))
            << status->text().toStdString();
        EXPECT_TRUE(start->isVisible());
    }
}

// Telling the monitor of a change never holds the window up, however slowly the monitor
// answers; a call still unanswered when the program ends is waited for.
TEST_F(ManagerWindowTest, ASlowMonitorNeverHoldsTheWindowUp) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const QString guid = add(TaskType::Alarm, Cycle::Once, QStringLiteral("慢"), Now.addDays(1));
    QDBusConnection connection = bus.connect(QStringLiteral("monitor"));
    // The name is taken before the window exists, so the window finds the monitor present when it
    // looks. It sends its notices on to the monitor just when it takes it to be running, which the
    // wait for the status text secures.
    ASSERT_TRUE(connection.registerService(QString::fromLatin1(monitorbus::ServiceName)));
    SlowMonitor monitor(connection, 2000);
    ManagerWindow window(folder(), clock_);
    window.show();
    auto* status = child<QLabel>(&window, "monitorStatus");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return status->text() == QStringLiteral("监控程序正在运行"); }, 1000));
    window.activeView()->selectRow(0);

    QElapsedTimer took;
    took.start();
    window.toggleSelected();
    // Waiting would take the call's whole time-out of 3 s: the stand-in cannot answer sooner.
    EXPECT_LT(took.elapsed(), 1500) << "the window waited for the monitor's answer";
    EXPECT_EQ(find(guid)->field(QStringLiteral("State")), QStringLiteral("0"));
    // While the answer is on its way, the window's events go on.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks are counted as long as no answer has left. They therefore show that the event loop
        // ran during the wait itself and not just after it.
        if (monitor.replied == 0)
            ++ticks;
    });
    ticker.start(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.calls.size() == 1; }, 1000));
    QTest::qWait(400);
    // The wait of 400 ms has room for about twenty ticks of 20 ms. Asking for five leaves a margin
    // for a busy machine and still rules out a loop that stands still.
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(monitor.calls, QStringList{QStringLiteral("QzReLoadData")});

    // The program ends: the answer is waited for (the call is not lost on the way out).
    finishMonitorNotifications();
    EXPECT_EQ(monitor.replied, 1);
}

} // namespace
