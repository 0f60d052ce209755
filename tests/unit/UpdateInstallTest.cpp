// Putting an update's files in place: the staging folder is removed without following a link.

#include "core/UpdateInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::install {
namespace {

// A failed ASSERT returns from this helper alone, so the calling test goes on with the failure
// recorded. The data reaches the disk when `file` closes on leaving scope.
void write(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

// lstat reads the entry itself, so a dangling link counts as present here, while QFile::exists
// would follow it and answer no.
bool present(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

class StagingFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(outside_.isValid());
        folder_ = dir_.path() + "/";
        staging_ = stagingPath(folder_);
        // keep.txt and sub/deep.txt lie where the links of the cases lead: a removal that followed
        // a link would take one of them along.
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
             QDir().mkdir(staging_);
             write(staging_ + "/0", "staged");
             QFile::link(outside_.path(), staging_ + "/dir-link");
             QFile::link(outside_.filePath("keep.txt"), staging_ + "/file-link");
             QDir().mkdir(staging_ + "/nested");
             QFile::link(outside_.filePath("sub"), staging_ + "/nested/link");
         }},
    };
    // Each layout is built twice, once for removal alone and once for makeStagingFolder to clear
    // and replace. The staging path has to be free before each layOut(), because QFile::link does
    // not overwrite what is there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.layOut();
        ASSERT_TRUE(present(staging_));
        QString why;
        EXPECT_TRUE(removeStagingFolder(folder_, &why)) << why.toStdString();
        EXPECT_FALSE(present(staging_));
        expectOutsideIntact();

        c.layOut();
        EXPECT_TRUE(makeStagingFolder(folder_, &why)) << why.toStdString();
        const QFileInfo made(staging_);
        // isDir() follows links, so a link to a folder would pass without the isSymLink() half.
        EXPECT_TRUE(made.isDir() && !made.isSymLink());
        EXPECT_TRUE(QDir(staging_).isEmpty());
        EXPECT_EQ(made.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        expectOutsideIntact();
        // An ASSERT, because a folder left behind would spoil the layout of the next case.
        ASSERT_TRUE(removeStagingFolder(folder_, &why));
    }
    QString why;
    EXPECT_TRUE(removeStagingFolder(folder_, &why)) << "nothing there is nothing to remove";
}

TEST_F(StagingFolder, AnotherUsersFolderIsRefused) {
    // Without root the test ends here and is reported as passed, not as skipped.
    if (::geteuid() != 0)
        return; // only root can give a folder away
    ASSERT_TRUE(QDir().mkdir(staging_));
    write(staging_ + "/theirs", "x");
    ASSERT_EQ(::chown(QFile::encodeName(staging_).constData(), 65534, 65534), 0);
    QString why;
    EXPECT_FALSE(removeStagingFolder(folder_, &why));
    EXPECT_FALSE(why.isEmpty());
    // The refusal has to come before any deletion: the file inside is still there after the
    // attempt to remove and after the attempt to make.
    EXPECT_TRUE(QFile::exists(staging_ + "/theirs"));
    EXPECT_FALSE(makeStagingFolder(folder_, &why));
    EXPECT_TRUE(QFile::exists(staging_ + "/theirs"));
}

} // namespace
} // namespace velmora::install
