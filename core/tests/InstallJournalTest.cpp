// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The journal of an install cut short is input like any other: one that an install of ours could
// not have written moves, replaces and removes nothing, and goes aside with its staging folder.
// What an install puts in place is on the disk before it is renamed there.

#include "core/UpdateInstall.h"
#include "platform/FileIo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Every fsync, fdatasync and rename of this test program passes here first: the files flushed
// are remembered by their inode, and each rename notes whether what it moves was flushed.
namespace {

// Shared by the interposed functions below and the install test. A flush knows only a descriptor
// and a rename only a path, so both are reduced to device and inode, the one key that ties a
// flushed file to the path it is later renamed from.
struct DiskLog {
    std::mutex mutex;
    QSet<QPair<dev_t, ino_t>> flushed;
    // Keyed by the path exactly as the caller passed it to rename, so a lookup has to spell it the
    // same way. A second rename from the same path overwrites the first answer.
    QMap<QString, bool> renamedFlushed; // source path → flushed before the rename
};

// A function-local static is built on first use, so a flush or rename made while other globals are
// still being constructed finds a finished log.
DiskLog& diskLog() {
    static DiskLog log;
    return log;
}

// Records that a flush was requested, before the real call runs and whatever that call returns. A
// descriptor fstat can't read is left out, and the real function then reports the error to its
// caller.
void noteFlushed(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        const std::lock_guard lock(diskLog().mutex);
        diskLog().flushed.insert({info.st_dev, info.st_ino});
    }
}

// RTLD_NEXT searches the libraries after this program in lookup order and so finds the C library's
// function. Calling it by name would land in the replacement again and recurse without end. `F`
// must match the real signature, as the cast checks nothing.
template <typename F> F realFunction(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// The unmangled C name is what lets this definition stand in for the library's. The real function
// is looked up once and kept.
extern "C" int fsync(int fd) {
    noteFlushed(fd);
    static const auto real = realFunction<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    noteFlushed(fd);
    static const auto real = realFunction<int (*)(int)>("fdatasync");
    return real(fd);
}

// The source has to be examined before the real rename, since afterwards `from` no longer leads to
// the file. lstat is used because rename moves a link itself, not what it points to. If the source
// is missing nothing is noted, and the real call fails as usual.
extern "C" int rename(const char* from, const char* to) noexcept {
    struct stat info {};
    if (::lstat(from, &info) == 0) {
        const std::lock_guard lock(diskLog().mutex);
        diskLog().renamedFlushed[QFile::decodeName(from)] =
            diskLog().flushed.contains({info.st_dev, info.st_ino});
    }
    static const auto real = realFunction<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

namespace velmora::install {
namespace {

// A failed ASSERT leaves only this helper: the test is marked as failed but its body goes on. The
// file is closed when `file` goes out of scope, with no fsync, which the flush test relies on.
void write(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Every entry under `root`, links not followed: a file by its bytes, a link by where it leads,
// a folder by its name alone.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> entries;
    // Hidden is needed to see the staging folders, whose names start with a dot. Without
    // FollowSymlinks the walk does not descend into `docs`, so the outside folder has to be
    // compared by a snapshot of its own.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Names are relative to `root`, so a folder gives equal snapshots before and after it is
        // renamed.
        const QString name = path.mid(root.size());
        // Links are tested first because isDir follows them: `docs` would otherwise count as a
        // plain folder, and a change of its target would go unnoticed.
        if (info.isSymLink())
            entries[name] = "link → " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            entries[name] = "folder";
        else
            entries[name] = readRegularFile(path).bytes.value_or("unreadable");
    }
    return entries;
}

// A program folder with the user's files and programs, a folder outside it, and a staging
// folder that holds a journal (and whatever else a case plants).
class PlantedJournal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid() && outside_.isValid());
        // The trailing slash matters: the tests append file names to `folder_` directly.
        folder_ = dir_.path() + "/";
        write(folder_ + "Date.xml", "<Data><Alarm/></Data>");
        write(folder_ + "Config.ini", "[Convention]\nShowTray=0\n");
        write(folder_ + "update.ini", "[Tikora_exe]\nVerDate=2026-11-01\n");
        write(folder_ + "TikoraJk", "the monitor");
        write(outside_.filePath("keep.txt"), "the user's, outside");
        // Gives the cases a path, docs/keep.txt, that reads as being inside the program folder but
        // leads out of it.
        ASSERT_TRUE(QFile::link(outside_.path(), folder_ + "docs"));
        QString why;
        ASSERT_TRUE(makeStagingFolder(folder_, &why)) << why.toStdString();
        // Taken here and released when SetUp ends, so that a file the lock leaves in the folder is
        // already in the first snapshot and is not mistaken for a change made by recovery.
        const UpdaterLock lockFileMade(folder_);
    }

    QString staging(const QString& name) const { return stagingPath(folder_) + "/" + name; }

    QTemporaryDir dir_;
    QTemporaryDir outside_;
    QString folder_;
};

TEST_F(PlantedJournal, NothingIsMovedOrRemovedAndTheStagingFolderGoesAside) {
    // Most cases start from this well-formed beginning, so that the line after it is what gets the
    // journal refused.
    const QByteArray header = "velmora update journal 1\n";
    const QByteArray record = "record 1 update.ini\n";
    const QByteArray monitor = sha256("the monitor");
    // Where a case names an existing file, its digest is often the true one: the Config.ini case
    // carries the hash of the very bytes SetUp wrote. Such a file would pass for the install's
    // own, so the refusal has to come from the path. Names are percent-encoded in the journal, so
    // %2Fetc%2Fpasswd becomes an absolute path only once decoded.
    struct Case {
        const char* name;
        QByteArray journal;
        std::vector<std::pair<QString, QByteArray>> staged; // planted in the staging folder
    } cases[] = {
        {"the task file as the record", header + "record 0 Date.xml\nrecording\n", {}},
        {"the settings as a new file",
         header + record + "file 0 0 " + sha256("[Convention]\nShowTray=0\n") +
             " Config.ini\nmoved 0\n",
         {}},
        {"a draft in a folder below",
         header + record + "file 0 0 " + monitor + " sub/Date.xml.draft\nmoved 0\n",
         {}},
        {"a target through a link inside the folder",
         header + record + "file 0 0 " + sha256("the user's, outside") + " docs/keep.txt\n" +
             "moved 0\n",
         {}},
        {"a planted old copy moved out through a link",
         header + record + "file 0 0 " + monitor + " a.dat\nfile 1 0 " + monitor +
             " b.dat\nfile 2 1 " + monitor + " docs/planted.txt\nmoved 2\n",
         {{"old-2", "planted"}}},
        {"a control character", header + record + "file 0 0 " + monitor + " a%1B.dat\n", {}},
        {"a parent folder", header + record + "file 0 0 " + monitor + " sub/../TikoraJk\n", {}},
        {"an absolute path", header + record + "file 0 0 " + monitor + " %2Fetc%2Fpasswd\n", {}},
        {"the staging folder",
         header + record + "file 0 0 " + monitor + " .update-staging/0\n",
         {}},
        {"a file index out of range", header + record + "file 5 0 " + monitor + " TikoraJk\n", {}},
        {"a moved index out of range",
         header + record + "file 0 1 " + monitor + " TikoraJk\nmoved 1\n",
         {{"old-1", "planted"}}},
        {"a digest that is none", header + record + "file 0 0 xyz TikoraJk\nmoved 0\n", {}},
        {"a line of no install", header + record + "remove TikoraJk\n", {}},
        {"no record", header + "file 0 0 " + monitor + " TikoraJk\nmoved 0\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(staging("journal"), c.journal);
        for (const auto& [name, data] : c.staged)
            write(staging(name), data);
        // Taken after planting and before recovery, so the planted files must survive the move
        // aside too.
        const QMap<QString, QByteArray> stagingBefore = snapshot(stagingPath(folder_));
        QMap<QString, QByteArray> before = snapshot(folder_);
        const QMap<QString, QByteArray> outsideBefore = snapshot(outside_.path());

        const Recovery recovery = recoverIfInterrupted(folder_);
        EXPECT_EQ(recovery.outcome, Recovery::Outcome::SetAside) << recovery.text.toStdString();
        EXPECT_TRUE(recovery.text.contains("没有按它移动或删除任何文件"))
            << recovery.text.toStdString();

        // Every file where it was; the staging folder whole under its new name.
        const QStringList aside =
            QDir(folder_).entryList({".update-staging-refused-*"}, QDir::Dirs | QDir::Hidden);
        // Fatal because `first()` below needs an entry. Exactly one also shows that the previous
        // case was cleared away.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(snapshot(folder_ + aside.first()), stagingBefore);
        // The staging folder changes its name by design, so both its old and its new entries,
        // which share a prefix, are dropped before comparing. `keys()` returns a copy, which makes
        // removing inside the loop possible.
        QMap<QString, QByteArray> after = snapshot(folder_);
        for (auto* entries : {&before, &after})
            for (const QString& name : entries->keys())
                if (name.startsWith(".update-staging"))
                    entries->remove(name);
        EXPECT_EQ(after, before);
        EXPECT_EQ(snapshot(outside_.path()), outsideBefore);

        // Recovery renamed the staging folder away, so the next case needs the refused one gone
        // and an empty one made.
        ASSERT_TRUE(QDir(folder_ + aside.first()).removeRecursively());
        QString why;
        ASSERT_TRUE(makeStagingFolder(folder_, &why)) << why.toStdString();
    }
}

// The journal's text is in the accepted form; what is wrong is on the disk. Restoring record-old
// through the link would put "planted" into Date.xml, the task file.
TEST_F(PlantedJournal, ARecordThatIsALinkElsewhereIsRefused) {
    ASSERT_TRUE(QFile::remove(folder_ + "update.ini"));
    ASSERT_TRUE(QFile::link(folder_ + "Date.xml", folder_ + "update.ini"));
    write(staging("record-old"), "planted");
    write(staging("journal"), "velmora update journal 1\nrecord 1 update.ini\nrecording\n");
    EXPECT_EQ(recoverIfInterrupted(folder_).outcome, Recovery::Outcome::SetAside);
    EXPECT_EQ(readRegularFile(folder_ + "Date.xml").bytes, "<Data><Alarm/></Data>");
}

// A journal of a real install's form whose files hold something else than it put there: a
// target is replaced or removed only when it holds the install's own new file.
TEST_F(PlantedJournal, OnlyTheInstallsOwnFilesAreReplacedOrRemoved) {
    // Three outcomes in one journal. a.dat does not match the hash of "new a", so it is not
    // removed although it has no old copy. b.dat matches, so old-1 is put back over it. c.dat does
    // not match, so old-2 is not put over it.
    write(folder_ + "a.dat", "the user's a");
    write(folder_ + "b.dat", "new b");
    write(staging("old-1"), "old b");
    write(staging("old-2"), "planted");
    write(folder_ + "c.dat", "the user's c");
    write(staging("journal"), "velmora update journal 1\nrecord 1 update.ini\nfile 0 0 " +
                                  sha256("new a") + " a.dat\nfile 1 1 " + sha256("new b") +
                                  " b.dat\nfile 2 1 " + sha256("new c") +
                                  " c.dat\nmoved 0\nmoved 1\nmoved 2\n");
    const Recovery recovery = recoverIfInterrupted(folder_);
    // Files left alone do not turn the outcome into a refusal: the journal itself was valid.
    EXPECT_EQ(recovery.outcome, Recovery::Outcome::RolledBack) << recovery.text.toStdString();
    EXPECT_EQ(readRegularFile(folder_ + "a.dat").bytes, "the user's a");
    EXPECT_EQ(readRegularFile(folder_ + "b.dat").bytes, "old b") << "the install's own: undone";
    EXPECT_EQ(readRegularFile(folder_ + "c.dat").bytes, "the user's c");
    EXPECT_FALSE(QFileInfo::exists(stagingPath(folder_)));
}

TEST_F(PlantedJournal, AStagingFolderWithoutJournalGoesAtStartUnlessAnUpdaterHoldsIt) {
    write(staging("0"), "a program file, half downloaded");
    write(staging("old-0"), "an old copy");
    {
        // The lock lives until the closing brace, so the second recovery below runs with it free.
        // Both calls return Nothing; only the disk tells them apart.
        const UpdaterLock updater(folder_);
        ASSERT_TRUE(updater.acquired());
        EXPECT_EQ(recoverIfInterrupted(folder_).outcome, Recovery::Outcome::Nothing);
        EXPECT_TRUE(QFileInfo::exists(staging("0"))) << "an updater's download";
    }
    EXPECT_EQ(recoverIfInterrupted(folder_).outcome, Recovery::Outcome::Nothing);
    EXPECT_FALSE(QFileInfo::exists(stagingPath(folder_)));
    EXPECT_EQ(readRegularFile(folder_ + "TikoraJk").bytes, "the monitor");
}

TEST(InstallOnDisk, EveryStagedFileIsFlushedBeforeItIsRenamedIntoPlace) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    write(folder + "a.dat", "old a");
    QString why;
    ASSERT_TRUE(makeStagingFolder(folder, &why)) << why.toStdString();
    std::vector<StagedFile> files;
    // Index 0 replaces an existing file, while 1 and 2 become the new files n1 and n2, so both
    // kinds of move are covered.
    for (int i = 0; i < 3; ++i) {
        const QByteArray data = "new " + QByteArray::number(i);
        write(stagedFilePath(folder, i), data); // as a download leaves it: not yet flushed
        files.push_back({folder + (i == 0 ? "a.dat" : "n" + QString::number(i)),
                         QString::fromLatin1(sha256(data))});
    }
    const InstallResult result = installStaged(folder, files, folder + "update.ini", [&] {
        writeFileAtomically(folder + "update.ini", "[Tikora_exe]\n");
    });
    ASSERT_TRUE(result.ok) << result.problem.toStdString();
    const std::lock_guard lock(diskLog().mutex);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString staged = stagedFilePath(folder, i);
        // Checked first because `value()` also gives false for a path never renamed; this
        // separates "not flushed" from "not moved by rename at all".
        ASSERT_TRUE(diskLog().renamedFlushed.contains(staged));
        EXPECT_TRUE(diskLog().renamedFlushed.value(staged));
    }
}

TEST(InstallOnDisk, TheRecordIsTheUpdatersOwn) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QString why;
    ASSERT_TRUE(makeStagingFolder(folder, &why));
    write(stagedFilePath(folder, 0), "x");
    // Naming the task file as the record must fail the install: the callback that would write it
    // never runs, and the staged file does not end up in place.
    const InstallResult result =
        installStaged(folder, {{folder + "a.dat", QString::fromLatin1(sha256("x"))}},
                      folder + "Date.xml", [] { ADD_FAILURE() << "recorded"; });
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(QFileInfo::exists(folder + "a.dat"));
}

} // namespace
} // namespace velmora::install
