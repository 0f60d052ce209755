// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Operating-system errors reach the user in Chinese, whatever the locale: never the C library's
// English sentence.

#include "platform/SystemErrorText.h"

#include "core/DataFolder.h"
#include "core/Download.h"
#include "platform/FileIo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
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

// QProcess keeps no errno of a start that failed: its text is the C library's English. Each way
// a program cannot start is named from the program itself, and a real start agrees that it
// fails.
TEST(SystemErrorText, AProgramThatCannotStartSaysWhyInChinese) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, const QByteArray& text, bool executable) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                        (executable ? QFile::ExeOwner : QFile::Permissions())));
        return file.fileName();
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    struct Case {
        const char* name;
        QString program;
        QString says;
    };
    const Case cases[] = {
        {"missing", dir.filePath(QStringLiteral("gone")), QStringLiteral("文件或文件夹不存在")},
        {"a folder", dir.filePath(QStringLiteral("folder")), QStringLiteral("这是一个文件夹")},
        {"not executable", write(QStringLiteral("plain"), "#!/bin/sh\nexit 0\n", false),
         QStringLiteral("没有运行它的权限")},
        {"interpreter missing",
         write(QStringLiteral("script"), "#!/no/such/shell -e\nexit 0\n", true),
         QStringLiteral("它的解释器 /no/such/shell 不存在或不能运行")},
        {"not a program", write(QStringLiteral("junk"), QByteArray(64, '\x01'), true),
         QStringLiteral("系统无法运行它（文件格式不对或系统资源不足）")},
        {"not in PATH", QStringLiteral("velmora-no-such-program"),
         QStringLiteral("找不到这个程序")},
    };
    static int argc = 1;
    static char name[] = "SystemErrorTextTest";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.setProgram(c.program);
        process.start();
        EXPECT_FALSE(process.waitForStarted(5000));
        EXPECT_EQ(process.error(), QProcess::FailedToStart);
        const QString text = processErrorText(QProcess::FailedToStart, c.program);
        EXPECT_EQ(text, c.says);
        EXPECT_FALSE(text.contains(process.errorString())) << process.errorString().toStdString();
    }
    // The other failures each have words of their own.
    QStringList others;
    for (const QProcess::ProcessError error :
         {QProcess::Crashed, QProcess::Timedout, QProcess::ReadError, QProcess::WriteError,
          QProcess::UnknownError}) {
        const QString text = processErrorText(error, QStringLiteral("/bin/sh"));
        EXPECT_TRUE(hasChinese(text)) << text.toStdString();
        EXPECT_FALSE(others.contains(text)) << text.toStdString();
        others << text;
    }
}

// A file Qt could not handle is named with what went wrong, and the system's reason follows in
// Chinese when it is known.
TEST(SystemErrorText, AFileErrorNamesTheFileAndTheReasonInChinese) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString inside = blocker + QStringLiteral("/entry.desktop");
    QSaveFile save(inside);
    errno = 0;
    ASSERT_FALSE(save.open(QIODevice::WriteOnly));
    const int error = errno;
    EXPECT_EQ(fileDeviceErrorText(save.error(), inside, error),
              QStringLiteral("无法打开 %1：路径中有一项不是文件夹").arg(inside));

    for (int i = QFileDevice::NoError; i <= QFileDevice::CopyError; ++i) {
        const auto kind = QFileDevice::FileError(i);
        SCOPED_TRACE(i);
        const QString text = fileDeviceErrorText(kind, QStringLiteral("/x/Config.ini"));
        EXPECT_TRUE(text.contains(QStringLiteral("/x/Config.ini"))) << text.toStdString();
        EXPECT_TRUE(hasChinese(text)) << text.toStdString();
        EXPECT_FALSE(text.endsWith(u'：')) << text.toStdString();
    }
    EXPECT_EQ(fileDeviceErrorText(QFileDevice::RenameError, QStringLiteral("a.ini"), EXDEV),
              QStringLiteral("无法用新文件替换 a.ini：不能在不同的文件系统之间移动"));
}

// A download or a connection that fails says why in Chinese: a refused connection on this
// machine, then every kind Qt knows.
TEST(SystemErrorText, NetworkErrorsInChinese) {
    static int argc = 1;
    static char name[] = "SystemErrorTextTest";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    // A port that was just free: nothing listens there.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/update.ini").arg(port))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->error(), QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(networkErrorText(reply->error()), QStringLiteral("服务器拒绝了连接"));
    EXPECT_FALSE(networkErrorText(reply->error()).contains(reply->errorString()));
    delete reply;

    const QMetaEnum replies = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    for (int i = 0; i < replies.keyCount(); ++i) {
        SCOPED_TRACE(replies.key(i));
        EXPECT_TRUE(hasChinese(networkErrorText(QNetworkReply::NetworkError(replies.value(i)))));
    }
    const QMetaEnum sockets = QMetaEnum::fromType<QAbstractSocket::SocketError>();
    for (int i = 0; i < sockets.keyCount(); ++i) {
        SCOPED_TRACE(sockets.key(i));
        EXPECT_TRUE(hasChinese(socketErrorText(QAbstractSocket::SocketError(sockets.value(i)))));
    }
}

} // namespace
} // namespace velmora
