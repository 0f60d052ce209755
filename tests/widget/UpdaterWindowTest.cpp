// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The updater's window: its controls in their places, and both progress bars moving while the
// files of an update arrive from a small web server on 127.0.0.1.

#include "LayoutCheck.h"
#include "updater/Unit1.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::update {
namespace {

// Answers GET requests for the paths it knows with their bodies, in pieces.
class TinyServer : public QTcpServer {
public:
    // Keyed by the path as it stands in the request line, with its leading slash, such as "/big".
    // A test may fill this after construction, since a body is looked up only when a request is
    // read.
    QHash<QByteArray, QByteArray> files;

    TinyServer() {
        // No port is named, so the system picks a free one; base() reads it back for the addresses
        // in the manifest.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so they are
            // taken until none is left.
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // "GET /big HTTP/1.1" split at its spaces gives "GET", "/big" and the rest, so
                    // index 1 is the path.
                    const QByteArray path = socket->readAll().split(' ').value(1);
                    // An unknown path gives an empty body. It is still answered with 200 and a
                    // length of 0, and the first tick of the timer then closes the connection.
                    const QByteArray body = files.value(path);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n");
                    // A piece every few milliseconds, so that the client sees them one by one.
                    auto* timer = new QTimer(socket);
                    // The offset must outlive this handler, so it is shared with the timer's
                    // lambda and goes when that connection does.
                    auto sent = std::make_shared<qsizetype>(0);
                    connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
                        // mid() stops at the end of the body: 600 KiB leave as nine pieces of 64
                        // KiB and one of 24 KiB, while a body of a few bytes leaves in one.
                        socket->write(body.mid(*sent, 64 * 1024));
                        *sent += 64 * 1024;
                        // The offset grows by whole pieces and may pass the end, as 640 KiB does
                        // for a body of 600 KiB, hence >= and not ==.
                        if (*sent >= body.size()) {
                            timer->stop();
                            // Qt sends what is still buffered before it closes the socket, so the
                            // last piece is not lost.
                            socket->disconnectFromHost();
                        }
                    });
                    timer->start(5);
                });
        });
    }
    // Has no slash at the end, because the paths added to it begin with one.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

// A failed open ends only this helper and not the calling test, though it marks that test as
// failed. The file is closed on return, so the data is on disk before the updater looks for it.
void write(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

TEST(UpdaterWindowTest, ControlsInTheirPlaces) {
    QTemporaryDir dir;
    TForm1 form(dir.path() + "/");
    // Shown before anything is measured, because Qt may put off laying out a window until then.
    // FormCreate is not called, so no update starts here.
    form.show();
    EXPECT_EQ(form.windowTitle(), "Velmora电脑闹钟升级程序");
    EXPECT_EQ(form.size(), QSize(545, 348));
    QStringList headers;
    for (int i = 0; i < form.ListView1->columnCount(); ++i)
        headers << form.ListView1->headerItem()->text(i);
    EXPECT_EQ(headers, QStringList({"文件名", "文件夹", "大小", "日期", "地址", "状态"}));
    EXPECT_EQ(form.ListView1->columnWidth(0), 100);
    EXPECT_EQ(form.ListView1->columnWidth(3), 72);
    EXPECT_EQ(form.ListView1->columnWidth(5), 70);
    EXPECT_EQ(form.Label1->text(), "当前下载进度：");
    EXPECT_EQ(form.Label2->text(), "总体下载进度：");
    EXPECT_EQ(form.StatusBar1->currentMessage(), "就绪...");
    const QList<QWidget*> controls = {form.ListView1, form.Label1,       form.ProgressBar1,
                                      form.Label2,    form.ProgressBar2, form.StatusBar1};
    // geometry() is relative to a widget's parent, so comparing it with form.rect() and between
    // controls presumes that they are direct children of the form.
    for (QWidget* a : controls) {
        EXPECT_TRUE(form.rect().contains(a->geometry())) << a->objectName().toStdString();
        EXPECT_GT(a->width(), 0);
        for (QWidget* b : controls)
            if (a != b) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " " << b->objectName().toStdString();
            }
    }
}

TEST(UpdaterWindowTest, BothProgressBarsMoveWhileTheFilesArrive) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    TinyServer server;
    // The big body needs ten pieces, which gives the bar values between nothing and all; the small
    // one makes a second file for the overall bar.
    const QByteArray big(600 * 1024, 'x'), small("small file");
    server.files = {{"/big", big}, {"/small", small}};
    auto sha = [](const QByteArray& data) {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    };
    // The second section has another style of name and no VerDate, and the overall count of 2
    // below shows that it is fetched all the same.
    write(folder + "tmp.ini", "[File1]\nVerDate=2026-12-01\nName=big.dat\nDate=2026-12-01\nURL=" +
                                  server.base().toUtf8() + "/big\nSHA256=" + sha(big) +
                                  "\n[f2]\nName=small.dat\nDate=2026-12-01\nURL=" +
                                  server.base().toUtf8() + "/small\nSHA256=" + sha(small) + "\n");

    QStringList boxes;
    // The hook is static and holds a reference to a local list, so it is cleared before the test
    // ends.
    TForm1::messageBoxHook = [&boxes](const QString&, const QString& text,
                                      QMessageBox::StandardButtons buttons) {
        boxes << text;
        // A box that offers Yes is the question whether to update, and Yes lets the download go
        // on.
        return buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
    };
    TForm1 form(folder);
    QList<int> current, overall;
    QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged,
                     [&](int value) { current << value; });
    QObject::connect(form.ProgressBar2, &QProgressBar::valueChanged,
                     [&](int value) { overall << value; });
    QEventLoop loop; // ends when the updater ends the program
    // Ends a stuck update after 20 seconds, so that the checks below fail instead of the test
    // hanging.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    // Started from inside the loop, because a quit that came before exec() would have no effect on
    // it.
    QTimer::singleShot(0, &form, [&form] { form.FormCreate({}); });
    loop.exec();
    TForm1::messageBoxHook = nullptr;

    // The whole list is compared, so an error box, or a question asked twice, fails here too.
    EXPECT_EQ(boxes, QStringList({"发现新版本，是否升级？", "恭喜您，升级成功！"}));
    // The current bar counts bytes: a value between 0 and 614400 proves that it moved before the
    // big file was complete.
    EXPECT_TRUE(std::any_of(current.begin(), current.end(), [&](int v) {
        return v > 0 && v < big.size();
    })) << "no partial progress of the current file";
    EXPECT_TRUE(current.contains(big.size()));
    EXPECT_EQ(form.ProgressBar1->value(), 0);
    // The overall bar counts files: 1 after the first and 2 at the end.
    EXPECT_TRUE(overall.contains(1));
    EXPECT_EQ(form.ProgressBar2->value(), 2);
    EXPECT_EQ(form.ListView1->topLevelItem(0)->text(5), "下载完成");
    EXPECT_EQ(form.ListView1->topLevelItem(1)->text(5), "下载完成");
    EXPECT_EQ(form.StatusBar1->currentMessage(), "完成！");
    QFile installed(folder + "big.dat");
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), big);
}

TEST(UpdaterWindowTest, ListLayoutKeepsTheStatusInViewWithALongAddress) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    TinyServer server;
    const QByteArray data("new program");
    // 38 characters and more: longer than the address column is wide.
    const QByteArray path = "/files/velmora/2026-12/TikoraJk-6.6.7.bin";
    server.files = {{path, data}};
    const QByteArray url = server.base().toUtf8() + path;
    // The path alone has 41 characters, so this holds for every port; it guards the premise should
    // the path be shortened.
    ASSERT_GE(url.size(), 38);
    write(folder + "tmp.ini",
          "[File1]\nVerDate=2026-12-01\nName=Velmora-release-notes-2026-12.txt\nDate=2026-12-01\n"
          "Size=11 B\nURL=" +
              url + "\nSHA256=" +
              QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex() + "\n");
    TForm1 form(folder);
    // Set inside the hook, so that the test cannot pass with the layout checks never having run.
    bool checked = false;
    TForm1::messageBoxHook = [&](const QString&, const QString& text,
                                 QMessageBox::StandardButtons buttons) {
        if (text == "恭喜您，升级成功！") { // the list is full and the window shown
            checked = true;
            test::expectTidyLayout(&form);
            QHeaderView* header = form.ListView1->header();
            // The right edge of the status column, as scrolled at this moment, must lie within the
            // viewport.
            EXPECT_LE(header->sectionViewportPosition(5) + header->sectionSize(5),
                      form.ListView1->viewport()->width());
            // The address may be cut off in its column, so the tooltip has to carry it whole.
            EXPECT_EQ(form.ListView1->topLevelItem(0)->toolTip(4), QString::fromUtf8(url));
        }
        return buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
    };
    form.FormCreate({});
    EXPECT_TRUE(QTest::qWaitFor([&checked] { return checked; }, 20000));
    TForm1::messageBoxHook = nullptr;
}

TEST(UpdaterWindowTest, WithoutAnUpdateServerTheUserIsToldSoRatherThanNothingWasFound) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // Without a manifest, and with a manifest that offers nothing new.
    for (const QByteArray& manifest : {QByteArray(), QByteArray("[File1]\nVerDate=2012-07-10\n")}) {
        // The folder is shared by both rounds, so the round without a manifest has to come first.
        if (!manifest.isEmpty())
            write(folder + "tmp.ini", manifest);
        QStringList boxes;
        TForm1::messageBoxHook = [&boxes](const QString&, const QString& text,
                                          QMessageBox::StandardButtons) {
            boxes << text;
            return QMessageBox::Ok;
        };
        TForm1 form(folder);
        form.FormCreate({});
        // Waited for by processing events: the updater's end leaves no event loop to run.
        EXPECT_TRUE(QTest::qWaitFor([&boxes] { return !boxes.isEmpty(); }, 5000));
        TForm1::messageBoxHook = nullptr;
        // Both rounds expect the same single text.
        EXPECT_EQ(boxes,
                  QStringList{"没有设置更新服务器，请在 Config.ini 的 [Server] Update 中填写。"});
    }
}

// A FIFO or a link to a device in place of the manifest is never waited on: the user is told
// which file could not be read, and the updater ends.
TEST(UpdaterWindowTest, AManifestThatIsNoFileIsNamedNotWaitedOn) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo);
        // A new folder for each round, since tmp.ini can be created only once in a folder.
        QTemporaryDir dir;
        const QString folder = dir.path() + "/";
        const QByteArray manifest = QFile::encodeName(folder + "tmp.ini");
        // Opening a FIFO that has no writer normally blocks, and reading /dev/zero never comes to
        // an end, so a plain read of either would hang.
        ASSERT_EQ(fifo ? ::mkfifo(manifest.constData(), 0600)
                       : ::symlink("/dev/zero", manifest.constData()),
                  0);
        QStringList boxes;
        TForm1::messageBoxHook = [&boxes](const QString&, const QString& text,
                                          QMessageBox::StandardButtons) {
            boxes << text;
            return QMessageBox::Ok;
        };
        TForm1 form(folder);
        form.FormCreate({});
        EXPECT_TRUE(QTest::qWaitFor([&boxes] { return !boxes.isEmpty(); }, 5000));
        TForm1::messageBoxHook = nullptr;
        // Fatal, because boxes[0] is read below.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("无法读取 %1：").arg(folder + "tmp.ini")))
            << boxes[0].toStdString();
        // The text also names the kind, a named pipe or a device; for the link this is the kind of
        // its target.
        EXPECT_TRUE(boxes[0].contains(fifo ? u"命名管道" : u"设备")) << boxes[0].toStdString();
    }
}

} // namespace
} // namespace velmora::update
