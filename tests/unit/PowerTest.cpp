#include "platform/Power.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <limits>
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
    const PowerSession session{QStringLiteral("c2"), 1000};
    const Case cases[] = {
        {PowerKind::Shutdown, {}, {"systemctl", {"poweroff"}}},
        {PowerKind::ForcedShutdown, {}, {"systemctl", {"poweroff", "-i"}}},
        {PowerKind::Sleep, {}, {"systemctl", {"suspend"}}},
        {PowerKind::Hibernate, {}, {"systemctl", {"hibernate"}}},
        {PowerKind::Restart, {}, {"systemctl", {"reboot"}}},
        {PowerKind::LogOff, "c2", {"loginctl", {"terminate-session", "c2"}}},
        {PowerKind::LogOff, "17", {"loginctl", {"terminate-session", "17"}}},
        // Without a usable session id the user's sessions end.
        {PowerKind::LogOff, "", {"loginctl", {"terminate-user", "1000"}}},
        {PowerKind::LogOff, "-h", {"loginctl", {"terminate-user", "1000"}}},
        {PowerKind::LogOff, "2 3", {"loginctl", {"terminate-user", "1000"}}},
        {PowerKind::LogOff, "会话", {"loginctl", {"terminate-user", "1000"}}},
    };
    for (const Case& c : cases) {
        const PowerCommand command = powerCommand(c.kind, {c.sessionId, session.userId});
        EXPECT_EQ(command.program, c.expected.program) << static_cast<int>(c.kind);
        EXPECT_EQ(command.arguments, c.expected.arguments)
            << static_cast<int>(c.kind) << " " << c.sessionId.toStdString() << ": "
            << command.arguments.join(' ').toStdString();
    }
    // The other kinds do not depend on the session.
    EXPECT_EQ(powerCommand(PowerKind::Restart, session),
              powerCommand(PowerKind::Restart, PowerSession{}));
    // A value that is no kind runs nothing.
    EXPECT_EQ(powerCommand(static_cast<PowerKind>(9), session), PowerCommand{});
}

// Every run reaches fakes of systemctl and loginctl that only record their arguments: PATH holds
// nothing but the fakes' folder, and each test makes sure of it before anything runs.
class FakePowerCommands : public ::testing::Test {
protected:
    void SetUp() override {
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
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '[%s]\\n' "
                                  "\"$a\"; done; } > '%1'\n"
                                  ": > '%2'\n")
                       .arg(argvPath(), donePath())
                       .toUtf8());
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString argvPath() const { return dir_.filePath(QStringLiteral("argv.txt")); }
    QString donePath() const { return dir_.filePath(QStringLiteral("done")); }

    // Runs a kind and returns what the fake that ran recorded: its own path, then each argument.
    QStringList run(PowerKind kind) {
        QFile::remove(argvPath());
        QFile::remove(donePath());
        EXPECT_TRUE(runPowerAction(kind));
        for (int i = 0; i < 1000 && !QFile::exists(donePath()); ++i)
            QThread::msleep(10);
        QFile file(argvPath());
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<nothing ran>")};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
    qunsetenv("XDG_SESSION_ID");
    EXPECT_EQ(run(PowerKind::LogOff),
              QStringList({loginctl, "[terminate-user]", QStringLiteral("[%1]").arg(::getuid())}));
}

TEST_F(FakePowerCommands, NothingStartsWhenTheCommandIsNotInPath) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    qputenv("PATH", empty.path().toLocal8Bit());
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty());
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("loginctl")).isEmpty());
    for (int number = 0; number <= 5; ++number)
        EXPECT_FALSE(runPowerAction(static_cast<PowerKind>(number))) << number;
    EXPECT_FALSE(QFile::exists(argvPath()));
}

TEST_F(FakePowerCommands, AValueThatIsNoKindStartsNothing) {
    ASSERT_EQ(QStandardPaths::findExecutable(QStringLiteral("loginctl")),
              dir_.filePath(QStringLiteral("loginctl")));
    EXPECT_FALSE(runPowerAction(static_cast<PowerKind>(9)));
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(donePath()));
}

} // namespace
