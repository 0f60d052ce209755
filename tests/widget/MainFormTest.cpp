// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/MainForm.h"

#include "LayoutCheck.h"
#include "core/TaskFile.h"
#include "monitor/ErrorHandler.h"
#include "monitor/actions/Alarm.h"
#include "monitor/actions/MissedListing.h"
#include "monitor/actions/Shut.h"
#include "monitor/services/ProofTime.h"
#include "monitor/services/SpeakTime.h"
#include "monitor/widgets/DesktopWidgets.h"
#include "monitor/widgets/TableClockSet.h"
#include "monitor/widgets/TableSet.h"
#include "platform/Error.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace velmora;

namespace {

// A task file that parses and holds no task. Tests that need a running monitor but no schedule
// write it, since with no Date.xml FormCreate() returns false.
const char* MinimalTasks = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n</Data>\n";

// Gives each test its own data folder, a clock moved by hand and a list of the error texts
// reported. A test writes its files first, because start() has FormCreate() read them; it then
// moves clock_, calls DispatchTimerProc() itself instead of waiting for real seconds, and looks at
// the day table, the files and the open windows. Windows are found through
// QApplication::topLevelWidgets(), which covers the whole process, so a test deletes the alarm and
// missed-task windows it opened; one left over would be counted by the next test.
class MainFormTest : public ::testing::Test {
protected:
    // A fatal failure here keeps googletest from running the test body, so no test works in a
    // folder that could not be made. With a sink set, a reported error lands in errors_ instead of
    // opening a box that would stay on screen.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setErrorSink([this](const QString& text) { errors_ << text; });
    }
    // The sink holds a pointer to this fixture, which googletest destroys after the test, so it
    // must be taken out here. An empty sink brings back the real error box, which two tests use on
    // purpose.
    void TearDown() override { setErrorSink({}); }

    QString folder() const { return dir_.path() + QLatin1Char('/'); }
    // Replaces the whole file: WriteOnly truncates, so keys of an earlier version do not linger.
    // The file is closed on return, before the form reads it. A failed ASSERT leaves just this
    // helper; the calling test goes on and is marked failed.
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(folder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives empty bytes both for an empty file and for one that cannot be opened; a test that must
    // tell the two apart asks files() or QFile::exists().
    QByteArray read(const QString& name) const {
        QFile file(folder() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Names in QDir's default order, by name, which is what lets a test compare the result with a
    // fixed list. Hidden files are left out.
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files); }

    // Builds the form and starts it on what the folder holds now, so files are written and the
    // clock is set before the call. The result of FormCreate() goes to started_ and is not
    // asserted, because a refused start is a case of its own and the form is still returned for
    // inspection. Tests that must act between construction and FormCreate(), or before the first
    // turn of the event loop, build the form themselves.
    std::unique_ptr<TForm1> start() {
        auto form = std::make_unique<TForm1>(clock_, folder());
        started_ = form->FormCreate();
        // The intervals as start-up set them, before a timer that already fell due (a slow
        // start on a loaded machine) runs and re-arms itself.
        for (const TForm1::TimerId id :
             {TForm1::DispatchTimer, TForm1::SpeakClipTimer, TForm1::ReloadTimer,
              TForm1::AutoSpeakTimer, TForm1::UpdateCheckTimer, TForm1::WidgetSyncTimer})
            intervalsAtStart_[id] = form->timer(id).interval();
        // The work deferred to the first turn of the event loop (font and audio loading).
        QCoreApplication::processEvents();
        return form;
    }

    // Lets queued events (posted notifications, single-shot timers) run.
    static void settle(int ms = 50) {
        // Measures real time, not clock_. The loop keeps turning until the time is up even when
        // nothing is pending, so timers that fall due in between and events posted by other events
        // get their turn as well.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Removes the folder and its files when the fixture is destroyed.
    QTemporaryDir dir_;
    // Starts on a Tuesday five seconds before 08:00, so a task at 07:00 has passed and one at
    // 08:00 is still ahead. The form sees later moves of this same clock. Tests use set() for a
    // jump, such as a sleep, and runUntil() for time spent awake. The results differ: after a jump
    // of two hours the 08:00 task is listed as missed, after three minutes awake it rings late.
    ManualClock clock_{QDateTime(QDate(2026, 12, 15), QTime(7, 59, 55))};
    // Reported texts in the order they came, one entry for each message, so its size counts the
    // messages.
    QStringList errors_;
    // What FormCreate() returned in the latest start().
    bool started_ = false;
    // Filled by start() for the six timers named there. Looking up another id with [] would insert
    // it with the value 0.
    std::map<TForm1::TimerId, int> intervalsAtStart_;
};

// Without Date.xml the start is refused: FormCreate() returns false before any file is made or the
// announcement timer runs, and no error is reported. The form object exists all the same, so its
// accessors must answer null.
TEST_F(MainFormTest, WithoutTaskFileEndsAtOnceAndTouchesNoFile) {
    auto form = start();
    EXPECT_FALSE(started_);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(form->ConfigIni(), nullptr);
    EXPECT_EQ(form->LogIni(), nullptr);
    EXPECT_EQ(form->NoticeIni(), nullptr);
    EXPECT_FALSE(form->timer(TForm1::AutoSpeakTimer).isActive());
    EXPECT_TRUE(errors_.isEmpty());
}

// With a task file but no Config.ini the built-in settings apply, and the defaults are not written
// out: Log.ini is the one new file.
TEST_F(MainFormTest, WithoutSettingsStartsWithDefaultsAndWritesNothing) {
    write("Date.xml", MinimalTasks);
    auto form = start();
    ASSERT_TRUE(started_);
    EXPECT_TRUE(form->TrayIcon1()->isVisible());
    EXPECT_EQ(form->TrayIcon1()->toolTip(), QStringLiteral("Velmora电脑闹钟"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora电脑闹钟任务监控"));
    EXPECT_FALSE(form->isVisible());

    const SpeakTimeSettings& speak = form->speakTimeSettings();
    EXPECT_EQ(speak.way, 1);
    EXPECT_EQ(speak.cycle, 1);
    EXPECT_EQ(speak.uCycle, 15);
    EXPECT_EQ(speak.clock, QString(24, QLatin1Char('1')));
    EXPECT_TRUE(form->timer(TForm1::AutoSpeakTimer).isActive());
    EXPECT_EQ(intervalsAtStart_[TForm1::AutoSpeakTimer], 1000);

    EXPECT_NE(form->ConfigIni(), nullptr);
    EXPECT_NE(form->LogIni(), nullptr);
    EXPECT_NE(form->NoticeIni(), nullptr);
    EXPECT_FALSE(form->notificationsAvailable()); // no session bus in widget tests
    // Only the moment the monitor ran, for the next start's missed tasks.
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Date.xml"), QStringLiteral("Log.ini")}));
    // The comparison is exact, so a further key or section would fail it too. The moment is that
    // of clock_, not of the real clock; trimmed() takes off the final line end.
    EXPECT_EQ(read("Log.ini").trimmed(), "[Monitor]\nLastRun=2026-12-15T07:59:55");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(MainFormTest, TimersHaveTheirIntervals) {
    write("Date.xml", MinimalTasks);
    auto form = start();
    // Milliseconds: 86400000 is 24 * 3600 * 1000, one day between rebuilds of the schedule.
    const std::pair<TForm1::TimerId, int> intervals[] = {
        {TForm1::DispatchTimer, 1000},     {TForm1::SpeakClipTimer, 100},
        {TForm1::ReloadTimer, 86400000},   {TForm1::AutoSpeakTimer, 1000},
        {TForm1::UpdateCheckTimer, 15000}, {TForm1::WidgetSyncTimer, 100},
    };
    for (auto [id, ms] : intervals)
        EXPECT_EQ(intervalsAtStart_[id], ms) << "timer " << id;
}

// QzReSet() reads Config.ini afresh, so what the user changes takes effect without a restart, on
// the tray icon, the announcement timer and the check mark of N1 together.
TEST_F(MainFormTest, SettingsChangedRereadsTrayAndAnnouncement) {
    write("Date.xml", MinimalTasks);
    write("Config.ini", "[Convention]\r\nShowTray=1\r\n[SpeakTime]\r\nWay=4\r\nCycle=3\r\n"
                        "UCycle=20\r\nClock=0000\r\n");
    auto form = start();
    // The value works the other way round from its name: ShowTray=1 hides the icon, 0 shows it.
    // Way=4 is the setting that stops the announcement timer.
    EXPECT_FALSE(form->TrayIcon1()->isVisible());
    EXPECT_FALSE(form->timer(TForm1::AutoSpeakTimer).isActive());
    EXPECT_EQ(form->speakTimeSettings().uCycle, 20);
    EXPECT_EQ(form->speakTimeSettings().clock, QStringLiteral("0000"));

    // Cycle is gone from this version, so the setting must fall back to its default of 1 and not
    // keep the 3 read before.
    write("Config.ini", "[Convention]\r\nShowTray=0\r\n[SpeakTime]\r\nWay=2\r\n");
    form->QzReSet();
    EXPECT_TRUE(form->TrayIcon1()->isVisible());
    EXPECT_TRUE(form->timer(TForm1::AutoSpeakTimer).isActive());
    EXPECT_EQ(form->speakTimeSettings().way, 2);
    EXPECT_EQ(form->speakTimeSettings().cycle, 1);

    EXPECT_TRUE(form->trayMenu()->N1->isChecked());

    // Section and key are in lower case and the lines end in a bare LF; the value must be found
    // just as in the CRLF file above. If the names did not match, way would take its default of 1
    // and the timer would run on.
    write("Config.ini", "[speaktime]\nway=4\n");
    form->QzReSet();
    EXPECT_FALSE(form->timer(TForm1::AutoSpeakTimer).isActive());
    EXPECT_FALSE(form->trayMenu()->N1->isChecked());
}

TEST_F(MainFormTest, SettingsChangedBringsTheSiteItemsUpToDate) {
    write("Date.xml", MinimalTasks);
    auto form = start();
    EXPECT_FALSE(form->trayMenu()->N6->isEnabled()); // no site by default
    // The items depend on a site being set, not on one that answers: the address is the machine's
    // own and no item is triggered here.
    write("Config.ini", "[Server]\r\nSite=http://127.0.0.1:9\r\n");
    form->QzReSet();
    for (QAction* item : {form->trayMenu()->N6, form->trayMenu()->N7, form->trayMenu()->N11})
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
}

// A damaged task file does not stop the start, but it must never be overwritten, as the user's
// tasks are still in it.
TEST_F(MainFormTest, UnparsableTaskFileIsReportedOnceAndNeverWritten) {
    // The third line closes Alarm while Title is still open, so that is the line number the
    // message has to give.
    const QByteArray broken = "<?xml version=\"1.0\"?>\n<Data>\n<Alarm><Title>x</Alarm>\n</Data>\n";
    write("Date.xml", broken);
    auto form = start();
    ASSERT_TRUE(started_);
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains(QStringLiteral("Date.xml"))) << errors_[0].toStdString();
    EXPECT_TRUE(errors_[0].contains(QStringLiteral("3"))) << errors_[0].toStdString();
    // Start-up went on.
    EXPECT_TRUE(form->timer(TForm1::AutoSpeakTimer).isActive());
    EXPECT_NE(form->NoticeIni(), nullptr);
    // Saving after a failed load would replace the user's file with an empty document, so save()
    // throws, and the bytes on disk stay as they were.
    EXPECT_THROW(form->XMLDocument1()->save(), Error);
    EXPECT_EQ(read("Date.xml"), broken);
}

TEST_F(MainFormTest, TheErrorBoxLeavesEveryOtherWindowUsable) {
    setErrorSink({});
    // Returns while the box is still open, so showing an error does not hold up the caller. The
    // box is not handed back, which is why it is looked for among the top-level windows.
    showError(QStringLiteral("无法写入 Date.xml"));
    QMessageBox* shown = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            shown = box;
    ASSERT_NE(shown, nullptr);
    // A modal box would block the other windows, a ringing alarm among them, until someone
    // answered it.
    EXPECT_EQ(shown->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    delete shown;
}

TEST_F(MainFormTest, ErrorInAHandlerIsShownAndTheLoopGoesOn) {
    write("Date.xml", MinimalTasks);
    auto form = start();
    // A handler that writes a setting where no file can be written, after doing some work. It
    // catches its own error (no exception crosses the event loop: the test main fails on one).
    int before = 0, after = 0, later = 0;
    // The folder "missing" does not exist, so writeBool() throws after the first counter has gone
    // up and the second is never reached. guarded() turns the exception into one reported error.
    QTimer::singleShot(0, form.get(), guarded([&] {
                           ++before;
                           IniFile nowhere(folder() + QStringLiteral("missing/Config.ini"));
                           nowhere.writeBool(QStringLiteral("TableClock"), QStringLiteral("open"),
                                             false);
                           ++after;
                       }));
    // Comes due after the failing handler, so its count of 1 shows that the event loop survived.
    // It fits well into the 100 ms that settle() waits.
    QTimer::singleShot(20, form.get(), [&] { ++later; });
    settle(100);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(later, 1);
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(
        errors_[0].startsWith(QStringLiteral("无法写入 %1missing/Config.ini：").arg(folder())))
        << errors_[0].toStdString();
}

// 2026-12-15 (a Tuesday): Date serial 46371. 07:00 is 0.2916666666666667, 09:00 is 0.375.
QByteArray tasks(const QByteArray& body) {
    // The body goes in unescaped, so it must consist of whole elements such as task() makes. An
    // empty body gives a Data element with no children.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n" + body + "</Data>\n";
}
// Builds one task element. Cycle 1 is a single time on the date; 2 with set 1 is daily; 5 is
// weekly with the weekday in set, Monday being 1 and Tuesday 2. The date is a day serial: 46300 is
// 71 days before 46371, so 5 October 2026. The time is the fraction of a day: 0.3333333333333333 *
// 24 gives 08:00. The title is "t" and the GUID, which is how alarmWindows("tA") finds the window
// of task A. State 1 is switched on and 0 off; the monitor itself writes 3 for rung and 4 for
// missed.
QByteArray task(const char* guid, const char* cycle, const char* set, const char* date,
                const char* time, const char* state = "1", const char* type = "Alarm") {
    return QByteArray("<") + type + "><GUID>" + guid + "</GUID><Title>t" + guid +
           "</Title><Cycle>" + cycle + "</Cycle><CycleSet>" + set + "</CycleSet><Date>" + date +
           "</Date><Time>" + time + "</Time><State>" + state + "</State></" + type + ">\n";
}

// The day table covers today and tomorrow and is built by three routes: at start, on the manager's
// notification and by the daily timer. An empty table also stops the dispatcher's timer, since
// there is nothing to look for.
TEST_F(MainFormTest, ScheduleIsBuiltAtStartAndOnReload) {
    write("Date.xml",
          tasks(task("D", "2", "1", "46300", "0.375") + task("W", "5", "3", "", "0.375")));
    auto form = start();
    ASSERT_EQ(form->dayTable().size(), 3u); // daily: today and tomorrow; Wednesday: tomorrow
    EXPECT_EQ(form->dayTable()[0].GUID, u"D");
    EXPECT_EQ(form->dayTable()[2].GUID, u"W");
    EXPECT_TRUE(form->timer(TForm1::DispatchTimer).isActive());
    EXPECT_TRUE(form->timer(TForm1::ReloadTimer).isActive());

    // The manager retires everything and says so.
    write("Date.xml", tasks(task("D", "2", "1", "46300", "0.375", "0")));
    // The notification rereads the file at once, so the table can be looked at on the next line.
    form->QzReLoadData();
    EXPECT_TRUE(form->dayTable().empty());
    EXPECT_FALSE(form->timer(TForm1::DispatchTimer).isActive());

    // A day later the 24-hour rebuild sees the new day.
    write("Date.xml", tasks(task("O", "1", "", "46372", "0.375")));
    // The clock now stands at 07:59:55 on the 16th, serial 46372, so the task at 09:00 is today's.
    // No notification is sent after this change of the file, so the new row can come from the
    // timer's rebuild alone.
    clock_.advanceMs(24 * 3600 * 1000);
    form->timer(TForm1::ReloadTimer).start(1); // let the rebuild come due now
    settle(30);
    ASSERT_EQ(form->dayTable().size(), 1u);
    EXPECT_EQ(form->dayTable()[0].Date, QDate(2026, 12, 16));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// One task that cannot be converted must not cost the others their place: OK still gets its row.
// BAD1 has a daily step of 0 and BAD2 a date that is no number; both are named, each with its
// field, in a single message.
TEST_F(MainFormTest, TasksThatDoNotConvertAreNamedOncePerBuild) {
    write("Date.xml",
          tasks(task("BAD1", "2", "0", "46300", "0.375") + task("OK", "4", "5", "", "0.375") +
                task("BAD2", "1", "", "today", "0.375")));
    auto form = start();
    ASSERT_EQ(form->dayTable().size(), 1u);
    EXPECT_EQ(form->dayTable()[0].GUID, u"OK");
    EXPECT_TRUE(form->timer(TForm1::DispatchTimer).isActive());
    // Missed-task detection leaves them out without naming them again: one message at start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->listingMissedTasks(); }, 5000));
    ASSERT_EQ(errors_.size(), 1) << errors_.join('\n').toStdString();
    EXPECT_TRUE(errors_[0].contains(u"BAD1") && errors_[0].contains(u"BAD2"));
    EXPECT_TRUE(errors_[0].contains(u"CycleSet") && errors_[0].contains(u"Date"));
    // A reload is a new build and so reports the two tasks again, which brings the count to two.
    form->QzReLoadData();
    EXPECT_EQ(errors_.size(), 2);
}

// ONCE and WEEK were due at 07:00 and are listed; LATER at 09:00 is still ahead. Log.ini marks
// what was handled, by day: SEEN is marked for today and left out, while the mark of WEEK is for
// the 14th and does not cover today.
TEST_F(MainFormTest, MissedTasksAreListedAndOneTimeTasksRetired) {
    write("Date.xml", tasks(task("ONCE", "1", "", "46371", "0.2916666666666667") +
                            task("LATER", "1", "", "46371", "0.375") +
                            task("WEEK", "5", "2", "", "0.2916666666666667") +
                            task("SEEN", "5", "2", "", "0.2916666666666667")));
    write("Log.ini", "[20261215]\nSEEN=1\n[20261214]\nWEEK=1\n");
    auto form = start();
    ASSERT_NE(form->missWindow(), nullptr);
    EXPECT_TRUE(form->missWindow()->isVisible());
    EXPECT_EQ(form->missWindow()->rowCount(), 2);
    const QByteArray saved = read("Date.xml");
    EXPECT_TRUE(saved.contains("<GUID>ONCE</GUID>")) << saved.toStdString();
    // Reads the file from disk again, since the form's own document would not show whether the
    // change was saved. Children come in file order: the one-time task goes to 4, the weekly one
    // stays at 1 because it will come due again.
    TaskFile reread(folder() + "Date.xml");
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.root().child(0).field("State"), u"4");
    EXPECT_EQ(reread.root().child(1).field("State"), u"1");
    EXPECT_EQ(reread.root().child(2).field("State"), u"1");
    delete form->missWindow();
}

TEST_F(MainFormTest, MissedTasksReachBackToTheMomentTheMonitorLastRanWhichStartAndExitRecord) {
    // Last ran on Saturday at 10:00; started on Tuesday before 08:00.
    write("Date.xml",
          tasks(task("DAILY", "2", "1", "46300", "0.2916666666666667") +
                task("MONDAY", "5", "1", "", "0.375") + task("AWAY", "1", "", "46369", "0.5")));
    // DAILY falls due at 07:00 on Sunday, Monday and Tuesday after this moment; Saturday's 07:00
    // lies before it. Sunday's is marked as handled, so two remain, and they share one row that
    // carries the latest time and the count. AWAY, serial 46369, was due on Sunday the 13th at
    // 12:00.
    write("Log.ini", "[Monitor]\nLastRun=2026-12-12T10:00:00\n[20261213]\nDAILY=1\n");
    auto form = start();
    TForm4* window = form->missWindow();
    ASSERT_NE(window, nullptr);
    QStringList rows;
    const QAbstractItemModel* list = window->ListView_MissWork->model();
    for (int i = 0; i < window->rowCount(); ++i)
        rows << list->index(i, TForm4::TitleColumn).data().toString() + ' ' +
                    list->index(i, TForm4::DateColumn).data().toString() + ' ' +
                    list->index(i, TForm4::TimeColumn).data().toString();
    // Sunday's 07:00 was handled; the rows in the order they fell due.
    EXPECT_EQ(rows,
              (QStringList{QStringLiteral("[闹钟]tAWAY 2026-12-13 12:00:00"),
                           QStringLiteral("[闹钟]tMONDAY 2026-12-14 09:00:00"),
                           QStringLiteral("[闹钟]tDAILY（已错过 2 次） 2026-12-15 07:00:00")}));
    EXPECT_TRUE(read("Log.ini").contains("LastRun=2026-12-15T07:59:55"));
    TaskFile reread(folder() + "Date.xml");
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.root().child(2).field("State"), u"4"); // the one-time task is retired
    // Acknowledging Monday's row marks Monday, not today.
    window->ListView_MissWork->setCurrentIndex(list->index(1, 0));
    // Acts on the current row, which is why the selection is set first. The mark goes into the
    // section of the day the occurrence was due, so the same task on another day stays open.
    window->Button_KnowClick();
    EXPECT_TRUE(IniFile(folder() + "Log.ini").readBool("20261214", "MONDAY", false));
    EXPECT_FALSE(IniFile(folder() + "Log.ini").readBool("20261215", "MONDAY", false));

    // At the end, after a while awake.
    clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(9, 30, 0)));
    delete window;
    // Destroying the form records the moment of the end: the file must now say 09:30:00 in place
    // of the 07:59:55 written at start.
    form.reset();
    EXPECT_TRUE(read("Log.ini").contains("LastRun=2026-12-15T09:30:00"))
        << read("Log.ini").toStdString();
}

TEST_F(MainFormTest, AnEndRightAfterASleepRecordsNoMomentThatNothingRan) {
    write("Date.xml", tasks(task("DAILY", "2", "1", "46300", "0.2916666666666667")));
    auto form = start();
    EXPECT_TRUE(read("Log.ini").contains("LastRun=2026-12-15T07:59:55"));
    // Asleep for two days, then ended before the dispatcher looked at the gap: the next start
    // still looks back to before the sleep.
    clock_.set(QDateTime(QDate(2026, 12, 17), QTime(9, 0, 0)));
    delete form->missWindow();
    // Recording 09:00 on the 17th would put the 07:00 occurrences of the 16th and 17th before
    // LastRun, and the next start would not list them. So the moment written at start has to
    // stand.
    form.reset();
    EXPECT_TRUE(read("Log.ini").contains("LastRun=2026-12-15T07:59:55"))
        << read("Log.ini").toStdString();
}

TEST_F(MainFormTest, ARunningPowerCountdownCanBeStoppedAndShownFromTheTrayMenu) {
    write("Date.xml", MinimalTasks);
    auto form = start();
    QMenu* menu = form->TrayIcon1()->contextMenu();
    ASSERT_NE(menu, nullptr);
    // Reads the menu without opening it, so the entries must be up to date as soon as a countdown
    // starts or ends, not just when the menu is about to show. Separators become "-" to make their
    // place comparable.
    const auto captions = [menu] {
        QStringList out;
        for (const QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    };
    // The menu with no countdown running, taken before the first one starts, is what must be left
    // under the added entries and after both are cancelled.
    const QStringList plain = captions();
    // Never run down to zero here: the countdowns are long and stopped by hand.
    form->ShutWork(0, 600, 0);
    form->ShutWork(0, 600, 2);
    // QPointer turns null when its window is destroyed, which is how the test sees below that
    // cancelling really removes the countdown.
    QList<QPointer<TForm3>> countdowns;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* countdown = qobject_cast<TForm3*>(window))
            countdowns << countdown;
    ASSERT_EQ(countdowns.size(), 2);
    // Each countdown puts two entries, cancel and show, at the top of the menu and one separator
    // follows them: 2 * 2 + 1 = 5, so the usual menu begins at index 5.
    EXPECT_EQ(captions().mid(0, 5),
              (QStringList{"取消关机", "显示关机倒计时", "取消睡眠", "显示睡眠倒计时", "-"}));
    EXPECT_EQ(captions().mid(5), plain);

    // Moved away, shown again from the menu, then cancelled from it.
    QPointer<TForm3> first = countdowns[0]->kind() == 0 ? countdowns[0] : countdowns[1];
    // The place the window opened at, to which the menu entry must bring it back. The window was
    // picked by kind(), as topLevelWidgets() promises no order.
    const QPoint centred = first->pos();
    first->sButton4Click();
    // Index 1 is the "show" entry of the first countdown, index 0 its "cancel" entry.
    menu->actions()[1]->trigger();
    EXPECT_EQ(first->pos(), centred);
    menu->actions()[0]->trigger();
    // The window is freed by a deferred delete. Outside a running event loop processEvents() does
    // not carry those out, so they are sent by hand; until then the pointer would not be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(captions().mid(0, 3), (QStringList{"取消睡眠", "显示睡眠倒计时", "-"}));
    // With the shutdown countdown gone, the entries of the sleep countdown have moved up, so index
    // 0 now cancels that one.
    menu->actions()[0]->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(captions(), plain);
}

TEST_F(MainFormTest, MissedTasksWindowStaysHiddenWhenTheUserSaysSo) {
    // Serial 46370 is Monday, so the task was due yesterday at 12:00. It is found although no
    // Log.ini gives a last run.
    write("Date.xml", tasks(task("ONCE", "1", "", "46370", "0.5")));
    write("Config.ini", "[Convention]\nMissWork=0\n");
    auto form = start();
    ASSERT_NE(form->missWindow(), nullptr);
    // MissWork=0 keeps the window from showing, not from being made, and the one-time task is
    // retired as it would be otherwise.
    EXPECT_FALSE(form->missWindow()->isVisible());
    EXPECT_TRUE(read("Date.xml").contains("<State>4</State>"));
    delete form->missWindow();
}

TEST_F(MainFormTest, AOneTimeOpenTaskThatNothingOpensIsKeptAsMissedAndListed) {
    write("Config.ini", "[Server]\nUpdate=http://127.0.0.1:9\nSite=http://127.0.0.1:9\n");
    const QString missing = folder() + QStringLiteral("报告.odt");
    // Due today at 08:00. Music holds the path of the document to open, and no such file exists,
    // so the opening must fail when the task comes due.
    write("Date.xml", tasks("<Open><GUID>O1</GUID><Title>打开报告</Title><Cycle>1</Cycle>"
                            "<Date>46371</Date><Time>0.3333333333333333</Time><State>1</State>"
                            "<Music>" +
                            missing.toUtf8() + "</Music><SpeakTime>0</SpeakTime></Open>\n"));
    auto form = start();
    // The task is five seconds ahead at start, so a window seen later comes from the failed
    // opening and not from the scan for missed tasks.
    EXPECT_EQ(form->missWindow(), nullptr);
    clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 5)));
    form->DispatchTimerProc();
    // Waits with the event loop running, since the row need not be there when the dispatcher
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->missWindow() != nullptr; }, 2000));
    TForm4* window = form->missWindow();
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(window->rowCount(), 1);
    const QAbstractItemModel* list = window->ListView_MissWork->model();
    const auto text = [list](int column) { return list->index(0, column).data().toString(); };
    EXPECT_EQ(text(TForm4::TitleColumn), "[打开]打开报告");
    EXPECT_EQ(text(TForm4::TimeColumn), "08:00:00");
    EXPECT_TRUE(text(TForm4::ContentColumn).contains(missing)) << text(3).toStdString();
    EXPECT_TRUE(text(TForm4::ContentColumn).contains("文件不存在"));
    // Kept as missed, with why, not as done.
    TaskFile reread(folder() + "Date.xml");
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.root().child(0).field("State"), u"4");
    // The reason is stored with the task in the same words that the list shows, and the failure is
    // not reported as an error besides.
    EXPECT_EQ(reread.root().child(0).field("MissReason"), text(TForm4::ContentColumn));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
    delete window;
}

// The desktop countdown has two routes to a changed task file: the reload of the data, which shows
// the new title at once, and the widgets' own notification, which does so a little later.
TEST_F(MainFormTest, ACountdownSavedInTheManagerShowsOnTheDesktopCountdown) {
    write("Config.ini", "[Server]\nUpdate=http://127.0.0.1:9\nSite=http://127.0.0.1:9\n");
    write("Date.xml", MinimalTasks);
    auto form = start();
    TForm7* countdown = form->desktopWidgets()->Form7();
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(countdown->Label1->text(), "距离2027高考仅剩");
    // The manager saves a countdown task and says the task file changed.
    write("Date.xml", tasks("<CountDown><GUID>C1</GUID><Title>期末考试</Title><Date>46372</Date>"
                            "<Time>0.375</Time><Cycle>8</Cycle><State>1</State></CountDown>\n"));
    form->QzReLoadData();
    EXPECT_EQ(countdown->Label1->text(), "期末考试");
    // The widgets' notification reads it as well.
    write("Date.xml", tasks("<CountDown><GUID>C2</GUID><Title>回家</Title><Date>46373</Date>"
                            "<Time>0.375</Time><Cycle>8</Cycle><State>1</State></CountDown>\n"));
    // Leaves the work to WidgetSyncTimer, whose interval is 100 ms; the 200 ms of settle() give it
    // time to run. Without that wait the label would still show the earlier title.
    form->QzReTabel();
    settle(200);
    EXPECT_EQ(form->desktopWidgets()->Form7()->Label1->text(), "回家");
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// Counts visible windows with exactly this title. Hidden ones are passed over, so an alarm that
// was closed but not yet freed does not count.
int alarmWindows(const QString& title) {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TForm2*>(w) && w->windowTitle() == title && w->isVisible())
            ++count;
    return count;
}

QList<TForm2*> alarmWindowsOpen() {
    QList<TForm2*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* alarm = qobject_cast<TForm2*>(w); alarm && alarm->isVisible())
            windows << alarm;
    return windows;
}

// Takes hidden alarm windows along as well. The pointers are collected first and tracked, because
// deleting one window can take others with it; those read as null, and deleting null does nothing.
void deleteAlarmWindows() {
    QList<QPointer<TForm2>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* alarm = qobject_cast<TForm2*>(w))
            windows << alarm;
    for (const QPointer<TForm2>& w : windows)
        delete w.data();
}

// Both server addresses lead back to the machine itself, so a test that reaches the update check
// or the site does not go out to the network. Writing it replaces all of Config.ini.
const QByteArray kLocalServers = "[Server]\nUpdate=http://127.0.0.1:9\nSite=http://127.0.0.1:9\n";

// Every dialog the desktop widgets and the missed-tasks window open, with the boxes they show,
// leaves an alarm that rings meanwhile within reach: its "关闭窗口" takes the click and closes
// it, as the window system delivers the click.
TEST_F(MainFormTest, WidgetDialogsAndTheirBoxesLeaveARingingAlarmWithinReach) {
    write("Config.ini", kLocalServers);
    write("Date.xml", MinimalTasks);
    auto form = start();
    DesktopWidgets* widgets = form->desktopWidgets();
    ASSERT_NE(widgets->Form9(), nullptr);
    ASSERT_NE(widgets->Form7(), nullptr);
    // An empty hook lets the real message boxes open. Whether a box blocks the alarm is the
    // question here, and a hook would take its place.
    TForm10::messageBoxHook = {};
    // Each entry brings up one dialog or box through the handler a user's click would reach. They
    // run one after another in the same form, so the loop clears up after each.
    const std::pair<const char*, std::function<void()>> openers[] = {
        {"个性设置 (digital clock)", [&] { widgets->Form9()->N3Click(); }},
        {"个性设置 (countdown)", [&] { widgets->Form7()->N4Click(); }},
        {"桌面倒计时设置", [&] { widgets->Form7()->N2Click(); }},
        {"保存成功！",
         [&] {
             widgets->Form9()->N3Click();
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (auto* dialog = qobject_cast<TForm10*>(w); dialog && dialog->isVisible())
                     dialog->Button_Save->click(); // the box stays, the dialog closes
         }},
        {"您尚未选择任务！",
         [&] {
             // Nothing is missed in this test, so the form makes no such window and one is built
             // by hand. The button is switched on and clicked with no row selected, which brings
             // up the box asking for a choice.
             auto* missed = new TForm4(*form->LogIni(), clock_);
             missed->MissList("Alarm", "早会", "", "46371", "0.375", "G1");
             missed->show();
             missed->Button_Know->setEnabled(true);
             missed->Button_Know->click();
         }},
    };
    for (const auto& [name, open] : openers) {
        SCOPED_TRACE(name);
        open();
        settle();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if ((qobject_cast<TForm10*>(w) || qobject_cast<TForm8*>(w)) && w->isVisible()) {
                // Window-modal blocks the window a dialog belongs to and that window's ancestors;
                // application-modal would block the alarm too.
                EXPECT_EQ(w->windowModality(), Qt::WindowModal);
            }
        }
        if (const QWidget* modal = QApplication::activeModalWidget()) {
            EXPECT_NE(modal->windowModality(), Qt::ApplicationModal);
        }

        // Rings an alarm directly, without a task or a schedule, while the dialog of this round is
        // still open.
        form->AlarmWork(QStringLiteral("喝水"), QDateTime(QDate(2026, 12, 15), QTime(8, 0)), 0, -2,
                        QStringLiteral("该喝水了"), QString());
        settle();
        const QList<TForm2*> alarms = alarmWindowsOpen();
        ASSERT_EQ(alarms.size(), 1);
        QPointer<TForm2> alarm = alarms.first();
        // The click goes to the native window, where Qt drops input for windows blocked by a modal
        // one; sent straight to the button widget it would get past that check. mapTo() turns the
        // middle of the button into window coordinates.
        QTest::mouseClick(alarm->windowHandle(), Qt::LeftButton, {},
                          alarm->Button_Close->mapTo(alarm, alarm->Button_Close->rect().center()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alarm || !alarm->isVisible(); }, 2000));
        deleteAlarmWindows();

        // A box may be the child of a dialog in the same list, so tracked pointers keep it from
        // being deleted twice. TForm1 is left out because form owns it.
        QList<QPointer<QWidget>> dialogs;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) && !qobject_cast<TForm1*>(w))
                dialogs << w;
        for (const QPointer<QWidget>& w : dialogs)
            delete w.data();
        settle();
    }
}

TEST_F(MainFormTest, ABlockedThreadStillFiresTheAlarmLateAndOnce) {
    write("Config.ini", kLocalServers);
    write("Date.xml", tasks(task("A", "1", "", "46371", "0.3333333333333333")));
    auto form = start();
    // This run examines up to 07:59:58. The next one, at 08:00:03.5, has to cover the seconds
    // between, 08:00:00 among them, and the third must not ring the task again.
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 58, 10)));
    form->DispatchTimerProc();
    // The thread was busy for five seconds over the alarm's second.
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 3, 500)));
    form->DispatchTimerProc();
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 4, 5)));
    form->DispatchTimerProc();
    EXPECT_EQ(alarmWindows("tA"), 1);
    // A one-time task that rang is stored with state 3, where a missed one gets 4, and its mark
    // goes into Log.ini.
    EXPECT_TRUE(read("Date.xml").contains("<State>3</State>"));
    EXPECT_TRUE(read("Log.ini").contains("A=1"));
    deleteAlarmWindows();
}

TEST_F(MainFormTest, AQuickReminderRingsAtItsMinute) {
    write("Config.ini", kLocalServers);
    write("Date.xml", tasks(""));
    auto form = start();
    QStringList boxes;
    // The hook is shared by the whole process and refers to a local list, so it is emptied right
    // after the click; left in place it would write into a list that no longer exists.
    TrayMenu::messageBoxHook = [&](QMessageBox::Icon, const QString& caption, const QString& text) {
        boxes << caption + QLatin1Char('|') + text;
    };
    form->trayMenu()->N14->trigger(); // 1 minute
    TrayMenu::messageBoxHook = {};
    EXPECT_EQ(boxes, QStringList{QStringLiteral("提示|1分钟倒计时开始！")});
    // The reminder has its row in the day table although the task file holds none. Set at
    // 07:59:55, it is due one minute later, at 08:00:55: nothing may ring at 07:59:59.9, and it
    // must at 08:00:55.002.
    ASSERT_EQ(form->dayTable().size(), 1u);
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 59, 900)));
    form->DispatchTimerProc();
    EXPECT_TRUE(alarmWindowsOpen().isEmpty());
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 55, 2)));
    form->DispatchTimerProc();
    EXPECT_EQ(alarmWindowsOpen().size(), 1);
    deleteAlarmWindows();
}

// A package install: the user's files in the data folder, the programs elsewhere and updated by
// the system's package manager: "检查更新" says so and fetches and starts nothing.
TEST_F(MainFormTest, APackageInstallLeavesUpdatesToThePackageManager) {
    write("Config.ini", kLocalServers);
    write("Date.xml", MinimalTasks);
    QTemporaryDir programs;
    const QString programFolder = programs.path() + QLatin1Char('/');
    auto form = std::make_unique<TForm1>(clock_, folder());
    // Comes before FormCreate(), which is why this test does not go through start(). Program
    // folder and data folder are two different directories here, so a file written to the wrong
    // one is noticed.
    form->setFolders({programFolder, folder(), false, true, {}});
    ASSERT_TRUE(form->FormCreate());
    EXPECT_EQ(form->folder(), programFolder); // where the manager and the updater are started
    QStringList boxes;
    TrayMenu::messageBoxHook = [&](QMessageBox::Icon, const QString&, const QString& text) {
        boxes << text;
    };
    form->trayMenu()->N8->trigger();
    TrayMenu::messageBoxHook = {};
    EXPECT_EQ(boxes, QStringList{SystemUpdatesText});
    settle();
    // No download file in the data folder and nothing at all in the program folder: the entry
    // stopped at its message.
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("tmp.ini")));
    EXPECT_TRUE(QDir(programs.path()).isEmpty());
}

TEST_F(MainFormTest, RowsComingBackAfterAnEmptySpellAreNoGap) {
    write("Config.ini", kLocalServers);
    write("Date.xml", tasks(task("EIGHT", "1", "", "46371", "0.3333333333333333")));
    auto form = start();
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 10)));
    form->DispatchTimerProc();
    deleteAlarmWindows();
    // The only task is retired; hours later the manager adds one due earlier today (never
    // shown as missed: the monitor was running and had nothing to examine) and one ahead.
    form->LoadData();
    // An empty schedule stops the timer, so no second is examined from here until the rows come
    // back.
    EXPECT_FALSE(form->timer(TForm1::DispatchTimer).isActive());
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(15, 0, 0, 10)));
    // WEEK is Tuesday's 09:00, long past at 15:00. The other fraction is 54001 / 86400, which is
    // 15:00:01 and one second ahead.
    write("Date.xml", tasks(task("WEEK", "5", "2", "", "0.375") +
                            task("LATER", "1", "", "46371", "0.6250115740740741")));
    form->QzReLoadData();
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(15, 0, 1, 5)));
    form->DispatchTimerProc();
    // Seven hours lie between two runs of the dispatcher, but the monitor was awake with an empty
    // table. Taking that for a sleep would list WEEK as missed.
    EXPECT_EQ(form->missWindow(), nullptr);
    EXPECT_EQ(alarmWindowsOpen().size(), 1); // LATER, at 15:00:01
    deleteAlarmWindows();
}

// The dispatcher tells a sleep from a delay by the gap since its last run: what came due during
// the sleep goes to the missed list, and a task of the very second it wakes in still rings.
TEST_F(MainFormTest, AfterASleepWhatCameDueIsListedAsMissedNotRung) {
    write("Config.ini", kLocalServers);
    write("Date.xml", tasks(task("EIGHT", "1", "", "46371", "0.3333333333333333") +
                            task("TEN", "1", "", "46371", "0.4166666666666667") +
                            task("NEXTDAY", "1", "", "46373", "0.375")));
    auto form = start();
    ASSERT_EQ(form->missWindow(), nullptr);
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 59, 10)));
    form->DispatchTimerProc();
    // The machine slept until 10:00:00.4: the 10:00 alarm rings, the 08:00 one is listed.
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0, 400)));
    form->DispatchTimerProc();
    EXPECT_EQ(alarmWindows("tEIGHT"), 0);
    EXPECT_EQ(alarmWindows("tTEN"), 1);
    ASSERT_NE(form->missWindow(), nullptr);
    EXPECT_EQ(form->missWindow()->rowCount(), 1);

    // Two days later the table is rebuilt for the new day before anything is examined.
    clock_.set(QDateTime(QDate(2026, 12, 17), QTime(9, 0, 0, 100)));
    // NEXTDAY is due on the 17th, serial 46373, and Tuesday's table reached no further than the
    // 16th. It can ring at 09:00 only if the table is rebuilt before this second is examined.
    form->DispatchTimerProc();
    EXPECT_EQ(alarmWindows("tNEXTDAY"), 1);
    deleteAlarmWindows();
    delete form->missWindow();
}

// Thousands of missed tasks are examined and listed a slice at a time: start-up returns after
// the first slice, and an alarm due meanwhile rings at its second.
TEST_F(MainFormTest, ALongMissedListIsBuiltInSlicesWhileTheDispatcherRings) {
    write("Config.ini", kLocalServers);
    // More than three slices' worth of tasks, so the list cannot be complete when FormCreate()
    // returns.
    constexpr int Missed = 3 * MissedListing::TasksPerSlice + 100;
    QByteArray body;
    for (int i = 0; i < Missed; ++i)
        body += task(("M" + std::to_string(i)).c_str(), "2", "1", "46300", "0.2916666666666667");
    body += task("EIGHT", "1", "", "46371", "0.3333333333333333");
    write("Date.xml", tasks(body));
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 59, 100)));
    // Built without start(), whose turn of the event loop could run further slices before the
    // checks below look at the unfinished list.
    auto form = std::make_unique<TForm1>(clock_, folder());
    ASSERT_TRUE(form->FormCreate());
    EXPECT_TRUE(form->listingMissedTasks());
    EXPECT_TRUE(form->missWindow() == nullptr || form->missWindow()->rowCount() < Missed);

    // The listing is still under way, as no event has been processed since; the alarm must not
    // have to wait for its end.
    clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 5)));
    form->DispatchTimerProc();
    EXPECT_EQ(alarmWindows("tEIGHT"), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->listingMissedTasks(); }, 30000));
    ASSERT_NE(form->missWindow(), nullptr);
    EXPECT_EQ(form->missWindow()->rowCount(), Missed);
    EXPECT_TRUE(form->missWindow()->isVisible());
    // Fitting the columns to their contents looks through the rows, so it may not be repeated for
    // each slice.
    EXPECT_LE(form->missWindow()->columnFits(), 2);
    deleteAlarmWindows();
    delete form->missWindow();
}

// With no task to retire there is no reason to save: the file must keep its exact bytes, and no
// empty window is left behind.
TEST_F(MainFormTest, NothingMissedLeavesNoWindowAndWritesNothing) {
    const QByteArray file = tasks(task("LATER", "1", "", "46371", "0.375"));
    write("Date.xml", file);
    auto form = start();
    EXPECT_EQ(form->missWindow(), nullptr);
    EXPECT_EQ(read("Date.xml"), file);
}

TEST_F(MainFormTest, TheFirstRunCoversEverySecondFromTheMissedTaskScanOn) {
    write("Config.ini", kLocalServers);
    write("Date.xml", tasks(task("EIGHT", "1", "", "46371", "0.3333333333333333")));
    // Started at 07:59:59; the thread is busy for three seconds before the first run.
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 59, 100)));
    auto form = start();
    EXPECT_EQ(form->missWindow(), nullptr);
    clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 2, 300)));
    // The first run must reach back to the moment of the scan, not begin at its own second. The
    // scan at 07:59:59 rightly found 08:00:00 ahead; a run that began at 08:00:02 would leave the
    // task neither rung nor listed.
    form->DispatchTimerProc();
    EXPECT_EQ(alarmWindows("tEIGHT"), 1);
    EXPECT_EQ(form->missWindow(), nullptr);
    deleteAlarmWindows();
}

// A change made within a task's own second must still ring it, even if the dispatcher has already
// passed that second, and must not ring it a second time if it has rung.
TEST_F(MainFormTest, ATaskAddedForTheCurrentSecondRings) {
    write("Config.ini", kLocalServers);
    // Into an empty schedule, and into one whose current second has been examined already.
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty" : "running");
        const QByteArray other = empty ? QByteArray() : task("NINE", "5", "2", "", "0.375");
        // EIGHT is in the file but switched off, so it has no row yet. The task at 09:00 is what
        // keeps the dispatcher's timer running in the second round.
        write("Date.xml", tasks(other + task("EIGHT", "5", "2", "", "0.3333333333333333", "0")));
        clock_.set(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 55)));
        auto form = start();
        EXPECT_EQ(form->timer(TForm1::DispatchTimer).isActive(), !empty);
        clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 5)));
        form->DispatchTimerProc();
        // The manager switches the task on and says so 150 ms into its second.
        clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 150)));
        write("Date.xml", tasks(other + task("EIGHT", "5", "2", "", "0.3333333333333333")));
        form->QzReLoadData();
        // This run is already in the next second, so it rings EIGHT only if the reload made the
        // dispatcher go over 08:00:00 once more.
        clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 1, 5)));
        form->DispatchTimerProc();
        EXPECT_EQ(alarmWindows("tEIGHT"), 1);
        deleteAlarmWindows();
    }
    // A reload in the second of a task that has rung already does not ring it twice.
    write("Date.xml", tasks(task("EIGHT", "5", "2", "", "0.3333333333333333")));
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 55)));
    auto form = start();
    clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 5)));
    form->DispatchTimerProc();
    EXPECT_EQ(alarmWindows("tEIGHT"), 1);
    clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 400)));
    form->QzReLoadData();
    clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 1, 5)));
    form->DispatchTimerProc();
    // The same going over of 08:00:00 must pass by a task that has rung. The total on the next
    // line also catches a second window under another title.
    EXPECT_EQ(alarmWindows("tEIGHT"), 1);
    EXPECT_EQ(alarmWindowsOpen().size(), 1);
    deleteAlarmWindows();
}

TEST_F(MainFormTest, AWakeIntoALaterDayGivesAnEmptyScheduleTheNewDaysRows) {
    write("Config.ini", kLocalServers);
    // Only a Thursday task; Tuesday noon the schedule is empty.
    write("Date.xml", tasks(task("THU", "5", "4", "", "0.3333333333333333") +
                            task("THU7", "5", "4", "", "0.2916666666666667")));
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(12, 0, 0)));
    auto form = start();
    // The table holds Tuesday and Wednesday, and both tasks are due on Thursday.
    ASSERT_TRUE(form->dayTable().empty());
    // Asleep until Thursday 07:59:50: the 07:00 task passed meanwhile, the 08:00 one is ahead.
    clock_.set(QDateTime(QDate(2026, 12, 17), QTime(7, 59, 50)));
    // With an empty table the dispatcher's timer stands still, so no run would ever notice the new
    // day. The notice of the changed clock has to rebuild the table, start the timer and look for
    // what was missed.
    form->clockChanged();
    EXPECT_TRUE(form->timer(TForm1::DispatchTimer).isActive());
    ASSERT_NE(form->missWindow(), nullptr);
    EXPECT_EQ(form->missWindow()->rowCount(), 1);
    clock_.runUntil(QDateTime(QDate(2026, 12, 17), QTime(8, 0, 0, 5)));
    form->DispatchTimerProc();
    EXPECT_EQ(alarmWindows("tTHU"), 1);
    EXPECT_EQ(alarmWindows("tTHU7"), 0);
    deleteAlarmWindows();
    delete form->missWindow();
}

TEST_F(MainFormTest, AMissedOccurrenceStillListedIsNotListedAgainAfterASleep) {
    write("Config.ini", kLocalServers);
    write("Date.xml", tasks(task("WEEK", "5", "2", "", "0.2916666666666667") +
                            task("LATER", "5", "2", "", "0.5")));
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0)));
    auto form = start();
    ASSERT_NE(form->missWindow(), nullptr);
    EXPECT_EQ(form->missWindow()->rowCount(), 1); // WEEK, 07:00
    // Asleep from 09:00 to 13:00: LATER is missed too, WEEK is listed already.
    clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0, 5)));
    form->DispatchTimerProc();
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(13, 0, 0, 5)));
    form->DispatchTimerProc();
    // Two rows and not three: LATER, due at 12:00, is added, while the 07:00 occurrence of WEEK is
    // recognised as the one already listed.
    EXPECT_EQ(form->missWindow()->rowCount(), 2);
    delete form->missWindow();
}

TEST_F(MainFormTest, ABusyThreadFiresEverythingItOwesLate) {
    write("Config.ini", kLocalServers);
    write("Date.xml", tasks(task("B", "1", "", "46371", "0.3340277777777778") + // 08:01
                            task("A", "1", "", "46371", "0.3333333333333333")));
    auto form = start();
    QStringList opened;
    clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 59, 5)));
    form->DispatchTimerProc();
    // Busy (awake) for three minutes: both ring late, and nothing is missed.
    clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 3, 0, 5)));
    form->DispatchTimerProc();
    settle(100); // windows beyond a run's first ones open on the next turns of the loop
    for (TForm2* window : alarmWindowsOpen())
        opened << window->windowTitle();
    // The order of topLevelWidgets() is not fixed, so the titles are sorted before they are
    // compared.
    opened.sort();
    EXPECT_EQ(opened, (QStringList{"tA", "tB"}));
    EXPECT_EQ(form->missWindow(), nullptr);
    deleteAlarmWindows();
}

// An alarm that rings late says its own time, not the minute it was late into.
TEST_F(MainFormTest, ALateAlarmOrBirthdaySpeaksTheTimeItWasDueAt) {
    // The birthday has its own element type and cycle; its set holds month, day and year, and its
    // window makes its own title from the name.
    const struct {
        QByteArray task;
        const char* window;
    } cases[] = {
        {task("A", "1", "", "46371", "0.3333333333333333"), "tA"}, // 08:00
        {task("B", "9", "12-15-1990", "", "0.3333333333333333", "1", "BirthDay"), "tB的生日到了"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        write("Config.ini", kLocalServers);
        QByteArray speaking = c.task;
        // task() has no argument for SpeakTime, so the field is put in just before State. Without
        // it there would be no spoken chain to compare.
        speaking.replace("<State>", "<SpeakTime>1</SpeakTime><State>");
        write("Date.xml", tasks(speaking));
        clock_.set(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 55)));
        auto form = start();
        clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 59, 5)));
        form->DispatchTimerProc();
        // The thread was busy until 08:03:00.
        clock_.runUntil(QDateTime(QDate(2026, 12, 15), QTime(8, 3, 0, 5)));
        form->DispatchTimerProc();
        EXPECT_TRUE(QTest::qWaitFor([] { return !alarmWindowsOpen().isEmpty(); }, 2000));
        EXPECT_EQ(alarmWindows(QString::fromUtf8(c.window)), 1);
        const ClipChain said = form->spokenTime().chain();
        // The chain is the list of sound clips for a time. It must be that of 08:00, when the task
        // was due; the next check shows that 08:03 makes a different chain, without which this
        // match would prove nothing.
        EXPECT_EQ(said, buildClipChain(QTime(8, 0)));
        EXPECT_NE(said, buildClipChain(QTime(8, 3)));
        deleteAlarmWindows();
    }
}

TEST_F(MainFormTest, TheTimeItemSitsAfterSpeakingAndOpensAWindowEachTime) {
    write("Date.xml", MinimalTasks);
    auto form = start();
    ASSERT_TRUE(started_);
    TrayMenu* menu = form->trayMenu();
    const QList<QAction*> items = menu->PopupActionBar1->actions();
    const qsizetype at = items.indexOf(menu->N3);
    // The two assertions keep the neighbours at at - 1 and at + 1 inside the list; a missing entry
    // gives -1 and stops the test here.
    ASSERT_GE(at, 1);
    ASSERT_LT(at + 1, items.size());
    EXPECT_EQ(items[at - 1], menu->N2);
    EXPECT_EQ(items[at + 1], menu->N4);

    const auto timeWindows = [] {
        QList<TForm5*> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* time = qobject_cast<TForm5*>(window); time && time->isVisible())
                windows << time;
        return windows;
    };
    // Two clicks must give two windows; the second does not bring the first one back to the front.
    menu->N3->trigger();
    menu->N3->trigger();
    EXPECT_EQ(timeWindows().size(), 2);
    form.reset(); // the windows go with the main window
    EXPECT_TRUE(timeWindows().isEmpty());
}

TEST_F(MainFormTest, BirthdayReminderKeepsItsTipFontAndLayout) {
    write("Date.xml", MinimalTasks);
    auto form = start();
    ASSERT_TRUE(started_);
    form->BirthDayAlarm(QStringLiteral("欧阳娜娜"), {11, 21, 1985},
                        QDateTime(QDate(2026, 12, 15), QTime(12, 59, 59)), 30, true, 0, -3,
                        QString());
    TForm2* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alarm = qobject_cast<TForm2*>(widget); alarm && alarm->isVisible())
            window = alarm;
    ASSERT_NE(window, nullptr);
    // pixelSize() gives -1 for a font set in points, so this also proves that the size is fixed in
    // pixels.
    EXPECT_EQ(window->Label_BirthTip->font().pixelSize(), 16);
    EXPECT_TRUE(window->Label_BirthTip->font().bold());
    EXPECT_TRUE(window->Memo1->isHidden());
    // These two controls share one place by design and are named as a stacked pair; another
    // overlap still fails.
    test::expectTidyLayout(window, {{QStringLiteral("Panel1"), QStringLiteral("EmbeddedWB1")}});
    delete window;
}

// ---- the manager's notifications ----

// Each schedule build reports the task that does not convert once: the reports count the builds.
TEST_F(MainFormTest, ABurstOfNotificationsRunsEachWorkOnce) {
    write("Config.ini", kLocalServers);
    write("Date.xml",
          tasks(task("BAD", "1", "", "today", "0.375") + task("OK", "5", "2", "", "0.375")));
    auto form = start();
    const qsizetype atStart = errors_.size();
    BusEndpoint& bus = *form->busEndpoint();
    // Sends 30000 calls without a turn of the event loop, as a burst that piles up while the
    // thread is busy.
    for (int i = 0; i < 10000; ++i) {
        bus.QzReLoadData();
        bus.QzReSet();
        bus.QzReTabel();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors_.size() >= atStart + 2; }, 5000));
    // Waits out two more gaps, so that a repeated piece of work would have time to show itself as
    // a further message.
    settle(2 * BusEndpoint::MinimumGapMs);
    EXPECT_EQ(errors_.size(), atStart + 2) << "one reload and one settings read";

    // A reconciliation of the widgets that is due is not put off by the next notification.
    form->QzReTabel();
    // Sleeps without processing events, so the 100 ms timer is overdue but has not fired. The
    // second call must leave it so: remainingTime() is then 0, while a restart would give about
    // 100. A steady stream of notifications would otherwise put the work off for ever.
    QThread::msleep(150);
    form->QzReTabel();
    EXPECT_EQ(form->timer(TForm1::WidgetSyncTimer).remainingTime(), 0);
}

// The memory of a flood's messages goes back to the system once the calls stop, and only then;
// a few calls later do not ask for it again.
TEST_F(MainFormTest, AFloodOfCallsGivesItsMemoryBackOnceItStops) {
    write("Date.xml", MinimalTasks);
    auto form = start();
    int released = 0;
    // The function is shared by the whole process and the replacement refers to a local counter,
    // so the original is kept here and put back at the end.
    const std::function<void()> saved = BusEndpoint::releaseMemory;
    BusEndpoint::releaseMemory = [&] { ++released; };
    BusEndpoint& bus = *form->busEndpoint();
    QElapsedTimer flood;
    flood.start();
    // Each turn sends a quarter of the flood's number of calls, so the threshold is passed within
    // a few turns, and the calls never pause long enough to count as over.
    while (flood.elapsed() < 1500) { // calls keep coming past the first quiet check
        for (int i = 0; i < BusEndpoint::FloodCalls / 4; ++i)
            bus.QzReTabel();
        QCoreApplication::processEvents();
        EXPECT_EQ(released, 0);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return released > 0; }, 3000));
    EXPECT_EQ(released, 1);
    for (int i = 0; i < 100; ++i)
        bus.QzReSet();
    settle(1200);
    EXPECT_EQ(released, 1);
    BusEndpoint::releaseMemory = saved;
}

// Notifications pouring in from another thread, as the bus delivers them, while a task comes
// due: the dispatcher still runs at its second and rings it while they pour in, and the schedule
// is built again a few times a second at most.
TEST_F(MainFormTest, AFloodOfNotificationsNeitherHoldsUpTheDueTaskNorRepeatsTheWork) {
    write("Config.ini", kLocalServers);
    // Enough tasks that every build takes a while.
    QByteArray body = task("EIGHT", "1", "", "46371", "0.3333333333333333");
    // Daily tasks at 12:00: they make each build slower, and none is due in the seconds tested.
    for (int i = 0; i < 300; ++i)
        body += task(("D" + QByteArray::number(i)).constData(), "2", "1", "46300", "0.5");
    write("Date.xml", tasks(body));
    auto form = start();
    BusEndpoint* bus = form->busEndpoint();
    int builds = 0;
    QObject::connect(bus, &BusEndpoint::reloadDataRequested, [&] { ++builds; });

    // Written in one thread and read in the other, hence atomic: stop ends the flood early,
    // flooding tells the test whether it is still going on.
    std::atomic<bool> stop = false, flooding = true;
    QElapsedTimer elapsed;
    elapsed.start();
    std::thread flood([&] {
        // About 20000 a second, for six seconds at most.
        QElapsedTimer running;
        running.start();
        while (!stop && running.elapsed() < 6000) {
            // A queued call is only posted here and runs in the endpoint's own thread, so the
            // flood thread never runs the endpoint's code itself.
            for (int i = 0; i < 20; ++i)
                QMetaObject::invokeMethod(bus, "QzReLoadData", Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        flooding = false;
    });
    QThread::msleep(500); // a backlog waits for the event loop
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(7, 59, 59, 990)));
    form->DispatchTimerProc();
    // Only the clock is moved; the dispatcher is not called by hand this time. Its own timer has
    // to get a turn in the event loop among the waiting notifications.
    clock_.set(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0, 5)));
    bool rangDuringFlood = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Counts the ring only while the calls still come in. The wait also ends once the
            // flood is over, since a ring after that would not show what the test is about.
            rangDuringFlood = alarmWindows("tEIGHT") == 1 && flooding;
            return rangDuringFlood || !flooding;
        },
        10000));
    stop = true;
    // The thread must be joined before this function is left, because destroying a running
    // std::thread ends the program. The checks before this line are therefore EXPECT and not
    // ASSERT, which would return early.
    flood.join();
    settle();
    EXPECT_TRUE(rangDuringFlood);
    EXPECT_GE(builds, 1);
    // One build for each full gap, and one more for the first, which need not wait: a run of four
    // and a half gaps allows five.
    EXPECT_LE(builds, elapsed.elapsed() / BusEndpoint::MinimumGapMs + 1);
    deleteAlarmWindows();
}

TEST_F(MainFormTest, ErrorBoxIsTidyWithTheProgramsLook) {
    setErrorSink({}); // the real box
    // A message with a path, a line number and a reason, long enough to show whether the text fits
    // the box.
    showError(QStringLiteral("任务文件 /home/user/闹钟/Date.xml 第 12 行无法识别：缺少结束标记。"));
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMessageBox*>(widget);
            candidate && candidate->isVisible())
            box = candidate;
    ASSERT_NE(box, nullptr);
    test::expectTidyLayout(box);
    delete box;
}

} // namespace

namespace velmora {
namespace {

TEST_F(MainFormTest, UpdateCheckWaitsOnTimerFiveAndSitsInTheHelpMenu) {
    write("Date.xml", MinimalTasks);
    auto form = start();
    EXPECT_TRUE(form->timer(TForm1::UpdateCheckTimer).isActive());
    const TrayMenu& m = *form->trayMenu();
    // Compares the whole submenu, so an entry added, dropped or moved fails as well.
    EXPECT_EQ(m.N5->actions(), (QList<QAction*>{m.N6, m.N7, m.N8, m.N11}));
}

} // namespace
} // namespace velmora
