// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Running the wake alarm helper through pkexec, with a fake pkexec that records its arguments and
// ends as each case says: what is asked, and how each way of failing is told to the user.

#include "platform/WakeAlarm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace velmora;

namespace {

// Every run reaches a fake pkexec first in PATH.
class WakeAlarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The helper's end arrives through an event loop.
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps references to argc and argv, so they must live as long as it
            // does. It is static because one instance serves the tests of the whole process.
            static int argc = 1;
            static char name[] = "WakeAlarmTest";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        ASSERT_TRUE(dir_.isValid());
        // PATH belongs to the process, so TearDown puts the old value back for the tests that
        // follow.
        savedPath_ = qgetenv("PATH");
        // Only the fake and the shell's tools: never the real pkexec.
        qputenv("PATH", (dir_.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"))
                            .toLocal8Bit());
        // The helper only has to exist and be executable. It ends with 99, so a run that reached
        // it past the fake could not pass for a success.
        writeProgram(helper(), "#!/bin/sh\nexit 99\n");
    }
    void TearDown() override { qputenv("PATH", savedPath_); }

    QString helper() const { return dir_.filePath(QStringLiteral("velmora-wakealarm")); }
    QString argvPath() const { return dir_.filePath(QStringLiteral("argv.txt")); }

    static void writeProgram(const QString& path, const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        // Closed before anything runs it: Linux refuses to execute a file that is still open for
        // writing.
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // A pkexec that records each argument on a line of its own, then runs `then`.
    void fakePkexec(const QString& then) {
        // Removes the arguments of an earlier run, so recorded() cannot mistake them for those of
        // the next one.
        QFile::remove(argvPath());
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // The quoted "$@" keeps an argument with blanks on one line. Both values go into a single
        // arg() call, so a % in the first is not taken for a place marker.
        writeProgram(bin + QStringLiteral("/pkexec"),
                     QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                    "'%1'\n%2\n")
                         .arg(argvPath(), then));
    }
    // A missing file gives a marker instead of an empty list, which tells "pkexec never ran" from
    // "ran without arguments".
    QStringList recorded() const {
        QFile file(argvPath());
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<nothing ran>")};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Turns the callback into a return value by running the event loop until the outcome arrives.
    // A callback made at once, inside start(), works as well, as the loop is then skipped.
    static WakeAlarmOutcome
    wait(const std::function<void(const std::function<void(const WakeAlarmOutcome&)>&)>& start) {
        std::optional<WakeAlarmOutcome> ended;
        start([&ended](const WakeAlarmOutcome& outcome) { ended = outcome; });
        QElapsedTimer waited;
        waited.start();
        // Ten seconds leave ample room for the hanging case, which the code under test ends after
        // two.
        while (!ended && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return ended.value_or(WakeAlarmOutcome{false, QStringLiteral("<no answer>")});
    }
    WakeAlarmOutcome set(qint64 epoch) {
        return wait([&](const auto& done) { setWakeAlarm(helper(), epoch, done); });
    }

    QTemporaryDir dir_;
    QByteArray savedPath_;
};

TEST_F(WakeAlarmTest, AsksTheHelperThroughPkexecForExactlySetOrClear) {
    fakePkexec(QStringLiteral("exit 0"));
    EXPECT_TRUE(set(1797993000).ok);
    EXPECT_EQ(recorded(), QStringList({helper(), "set", "1797993000"}));
    EXPECT_TRUE(wait([&](const auto& done) { clearWakeAlarm(helper(), 1797993000, done); }).ok);
    // The fake's redirection truncates argv.txt on each run, so this list holds the second call
    // alone.
    EXPECT_EQ(recorded(), QStringList({helper(), "clear", "1797993000"}));
}

TEST_F(WakeAlarmTest, EachFailureIsToldInTheUsersWords) {
    struct Case {
        const char* name;
        const char* then; // what the fake pkexec does after recording
        const char16_t* says;
        bool timedOut;
    };
    // The exit status picks the message: 126 and 127 read as not permitted, 2 as refused
    // arguments, and 3 passes on what the helper wrote to stderr. "exec sleep" replaces the shell,
    // so stopping the process stops the sleep itself and leaves no child behind.
    const Case cases[] = {
        {"not authorised", "echo 'Not authorized' >&2; exit 127", u"系统没有允许运行唤醒助手",
         false},
        {"dismissed", "exit 126", u"系统没有允许运行唤醒助手", false},
        {"no wake alarm", "echo 'cannot set the wake alarm: No such file' >&2; exit 3",
         u"无法写入硬件时钟的唤醒时间：cannot set the wake alarm: No such file", false},
        {"refused arguments", "exit 2", u"唤醒助手拒绝了请求（退出状态 2）", false},
        {"killed", "kill -9 $$", u"唤醒助手意外终止", false},
        {"hangs", "exec sleep 30", u"唤醒助手在 2 秒内没有完成", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakePkexec(QString::fromLatin1(c.then));
        const WakeAlarmOutcome outcome = set(1797993000);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.problem.contains(QString::fromUtf16(c.says)))
            << outcome.problem.toStdString();
        // Only the hanging case may set timedOut; a killed helper is a failure of another kind.
        EXPECT_EQ(outcome.timedOut, c.timedOut);
    }
}

TEST_F(WakeAlarmTest, APkexecThatCannotStartSaysWhyInChinese) {
    fakePkexec(QStringLiteral("exit 0"));
    // The file is found and is executable, so the lookup in PATH succeeds and the start itself
    // fails, on the missing interpreter.
    writeProgram(dir_.filePath(QStringLiteral("bin/pkexec")), QStringLiteral("#!/no/such/shell\n"));
    const WakeAlarmOutcome outcome = set(1797993000);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.problem,
              QStringLiteral("无法启动 pkexec：它的解释器 /no/such/shell 不存在或不能运行"));
}

TEST_F(WakeAlarmTest, NothingRunsWithoutPkexecOrWithoutTheHelper) {
    // No pkexec in PATH at all.
    EXPECT_TRUE(set(1797993000).problem.contains(u"找不到 pkexec"));
    fakePkexec(QStringLiteral("exit 0"));
    QFile::remove(helper());
    const WakeAlarmOutcome outcome = set(1797993000);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.problem.contains(u"没有安装")) << outcome.problem.toStdString();
    // The helper is looked for before pkexec is started, so the user is not asked for a password
    // in vain.
    EXPECT_EQ(recorded(), QStringList({"<nothing ran>"}));
}

} // namespace
