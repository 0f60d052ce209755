// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The one write path of the task file: one writer at a time, nothing changed on failure or when
// nothing changed, and the manager's changes of a task made once for the window and the command
// line.

#include "core/TaskStore.h"

#include "TaskFileFolder.h"
#include "core/DateTimeSerial.h"
#include "core/NewTask.h"
#include "core/TaskFile.h"
#include "core/TaskRecord.h"
#include "platform/Error.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

class TaskStoreTest : public TaskFileFolder {
protected:
    // The file's identity: an atomic save puts a new file in its place.
    ino_t inode() const {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
        return st.st_ino;
    }
    static void appendAlarm(TaskFile& file) {
        file.root().appendChild(QStringLiteral("Alarm")).appendChild("GUID").setText("N");
    }
};

const QByteArray Original = "<?xml version=\"1.0\"?>\n<Data><Alarm><GUID>A</GUID></Alarm></Data>\n";

TEST_F(TaskStoreTest, AWriterThatCannotGetTheLockChangesNothing) {
    write(Original);
    const int fd =
        ::open(QFile::encodeName(taskFileLockPath(path())).constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    bool ran = false;
    try {
        changeTaskFile(
            path(), true, [&](TaskFile& file) { ran = true, appendAlarm(file); }, 100ms);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.text().contains(path())) << error.text().toStdString();
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(read(), Original);
    ::close(fd); // releases the lock
    changeTaskFile(path(), true, appendAlarm, 100ms);
    EXPECT_TRUE(read().contains("<GUID>N</GUID>"));
}

TEST_F(TaskStoreTest, AChangeThatFailsLeavesTheFileAsItWas) {
    write(Original);
    EXPECT_THROW(changeTaskFile(path(), true,
                                [](TaskFile& file) {
                                    appendAlarm(file);
                                    throw Error(QStringLiteral("refused"));
                                }),
                 Error);
    EXPECT_EQ(read(), Original);
    // A file made for the change goes again with it.
    QFile::remove(path());
    EXPECT_THROW(
        changeTaskFile(path(), true, [](TaskFile&) { throw Error(QStringLiteral("refused")); }),
        Error);
    EXPECT_FALSE(QFile::exists(path()));
    // Without leave to create, a missing file is an error naming it.
    try {
        changeTaskFile(path(), false, appendAlarm);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.text().contains(path())) << error.text().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(TaskStoreTest, AChangeThatChangesNothingSavesNothing) {
    // Written by hand, the way a reader's save would tidy it: any save would show.
    const QByteArray handWritten = "<Data>\n\n  <Alarm><GUID>A</GUID></Alarm>   \n</Data>";
    write(handWritten);
    const ino_t before = inode();
    EXPECT_FALSE(changeTaskFile(path(), true, [](TaskFile& file) {
        file.root().child(0).field(QStringLiteral("GUID"));
        return false;
    }));
    EXPECT_EQ(read(), handWritten);
    EXPECT_EQ(inode(), before);
    // A file made for a change that changed nothing goes again.
    QFile::remove(path());
    EXPECT_FALSE(changeTaskFile(path(), true, [](TaskFile&) { return false; }));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(TaskStoreTest, TheMonitorsDocumentIsReadAfreshAndHoldsTheChange) {
    write(Original);
    TaskFile document(path());
    ASSERT_TRUE(document.load());
    // Another writer adds a task after the monitor read the file: it is kept.
    write("<Data><Alarm><GUID>A</GUID></Alarm><Open><GUID>M</GUID></Open></Data>");
    EXPECT_TRUE(changeTaskFile(document, appendAlarm));
    EXPECT_EQ(document.root().childCount(), 3);
    EXPECT_EQ(compact(), "<Data><Alarm><GUID>A</GUID></Alarm><Open><GUID>M</GUID></Open>"
                         "<Alarm><GUID>N</GUID></Alarm></Data>\n");
    // A file that no longer parses is never written over.
    const QByteArray broken = "<Data><Alarm><GUID>A</GUID></Alarm>";
    write(broken);
    bool ran = false;
    try {
        changeTaskFile(document, [&](TaskFile& file) { ran = true, appendAlarm(file); });
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.text().contains(path())) << error.text().toStdString();
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(read(), broken);
}

TEST_F(TaskStoreTest, RetiringSavesNothingWhenNoTaskNamedIsLeft) {
    // (How tasks are found is the missed-task tests' part.)
    write(Original);
    TaskFile document(path());
    const ino_t before = inode();
    EXPECT_EQ(setTaskStates(document, {{"GONE", 0}, {"", 0}}, QStringLiteral("4")), 0);
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(read(), Original);
}

TEST_F(TaskStoreTest, EnableDisableAndRemoveFindTheTaskByGuid) {
    write("<Data><Alarm><GUID>X</GUID><State>1</State></Alarm>"
          "<Open><GUID>G</GUID><State>4</State><MissReason>无法打开</MissReason></Open></Data>");
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7, 800));
    const QString changeTime = formatNumber(toSerial(now));
    auto task = [this] {
        TaskFile file(path());
        EXPECT_TRUE(file.load());
        const int at = findTaskByGuid(file, QStringLiteral("G"));
        return at < 0 ? TaskRecord() : readTask(file.root().child(at), at);
    };

    // Enabling records from when the task owes its occurrences; a missed task is no longer
    // missed, and why it was goes.
    setTaskEnabled(path(), QStringLiteral("G"), true, now);
    EXPECT_EQ(task().field(QStringLiteral("State")), u"1");
    EXPECT_EQ(task().field(QStringLiteral("ChangeTime")), changeTime);
    EXPECT_FALSE(task().hasField(MissReasonField));
    // Already on: left as it is, the moment of the change too.
    setTaskEnabled(path(), QStringLiteral("G"), true, now.addDays(1));
    EXPECT_EQ(task().field(QStringLiteral("ChangeTime")), changeTime);
    // Disabling does not move it.
    setTaskEnabled(path(), QStringLiteral("G"), false, now.addDays(2));
    EXPECT_EQ(task().field(QStringLiteral("State")), u"0");
    EXPECT_EQ(task().field(QStringLiteral("ChangeTime")), changeTime);

    // An unknown GUID is a conflict of its own kind, and nothing is written.
    const QByteArray before = read();
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { setTaskEnabled(path(), QStringLiteral("NONE"), true, now); },
             [&] { setTaskEnabled(path(), QStringLiteral(""), false, now); },
             [&] { removeTask(path(), QStringLiteral("NONE")); }}) {
        try {
            change();
            ADD_FAILURE() << "no conflict";
        } catch (const TaskConflict& conflict) {
            EXPECT_EQ(conflict.kind, TaskConflict::Vanished);
        }
        EXPECT_EQ(read(), before);
    }

    removeTask(path(), QStringLiteral("G"));
    EXPECT_EQ(compact(), "<Data><Alarm><GUID>X</GUID><State>1</State></Alarm></Data>\n");
    // A missing file is an error naming it, and is not created.
    QFile::remove(path());
    try {
        removeTask(path(), QStringLiteral("X"));
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.text().contains(path())) << error.text().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(TaskStoreTest, AnAddedTaskRecordsTheMomentOfItsCreation) {
    NewTask t;
    t.title = QStringLiteral("闹钟");
    t.date = QDate(2026, 3, 5);
    t.time = QTime(7, 0);
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7, 80));
    const QString first = addTask(path(), t, now);
    const QString second = addTask(path(), t, now);
    EXPECT_EQ(first, u"2026030405060780");
    EXPECT_EQ(second, u"2026030405060781") << "a later millisecond for a GUID already taken";
    TaskFile file(path());
    ASSERT_TRUE(file.load());
    const std::vector<TaskRecord> tasks = readTasks(file);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks.at(1).field(QStringLiteral("ChangeTime")), formatNumber(toSerial(now)));
    EXPECT_TRUE(decodeTask(tasks.at(1)) == t);
}

} // namespace
