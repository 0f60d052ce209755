// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Operating-system errors reach the user in Chinese, whatever the locale: never the C library's
// English sentence.

#include "platform/SystemErrorText.h"

#include "core/DataFolder.h"
#include "platform/FileIo.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace velmora {
namespace {

bool hasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

TEST(SystemErrorText, EveryErrnoInChineseNeverTheLibrarysEnglish) {
    for (int error = 0; error <= 140; ++error) {
        SCOPED_TRACE(error);
        for (const QString& text : {systemErrorText(error), fileErrorText(error)}) {
            EXPECT_TRUE(hasChinese(text)) << text.toStdString();
            EXPECT_FALSE(text.contains(QString::fromLocal8Bit(std::strerror(error))) && error != 0)
                << text.toStdString();
        }
    }
    EXPECT_EQ(systemErrorText(ENOTDIR), QStringLiteral("路径中有一项不是文件夹"));
    EXPECT_EQ(systemErrorText(EACCES), QStringLiteral("没有权限"));
}

TEST(SystemErrorText, AFolderThatCannotBeMadeSaysWhyInChinese) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString why;
    ASSERT_FALSE(makeDataFolder(blocker.fileName() + QStringLiteral("/a/velmora"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("不是文件夹"))) << why.toStdString();
    EXPECT_FALSE(why.contains(QStringLiteral("Not a directory"))) << why.toStdString();
}

// A dangling link in the task file's place: the file cannot be made, and the user reads why.
TEST(SystemErrorText, ATaskFileThatCannotBeMadeSaysWhyInChinese) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.xml")),
                            dir.filePath(QStringLiteral("Date.xml"))));
    QString why;
    ASSERT_FALSE(makeTaskFile(dir.path(), &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("无法新建"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("已存在"))) << why.toStdString();
}

} // namespace
} // namespace velmora
