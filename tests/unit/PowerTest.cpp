// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Power.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <unistd.h>

using namespace velmora;

namespace {

TEST(PowerKind, OnlyZeroToFiveAreKinds) {
    for (int number = 0; number <= 5; ++number) {
        ASSERT_TRUE(powerKindFromNumber(number).has_value()) << number;
        EXPECT_EQ(static_cast<int>(*powerKindFromNumber(number)), number);
    }
    for (int number : {-1, 6, 99, std::numeric_limits<int>::min()})
        EXPECT_FALSE(powerKindFromNumber(number).has_value()) << number;
}

TEST(PowerCommand, EachKindHasItsSystemdCommand) {
    struct Case {
        PowerKind kind;
        QString sessionId;
        PowerCommand expected;
    };
    const Case cases[] = {
        {PowerKind::Shutdown, {}, {"systemctl", {"poweroff"}}},
        {PowerKind::ForcedShutdown, {}, {"systemctl", {"poweroff", "-i"}}},
        {PowerKind::Sleep, {}, {"systemctl", {"suspend"}}},
        {PowerKind::Hibernate, {}, {"systemctl", {"hibernate"}}},
        {PowerKind::Restart, {}, {"systemctl", {"reboot"}}},
        {PowerKind::LogOff, "c2", {"loginctl", {"terminate-session", "c2"}}},
        {PowerKind::LogOff, "17", {"loginctl", {"terminate-session", "17"}}},
        // Without a usable session id nothing is logged off: never all of the user's sessions.
        {PowerKind::LogOff, "", {}},
        {PowerKind::LogOff, "-h", {}},
        {PowerKind::LogOff, "2 3", {}},
        {PowerKind::LogOff, "会话", {}},
    };
    for (const Case& c : cases) {
        const PowerCommand command = powerCommand(c.kind, {c.sessionId});
        EXPECT_EQ(command.program, c.expected.program) << static_cast<int>(c.kind);
        EXPECT_EQ(command.arguments, c.expected.arguments)
            << static_cast<int>(c.kind) << " " << c.sessionId.toStdString() << ": "
            << command.arguments.join(' ').toStdString();
    }
    // The other kinds do not depend on the session.
    EXPECT_EQ(powerCommand(PowerKind::Restart, {QStringLiteral("c2")}),
              powerCommand(PowerKind::Restart, PowerSession{}));
    // A value that is no kind runs nothing.
    EXPECT_EQ(powerCommand(static_cast<PowerKind>(9), {QStringLiteral("c2")}), PowerCommand{});
}

TEST(PowerSession, TheSessionOfAProcessIsReadFromItsScope) {
    const struct {
        const char* cgroup;
        const char* session;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/session-3.scope\n", "3"},
        {"0::/user.slice/user-1000.slice/session-c7.scope/app.slice\n", "c7"},
        {"12:pids:/user.slice\n1:name=systemd:/user.slice/user-1000.slice/session-21.scope\n",
         "21"},
        // A process started by the user's service manager, or outside any login.
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/x.service\n", ""},
        {"0::/\n", ""},
        {"0::/system.slice/session-x y.scope\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sessionFromCgroup(QString::fromUtf8(c.cgroup)), QString::fromUtf8(c.session))
            << c.cgroup;
}

// Every run reaches fakes of systemctl and loginctl that only record their arguments: PATH holds
// nothing but the fakes' folder, and each test makes sure of it before anything runs.
class FakePowerCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The commands' ends arrive through an event loop.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "PowerTest";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        ASSERT_TRUE(dir_.isValid());
        savedPath_ = qgetenv("PATH");
        hadSession_ = qEnvironmentVariableIsSet("XDG_SESSION_ID");
        savedSession_ = qgetenv("XDG_SESSION_ID");
        for (const char* name : {"systemctl", "loginctl"})
            writeFake(QLatin1String(name));
        qputenv("PATH", dir_.path().toLocal8Bit());
    }
    void TearDown() override {
        qputenv("PATH", savedPath_);
        if (hadSession_)
            qputenv("XDG_SESSION_ID", savedSession_);
        else
            qunsetenv("XDG_SESSION_ID");
    }

    // Shell built-ins only: nothing else is in PATH. The arguments are written first, then an
    // empty marker says that they are complete.
    void writeFake(const QString& name) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("#!/bin/sh\n"
                           "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '[%s]\\n' "
                           "\"$a\"; done; } > '%1'\n"
                           "if [ -e '%2' ]; then echo 'Operation inhibited' >&2; exit 1; fi\n")
                .arg(argvPath(), refusePath())
                .toUtf8());
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString argvPath() const { return dir_.filePath(QStringLiteral("argv.txt")); }
    // While this file exists the fakes refuse, as systemd does behind an inhibitor.
    QString refusePath() const { return dir_.filePath(QStringLiteral("refuse")); }

    // Runs a kind, waits for its end, and returns what the fake that ran recorded: its own path,
    // then each argument.
    QStringList run(PowerKind kind, PowerOutcome* outcome = nullptr) {
        QFile::remove(argvPath());
        const PowerOutcome ended = runAndWait(kind);
        EXPECT_TRUE(ended.ok) << ended.message.toStdString();
        if (outcome)
            *outcome = ended;
        QFile file(argvPath());
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<nothing ran>")};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static PowerOutcome runAndWait(PowerKind kind) {
        std::optional<PowerOutcome> ended;
        runPowerAction(kind, [&ended](const PowerOutcome& outcome) { ended = outcome; });
        QElapsedTimer waited;
        waited.start();
        while (!ended && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return ended.value_or(PowerOutcome{false, QStringLiteral("<no answer>")});
    }

    QTemporaryDir dir_;
    QByteArray savedPath_;
    QByteArray savedSession_;
    bool hadSession_ = false;
};

TEST_F(FakePowerCommands, EachKindStartsItsCommandFromPathWithExactlyItsArguments) {
    // Only the fakes can be reached.
    ASSERT_EQ(qgetenv("PATH"), dir_.path().toLocal8Bit());
    ASSERT_EQ(QStandardPaths::findExecutable(QStringLiteral("systemctl")),
              dir_.filePath(QStringLiteral("systemctl")));
    ASSERT_EQ(QStandardPaths::findExecutable(QStringLiteral("loginctl")),
              dir_.filePath(QStringLiteral("loginctl")));

    const QString systemctl = dir_.filePath(QStringLiteral("systemctl"));
    const QString loginctl = dir_.filePath(QStringLiteral("loginctl"));
    qputenv("XDG_SESSION_ID", "c7");
    EXPECT_EQ(run(PowerKind::Shutdown), QStringList({systemctl, "[poweroff]"}));
    EXPECT_EQ(run(PowerKind::ForcedShutdown), QStringList({systemctl, "[poweroff]", "[-i]"}));
    EXPECT_EQ(run(PowerKind::Sleep), QStringList({systemctl, "[suspend]"}));
    EXPECT_EQ(run(PowerKind::Hibernate), QStringList({systemctl, "[hibernate]"}));
    EXPECT_EQ(run(PowerKind::Restart), QStringList({systemctl, "[reboot]"}));
    EXPECT_EQ(run(PowerKind::LogOff), QStringList({loginctl, "[terminate-session]", "[c7]"}));
}

TEST_F(FakePowerCommands, ARefusedCommandIsReportedWithItsMessage) {
    QFile(refusePath()).open(QIODevice::WriteOnly);
    const PowerOutcome outcome = runAndWait(PowerKind::Shutdown);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("Operation inhibited")))
        << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("systemctl poweroff")));
}

// A command that is there but cannot start is named with the reason in Chinese, never with the C
// library's English.
TEST_F(FakePowerCommands, ACommandThatCannotStartSaysWhyInChinese) {
    QFile script(dir_.filePath(QStringLiteral("systemctl")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/no/such/shell\nexit 0\n");
    script.close();
    const PowerOutcome outcome = runAndWait(PowerKind::Sleep);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(
        outcome.message,
        QStringLiteral("systemctl suspend 无法启动：它的解释器 /no/such/shell 不存在或不能运行"));
}

TEST_F(FakePowerCommands, NothingStartsWhenTheCommandIsNotInPathOrNoSessionIsKnown) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    qputenv("PATH", empty.path().toLocal8Bit());
    qputenv("XDG_SESSION_ID", "c7");
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty());
    for (int number = 0; number <= 5; ++number) {
        const PowerOutcome outcome = runAndWait(static_cast<PowerKind>(number));
        EXPECT_FALSE(outcome.ok) << number;
        EXPECT_FALSE(outcome.message.isEmpty()) << number;
    }
    EXPECT_FALSE(runAndWait(static_cast<PowerKind>(9)).ok);
    qputenv("PATH", dir_.path().toLocal8Bit());
    // Without a session id from the environment, only this process's own session is logged
    // off; a process outside any login session logs off nothing.
    qunsetenv("XDG_SESSION_ID");
    if (currentPowerSession().sessionId.isEmpty()) {
        EXPECT_FALSE(runAndWait(PowerKind::LogOff).ok);
        EXPECT_FALSE(QFile::exists(argvPath()));
    }
}

} // namespace
