// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Putting an update's files in place: the staging folder is removed without following a link;
// an install killed at any step is undone, or finished once recorded, at the next start.

#include "core/UpdateInstall.h"

#include "platform/Error.h"
#include "platform/FileIo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::install {
namespace {

// Opening for writing only also truncates, so a second call on the same path replaces the old
// bytes. A failed ASSERT leaves only this helper: the test goes on, with the failure recorded. The
// data is on disk when the function returns, because the QFile closes as it goes out of scope.
void write(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

// Uses lstat, not QFile::exists, because the latter follows links and would report a dangling link
// as absent. Here the link itself counts, whatever it points to.
bool present(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// dir_ plays the program folder and outside_ holds files that links in the staging place point to.
// A removal that went through a link would show up as a loss in outside_.
class StagingFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(outside_.isValid());
        // The trailing slash matters: paths are built by plain concatenation to the folder name.
        folder_ = dir_.path() + "/";
        staging_ = stagingPath(folder_);
        // One file at the top and one in a subfolder, so that a removal that goes astray is
        // noticed at either depth.
        write(outside_.filePath("keep.txt"), "not the updater's");
        ASSERT_TRUE(QDir(outside_.path()).mkdir("sub"));
        write(outside_.filePath("sub/deep.txt"), "not the updater's either");
    }
    void expectOutsideIntact() {
        EXPECT_TRUE(QFile::exists(outside_.filePath("keep.txt")));
        EXPECT_TRUE(QFile::exists(outside_.filePath("sub/deep.txt")));
    }

    QTemporaryDir dir_;
    QTemporaryDir outside_;
    QString folder_;
    QString staging_;
};

TEST_F(StagingFolder, WhatLiesInItsPlaceIsRemovedWithoutFollowingALink) {
    // Each layOut runs twice per case, once before a plain removal and once before
    // makeStagingFolder, so it has to work from an empty place both times.
    struct Case {
        const char* name;
        std::function<void()> layOut;
    } cases[] = {
        {"link to a folder outside", [&] { QFile::link(outside_.path(), staging_); }},
        {"link to a file outside", [&] { QFile::link(outside_.filePath("keep.txt"), staging_); }},
        {"dangling link", [&] { QFile::link(outside_.filePath("gone"), staging_); }},
        {"a file", [&] { write(staging_, "x"); }},
        {"a folder with links inside",
         [&] {
             // The folder comes first, since everything after it is created inside. The link in
             // "nested" checks that links are still not followed one level further down.
             QDir().mkdir(staging_);
             write(staging_ + "/0", "staged");
             QFile::link(outside_.path(), staging_ + "/dir-link");
             QFile::link(outside_.filePath("keep.txt"), staging_ + "/file-link");
             QDir().mkdir(staging_ + "/nested");
             QFile::link(outside_.filePath("sub"), staging_ + "/nested/link");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.layOut();
        // The layouts ignore the results of link and mkdir. Without this check a layout that
        // failed would let the removal pass with nothing to remove.
        ASSERT_TRUE(present(staging_));
        QString why;
        EXPECT_TRUE(removeStagingFolder(folder_, &why)) << why.toStdString();
        EXPECT_FALSE(present(staging_));
        expectOutsideIntact();

        // The same obstacle again, this time for makeStagingFolder: it has to clear the place
        // itself and leave a new, empty folder there.
        c.layOut();
        EXPECT_TRUE(makeStagingFolder(folder_, &why)) << why.toStdString();
        const QFileInfo made(staging_);
        // isDir() follows links and is true for a link to a folder, so isSymLink() has to be ruled
        // out as well.
        EXPECT_TRUE(made.isDir() && !made.isSymLink());
        EXPECT_TRUE(QDir(staging_).isEmpty());
        // Neither the group nor others may read the folder: mode 0700 leaves 0 here, while 0755
        // would leave both bits set.
        EXPECT_EQ(made.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        expectOutsideIntact();
        // The next case needs the place empty, because QFile::link does not replace an existing
        // name. Hence ASSERT rather than EXPECT.
        ASSERT_TRUE(removeStagingFolder(folder_, &why));
    }
    QString why;
    EXPECT_TRUE(removeStagingFolder(folder_, &why)) << "nothing there is nothing to remove";
}

TEST_F(StagingFolder, AnotherUsersFolderIsRefused) {
    if (::geteuid() != 0)
        return; // only root can give a folder away
    ASSERT_TRUE(QDir().mkdir(staging_));
    write(staging_ + "/theirs", "x");
    ASSERT_EQ(::chown(QFile::encodeName(staging_).constData(), 65534, 65534), 0);
    QString why;
    // Root could delete the folder regardless of its permissions, so a refusal here has to come
    // from looking at the owner, not from a failed delete.
    EXPECT_FALSE(removeStagingFolder(folder_, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(QFile::exists(staging_ + "/theirs"));
    // Making the folder must not get round the refusal by clearing the other user's files first.
    EXPECT_FALSE(makeStagingFolder(folder_, &why));
    EXPECT_TRUE(QFile::exists(staging_ + "/theirs"));
}

QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// An empty optional equals no text, so a file that cannot be read fails a comparison such as
// contents(path) == "old a" instead of passing as empty.
std::optional<QByteArray> contents(const QString& path) {
    return readRegularFile(path).bytes;
}

// A program folder with two installed files and a record, and an update staged for them and
// for a new file in a folder still to be made.
struct StagedUpdate {
    // The order of the members matters: folder is built from dir, and record and files from
    // folder, as members are initialised in the order of their declaration.
    QTemporaryDir dir;
    QString folder = dir.path() + "/";
    QString record = folder + "update.ini";
    const QByteArray oldRecord = "[Tikora_exe]\nVerDate=2026-11-01\n";
    const QByteArray newRecord = "[Tikora_exe]\nVerDate=2026-12-01\n";
    // The position in this list is the index of the staged copy: files[1] is b.dat, and its new
    // bytes lie at stagedFilePath(folder, 1). The checksum is that of the new content.
    std::vector<StagedFile> files = {{folder + "a.dat", sha256("new a")},
                                     {folder + "b.dat", sha256("new b")},
                                     {folder + "sub/c.dat", sha256("new c")}};

    StagedUpdate() {
        write(folder + "a.dat", "old a");
        write(folder + "b.dat", "old b");
        write(record, oldRecord);
        QString why;
        // The staging folder has to exist before the staged copies are written into it. EXPECT is
        // used because ASSERT cannot return from a constructor.
        EXPECT_TRUE(makeStagingFolder(folder, &why)) << why.toStdString();
        write(stagedFilePath(folder, 0), "new a");
        write(stagedFilePath(folder, 1), "new b");
        write(stagedFilePath(folder, 2), "new c");
    }
    void writeRecord() const { writeFileAtomically(record, newRecord); }
    QString staged(int index) const { return stagedFilePath(folder, index); }

    // The whole state before the update, including what must not exist: "sub", which an install
    // makes for c.dat, has to be gone again along with the staging folder.
    void expectAsBefore() const {
        EXPECT_EQ(contents(folder + "a.dat"), "old a");
        EXPECT_EQ(contents(folder + "b.dat"), "old b");
        EXPECT_FALSE(present(folder + "sub"));
        EXPECT_EQ(contents(record), oldRecord);
        EXPECT_FALSE(present(stagingPath(folder)));
    }
    void expectUpdated() const {
        EXPECT_EQ(contents(folder + "a.dat"), "new a");
        EXPECT_EQ(contents(folder + "b.dat"), "new b");
        EXPECT_EQ(contents(folder + "sub/c.dat"), "new c");
        EXPECT_EQ(contents(record), newRecord);
        EXPECT_FALSE(present(stagingPath(folder)));
    }
};

TEST(Install, PutsEveryFileInPlaceAndRecordsIt) {
    StagedUpdate update;
    const InstallResult result =
        installStaged(update.folder, update.files, update.record, [&] { update.writeRecord(); });
    EXPECT_TRUE(result.ok) << result.problem.toStdString();
    update.expectUpdated();
}

// A kill -9 at each step of the install, in a child process; the next start (here: any program
// that looks at the folder) finds the journal and puts the folder back in one piece.
TEST(Install, KilledAtAnyStepIsUndoneOrFinishedAtTheNextStart) {
    // The step "recorded" is the dividing line. A kill after "moved 2", the last of the three
    // files, is still undone, and so is one after the new record is on disk but before "recorded"
    // is reported; the old record then has to come back too.
    struct Case {
        const char* killAfter; // a journal step, or "record written"
        Recovery::Outcome outcome;
    } cases[] = {
        {"moved 0", Recovery::Outcome::RolledBack},
        {"moved 2", Recovery::Outcome::RolledBack},
        {"recording", Recovery::Outcome::RolledBack},
        {"record written", Recovery::Outcome::RolledBack},
        {"recorded", Recovery::Outcome::Finished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killAfter);
        // A fresh folder for each case. Parent and child share it on disk; the child ends by
        // SIGKILL or _exit, neither of which runs destructors, so it cannot delete the folder
        // before the parent looks at it.
        StagedUpdate update;
        const QString killAfter = QString::fromLatin1(c.killAfter);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            installStaged(
                update.folder, update.files, update.record,
                [&] {
                    update.writeRecord();
                    if (killAfter == "record written")
                        ::kill(::getpid(), SIGKILL);
                },
                [&](const QString& step) {
                    if (step == killAfter)
                        ::kill(::getpid(), SIGKILL);
                });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // If the named step is never reported, the child runs to its end and exits with 0. This
        // check then fails, so a misspelt step cannot pass as a tested kill.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed";
        if (killAfter == "moved 0") {
            // What a kill leaves: part new, part old.
            EXPECT_EQ(contents(update.folder + "a.dat"), "new a");
            EXPECT_EQ(contents(update.folder + "b.dat"), "old b");
        }

        const Recovery recovery = recoverIfInterrupted(update.folder);
        EXPECT_EQ(recovery.outcome, c.outcome) << recovery.text.toStdString();
        if (c.outcome == Recovery::Outcome::Finished)
            update.expectUpdated();
        else
            update.expectAsBefore();
        // The first recovery has to clear away its own traces, so that a second start neither
        // undoes nor finishes anything again.
        EXPECT_EQ(recoverIfInterrupted(update.folder).outcome, Recovery::Outcome::Nothing);
    }
}

TEST(Install, AFailedMovePutsBackWhatWasMoved) {
    StagedUpdate update;
    // b.dat cannot be replaced: a folder holding a file lies in its place.
    ASSERT_TRUE(QFile::remove(update.folder + "b.dat"));
    // With b.dat as a folder expectAsBefore cannot serve, so the test checks the remaining parts
    // of the state one by one.
    ASSERT_TRUE(QDir(update.folder).mkdir("b.dat"));
    write(update.folder + "b.dat/inside", "x");
    bool recorded = false;
    const InstallResult result =
        installStaged(update.folder, update.files, update.record, [&] { recorded = true; });
    EXPECT_FALSE(result.ok);
    // The record may be written only after every file is in place, so its callback must not have
    // run.
    EXPECT_FALSE(recorded);
    EXPECT_TRUE(result.leftNew.isEmpty());
    EXPECT_TRUE(result.problem.contains("b.dat")) << result.problem.toStdString();
    EXPECT_EQ(contents(update.folder + "a.dat"), "old a");
    EXPECT_TRUE(QFile::exists(update.folder + "b.dat/inside"));
    EXPECT_EQ(contents(update.record), update.oldRecord);
    EXPECT_FALSE(present(stagingPath(update.folder)));
}

// The checksum listed for b.dat is that of "new b", so the install has to check the staged bytes
// again itself. One bad file stops the whole update: a.dat stays old although its staged copy is
// good.
TEST(Install, AStagedFileChangedSinceItsDownloadIsNotMovedIntoPlace) {
    StagedUpdate update;
    // Another updater, or anything else, writes into the staging folder after the check.
    write(update.staged(1), "half-written");
    bool recorded = false;
    const InstallResult result =
        installStaged(update.folder, update.files, update.record, [&] { recorded = true; });
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(recorded);
    EXPECT_TRUE(result.problem.contains("b.dat")) << result.problem.toStdString();
    update.expectAsBefore();
}

TEST(Install, ARecordThatCannotBeWrittenPutsTheFilesBack) {
    // The text gives a reason (the disk is full) and claims that the files stayed as they were.
    // The install has to keep the reason but say for itself what became of the files.
    const QString writeFailed = "无法写入 update.ini：磁盘空间不足。文件保持原样，未作任何更改。";
    StagedUpdate update;
    // An Error thrown by the callback must come back as a result that is not ok, not leave
    // installStaged as an exception.
    InstallResult result = installStaged(update.folder, update.files, update.record,
                                         [&] { throw Error(writeFailed); });
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.leftNew.isEmpty());
    EXPECT_TRUE(result.problem.contains("磁盘空间不足")) << result.problem.toStdString();
    EXPECT_TRUE(result.problem.contains("恢复原样")) << result.problem.toStdString();
    update.expectAsBefore();

    // The record half written and b.dat's old copy lost: b.dat stays new and is named, and
    // nothing claims that the files stayed as they were.
    StagedUpdate lost;
    result = installStaged(lost.folder, lost.files, lost.record, [&] {
        lost.writeRecord();
        // "old-1" is the kept copy of files[1], b.dat. Without it there is nothing to put back for
        // that file.
        QFile::remove(stagingPath(lost.folder) + "/old-1");
        throw Error(writeFailed);
    });
    EXPECT_FALSE(result.ok);
    // leftNew names the files that stay new, by full path. a.dat is not among them, since its old
    // copy was still there.
    EXPECT_EQ(result.leftNew, QStringList{lost.folder + "b.dat"});
    EXPECT_TRUE(result.problem.contains("b.dat")) << result.problem.toStdString();
    // The thrown text itself contains this phrase, so passing it on whole would make a false claim
    // about b.dat.
    EXPECT_FALSE(result.problem.contains("保持原样")) << result.problem.toStdString();
    EXPECT_FALSE(result.problem.contains("恢复原样")) << result.problem.toStdString();
    EXPECT_EQ(contents(lost.folder + "a.dat"), "old a");
    EXPECT_EQ(contents(lost.folder + "b.dat"), "new b");
    // The old record returns even though b.dat stays new.
    EXPECT_EQ(contents(lost.record), lost.oldRecord);
    EXPECT_EQ(recoverIfInterrupted(lost.folder).outcome, Recovery::Outcome::Nothing)
        << "nothing left that a later start could put back";
}

TEST(Install, AStagingFolderWithoutJournalIsADownloadCutShort) {
    StagedUpdate update;
    // The constructor only stages files and writes no journal. The outcome Nothing means that no
    // install was undone or finished; the leftover staging folder is removed all the same.
    EXPECT_EQ(recoverInterruptedInstall(update.folder).outcome, Recovery::Outcome::Nothing);
    EXPECT_FALSE(present(stagingPath(update.folder)));
    EXPECT_EQ(contents(update.folder + "a.dat"), "old a");
}

} // namespace
} // namespace velmora::install
