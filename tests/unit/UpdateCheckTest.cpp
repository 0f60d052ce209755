// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The manual update check ("检查更新") against a small web server on 127.0.0.1: it fetches both
// files and starts the updater without "-start=auto", whatever CheckDate and AutoUpDate say.

#include "monitor/services/UpdateCheck.h"

#include "core/IniFile.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// Answers GET requests for the paths it knows with their bodies, others with 404.
class TinyServer : public QTcpServer {
public:
    QHash<QByteArray, QByteArray> files;
    QList<QByteArray> requests;

    TinyServer() {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray head = socket->readAll();
                    const QByteArray path = head.split(' ').value(1);
                    requests << path;
                    const bool known = files.contains(path);
                    const QByteArray body = files.value(path);
                    socket->write((known ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                                  QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + "/";
        server_.files = {{"/soft/alarm/update.inf", "[File1]\nVerDate=2026-12-01\n"},
                         {"/soft/alarm/Notice.inf", "notice"}};
    }
    QByteArray read(const QString& name) const {
        QFile file(folder_ + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Runs `what` and waits for the check to end; the updater's arguments, if it was started.
    // With `tellUpdatesBySystem`, the system's package manager updates the programs.
    std::optional<QStringList> check(const std::function<void(UpdateCheck&)>& what,
                                     std::function<void()> tellUpdatesBySystem = {}) {
        const QList<QStringList> starts = checkAll(what, std::move(tellUpdatesBySystem));
        EXPECT_LE(starts.size(), 1);
        return starts.isEmpty() ? std::nullopt : std::optional(starts.first());
    }
    // The same, with every start of the updater, in order.
    QList<QStringList> checkAll(const std::function<void(UpdateCheck&)>& what,
                                std::function<void()> tellUpdatesBySystem = {}) {
        QList<QStringList> started;
        UpdateCheck check(config_, clock_, folder_, network_,
                          [&started](const QStringList& arguments) { started << arguments; });
        if (tellUpdatesBySystem)
            check.setUpdatesBySystem(std::move(tellUpdatesBySystem));
        QObject::connect(&check, &UpdateCheck::notice,
                         [this](const QString& text) { notices_ << text; });
        what(check);
        QElapsedTimer timer;
        timer.start();
        while (check.running() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(check.running());
        return started;
    }
    QStringList notices_;

    QTemporaryDir dir_;
    QString folder_;
    IniFile config_{QString()};
    ManualClock clock_{QDateTime(QDate(2026, 12, 15), QTime(10, 0))};
    QNetworkAccessManager network_;
    TinyServer server_;
};

TEST_F(UpdateCheckTest, ManualCheckIgnoresCheckDateAndAutoUpDate) {
    config_ = IniFile(folder_ + "Config.ini");
    config_.writeString("Convention", "AutoUpDate", "0");
    config_.writeDate("Convention", "CheckDate", clock_.now().date());
    config_.writeString("Server", "Update", server_.base());
    const QByteArray before = read("Config.ini");

    EXPECT_EQ(check([](UpdateCheck& c) { c.manual(); }), QStringList());
    EXPECT_EQ(server_.requests,
              (QList<QByteArray>{"/soft/alarm/update.inf", "/soft/alarm/Notice.inf"}));
    EXPECT_EQ(read("tmp.ini"), "[File1]\nVerDate=2026-12-01\n");
    EXPECT_EQ(read("Notice.ini"), "notice");
    EXPECT_EQ(read("Config.ini"), before);

    // The periodic check the same day does nothing.
    EXPECT_EQ(check([](UpdateCheck& c) { c.periodic(); }), std::nullopt);
    EXPECT_EQ(server_.requests.size(), 2);
}

TEST_F(UpdateCheckTest, FailedDownloadKeepsTheOldFile) {
    config_ = IniFile(folder_ + "Config.ini");
    config_.writeString("Server", "Update", server_.base());
    server_.files.remove("/soft/alarm/Notice.inf");
    QFile old(folder_ + "Notice.ini");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    EXPECT_EQ(check([](UpdateCheck& c) { c.periodic(); }), QStringList{"-start=auto"});
    EXPECT_EQ(read("Notice.ini"), "old");
    EXPECT_EQ(read("tmp.ini"), "[File1]\nVerDate=2026-12-01\n");
    EXPECT_EQ(config_.readDate("Convention", "CheckDate", QDate()), clock_.now().date());
}

TEST_F(UpdateCheckTest, WithoutAnUpdateServerManualSaysSoAndStartsNothing) {
    config_ = IniFile(folder_ + "Config.ini");
    // Nothing was asked, so nothing can be said to be found: the user learns what is missing.
    EXPECT_EQ(check([](UpdateCheck& c) { c.manual(); }), std::nullopt);
    EXPECT_EQ(notices_, QStringList{UpdateCheck::NoServerText});
    EXPECT_TRUE(notices_[0].contains("Config.ini") && notices_[0].contains("[Server] Update"));
    notices_.clear();
    EXPECT_EQ(check([](UpdateCheck& c) { c.periodic(); }), std::nullopt);
    EXPECT_TRUE(notices_.isEmpty()); // the periodic check tells nothing
    EXPECT_TRUE(server_.requests.isEmpty());
    EXPECT_EQ(read("tmp.ini"), "<missing>");
}

TEST_F(UpdateCheckTest, ManualCheckAskedDuringThePeriodicOneRunsWhenItEnds) {
    config_ = IniFile(folder_ + "Config.ini");
    config_.writeString("Server", "Update", server_.base());
    const QList<QStringList> starts = checkAll([](UpdateCheck& c) {
        c.periodic();
        ASSERT_TRUE(c.running());
        c.manual();
        c.manual(); // pressed twice: one check
    });
    // One updater, the user's (no "-start=auto"), after the files were fetched for it again.
    EXPECT_EQ(starts, QList<QStringList>{QStringList()});
    EXPECT_EQ(server_.requests,
              (QList<QByteArray>{"/soft/alarm/update.inf", "/soft/alarm/Notice.inf",
                                 "/soft/alarm/update.inf", "/soft/alarm/Notice.inf"}));
    EXPECT_TRUE(notices_.isEmpty());
}

// A package install is updated by the system's package manager: neither check fetches or starts
// anything, and "检查更新" says who updates.
TEST_F(UpdateCheckTest, PackageInstallStartsNoUpdaterAndManualSaysWhoUpdates) {
    config_ = IniFile(folder_ + "Config.ini");
    config_.writeString("Server", "Update", server_.base());
    const QByteArray before = read("Config.ini");
    int told = 0;
    const auto tell = [&told] { ++told; };

    EXPECT_EQ(check([](UpdateCheck& c) { c.periodic(); }, tell), std::nullopt);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(check([](UpdateCheck& c) { c.manual(); }, tell), std::nullopt);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(server_.requests.isEmpty());
    EXPECT_EQ(read("tmp.ini"), "<missing>");
    EXPECT_EQ(read("Config.ini"), before);
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
