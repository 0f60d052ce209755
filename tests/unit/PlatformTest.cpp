// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Launcher.h"
#include "platform/ProgramFolder.h"
#include "platform/SessionBus.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velmora;

namespace {

// Exercises the process-level helpers on real files, child processes and environment variables:
// the single-instance lock, the program folder, starting and opening things, and the choice of
// session bus address. The tests steer the code through variables that belong to the whole
// process, so the old values are saved first and written back at the end. Started programs run
// detached, and what they did is read from files they leave in temporary folders, polled up to a
// deadline. This fixture gives the lock tests an empty runtime folder and a separate fallback.
class RuntimeDir : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }
    // Ends in a slash because the lock's file name is appended to it directly.
    QString fallback() const { return fallback_.path() + QLatin1Char('/'); }
    QTemporaryDir dir_;
    QTemporaryDir fallback_;
    QByteArray saved_;
};

TEST_F(RuntimeDir, OnlyOneHolderAtATime) {
    const QString name = QStringLiteral("Velmora电脑闹钟任务监控");
    {
        SingleInstance first(name, fallback());
        ASSERT_TRUE(first.acquired());
        EXPECT_TRUE(first.lockPath().startsWith(dir_.path()));
        // Refused although it is in the same process: the lock belongs to the object, not to the
        // process.
        SingleInstance second(name, fallback());
        EXPECT_FALSE(second.acquired());
        // Another name is another guard.
        SingleInstance other(QStringLiteral("other"), fallback());
        EXPECT_TRUE(other.acquired());
    }
    // Released with its holder.
    SingleInstance again(name, fallback());
    EXPECT_TRUE(again.acquired());
}

TEST_F(RuntimeDir, AGuardThatCannotBeMadeDoesNotStopTheProgram) {
    // Set, but naming a folder that does not exist, unlike the unset variable in the next test.
    // acquired() must still be true so that the program goes on.
    qputenv("XDG_RUNTIME_DIR", (dir_.path() + QStringLiteral("/missing")).toLocal8Bit());
    SingleInstance guard(QStringLiteral("x"), fallback());
    EXPECT_TRUE(guard.acquired());
}

// Without a runtime folder the lock lies in the user's data folder, never beside the programs
// (which a package install keeps read-only).
TEST_F(RuntimeDir, WithoutARuntimeFolderTheLockLiesInTheFallbackFolder) {
    qunsetenv("XDG_RUNTIME_DIR");
    SingleInstance first(QStringLiteral("x"), fallback());
    ASSERT_TRUE(first.acquired());
    EXPECT_EQ(first.lockPath(), fallback() + QStringLiteral("x.lock"));
    EXPECT_TRUE(QFileInfo::exists(first.lockPath()));
    // The refused guard is a temporary that dies at once, while first still holds the lock.
    EXPECT_FALSE(SingleInstance(QStringLiteral("x"), fallback()).acquired());
}

TEST(ProgramFolder, IsTheFolderOfTheRunningExecutable) {
    // The folder ends in a slash, so programFile can simply append the name.
    EXPECT_EQ(programFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    EXPECT_EQ(programFile(QStringLiteral("Date.xml")), programFolder() + "Date.xml");
}

TEST(Launcher, StartsDetachedWithoutAShell) {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("record"));
    const QString out = dir.filePath(QStringLiteral("args.txt"));
    {
        // The inner scope closes the file before the start: its bytes must be written out, and
        // Linux refuses to execute a file that is open for writing.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes the working folder and each argument, every one followed by a bar. The temporary
        // file lies beside the script, but args.txt is relative, so it turns up where the test
        // looks only if the script was started in its own folder. The rename makes it appear
        // complete, never half written.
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
    // The shell reports its folder with symbolic links resolved, so the expected path is made
    // canonical too.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QDir(dir.path()).canonicalPath() + "|-start=auto|a; touch x|$(id)|");
    // A shell acting on the second argument would have run touch and left x in the working folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
}

TEST(Launcher, MissingProgramReportsFailure) {
    EXPECT_FALSE(startDetached(QStringLiteral("/nonexistent/Tikora")));
    EXPECT_FALSE(openWithDefaultHandler(QString()));
}

// A stand-in for the desktop's handler, first in PATH: records what it was given, and finds
// no program for names with "nohandler" in them.
class DesktopHandler : public ::testing::Test {
protected:
    void SetUp() override {
        savedPath_ = qgetenv("PATH");
        QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
        // The argument is recorded before the exit status is chosen, so failed calls are seen as
        // well. failsnow and closedlater both leave with status 4; only the two seconds of sleep
        // tell them apart, so openTarget has to go by how long the handler ran.
        write(QStringLiteral("bin/xdg-open"),
              "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + record().toUtf8() +
                  "\"\ncase \"$1\" in *nohandler*) exit 3;; *failsnow*) exit 4;;\n"
                  "*closedlater*) sleep 2; exit 4;; esac\nexit 0\n",
              true);
        // The old PATH stays behind the new folder, as the scripts still need touch and sleep from
        // it.
        qputenv("PATH", dir_.filePath(QStringLiteral("bin")).toUtf8() + ":" + savedPath_);
    }
    void TearDown() override { qputenv("PATH", savedPath_); }

    QString write(const QString& name, const QByteArray& bytes, bool executable) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QFile::setPermissions(path, permissions);
        return path;
    }
    QString record() const { return dir_.filePath(QStringLiteral("handled.txt")); }
    QStringList handled() const {
        QFile f(record());
        // The record is first made by a call to the handler, so no file means no calls.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Runs the event loop while it polls, since openTarget reports through it. The condition is
    // evaluated repeatedly, once more after the deadline; one that is always false makes this a
    // plain pause with events.
    static bool waitFor(const std::function<bool()>& done, int millis = 5000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < millis) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return done();
    }

    QTemporaryDir dir_;
    QByteArray savedPath_;
};

TEST_F(DesktopHandler, WhatAFileHoldsDecidesWhetherItRunsNotItsExecutableBit) {
    const QString script = write(QStringLiteral("run.sh"), "#!/bin/sh\nexit 0\n", true);
    const QString plainScript = write(QStringLiteral("plain.sh"), "#!/bin/sh\nexit 0\n", false);
    const QString text = write(QStringLiteral("报告 1.txt"), "meeting at eight\n", true);
    const QString picture = write(QStringLiteral("photo.jpg"), "\xff\xd8\xff\xe0JFIF", true);
    const QString empty = write(QStringLiteral("empty"), {}, true);
    const struct {
        QString target;
        OpenKind kind;
    } cases[] = {
        {QCoreApplication::applicationFilePath(), OpenKind::Program}, // an ELF executable
        {script, OpenKind::Program},
        {plainScript, OpenKind::Document},
        {text, OpenKind::Document},
        {picture, OpenKind::Document},
        {empty, OpenKind::Document},
        {dir_.path(), OpenKind::Document},
        {QStringLiteral("https://example.com/a b"), OpenKind::Address},
        {QStringLiteral("www.example.com"), OpenKind::Address},
        {dir_.filePath(QStringLiteral("gone.doc")), OpenKind::Missing},
        {QString(), OpenKind::Missing},
        {QStringLiteral("  "), OpenKind::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(openKindOf(c.target), c.kind);
    }
}

TEST_F(DesktopHandler, ADocumentWithTheExecutableBitOpensInItsProgram) {
    const QString text = write(QStringLiteral("报告 1.txt"), "meeting at eight\n", true);
    EXPECT_TRUE(openWithDefaultHandler(text));
    ASSERT_TRUE(waitFor([&] { return !handled().isEmpty(); }));
    // The handler is given a percent-encoded file URL, not a path: the space in the name arrives
    // as %20.
    EXPECT_EQ(handled(), QStringList{QUrl::fromLocalFile(text).toString(QUrl::FullyEncoded)});
}

TEST_F(DesktopHandler, AScriptRunsDirectlyAndNothingGoesToTheHandler) {
    const QString marker = dir_.filePath(QStringLiteral("ran"));
    const QString script =
        write(QStringLiteral("job.sh"), "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n", true);
    QObject context;
    int told = 0;
    // The callback is for failures alone, so told stays 0; the marker file proves that the script
    // ran.
    openTarget(script, &context, [&](const QString&) { ++told; });
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(marker); }));
    EXPECT_TRUE(handled().isEmpty());
    EXPECT_EQ(told, 0);
}

TEST_F(DesktopHandler, WhatNothingCouldOpenIsToldOnceAndWhatOpenedIsNot) {
    const QString good = write(QStringLiteral("notes.txt"), "text\n", false);
    const QString noHandler = write(QStringLiteral("data.nohandler"), "text\n", true);
    // Has the executable bit and a #! line, so it is started directly, and the start itself fails
    // for want of the interpreter.
    const QString badScript =
        write(QStringLiteral("broken.sh"), "#!/nonexistent/interpreter\n", true);
    const QString gone = dir_.filePath(QStringLiteral("gone.doc"));
    // The handler fails at once; or it opened the file in a program it waited for, whose
    // window was ended by a signal later.
    const QString failsNow = write(QStringLiteral("a.failsnow"), "text\n", false);
    const QString closedLater = write(QStringLiteral("report.closedlater"), "text\n", false);
    const struct {
        QString target;
        int told;
    } cases[] = {{good, 0},      {noHandler, 1}, {failsNow, 1}, {closedLater, 0},
                 {badScript, 1}, {gone, 1},      {QString(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        QObject context;
        QStringList messages;
        // The record grows over all the cases, so a new call shows only as an increase.
        const qsizetype handledBefore = handled().size();
        openTarget(c.target, &context, [&](const QString& m) { messages << m; });
        // Even a missing file or an empty target, which could be refused at once, must not call
        // back from inside openTarget.
        EXPECT_TRUE(messages.isEmpty()) << "told through the event loop";
        // Just these four go to the handler; waiting for a record of the others would run into the
        // deadline.
        if (c.target == good || c.target == noHandler || c.target == failsNow ||
            c.target == closedLater) {
            ASSERT_TRUE(waitFor([&] { return handled().size() > handledBefore; }));
        }
        // An expected message ends the wait early. Silence has to be waited out: 2800 ms for
        // closedLater outlasts its two seconds of sleep, so its late failure has happened by the
        // time the messages are counted.
        waitFor([&] { return !messages.isEmpty(); }, c.told                    ? 5000
                                                     : c.target == closedLater ? 2800
                                                                               : 500);
        // Leaves time for a second message, which would break the count of one.
        waitFor([] { return false; }, 300);
        ASSERT_EQ(messages.size(), c.told);
        if (c.told && !c.target.isEmpty()) {
            EXPECT_TRUE(messages[0].contains(c.target)) << messages[0].toStdString();
        }
    }

    // Nobody is told once the one who asked has gone.
    int told = 0;
    {
        // The context dies before the event loop runs again, so the handler's failure finds no one
        // to tell. told lives outside the scope, so a stray callback would still be counted.
        QObject context;
        openTarget(noHandler, &context, [&](const QString&) { ++told; });
    }
    waitFor([] { return false; }, 1000);
    EXPECT_EQ(told, 0);
}

} // namespace

// The application object must exist before the tests run, as they use its folder and its event
// loop. The test below main runs too, because tests register themselves during static
// initialisation.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace velmora {
namespace {

// Without a session bus address a program never lets libdbus autolaunch a bus of its own: it
// takes the user's bus in the runtime folder, or an address that never connects, which its
// children do not inherit.
TEST(SessionBusTest, NeverLeavesTheAddressToAutolaunch) {
    const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir plain;
    // The folder name holds a space, a comma, an equals sign and a percent sign, none of which may
    // stand unescaped in a D-Bus address value.
    QTemporaryDir withBus(QDir::tempPath() + QStringLiteral("/bus dir,=%XXXXXX"));
    ASSERT_TRUE(withBus.isValid());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(withBus.filePath(QStringLiteral("bus")));
    // Strictly less, so that a zero byte from the initialised address is left to end the path.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Binding creates the socket file, but nobody listens on it. The last case still expects a bus
    // to try, so the decision must not depend on a successful connection.
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QFile regular(plain.filePath(QStringLiteral("bus")));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly)); // not a socket: no bus there

    // The percent sign is replaced first; done later, it would escape the escapes, turning %20
    // into %2520.
    const QByteArray escaped = QFile::encodeName(withBus.path())
                                   .replace("%", "%25")
                                   .replace(" ", "%20")
                                   .replace(",", "%2c")
                                   .replace("=", "%3d");
    struct Case {
        const char* name;
        std::optional<QByteArray> address; // nothing: unset
        std::optional<QByteArray> runtime;
        QByteArray expected;
        bool busToTry;
    };
    // An address already set is kept without a look at whether anything is there. An empty one
    // counts as unset, and a regular file named bus does not count as a bus.
    const Case cases[] = {
        {"an address is kept", QByteArray("unix:path=/run/x"), plain.path().toLocal8Bit(),
         "unix:path=/run/x", true},
        {"unset, no runtime folder", std::nullopt, std::nullopt, "disabled:", false},
        {"empty, no bus in the runtime folder", QByteArray(), plain.path().toLocal8Bit(),
         "disabled:", false},
        {"unset, the user's bus in the runtime folder", std::nullopt, withBus.path().toLocal8Bit(),
         "unix:path=" + escaped + "/bus", true},
    };
    // Both variables are set or unset in every round, so no case inherits from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.address)
            qputenv("DBUS_SESSION_BUS_ADDRESS", *c.address);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (c.runtime)
            qputenv("XDG_RUNTIME_DIR", *c.runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(preventSessionBusAutolaunch(), c.busToTry);
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.expected);
        EXPECT_EQ(sessionBusDisabled(), !c.busToTry);
        // Asking again changes nothing.
        EXPECT_EQ(preventSessionBusAutolaunch(), c.busToTry);
        // After a case without a bus the variable holds "disabled:", and the second call must not
        // take that for an address to keep and answer true.
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.expected);
    }

    // A program started from a process without a bus gets no address at all.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_FALSE(preventSessionBusAutolaunch());
    const QString seen = plain.filePath(QStringLiteral("seen"));
    // The first argument after the command text becomes $0, which is how the shell learns the
    // output path. The expansion has no colon, so it prints unset only for an absent variable; an
    // empty one would give [].
    ASSERT_TRUE(startDetached(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("echo \"[${DBUS_SESSION_BUS_ADDRESS-unset}]\" > \"$0\""), seen}));
    QElapsedTimer waited;
    waited.start();
    // Waits for content, not existence, since the redirection creates the file before echo writes
    // to it. A new QFileInfo each time avoids a cached size.
    while (!QFileInfo(seen).size() && waited.elapsed() < 5000)
        QThread::msleep(20);
    QFile seenFile(seen);
    ASSERT_TRUE(seenFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(seenFile.readAll().trimmed(), "[unset]");

    ::close(socket);
    qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

} // namespace
} // namespace velmora
