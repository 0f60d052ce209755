#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

class RuntimeDir : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }
    QTemporaryDir dir_;
    QByteArray saved_;
};

TEST_F(RuntimeDir, OnlyOneHolderAtATime) {
    const QString name = QStringLiteral("Velmora电脑闹钟任务监控");
    {
        SingleInstance first(name);
        ASSERT_TRUE(first.acquired());
        EXPECT_TRUE(first.lockPath().startsWith(dir_.path()));
        SingleInstance second(name);
        EXPECT_FALSE(second.acquired());
        // Another name is another guard.
        SingleInstance other(QStringLiteral("other"));
        EXPECT_TRUE(other.acquired());
    }
    // Released with its holder.
    SingleInstance again(name);
    EXPECT_TRUE(again.acquired());
}

TEST_F(RuntimeDir, AGuardThatCannotBeMadeDoesNotStopTheProgram) {
    qputenv("XDG_RUNTIME_DIR", (dir_.path() + QStringLiteral("/missing")).toLocal8Bit());
    SingleInstance guard(QStringLiteral("x"));
    EXPECT_TRUE(guard.acquired());
}

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
    EXPECT_EQ(programFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    EXPECT_EQ(programFile(QStringLiteral("Date.xml")), programFolder() + "Date.xml");
}

TEST(Launcher, StartsDetachedWithoutAShell) {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("record"));
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s|' \"$PWD\" \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" args.txt\n");
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Text that a shell would act on arrives as plain arguments.
    ASSERT_TRUE(startDetached(script, {QStringLiteral("-start=auto"), QStringLiteral("a; touch x"),
                                       QStringLiteral("$(id)")}));
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(out) && t.elapsed() < 5000)
        QThread::msleep(10);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QDir(dir.path()).canonicalPath() + "|-start=auto|a; touch x|$(id)|");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
}

TEST(Launcher, MissingProgramReportsFailure) {
    EXPECT_FALSE(startDetached(QStringLiteral("/nonexistent/Tikora")));
    EXPECT_FALSE(openWithDefaultHandler(QString()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
