// The manager's one write path for the task file: one writer at a time, nothing changed on
// failure.

#include "core/TaskStore.h"

#include "core/TaskFile.h"
#include "platform/Error.h"

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

class TaskStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("Date.xml")); }
    QByteArray read() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void write(const QByteArray& text) const {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static void appendAlarm(TaskFile& file) {
        file.root().appendChild(QStringLiteral("Alarm")).appendChild("GUID").setText("N");
    }

    QTemporaryDir dir_;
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

} // namespace
