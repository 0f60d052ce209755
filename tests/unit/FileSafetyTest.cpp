// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/IniFile.h"
#include "core/NewTask.h"
#include "core/TaskFile.h"
#include "core/TaskStore.h"
#include "monitor/schedule/MissedTasks.h"
#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velmora;

namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray tasks(int count) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n";
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("  <Alarm>\n    <GUID>G%1</GUID>\n    <Title>任务 %1</Title>\n"
                              "    <State>1</State>\n  </Alarm>\n")
                   .arg(i)
                   .toUtf8();
    return xml + "</Data>\n";
}

// ---- A full disk ----

// A small file system of its own, mounted for the test and filled to the last block.
class FullDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small tmpfs needs root";
        ASSERT_TRUE(dir_.isValid());
        const QByteArray where = QFile::encodeName(dir_.path());
        if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=256k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // Fills the file system until no byte more fits.
    void fill() {
        QFile filler(path("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) {
        }
    }
    // Only the files the test made: no temporary file is left behind.
    QStringList files() const {
        QStringList names =
            QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    QTemporaryDir dir_;
    bool mounted_ = false;
};

TEST_F(FullDiskTest, RetiringKeepsTheTaskFileByteForByteAndSaysWhy) {
    put(path("Date.xml"), tasks(32));
    const QByteArray before = contentOf(path("Date.xml"));
    fill();
    TaskFile file(path("Date.xml"));
    try {
        setTaskStates(file, {{"G5", 5}}, QStringLiteral("3"));
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.text().contains(path("Date.xml"))) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("磁盘空间不足")))
            << error.text().toStdString();
    }
    EXPECT_EQ(contentOf(path("Date.xml")), before);
    // A change that wrote nothing leaves no lock file either.
    EXPECT_EQ(files(), (QStringList{"Date.xml", "filler"}));
    // The monitor's document still holds every task, as the file has them.
    ASSERT_TRUE(file.isLoaded());
    EXPECT_EQ(file.root().childCount(), 32);
    EXPECT_EQ(file.root().child(5).field("State"), u"1");
}

TEST_F(FullDiskTest, ALogWriteKeepsEverySectionAndSaysWhy) {
    QByteArray log;
    for (int day = 1; day <= 28; ++day) {
        log += QStringLiteral("[202612%1]\n").arg(day, 2, 10, QLatin1Char('0')).toUtf8();
        for (int i = 0; i < 40; ++i)
            log += QStringLiteral("G%1=1\n").arg(i).toUtf8();
    }
    put(path("Log.ini"), log);
    fill();
    IniFile ini(path("Log.ini"));
    try {
        ini.writeBool("20261229", "2013102814050907", true);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.text().contains(path("Log.ini"))) << error.text().toStdString();
        EXPECT_TRUE(error.text().contains(QStringLiteral("磁盘空间不足")));
    }
    EXPECT_EQ(contentOf(path("Log.ini")), log);
    EXPECT_EQ(files(), (QStringList{"Log.ini", "filler"}));
}

// ---- Files that are not what they seem ----

class HostileFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

TEST_F(HostileFileTest, WhatIsNotARegularFileIsNeverWaitedOn) {
    for (const char* name : {"Date.xml", "Config.ini"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0);
    // Opening a pipe waits for its other end, which never comes: each call below returns.
    TaskFile file(path("Date.xml"));
    EXPECT_FALSE(file.load());
    EXPECT_TRUE(file.lastError().contains(path("Date.xml")));
    EXPECT_TRUE(file.lastError().contains(QStringLiteral("不是普通文件")))
        << file.lastError().toStdString();
    IniFile ini(path("Config.ini"));
    EXPECT_EQ(ini.readString("Convention", "MissWork", "def"), u"def");
    EXPECT_THROW(ini.writeBool("Convention", "MissWork", true), Error);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("Config.ini")).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)); // never replaced
}

// The one reader under every file the programs read: what it refuses, and why, by the kind of
// thing in the file's place.
TEST_F(HostileFileTest, TheReaderTakesRegularFilesUpToItsCapAndNamesEverythingElse) {
    const QByteArray file = QFile::encodeName(path("file"));
    const struct {
        const char* name;
        std::function<void()> make;
        ReadProblem problem;
        const char* says;
    } cases[] = {
        {"missing", [] {}, ReadProblem::Missing, ""},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(file.constData(), 0600), 0); }, ReadProblem::NotRegular,
         "命名管道"},
        {"link to a fifo",
         [&] {
             ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
             ASSERT_EQ(::symlink("pipe", file.constData()), 0);
         },
         ReadProblem::NotRegular, "命名管道"},
        {"link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", file.constData()), 0); },
         ReadProblem::NotRegular, "设备"},
        {"link to /dev/null", [&] { ASSERT_EQ(::symlink("/dev/null", file.constData()), 0); },
         ReadProblem::NotRegular, "设备"},
        {"folder", [&] { ASSERT_EQ(::mkdir(file.constData(), 0700), 0); }, ReadProblem::Folder,
         "文件夹"},
        {"dangling link", [&] { ASSERT_EQ(::symlink("nowhere", file.constData()), 0); },
         ReadProblem::Missing, ""},
        {"one byte over", [&] { put(path("file"), QByteArray(1025, 'x')); }, ReadProblem::TooLarge,
         "文件太大（超过 1 KB）"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        ::unlink(file.constData());
        ::rmdir(file.constData());
        ::unlink(QFile::encodeName(path("pipe")).constData());
        one.make();
        const FileRead read = readRegularFile(path("file"), 1024);
        EXPECT_FALSE(read.bytes);
        EXPECT_EQ(read.problem, one.problem);
        EXPECT_EQ(read.missing, one.problem == ReadProblem::Missing);
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(one.says))) << read.error.toStdString();
        if (one.problem != ReadProblem::Missing) {
            EXPECT_TRUE(readProblemText(path("file"), read)
                            .startsWith(QStringLiteral("无法读取 %1：").arg(path("file"))));
        }
    }
    // Up to the cap, and through a link to a regular file, it is read whole.
    ::unlink(file.constData());
    put(path("real"), QByteArray(1024, 'y'));
    ASSERT_EQ(::symlink("real", file.constData()), 0);
    const FileRead read = readRegularFile(path("file"), 1024);
    ASSERT_TRUE(read.bytes);
    EXPECT_EQ(*read.bytes, QByteArray(1024, 'y'));
    EXPECT_EQ(read.problem, ReadProblem::None);
    // Unless links are not to be followed; the start of a file is read up to the count asked.
    EXPECT_EQ(readRegularFile(path("file"), 1024, false).problem, ReadProblem::NotRegular);
    EXPECT_EQ(readFileStart(path("file"), 4).bytes, QByteArray("yyyy"));
    ASSERT_EQ(::unlink(file.constData()), 0);
    ASSERT_EQ(::symlink("/dev/zero", file.constData()), 0);
    EXPECT_EQ(readFileStart(path("file"), 4).problem, ReadProblem::NotRegular);
    // A file that tells no size (as under /proc) is read to its end, or up to the cap.
    const FileRead status = readRegularFile(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(status.bytes) << status.error.toStdString();
    EXPECT_TRUE(status.bytes->contains("Pid:"));
    EXPECT_EQ(readRegularFile(QStringLiteral("/proc/self/status"), 16).problem,
              ReadProblem::TooLarge);
}

TEST_F(HostileFileTest, DeepNestingIsRefusedAtOnceWithItsPlace) {
    for (int levels : {17, 200000, 1000000}) {
        SCOPED_TRACE(levels);
        QByteArray xml = "<Data>\n<Alarm>\n<Title>";
        for (int i = 0; i < levels; ++i)
            xml += "<b>";
        xml += "deep";
        for (int i = 0; i < levels; ++i)
            xml += "</b>";
        xml += "</Title></Alarm></Data>\n";
        put(path("Date.xml"), xml);
        TaskFile file(path("Date.xml"));
        EXPECT_FALSE(file.load());
        EXPECT_TRUE(file.lastError().contains(QStringLiteral("第 3 行")))
            << file.lastError().toStdString();
        EXPECT_TRUE(file.lastError().contains(QStringLiteral("嵌套")));
        EXPECT_THROW(file.save(), Error);
        EXPECT_EQ(contentOf(path("Date.xml")), xml);
    }
    // Some markup inside a field is fine, and its text is read whole.
    put(path("Date.xml"), "<Data><Alarm><Title>a<b>b<i>c</i></b>d</Title></Alarm></Data>");
    TaskFile file(path("Date.xml"));
    ASSERT_TRUE(file.load()) << file.lastError().toStdString();
    EXPECT_EQ(file.root().child(0).field("Title"), u"abcd");
}

TEST_F(HostileFileTest, Utf16WithAByteOrderMarkIsReadAndSavedAsUtf16) {
    const QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Data><Alarm><GUID>A</GUID>"
                       "<Title>起床</Title><State>1</State></Alarm></Data>\n");
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little);
        QByteArray bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            const char lo = char(u & 0xff), hi = char(u >> 8);
            bytes.append(little ? lo : hi).append(little ? hi : lo);
        }
        put(path("Date.xml"), bytes);
        TaskFile file(path("Date.xml"));
        ASSERT_TRUE(file.load()) << file.lastError().toStdString();
        EXPECT_EQ(file.root().child(0).field("Title"), u"起床");
        setTaskStates(file, {{"A", 0}}, "3");
        const QByteArray saved = contentOf(path("Date.xml"));
        EXPECT_TRUE(saved.startsWith(little ? "\xFF\xFE" : "\xFE\xFF"))
            << saved.toHex().left(40).toStdString();
        TaskFile again(path("Date.xml"));
        ASSERT_TRUE(again.load()) << again.lastError().toStdString();
        EXPECT_EQ(again.root().child(0).field("State"), u"3");
        EXPECT_EQ(again.root().child(0).field("Title"), u"起床");
    }
}

TEST_F(HostileFileTest, SavingChangesOnlyTheStateAndKeepsWhatWasRead) {
    const QByteArray xml =
        "<?xml version=\"1.0\"?>\n"
        "<Data>\n<Bogus>text</Bogus>\n"
        "<Alarm><GUID>A</GUID><Title>&lol9; &amp; &lt;b&gt; &#x41;</Title><State>1</State>"
        "<Note at='say \"hi\"' b=\"&amp;x\">n</Note></Alarm>\n"
        "<Alarm><Title>no guid</Title><State>1</State></Alarm>\n</Data>\n";
    put(path("Date.xml"), xml);
    TaskFile file(path("Date.xml"));
    ASSERT_TRUE(file.load());
    EXPECT_EQ(file.root().child(1).field("Title"), u"&lol9; & <b> A");
    // The task is found by a GUID lookup: the other elements are read for theirs.
    EXPECT_EQ(setTaskStates(file, {{"A", 0}}, "3"), 1);
    const QByteArray saved = contentOf(path("Date.xml"));
    EXPECT_FALSE(saved.contains("GUID />")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<Bogus>text</Bogus>")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<Title>&lol9; &amp; &lt;b&gt; &#x41;</Title>"))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains("b=\"&amp;x\"")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<State>3</State>"));
    TaskFile again(path("Date.xml"));
    ASSERT_TRUE(again.load()) << again.lastError().toStdString();
    EXPECT_EQ(again.root().child(1).field("Title"), u"&lol9; & <b> A");
    EXPECT_EQ(again.root().child(1).field("State"), u"3");

    // A text set by the monitor is escaped once and reads back as it was set.
    again.root().child(2).child("Title").setText("a < b & c > d");
    again.save();
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.root().child(2).field("Title"), u"a < b & c > d");
}

// The read-back check sees what the disk holds and, when it finds a difference, keeps the old
// file, in the folder where a temporary file is used and in one where the file is rewritten in
// place.
TEST_F(HostileFileTest, AFailedReadBackKeepsTheOldFile) {
    put(path("Config.ini"), "old");
    QByteArray seen;
    const ReadBackCheck differs = [&seen](const QByteArray& written) {
        seen = written;
        return QStringLiteral("节“A”的键“k”");
    };
    try {
        writeFileAtomically(path("Config.ini"), "new", differs);
        ADD_FAILURE() << "written";
    } catch (const Error& error) {
        EXPECT_TRUE(error.text().contains(path("Config.ini"))) << error.text().toStdString();
        EXPECT_TRUE(
            error.text().contains(QStringLiteral("读回的内容与要保存的不一致（节“A”的键“k”）")))
            << error.text().toStdString();
    }
    EXPECT_EQ(seen, "new");
    EXPECT_EQ(contentOf(path("Config.ini")), "old");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.ini"});
    writeFileAtomically(path("Config.ini"), "new", [](const QByteArray&) { return QString(); });
    EXPECT_EQ(contentOf(path("Config.ini")), "new");
}

// A text handed over in pieces reaches the file whole, across blocks; what the disk holds is
// compared with what was produced, and a file changed behind the writer's back (here between two
// blocks), or one whose check finds a difference, keeps the old file.
TEST_F(HostileFileTest, AStreamedWriteIsReadBackAndComparedWithWhatWasProduced) {
    QByteArray text;
    for (int i = 0; text.size() < 2'500'000; ++i)
        text += QByteArray::number(i) + '\n';
    const auto pieces = [&text](const ByteSink& sink) {
        for (qsizetype at = 0; at < text.size(); at += 999)
            sink(QByteArrayView(text).sliced(at, std::min<qsizetype>(999, text.size() - at)));
    };
    QByteArray seen;
    writeFileAtomically(path("Date.xml"), pieces, [&seen](QByteArray& written) {
        seen = std::move(written);
        return QString();
    });
    EXPECT_EQ(seen, text);
    EXPECT_EQ(contentOf(path("Date.xml")), text);

    put(path("Date.xml"), "old");
    const auto changedBehind = [&](const ByteSink& sink) {
        pieces(sink); // the first blocks are on the disk now: change one byte of them
        const QStringList temps =
            QDir(dir_.path()).entryList({".Date.xml.*"}, QDir::Hidden | QDir::Files);
        ASSERT_EQ(temps.size(), 1);
        QFile temp(dir_.filePath(temps.first()));
        ASSERT_TRUE(temp.open(QIODevice::ReadWrite));
        ASSERT_TRUE(temp.seek(1000));
        ASSERT_EQ(temp.write("#"), 1);
    };
    const auto differs = [](QByteArray&) { return QStringLiteral("第 3 个任务"); };
    const struct {
        ByteSource produce;
        ReadBackTake check;
        const char* says;
    } cases[] = {
        {changedBehind, {}, "与写入的字节不同"},
        {pieces, differs, "不一致（第 3 个任务）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            writeFileAtomically(path("Date.xml"), c.produce, c.check);
            ADD_FAILURE() << "written";
        } catch (const Error& error) {
            EXPECT_TRUE(error.text().contains(QString::fromUtf8(c.says)))
                << error.text().toStdString();
        }
        EXPECT_EQ(contentOf(path("Date.xml")), "old");
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Date.xml"});
    }
}

TEST_F(HostileFileTest, ALinkedFileIsReplacedWhereItLiesAndTheLinkKept) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("elsewhere"));
    put(path("elsewhere/Log.ini"), "[A]\nk=1\n");
    ASSERT_TRUE(QFile::link(path("elsewhere/Log.ini"), path("Log.ini")));
    IniFile(path("Log.ini")).writeBool("A", "k", false);
    EXPECT_TRUE(QFileInfo(path("Log.ini")).isSymLink());
    EXPECT_EQ(contentOf(path("elsewhere/Log.ini")), "[A]\nk=0\n");
    // A link to a file not made yet: the file is made where it points.
    ASSERT_TRUE(QFile::link(path("elsewhere/Config.ini"), path("Config.ini")));
    IniFile(path("Config.ini")).writeBool("A", "k", true);
    EXPECT_TRUE(QFileInfo(path("Config.ini")).isSymLink());
    EXPECT_EQ(contentOf(path("elsewhere/Config.ini")), "[A]\nk=1\n");
}

// ---- A file set read-only ----

// Its folder may be written, so only the file's own permissions keep it as it is (root included,
// whom the kernel would let write it): every writer leaves it alone and says why.
TEST_F(HostileFileTest, AReadOnlyFileIsLeftAsItWasByEveryWriter) {
    NewTask task;
    task.date = QDate(2027, 1, 1);
    task.time = QTime(7, 0);
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 0));
    const std::pair<const char*, std::function<void()>> writers[] = {
        {"Date.xml", [&] { addTask(path("Date.xml"), task, now); }},
        {"Date.xml",
         [&] {
             TaskFile file(path("Date.xml"));
             setTaskStates(file, {{"G1", 1}}, "3");
         }},
        {"Log.ini", [&] { IniFile(path("Log.ini")).writeBool("20261215", "G1", true); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        const QByteArray before = QByteArray(name) == "Date.xml" ? tasks(3) : "[A]\nk=1\n";
        put(path(name), before);
        const QByteArray file = QFile::encodeName(path(name));
        ASSERT_EQ(::chmod(file.constData(), 0444), 0);
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_TRUE(error.text().startsWith(QStringLiteral("无法写入 %1：文件是只读的。")
                                                    .arg(QDir::toNativeSeparators(path(name)))))
                << error.text().toStdString();
        }
        EXPECT_EQ(contentOf(path(name)), before);
        struct stat info {};
        ASSERT_EQ(::stat(file.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0444u);
        // No temporary file is left behind.
        EXPECT_TRUE(QDir(dir_.path()).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty());
        ASSERT_EQ(::chmod(file.constData(), 0644), 0);
        QFile::remove(path(name));
    }
}

// ---- A program folder where no file may be created ----

// The folder may not be written but its files may (run as an ordinary user: root may write
// anywhere). A task that rang is retired and marked all the same, each file rewritten in place.
TEST(ReadOnlyFolderTest, ATaskThatRangIsRetiredAndMarkedInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the writer as another user";
    QTemporaryDir dir;
    const QString date = dir.filePath("Date.xml"), log = dir.filePath("Log.ini");
    put(date, tasks(3));
    put(log, "[20261214]\nG0=1\n");
    for (const QString& file : {date, log})
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            status = 2;
            try {
                TaskFile file(date);
                IniFile ini(log);
                if (setTaskStates(file, {{"G1", 1}}, "3") == 1) {
                    ini.writeBool("20261215", "G1", true);
                    status = 0;
                }
            } catch (const Error& error) {
                std::fprintf(stderr, "%s\n", qPrintable(error.text()));
                status = 3;
            }
        }
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    TaskFile reread(date);
    ASSERT_TRUE(reread.load()) << reread.lastError().toStdString();
    EXPECT_EQ(reread.root().child(1).field("State"), u"3");
    EXPECT_EQ(reread.root().childCount(), 3);
    EXPECT_EQ(contentOf(log), "[20261214]\nG0=1\n[20261215]\nG1=1\n");
}

// ---- One writer at a time ----

TEST_F(HostileFileTest, AWriterThatCannotGetTheLockChangesNothing) {
    put(path("Date.xml"), tasks(3));
    const QByteArray before = contentOf(path("Date.xml"));
    TaskFile file(path("Date.xml"));
    {
        const FileWriteLock other(path("Date.xml"));
        try {
            setTaskStates(file, {{"G1", 1}}, "3");
            FAIL() << "no error";
        } catch (const Error& error) {
            EXPECT_TRUE(error.text().contains(path("Date.xml")));
        }
        EXPECT_EQ(contentOf(path("Date.xml")), before);
    }
    // Released: the next writer goes ahead.
    EXPECT_EQ(setTaskStates(file, {{"G1", 1}}, "3"), 1);
}

// Writers that reach the task file through a link and writers that do not share one lock.
TEST_F(HostileFileTest, WritersThroughALinkAndTheRealFileTakeOneLock) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("elsewhere"));
    const QString real = path("elsewhere/Date.xml"), link = path("Date.xml");
    put(real, tasks(0));
    ASSERT_TRUE(QFile::link(real, link));
    {
        const FileWriteLock held(real);
        EXPECT_THROW({ const FileWriteLock other(link, std::chrono::milliseconds(50)); }, Error);
    }

    constexpr int Adds = 15;
    const auto adder = [](const QString& through, int minute, std::atomic<int>* failed) {
        NewTask task;
        task.date = QDate(2027, 1, 1);
        task.time = QTime(7, 0);
        for (int i = 0; i < Adds; ++i) {
            task.title = QStringLiteral("%1 %2").arg(minute).arg(i);
            try {
                addTask(through, task, QDateTime(QDate(2026, 12, 15), QTime(9, minute, i)));
            } catch (const Error&) {
                ++*failed;
            }
        }
    };
    std::atomic<int> failed = 0;
    std::thread one(adder, link, 1, &failed), other(adder, real, 2, &failed);
    one.join();
    other.join();
    EXPECT_EQ(failed, 0);
    TaskFile file(real);
    ASSERT_TRUE(file.load()) << file.lastError().toStdString();
    EXPECT_EQ(file.root().childCount(), 2 * Adds);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(path("Date.xml.lock")));
}

} // namespace
