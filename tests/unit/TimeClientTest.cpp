// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The time client against servers the test runs on 127.0.0.1.
#include "monitor/services/TimeClient.h"

#include "platform/Clock.h"
#include "support/LocalTimeServers.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <optional>

using namespace velmora;
using test::LocalSntpServer;
using test::LocalTimeProtocolServer;

namespace {

// Runs whole queries through one TimeClient and checks what comes back through its finished
// signal. The fixture collects the signals in results_; ask() empties that list, starts a query,
// turns the event loop until a result arrives and hands it to the test. The tests pick a server
// mode, then check either the time or, through expectError(), the wording of the failure. Client
// and servers share this thread's event loop, so nothing is answered until ask() or qWait() turns
// it.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

class TimeClientTest : public ::testing::Test {
protected:
    TimeClientTest() {
        // Results are appended, not overwritten, so a query that reports twice shows up as a size
        // of 2 in ask().
        QObject::connect(&client_, &TimeClient::finished, &client_,
                         [this](const TimeQueryResult& result) { results_.push_back(result); });
    }

    // Runs one query to its end; the event loop turns meanwhile.
    TimeQueryResult ask(const QString& server, int deadlineMs = 8000) {
        // Results of an earlier query must go first, or the wait below would end at once with the
        // old answer.
        results_.clear();
        client_.query(server);
        EXPECT_TRUE(client_.busy());
        EXPECT_TRUE(results_.empty()) << "reported before the event loop ran";
        // Returns as soon as a result is in; the deadline only bounds a query that never reports.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !results_.empty(); }, deadlineMs));
        EXPECT_EQ(results_.size(), 1u);
        EXPECT_FALSE(client_.busy());
        // A failed EXPECT does not stop the function, so front() must not be reached with an empty
        // list.
        return results_.empty() ? TimeQueryResult{} : results_.front();
    }

    static void expectError(const TimeQueryResult& result, const char* part,
                            const QString& server) {
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(part))) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(server)) << result.error.toStdString();
    }

    // Declared before client_, which is constructed from it; members are initialised in
    // declaration order.
    ManualClock clock_{QDateTime(QDate(2026, 12, 15), QTime(8, 0))};
    TimeClient client_{clock_};
    std::vector<TimeQueryResult> results_;
};

TEST_F(TimeClientTest, TimeProtocolAnswersBeforeAndAfterThe2036Wrap) {
    LocalTimeProtocolServer server;
    // The protocol carries whole seconds in 32 bits, so the moments have no milliseconds. The 2041
    // one lies more than 2^32 seconds after 1900 and reaches the client as a wrapped count.
    for (const QDateTime& moment : {utc(2026, 12, 15, 0, 0, 5), utc(2041, 7, 1, 23, 59, 59)}) {
        server.setTime(moment);
        const TimeQueryResult result = ask(server.address());
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_FALSE(result.time.zero);
        EXPECT_EQ(result.time.utcMs, moment.toMSecsSinceEpoch());
    }
    // One connection for each of the two queries: the client neither retries nor asks twice.
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(TimeClientTest, AnAnswerOfZeroIsReportedAsSuch) {
    LocalTimeProtocolServer server;
    server.setCount(0);
    const TimeQueryResult result = ask(server.address());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(result.time.zero);
}

TEST_F(TimeClientTest, ServerThatNeverAnswersTimesOutWhileTheLoopRuns) {
    LocalTimeProtocolServer server;
    server.setMode(LocalTimeProtocolServer::Mode::Silent);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // At 100 ms a wait of 2.5 s leaves room for about 25 ticks; asking for 5 tolerates a slow
    // machine.
    ticker.start(100);
    const TimeQueryResult result = ask(server.address());
    expectError(result, "2.5 秒内没有回答", server.address());
    // A loop held up for the whole wait would have ticked once at most.
    EXPECT_GE(ticks, 5) << "the event loop was held up";
}

TEST_F(TimeClientTest, RefusedShortAndUnknownServersSayWhy) {
    QString closed;
    {
        // Port 0 lets the system pick a free port. Leaving the block closes the listener, so the
        // address kept in closed is one where connections are refused.
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost, 0);
        closed = QStringLiteral("127.0.0.1:%1").arg(gone.serverPort());
    }
    expectError(ask(closed), "拒绝了连接", closed);

    LocalTimeProtocolServer server;
    server.setMode(LocalTimeProtocolServer::Mode::Short);
    expectError(ask(server.address()), "回答不完整", server.address());

    // The .invalid top-level domain is reserved and never resolves.
    const QString unknown = QStringLiteral("no-such-host.invalid");
    expectError(ask(unknown), "找不到时间服务器", unknown);

    // 70000 is above 65535, the highest port.
    const QString badPort = QStringLiteral("127.0.0.1:70000");
    expectError(ask(badPort), "端口", badPort);
}

TEST_F(TimeClientTest, SntpAnswerCarriesTheServerTimeAndIgnoresStrangers) {
    LocalSntpServer server;
    // Past the 2036 wrap and with a fraction, so both the era and the milliseconds have to survive
    // the trip.
    const QDateTime moment = utc(2037, 3, 1, 12, 0, 0).addMSecs(250);
    server.setTime(moment);
    for (auto mode : {LocalSntpServer::Mode::Answer, LocalSntpServer::Mode::Stranger}) {
        server.setMode(mode);
        const TimeQueryResult result = ask(server.address());
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_FALSE(result.time.zero);
        // Plus half of a local round trip.
        EXPECT_GE(result.time.utcMs, moment.toMSecsSinceEpoch());
        EXPECT_LT(result.time.utcMs, moment.toMSecsSinceEpoch() + 500);
    }
    EXPECT_EQ(server.requests(), 2);
}

TEST_F(TimeClientTest, SntpRefusalsAndSilenceAreErrors) {
    LocalSntpServer server;
    server.setTime(utc(2026, 12, 15));
    server.setMode(LocalSntpServer::Mode::KissOfDeath);
    expectError(ask(server.address()), "拒绝提供时间", server.address());

    server.setMode(LocalSntpServer::Mode::Silent);
    expectError(ask(server.address()), "没有回答", server.address());

    // Nobody listens on the port: the system says so, or the wait runs out.
    QString closed;
    {
        QUdpSocket gone;
        gone.bind(QHostAddress::LocalHost, 0);
        closed = QStringLiteral("ntp:127.0.0.1:%1").arg(gone.localPort());
    }
    // Either outcome is accepted, so only the failure and the server's name in the text are
    // checked, not the wording.
    const TimeQueryResult result = ask(closed);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(closed)) << result.error.toStdString();
}

TEST_F(TimeClientTest, ANewQueryAbandonsTheOneUnderWay) {
    LocalTimeProtocolServer silent;
    silent.setMode(LocalTimeProtocolServer::Mode::Silent);
    LocalTimeProtocolServer server;
    server.setTime(utc(2026, 12, 15));
    client_.query(silent.address());
    // Gives the first query time to get under way before ask() replaces it.
    QTest::qWait(100);
    const TimeQueryResult result = ask(server.address());
    EXPECT_TRUE(result.ok);
    // Outlasts the read timeout of the abandoned query by 300 ms, so a timer left running would
    // have added a second result by now.
    QTest::qWait(TimeClient::ReadTimeoutMs + 300);
    EXPECT_EQ(results_.size(), 1u) << "the abandoned query reported";
}

} // namespace

int main(int argc, char** argv) {
    // Qt's event loop, timers and sockets need the application object, so it is created before the
    // tests run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
