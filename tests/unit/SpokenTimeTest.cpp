// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The spoken time: the clip chain played one clip after another through a clip player that
// never blocks, with the pause of the chain timer after each clip.
#include "monitor/services/SpeakTime.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "SpokenTimeTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Records the clips it is given; finishes them when the test says so, or on its own after a
// set time (through the event loop, as the real player does).
class FakePlayer final : public ClipPlayer {
public:
    FakePlayer() {
        autoFinish_.setSingleShot(true);
        autoFinish_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&autoFinish_, &QTimer::timeout, this, [this] { finish(true); });
    }
    void play(const QByteArray& clip) override {
        played << QString::fromUtf8(clip);
        playing = true;
        if (clipMs >= 0)
            autoFinish_.start(clipMs);
    }
    void stop() override {
        ++stops;
        playing = false;
        autoFinish_.stop();
    }
    void finish(bool ok) {
        ASSERT_TRUE(playing) << "no clip is playing";
        playing = false;
        emit finished(ok);
    }

    QStringList played;
    bool playing = false;
    int stops = 0;
    int clipMs = -1; // >= 0: each clip ends on its own after this long

private:
    QTimer autoFinish_;
};

QStringList named(const char* shortNames) {
    QStringList out;
    for (const QString& n : QString::fromLatin1(shortNames).split(u' ', Qt::SkipEmptyParts))
        out << n + QStringLiteral("wav");
    return out;
}

class SpokenTimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { application(); }

    void SetUp() override {
        chainTimer_.setInterval(100);
        QObject::connect(&spoken_, &SpokenTime::chainEnded,
                         [this](bool complete) { ended_ << complete; });
    }

    void at(int hour, int minute) {
        clock_.set(QDateTime(QDate(2026, 12, 15), QTime(hour, minute, 1)));
    }

    // The clip playing ends; the chain pauses, and the chain timer's tick plays the next one.
    void finishAndTick() {
        player_.finish(true);
        const int before = player_.played.size();
        EXPECT_TRUE(chainTimer_.isActive()) << "no pause after the clip";
        EXPECT_EQ(player_.played.size(), before) << "next clip played before the pause";
        spoken_.SpeakTimeNex();
    }

    // Plays the rest of the chain clip by clip.
    void runToEnd() {
        for (int guard = 0; spoken_.speaking() && guard < 10; ++guard)
            finishAndTick();
    }

    ManualClock clock_;
    FakePlayer player_;
    QTimer chainTimer_;
    QSet<QString> missing_;
    SpokenTime spoken_{player_, chainTimer_,
                       [this](const QString& name) {
                           return missing_.contains(name) ? QByteArray() : name.toUtf8();
                       },
                       clock_};
    QList<bool> ended_;
};

TEST_F(SpokenTimeTest, PlaysTheChainInOrderOneClipAtATime) {
    const std::tuple<int, int, const char*> cases[] = {
        {0, 0, "TIMENOW am 0 POINT"},
        {9, 30, "TIMENOW am0 9 POINT 30 min"},
        {19, 48, "TIMENOW pm 7 POINT 40 8 min"},
        {14, 0, "TIMENOW pm t2 POINT"},
    };
    for (const auto& [hour, minute, chain] : cases) {
        player_.played.clear();
        ended_.clear();
        at(hour, minute);
        spoken_.SpeakTime();
        EXPECT_TRUE(spoken_.speaking());
        EXPECT_FALSE(chainTimer_.isActive()) << "the pause starts only after the clip";
        runToEnd();
        EXPECT_EQ(player_.played, named(chain)) << hour << ":" << minute;
        EXPECT_FALSE(spoken_.speaking());
        EXPECT_FALSE(chainTimer_.isActive());
        EXPECT_EQ(ended_, QList<bool>{true});
        // A stray tick after the end plays nothing.
        spoken_.SpeakTimeNex();
        EXPECT_EQ(player_.played, named(chain));
    }
}

TEST_F(SpokenTimeTest, ANewCallAbandonsTheChainAndStartsOver) {
    at(9, 30);
    spoken_.SpeakTime();
    finishAndTick(); // "am0" playing
    at(19, 48);
    spoken_.SpeakTime(); // while a clip plays
    EXPECT_EQ(player_.stops, 1);
    EXPECT_EQ(player_.played, named("TIMENOW am0 TIMENOW"));

    finishAndTick(); // "pm" playing
    player_.finish(true);
    ASSERT_TRUE(chainTimer_.isActive());
    at(12, 0);
    spoken_.SpeakTime(); // during the pause after a clip: nothing to cut off
    EXPECT_EQ(player_.stops, 1);
    EXPECT_FALSE(chainTimer_.isActive());
    runToEnd();
    EXPECT_EQ(player_.played, named("TIMENOW am0 TIMENOW pm TIMENOW am 12 POINT"));
    EXPECT_EQ(ended_, QList<bool>{true});
}

TEST_F(SpokenTimeTest, AFailedOrMissingClipEndsTheChain) {
    // The player cannot play the third clip.
    at(19, 48);
    spoken_.SpeakTime();
    finishAndTick();
    finishAndTick();
    player_.finish(false);
    EXPECT_FALSE(spoken_.speaking());
    EXPECT_FALSE(chainTimer_.isActive());
    spoken_.SpeakTimeNex();
    EXPECT_EQ(player_.played, named("TIMENOW pm 7"));
    EXPECT_EQ(ended_, QList<bool>{false});

    // A clip that cannot be loaded: the chain stops before it.
    player_.played.clear();
    ended_.clear();
    missing_ = {QStringLiteral("POINTwav")};
    spoken_.SpeakTime();
    runToEnd();
    EXPECT_EQ(player_.played, named("TIMENOW pm 7"));
    EXPECT_EQ(ended_, QList<bool>{false});
    EXPECT_FALSE(player_.playing);

    // Not even the opening phrase.
    player_.played.clear();
    ended_.clear();
    missing_ = {QStringLiteral("TIMENOWwav")};
    spoken_.SpeakTime();
    EXPECT_FALSE(spoken_.speaking());
    EXPECT_TRUE(player_.played.isEmpty());
    EXPECT_EQ(ended_, QList<bool>{false});

    // The next call speaks again from the start.
    player_.played.clear();
    missing_.clear();
    at(14, 0);
    spoken_.SpeakTime();
    runToEnd();
    EXPECT_EQ(player_.played, named("TIMENOW pm t2 POINT"));
}

// The whole chain on real timers: clips of 0.3 s that end through the event loop, a pause of the
// chain timer after each, and another timer of the program ticking throughout.
TEST_F(SpokenTimeTest, RunsOnItsTimersWithoutHoldingUpTheEventLoop) {
    player_.clipMs = 300;
    int ticks = 0;
    QTimer pacer;
    pacer.setInterval(100);
    QObject::connect(&pacer, &QTimer::timeout, [&] { ++ticks; });

    QEventLoop loop;
    QObject::connect(&spoken_, &SpokenTime::chainEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    at(19, 48);
    pacer.start();
    spoken_.SpeakTime();
    loop.exec();

    ASSERT_EQ(ended_, QList<bool>{true}) << "the chain never ended on its own";
    EXPECT_EQ(player_.played, named("TIMENOW pm 7 POINT 40 8 min"));
    // Seven clips and six pauses last over two seconds; a loop held up by them would have ticked
    // once at most.
    EXPECT_GE(ticks, 10) << "the event loop was held up";
}

} // namespace
