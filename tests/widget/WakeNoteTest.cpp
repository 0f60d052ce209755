// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Why this machine cannot wake for a task, found out before anything is tried: every obstacle
// on its own (the wake clock, logind on the system bus, pkexec, the helper, polkit's action for
// this very helper), and the task dialog saying it beside "唤醒电脑", which stays usable. Every
// place is the test's own: a folder of files and a private system bus with a stand-in logind.

#include "PrivateSystemBus.h"
#include "manager/TaskDialog.h"
#include "platform/Clock.h"
#include "platform/WakeCheck.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace velmora;

namespace {

// writePolicy() puts the action's id in place of %1 and the helper's path in place of %2.
const char* const Policy = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE policyconfig PUBLIC "-//freedesktop//DTD PolicyKit Policy Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/PolicyKit/1/policyconfig.dtd">
<policyconfig>
  <vendor>Velmora</vendor>
  <action id="%1">
    <description>Wake the computer from sleep for an alarm</description>
    <defaults><allow_active>yes</allow_active></defaults>
    <annotate key="org.freedesktop.policykit.exec.path">%2</annotate>
  </action>
</policyconfig>
)";

// Truncating lets a test replace a file that Machine has already written, with nothing of a longer
// old text left behind.
void write(const QString& file, const QByteArray& text) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

void writeProgram(const QString& file) {
    write(file, "#!/bin/sh\nexit 0\n");
    // A newly written file is not executable, and a helper without that permission counts as no
    // helper.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A machine on which waking works, in a folder: a helper beside the program, pkexec, a clock
// with a wake alarm and polkit's action for that helper; logind on the given bus.
struct Machine {
    Machine(const QString& busAddress) {
        // EXPECT and not ASSERT, because a fatal assertion returns from its function, which
        // googletest does not allow in a constructor.
        EXPECT_TRUE(dir.isValid());
        for (const char* folder : {"program", "bin", "actions", "rtc"})
            EXPECT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(folder)));
        writeProgram(path("program/velmora-wakealarm"));
        writeProgram(path("bin/pkexec")); // never run: only looked for
        write(path("rtc/wakealarm"), "");
        // The action has to name the same path as places.helper below; a different one is reported
        // as NoPolicy.
        writePolicy(QStringLiteral("com.velmora.wakealarm"), path("program/velmora-wakealarm"));
        places.helper = path("program/velmora-wakealarm");
        places.policyFolder = path("actions");
        places.wakeAlarm = path("rtc/wakealarm");
        places.systemBus = busAddress;
        places.searchPath = path("bin");
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The file name is the same whatever the action, so a second call replaces the first action
    // and does not add another.
    void writePolicy(const QString& action, const QString& helper) const {
        write(path("actions/com.velmora.wakealarm.policy"),
              QString::fromLatin1(Policy).arg(action, helper).toUtf8());
    }

    // The folder is deleted with the Machine, so a copy of places is of use only while its Machine
    // lives.
    QTemporaryDir dir;
    WakeCheckPlaces places;
};

class WakeNoteTest : public ::testing::Test {
protected:
    // One logind serves the whole suite. googletest runs this before it builds the first fixture,
    // so machine_ can read the address when it is initialised.
    static void SetUpTestSuite() { logind_ = std::make_unique<test::StandInLogind>(); }
    static void TearDownTestSuite() { logind_.reset(); }
    // The places are shared by all dialogs, so they are reset here, or a later test would look
    // into a folder that is gone.
    void TearDown() override { TaskDialog::wakeCheckPlaces().reset(); }

    static inline std::unique_ptr<test::StandInLogind> logind_;
    Machine machine_{logind_->address()};
};

TEST_F(WakeNoteTest, EachObstacleIsFoundOnItsOwn) {
    test::PrivateBus empty; // a system bus on which nobody is logind
    ASSERT_TRUE(empty.running());
    struct Case {
        const char* name;
        // A case may damage the files of the machine or point a place elsewhere; the places it
        // gets are a copy that belongs to that case.
        std::function<void(Machine&, WakeCheckPlaces&)> change;
        // Compared as a vector, so the order counts as well: clock, logind, then policy in the
        // last case.
        std::vector<WakeObstacle> expected;
    };
    const Case cases[] = {
        {"everything there", [](Machine&, WakeCheckPlaces&) {}, {}},
        {"helper reached through a link",
         [](Machine& t, WakeCheckPlaces& p) {
             // The link is to the folder, so the helper's path differs from the one in the action
             // while the file is the same. No obstacle is expected, so the two must be matched by
             // file and not by spelling.
             ASSERT_TRUE(QFile::link(t.path("program"), t.path("linked")));
             p.helper = t.path("linked/velmora-wakealarm");
         },
         {}},
        {"no wake alarm on the clock",
         [](Machine& t, WakeCheckPlaces&) { QFile::remove(t.path("rtc/wakealarm")); },
         {WakeObstacle::NoWakeClock}},
        {"nobody is logind",
         [&empty](Machine&, WakeCheckPlaces& p) { p.systemBus = empty.address(); },
         {WakeObstacle::NoLogind}},
        {"no system bus at all",
         [](Machine& t, WakeCheckPlaces& p) {
             // No socket exists at this path, so connecting fails, which counts the same as a bus
             // without logind.
             p.systemBus = QStringLiteral("unix:path=") + t.path("no-bus");
         },
         {WakeObstacle::NoLogind}},
        {"no pkexec",
         [](Machine& t, WakeCheckPlaces&) { QFile::remove(t.path("bin/pkexec")); },
         {WakeObstacle::NoPkexec}},
        {"no helper (its action is not asked about)",
         [](Machine& t, WakeCheckPlaces&) { QFile::remove(t.path("program/velmora-wakealarm")); },
         {WakeObstacle::NoHelper}},
        {"helper not executable",
         [](Machine& t, WakeCheckPlaces&) {
             // The file is still there but cannot be run, and the result is the same as for a
             // helper that is absent.
             QFile::setPermissions(t.path("program/velmora-wakealarm"), QFile::ReadOwner);
         },
         {WakeObstacle::NoHelper}},
        {"no action installed",
         [](Machine& t, WakeCheckPlaces&) {
             QFile::remove(t.path("actions/com.velmora.wakealarm.policy"));
         },
         {WakeObstacle::NoPolicy}},
        {"the action names the installed helper, not this copy",
         [](Machine& t, WakeCheckPlaces&) {
             // The id is right and the path is not; the next case turns this round. An action
             // counts only when both fit.
             t.writePolicy(QStringLiteral("com.velmora.wakealarm"),
                           QStringLiteral("/usr/lib/velmora/velmora-wakealarm"));
         },
         {WakeObstacle::NoPolicy}},
        {"the path under another action",
         [](Machine& t, WakeCheckPlaces&) {
             t.writePolicy(QStringLiteral("org.example.other"),
                           t.path("program/velmora-wakealarm"));
         },
         {WakeObstacle::NoPolicy}},
        {"an action file that is not XML",
         [](Machine& t, WakeCheckPlaces&) {
             // XML that breaks off is treated as no action at all, not as an error of its own.
             write(t.path("actions/com.velmora.wakealarm.policy"), "<policyconfig><action");
         },
         {WakeObstacle::NoPolicy}},
        {"a portable folder on a machine without either",
         [&empty](Machine& t, WakeCheckPlaces& p) {
             // The helper and pkexec are left in place, so exactly these three obstacles remain.
             QFile::remove(t.path("rtc/wakealarm"));
             QFile::remove(t.path("actions/com.velmora.wakealarm.policy"));
             p.systemBus = empty.address();
         },
         {WakeObstacle::NoWakeClock, WakeObstacle::NoLogind, WakeObstacle::NoPolicy}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh machine for each case, so that a file removed by one is back for the next.
        Machine machine(logind_->address());
        WakeCheckPlaces places = machine.places;
        c.change(machine, places);
        EXPECT_EQ(wakeObstacles(places), c.expected);
    }
}

TEST_F(WakeNoteTest, TheTextNamesWhatIsMissingInChinese) {
    machine_.places.wakeAlarm = QStringLiteral("/nowhere/wakealarm");
    // The obstacles are handed in, so nothing is looked up here; the places only supply the path
    // that the text quotes. Two are given so that the separator between them shows.
    const QString text =
        wakeObstaclesText({WakeObstacle::NoWakeClock, WakeObstacle::NoPolicy}, machine_.places);
    EXPECT_TRUE(text.contains(QStringLiteral("硬件时钟不支持定时唤醒（没有 /nowhere/wakealarm）")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("；"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("polkit 授权"))) << text.toStdString();
    EXPECT_TRUE(wakeObstaclesText({}, machine_.places).isEmpty());
}

TEST_F(WakeNoteTest, TheTaskDialogSaysWhyBesideTheFlagWhichStaysUsable) {
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(7, 0)));
    const QString file = machine_.path("Date.xml");
    write(file, "<?xml version=\"1.0\"?><Date/>");

    // A portable folder: the helper is there, polkit has no action for it.
    QFile::remove(machine_.path("actions/com.velmora.wakealarm.policy"));
    // Set before the dialog is built, so that its check looks at this machine and not at the real
    // one.
    TaskDialog::wakeCheckPlaces() = machine_.places;
    TaskDialog dialog(file, clock, TaskDialog::Mode::Create);
    dialog.show();
    // The answer arrives through the event loop, so the note is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.wakeNoteText().isEmpty(); }, 5000));
    EXPECT_EQ(dialog.wakeNoteText(), QStringLiteral("这台电脑不能被唤醒：") +
                                         wakeObstacleText(WakeObstacle::NoPolicy, machine_.places));
    auto* box = dialog.findChild<QCheckBox*>(QStringLiteral("wakeCheck"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEnabled());
    // The obstacle only informs: the flag can still be set and reaches the task.
    box->setChecked(true);
    EXPECT_TRUE(dialog.task().wake);

    // Where nothing stands in the way, nothing is said.
    machine_.writePolicy(QStringLiteral("com.velmora.wakealarm"), machine_.places.helper);
    // The places set above need no change, since they name the same folder, where the action is
    // now back.
    TaskDialog fine(file, clock, TaskDialog::Mode::Create);
    fine.show();
    bool answered = false;
    // An empty note looks the same before and after the dialog's check, so a second check with a
    // callback shows when an answer has had time to come.
    checkWake(&fine, machine_.places, [&](const QString&) { answered = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    QTest::qWait(50); // the dialog's own answer was asked for first
    EXPECT_TRUE(fine.wakeNoteText().isEmpty()) << fine.wakeNoteText().toStdString();
}

TEST_F(WakeNoteTest, AnAnswerForAClosedDialogIsDropped) {
    bool answered = false;
    bool other = false;
    {
        // Destroyed at the end of this block, before any events are processed, so the check is
        // still open when its context goes.
        QObject context;
        checkWake(&context, machine_.places, [&](const QString&) { answered = true; });
    }
    QObject alive;
    // Asked for after the dropped check, so once this answer is in and a further 50 ms have
    // passed, the first would have shown itself. Both flags outlive the contexts, so a late call
    // would be seen.
    checkWake(&alive, machine_.places, [&](const QString&) { other = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return other; }, 5000));
    QTest::qWait(50);
    EXPECT_FALSE(answered);
}

} // namespace
