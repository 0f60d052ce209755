// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The sound layer over SDL2_mixer. Runs on SDL's "dummy" audio driver, which plays in real time
// without a sound; what really sounds is checked in a child process on the "disk" driver, and
// the life without any audio device in a child process whose driver does not exist.

#include "platform/Sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/resource.h>

using namespace velmora;

namespace {

const QString DataDir = QStringLiteral(VELMORA_SOUND_DATA);

// A mono RIFF WAVE file of a 440 Hz sine with plain PCM samples of 8 or 16 bits.
QByteArray sineWav(int millis, int bits = 16, int rate = 22050, double amplitude = 0.8) {
    const int frames = rate * millis / 1000;
    const int bytesPerSample = bits / 8;
    QByteArray samples;
    for (int i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2 * M_PI * 440.0 * i / rate);
        if (bits == 8) {
            samples.append(char(quint8(std::lround(128 + v * 127))));
        } else {
            const auto s = quint16(qint16(std::lround(v * 32767)));
            samples.append(char(s & 0xff)).append(char(s >> 8));
        }
    }
    QByteArray out;
    const auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    const auto put16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    out.append("RIFF");
    put32(quint32(36 + samples.size()));
    out.append("WAVEfmt ");
    put32(16);
    put16(1); // PCM
    put16(1); // mono
    put32(quint32(rate));
    put32(quint32(rate * bytesPerSample));
    put16(quint16(bytesPerSample));
    put16(quint16(bits));
    out.append("data");
    put32(quint32(samples.size()));
    return out + samples;
}

QByteArray readData(const QString& name) {
    QFile file(DataDir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray randomBytes(int size) {
    std::mt19937 random(7);
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(char(random() & 0xff));
    return out;
}

// Runs the event loop until `done` holds; false when it still does not after `millis`.
bool waitUntil(const std::function<bool()>& done, int millis) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > millis)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

void runEvents(int millis) {
    waitUntil([] { return false; }, millis);
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// The audio threads that SDL runs for an open output ("SDLAudioP…").
int audioThreads() {
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("SDLAudio"))
            ++count;
    }
    return count;
}

// Collects what a clip player reports.
struct Reports {
    explicit Reports(ClipPlayer& player) {
        QObject::connect(&player, &ClipPlayer::finished,
                         [this](bool played) { results.push_back(played); });
    }
    std::vector<bool> results;
};

// ---- Ringtone channel --------------------------------------------------------------------

class RingtoneTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(audioOutputAvailable()) << "the dummy driver opens"; }
    QTemporaryDir dir_;
    SdlRingtoneChannel channel_;
};

struct Format {
    const char* name;
    std::function<QByteArray()> bytes;
    int millis;
};

void PrintTo(const Format& format, std::ostream* out) {
    *out << format.name;
}

// Each a 440 Hz tone of 0.4 s.
const std::vector<Format>& formats() {
    static const std::vector<Format> all = {
        {"wav", [] { return sineWav(400); }, 400},
        {"8bit.wav", [] { return sineWav(400, 8); }, 400},
        {"mp3", [] { return readData(QStringLiteral("tone.mp3")); }, 400},
        {"ogg", [] { return readData(QStringLiteral("tone.ogg")); }, 400},
        {"flac", [] { return readData(QStringLiteral("tone.flac")); }, 400},
        {"adpcm.wav", [] { return readData(QStringLiteral("tone-adpcm.wav")); }, 400}};
    return all;
}

class RingtoneFormats : public RingtoneTest, public ::testing::WithParamInterface<Format> {};

TEST_P(RingtoneFormats, PlaysToItsEndFromAFileAndFromMemory) {
    const Format& format = GetParam();
    const QByteArray bytes = format.bytes();
    ASSERT_FALSE(bytes.isEmpty());
    // A name as users give them, with Chinese and a space.
    const QString path = writeFile(dir_, QStringLiteral("我的 铃声.") + format.name, bytes);
    ASSERT_FALSE(path.isEmpty());

    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        const auto id = fromFile ? channel_.openFile(path) : channel_.openMemory(bytes);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(channel_.currentStream(), id);
        EXPECT_FALSE(channel_.isActive()) << "opened, not yet playing";

        // How long it sounds is measured on the disk driver (DiskOutput below).
        channel_.play(true);
        EXPECT_TRUE(channel_.isActive());
        ASSERT_TRUE(waitUntil([&] { return !channel_.isActive(); }, format.millis + 3000));
        EXPECT_EQ(channel_.currentStream(), id) << "an ended stream stays on the channel";
    }
}

INSTANTIATE_TEST_SUITE_P(Sound, RingtoneFormats, ::testing::ValuesIn(formats()),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.remove(QLatin1Char('.')).toStdString();
                         });

TEST_F(RingtoneTest, WhatIsNotAudioDoesNotOpenAndTheStreamBeforeIsGone) {
    const QString wav = writeFile(dir_, QStringLiteral("good.wav"), sineWav(3000));
    const QString text = writeFile(dir_, QStringLiteral("notes.txt"), "ring at eight\n");
    const QString fakeMp3 = writeFile(dir_, QStringLiteral("fake.mp3"), "not a song at all\n");
    const QString empty = writeFile(dir_, QStringLiteral("empty.wav"), {});
    const QString headerOnly = writeFile(dir_, QStringLiteral("header.wav"), sineWav(100).left(12));
    const QString garbage = writeFile(dir_, QStringLiteral("noise.ogg"), randomBytes(4000));
    const QString locked = writeFile(dir_, QStringLiteral("locked.wav"), sineWav(300));
    QFile::setPermissions(locked, {});
    QDir::current().mkpath(dir_.filePath(QStringLiteral("folder.mp3")));

    // Relative names are looked up in the working folder: make it one without such files.
    struct WorkingFolder {
        ~WorkingFolder() { QDir::setCurrent(saved); }
        QString saved = QDir::currentPath();
    } restore;
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));

    const QStringList paths = {QString(),
                               dir_.filePath(QStringLiteral("missing.mp3")),
                               dir_.filePath(QStringLiteral("folder.mp3")),
                               dir_.path(),
                               text,
                               fakeMp3,
                               empty,
                               headerOnly,
                               garbage,
                               QStringLiteral("1"),
                               QStringLiteral("默认铃声"),
                               locked};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        if (path == locked && QFile(locked).open(QIODevice::ReadOnly))
            continue; // the superuser reads any file
        ASSERT_NE(channel_.openFile(wav), 0u);
        channel_.play(true);
        ASSERT_TRUE(channel_.isActive());
        EXPECT_EQ(channel_.openFile(path), 0u);
        EXPECT_EQ(channel_.currentStream(), 0u);
        EXPECT_FALSE(channel_.isActive()) << "the stream before was stopped";
    }

    const QList<QByteArray> buffers = {{},
                                       "ring at eight\n",
                                       randomBytes(4000),
                                       sineWav(100).left(12),
                                       QByteArray("ID3") + QByteArray(200, '\0')};
    for (const QByteArray& data : buffers) {
        SCOPED_TRACE(data.left(16).toHex().toStdString());
        EXPECT_EQ(channel_.openMemory(data), 0u);
        EXPECT_EQ(channel_.currentStream(), 0u);
    }
}

TEST_F(RingtoneTest, APausedStreamStaysActiveAndResumesWhereItStood) {
    ASSERT_NE(channel_.openMemory(sineWav(2000)), 0u);
    channel_.play(true);
    runEvents(900);
    channel_.pause();
    EXPECT_TRUE(channel_.isActive());
    runEvents(1500);
    EXPECT_TRUE(channel_.isActive()) << "still paused, not ended";

    // Where it resumes is measured on the disk driver (DiskOutput below).
    channel_.play(false);
    EXPECT_TRUE(channel_.isActive());
    ASSERT_TRUE(waitUntil([&] { return !channel_.isActive(); }, 4000));
}

TEST_F(RingtoneTest, PlayWithoutRestartGoesOnOrStartsAStreamThatHasEnded) {
    // How much of the stream each call plays is measured on the disk driver (DiskOutput below).
    ASSERT_NE(channel_.openMemory(sineWav(1000)), 0u);
    channel_.play(true);
    runEvents(600);
    channel_.play(false); // already playing: goes on
    EXPECT_TRUE(channel_.isActive());
    ASSERT_TRUE(waitUntil([&] { return !channel_.isActive(); }, 4000));

    // The every-N-minutes ring plays an ended stream again without restart.
    channel_.play(false);
    EXPECT_TRUE(channel_.isActive());
    ASSERT_TRUE(waitUntil([&] { return !channel_.isActive(); }, 4000));

    // A stream never started starts too.
    ASSERT_NE(channel_.openMemory(sineWav(300)), 0u);
    channel_.play(false);
    EXPECT_TRUE(channel_.isActive());
}

TEST_F(RingtoneTest, ANewerStreamTakesTheChannelOverAndIdsAreNeverReused) {
    const QByteArray long1 = sineWav(3000);
    const auto first = channel_.openMemory(long1);
    ASSERT_NE(first, 0u);
    channel_.play(true);
    ASSERT_TRUE(channel_.isActive());

    const auto second = channel_.openMemory(readData(QStringLiteral("tone.ogg")));
    ASSERT_NE(second, 0u);
    EXPECT_GT(second, first);
    EXPECT_EQ(channel_.currentStream(), second);
    EXPECT_FALSE(channel_.isActive()) << "the first stream was stopped, the second not started";
    channel_.play(true);
    EXPECT_TRUE(channel_.isActive());
    channel_.setVolume(0.3);
    EXPECT_TRUE(channel_.isActive());

    channel_.stop();
    EXPECT_EQ(channel_.currentStream(), 0u);
    EXPECT_FALSE(channel_.isActive());
    // Nothing on the channel: every operation is harmless.
    channel_.play(true);
    channel_.play(false);
    channel_.pause();
    channel_.setVolume(0.5);
    channel_.stop();
    EXPECT_FALSE(channel_.isActive());

    const auto third = channel_.openMemory(long1);
    EXPECT_GT(third, second);
    // The same file opened again is a new stream.
    SdlRingtoneChannel other;
    EXPECT_GT(other.openMemory(long1), third) << "ids are unique in the process";
}

// ---- Clip player ---------------------------------------------------------------------------

class ClipTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(audioOutputAvailable()); }
};

TEST_F(ClipTest, ReportsTheEndOfAClipAfterItHasPlayed) {
    const QList<QPair<const char*, QByteArray>> clips = {
        {"16-bit", sineWav(300)},
        {"8-bit", sineWav(300, 8)},
        {"8-bit 11 kHz", sineWav(300, 8, 11025)},
        {"ADPCM", readData(QStringLiteral("tone-adpcm.wav"))}};
    for (const auto& [name, clip] : clips) {
        SCOPED_TRACE(name);
        SdlClipPlayer player;
        Reports reports(player);
        player.play(clip);
        EXPECT_TRUE(reports.results.empty()) << "never from inside play()";
        ASSERT_TRUE(waitUntil([&] { return !reports.results.empty(); }, 3000));
        EXPECT_EQ(reports.results, std::vector<bool>{true});
        runEvents(200);
        EXPECT_EQ(reports.results.size(), 1u) << "one report per clip";
    }
}

TEST_F(ClipTest, WhatCannotBePlayedReportsFailureThroughTheEventLoop) {
    const QList<QByteArray> clips = {
        {}, "TIMENOWwav", randomBytes(3000), sineWav(100).left(12), sineWav(100).left(40)};
    SdlClipPlayer player;
    Reports reports(player);
    for (const QByteArray& clip : clips) {
        SCOPED_TRACE(clip.left(16).toHex().toStdString());
        reports.results.clear();
        player.play(clip);
        EXPECT_TRUE(reports.results.empty()) << "never from inside play()";
        QCoreApplication::processEvents();
        EXPECT_EQ(reports.results, std::vector<bool>{false});
    }
    runEvents(200);
    EXPECT_EQ(reports.results.size(), 1u);

    // The player goes on working after a failure.
    reports.results.clear();
    player.play(sineWav(200));
    ASSERT_TRUE(waitUntil([&] { return !reports.results.empty(); }, 3000));
    EXPECT_EQ(reports.results, std::vector<bool>{true});
}

TEST_F(ClipTest, AClipThatIsCutOffReportsNothing) {
    SdlClipPlayer player;
    Reports reports(player);

    // By a newer clip: only the newer one reports, at its own end.
    player.play(sineWav(1000));
    runEvents(200);
    player.play(sineWav(300));
    runEvents(1500);
    ASSERT_EQ(reports.results, std::vector<bool>{true});

    // By stop().
    reports.results.clear();
    player.play(sineWav(300));
    runEvents(100);
    player.stop();
    runEvents(800);
    EXPECT_TRUE(reports.results.empty());

    // A failure not yet reported is cut off as well.
    player.play("not a clip");
    player.stop();
    player.play("not a clip");
    player.play(sineWav(200));
    ASSERT_TRUE(waitUntil([&] { return !reports.results.empty(); }, 3000));
    runEvents(200);
    EXPECT_EQ(reports.results, std::vector<bool>{true});
}

TEST_F(ClipTest, PlayersSoundTogetherAndAlongsideTheRingtone) {
    SdlRingtoneChannel channel;
    ASSERT_NE(channel.openMemory(sineWav(3000)), 0u);
    channel.play(true);

    SdlClipPlayer first;
    SdlClipPlayer second;
    Reports firstReports(first);
    Reports secondReports(second);
    auto* gone = new SdlClipPlayer;
    gone->play(sineWav(1000));
    first.play(sineWav(500));
    second.play(sineWav(500));
    delete gone; // cut off by going away
    ASSERT_TRUE(waitUntil(
        [&] { return !firstReports.results.empty() && !secondReports.results.empty(); }, 3000));
    EXPECT_EQ(firstReports.results, std::vector<bool>{true});
    EXPECT_EQ(secondReports.results, std::vector<bool>{true});
    EXPECT_TRUE(channel.isActive()) << "the clips left the ringtone alone";
}

// ---- Opening and resting ------------------------------------------------------------------

TEST(AudioOutput, RestsWhenNothingHasSoundedForAWhileAndOpensAgainForTheNextSound) {
    setAudioOutputRest(std::chrono::milliseconds(400));
    const QByteArray clip = sineWav(300);
    SdlClipPlayer player;
    Reports reports(player);
    SdlRingtoneChannel channel;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        reports.results.clear();
        player.play(clip);
        // SDL names its thread from inside it, a moment after it starts.
        EXPECT_TRUE(waitUntil([] { return audioThreads() == 1; }, 200)) << "the clip opened it";
        ASSERT_TRUE(waitUntil([&] { return !reports.results.empty(); }, 3000));
        EXPECT_EQ(reports.results, std::vector<bool>{true});
        EXPECT_EQ(audioThreads(), 1) << "kept a while after the clip";
        ASSERT_TRUE(waitUntil([] { return audioThreads() == 0; }, 3000)) << "then released";

        // A ringtone opened while the output rests plays (to its end: DiskOutput below).
        ASSERT_NE(channel.openMemory(sineWav(500)), 0u);
        channel.play(true);
        EXPECT_TRUE(channel.isActive());
        ASSERT_TRUE(waitUntil([&] { return !channel.isActive(); }, 3000));
        ASSERT_TRUE(waitUntil([] { return audioThreads() == 0; }, 3000));

        // The stream on the channel plays again after a rest, also without restart.
        channel.play(round == 0);
        EXPECT_TRUE(channel.isActive());
        EXPECT_TRUE(waitUntil([] { return audioThreads() == 1; }, 200));
        ASSERT_TRUE(waitUntil([&] { return !channel.isActive(); }, 3000));
        ASSERT_TRUE(waitUntil([] { return audioThreads() == 0; }, 3000));
    }
    setAudioOutputRest(std::chrono::seconds(3));
}

TEST(AudioOutput, RestsUnderAPausedRingtoneWhichResumesWhereItStood) {
    setAudioOutputRest(std::chrono::milliseconds(400));
    SdlRingtoneChannel channel;
    ASSERT_NE(channel.openMemory(sineWav(4000)), 0u);
    channel.play(true);
    runEvents(2200);
    channel.pause();
    ASSERT_TRUE(waitUntil([] { return audioThreads() == 0; }, 3000)) << "released while paused";
    EXPECT_TRUE(channel.isActive()) << "still paused, not ended";
    channel.pause();
    channel.setVolume(0.5);
    EXPECT_TRUE(channel.isActive());

    // Where it resumes, and that a restart plays from the beginning, is measured on the disk
    // driver (DiskOutput below).
    channel.play(false);
    EXPECT_TRUE(channel.isActive());
    EXPECT_TRUE(waitUntil([] { return audioThreads() == 1; }, 3000)) << "opened again";
    ASSERT_TRUE(waitUntil([&] { return !channel.isActive(); }, 6000));
    setAudioOutputRest(std::chrono::seconds(3));
}

TEST(AudioOutput, ShortSoundsInARowKeepItOpen) {
    // Clips far shorter than the gaps between them, as the spoken countdown's: the output is
    // kept from one to the next, whatever moment its rest is checked at.
    setAudioOutputRest(std::chrono::milliseconds(600));
    SdlClipPlayer player;
    Reports reports(player);
    const QByteArray clip = sineWav(30);
    bool closedBetween = false;
    for (int i = 0; i < 10; ++i) {
        player.play(clip);
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 300) {
            QCoreApplication::processEvents();
            if (i > 0 && audioThreads() == 0)
                closedBetween = true;
            QThread::msleep(3);
        }
    }
    EXPECT_FALSE(closedBetween);
    EXPECT_EQ(reports.results, std::vector<bool>(10, true));
    setAudioOutputRest(std::chrono::seconds(3));
}

// ---- In child processes -----------------------------------------------------------------

struct ChildRun {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QMap<QString, QString> facts; // "key value" lines of its output
    QString output;
};

ChildRun runChild(const QStringList& args, const QMap<QString, QString>& env) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--sound-scenario")} + args);
    ChildRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus();
    run.code = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString& line : run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        run.facts.insert(line.left(space), space < 0 ? QString() : line.mid(space + 1));
    }
    return run;
}

TEST(DiskOutput, TheRingtoneAndTheClipsReallySoundAtTheirVolume) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("sound.raw"));
    const ChildRun run = runChild({QStringLiteral("disk")},
                                  {{QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk")},
                                   {QStringLiteral("SDL_DISKAUDIOFILE"), out}});
    ASSERT_EQ(run.status, QProcess::NormalExit);
    ASSERT_EQ(run.code, 0) << run.output.toStdString();

    // The output is 16-bit samples, the format it asks SDL for.
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray sound = file.readAll();
    const auto peak = [&](const QString& segment) {
        const QStringList range = run.facts.value(segment).split(QLatin1Char(' '));
        if (range.size() != 2)
            return -1;
        const qsizetype from = range[0].toLongLong() & ~qsizetype(1);
        const qsizetype to = std::min(range[1].toLongLong(), qint64(sound.size()));
        int highest = 0;
        for (qsizetype i = from; i + 1 < to; i += 2) {
            const auto s = qint16(quint16(quint8(sound[i])) | quint16(quint8(sound[i + 1]) << 8));
            highest = std::max(highest, std::abs(int(s)));
        }
        return highest;
    };

    const int full = peak(QStringLiteral("full"));
    EXPECT_GT(full, 24000) << "a sine at 80 % of full scale";
    EXPECT_NEAR(peak(QStringLiteral("half")), full / 2, full / 10);
    EXPECT_LT(peak(QStringLiteral("mute")), 50);
    EXPECT_NEAR(peak(QStringLiteral("fresh")), full, full / 10) << "a new stream is at full volume";
    EXPECT_GT(peak(QStringLiteral("memory")), 15000) << "the bytes outlive the caller's copy";
    EXPECT_LT(peak(QStringLiteral("paused")), 50);
    EXPECT_GT(peak(QStringLiteral("resumed")), 15000);
    EXPECT_GT(peak(QStringLiteral("clip")), 24000);
}

// How long each sound lasted, in milliseconds of recorded output, by the names its scenario
// printed; a name it did not print reads as 0.
std::map<std::string, int> lengthsOf(const char* scenario) {
    const ChildRun run = runChild({QString::fromLatin1(scenario)},
                                  {{QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk")}});
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0) << run.output.toStdString();
    std::map<std::string, int> out;
    for (auto it = run.facts.begin(); it != run.facts.end(); ++it)
        out[it.key().toStdString()] = it.value().toInt();
    return out;
}

// The lengths below are audio samples in the recorded output, not time on a clock: a loaded
// machine plays them later, never shorter or longer. Two mixing rounds (93 ms) is the slack
// of a pause or a stop that falls between them.
constexpr int Slack = 100;

TEST(DiskOutput, EachFormatSoundsForItsWholeLength) {
    auto lengths = lengthsOf("formats");
    for (const Format& format : formats())
        EXPECT_NEAR(lengths[format.name], format.millis, Slack) << format.name;
}

TEST(DiskOutput, ResumeGoesOnWhereThePauseStoodAndRestartBeginsAgain) {
    auto lengths = lengthsOf("positions");
    // 2 s paused after about 0.9 s: the rest, not the whole.
    EXPECT_GE(lengths["before-pause"], 800);
    EXPECT_NEAR(lengths["before-pause"] + lengths["resumed"], 2000, Slack);
    // 1 s restarted while paused, or while playing: the whole second after the restart.
    EXPECT_NEAR(lengths["restarted-paused"], 1000, Slack);
    EXPECT_GE(lengths["before-restart"], 500);
    EXPECT_NEAR(lengths["restarted-playing"], lengths["before-restart"] + 1000, Slack);
    // Played again without restart while playing: goes on, once through.
    EXPECT_NEAR(lengths["went-on"], 1000, Slack);
    // The every-N-minutes ring plays an ended stream again, whole.
    EXPECT_NEAR(lengths["ended-again"], 1000, Slack);
}

TEST(DiskOutput, ClipsSoundWholeTogetherAndStopWhenCutOff) {
    auto lengths = lengthsOf("clips");
    // A clip of 0.3 s reports its end once it has sounded.
    EXPECT_NEAR(lengths["clip"], 300, Slack);
    EXPECT_GE(lengths["clip-at-report"], lengths["clip"] - Slack);
    // Two clips of 0.5 s at once sound side by side, not one after the other.
    EXPECT_NEAR(lengths["together"], 500, Slack);
    // A clip of 1 s cut off after about 0.2 s by one of 0.3 s: nothing more of the first.
    EXPECT_GE(lengths["before-cut"], 200);
    EXPECT_NEAR(lengths["cut-off"], lengths["before-cut"] + 300, Slack);
}

TEST(DiskOutput, APausedRingtoneResumesWhereItStoodAfterTheOutputRested) {
    auto lengths = lengthsOf("rest");
    EXPECT_EQ(lengths["rested-while-paused"], 1);
    // 2 s paused after about 1.2 s, resumed on an output opened anew: the rest, not the whole.
    // The mixer seeks a WAV stream to the whole second below its place, so what followed the
    // first second sounds again.
    EXPECT_GE(lengths["before-rest"], 1000);
    EXPECT_GE(lengths["resumed-after-rest"], 2000 - lengths["before-rest"] - Slack);
    EXPECT_LE(lengths["resumed-after-rest"], 1000 + Slack);
    // Paused after 1.2 s and restarted after the rest: from the beginning.
    EXPECT_NEAR(lengths["restarted-after-rest"], 2000, Slack);
    // Opened while the output rests: whole.
    EXPECT_NEAR(lengths["opened-while-resting"], 500, Slack);
}

TEST(NoAudioDevice, EverythingRunsOnSilently) {
    const ChildRun run =
        runChild({QStringLiteral("nodevice")},
                 {{QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("no-such-driver")}});
    ASSERT_EQ(run.status, QProcess::NormalExit);
    ASSERT_EQ(run.code, 0) << run.output.toStdString();
    const QMap<QString, QString> expected = {
        {QStringLiteral("output"), QStringLiteral("0")},
        {QStringLiteral("wav-file-opens"), QStringLiteral("1")},
        {QStringLiteral("text-file-opens"), QStringLiteral("0")},
        {QStringLiteral("missing-file-opens"), QStringLiteral("0")},
        {QStringLiteral("ogg-memory-opens"), QStringLiteral("1")},
        {QStringLiteral("garbage-memory-opens"), QStringLiteral("0")},
        {QStringLiteral("ids-increase"), QStringLiteral("1")},
        {QStringLiteral("active-after-play"), QStringLiteral("0")},
        {QStringLiteral("active-after-resume"), QStringLiteral("0")},
        {QStringLiteral("current-after-stop"), QStringLiteral("0")},
        {QStringLiteral("clip-reports-inside-play"), QStringLiteral("0")},
        {QStringLiteral("clip-reports"), QStringLiteral("false")},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(run.facts.value(it.key()), it.value()) << it.key().toStdString();
}

TEST(AudioOutput, LeavesTheTerminationSignalsToTheProgram) {
    const ChildRun run = runChild({QStringLiteral("sigterm")},
                                  {{QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy")}});
    EXPECT_EQ(run.facts.value(QStringLiteral("output")), QStringLiteral("1"));
    EXPECT_EQ(run.status, QProcess::CrashExit) << "SIGTERM ends the process";
    EXPECT_FALSE(run.facts.contains(QStringLiteral("survived")));
}

TEST(NoAudioDevice, TheNextSoundTriesAgainAndPlaysWhenTheDeviceIsBack) {
    const ChildRun run =
        runChild({QStringLiteral("comeback")},
                 {{QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("no-such-driver")}});
    ASSERT_EQ(run.status, QProcess::NormalExit);
    ASSERT_EQ(run.code, 0) << run.output.toStdString();
    const QMap<QString, QString> expected = {
        {QStringLiteral("opens-without-device"), QStringLiteral("1")},
        {QStringLiteral("active-without-device"), QStringLiteral("0")},
        {QStringLiteral("clip-without-device"), QStringLiteral("false")},
        {QStringLiteral("active-when-back"), QStringLiteral("1")},
        {QStringLiteral("ended-when-back"), QStringLiteral("1")},
        {QStringLiteral("clip-when-back"), QStringLiteral("true")},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(run.facts.value(it.key()), it.value()) << it.key().toStdString();
}

TEST(LargeRingtone, AHugeOrOversizedFileIsRefusedWithoutReadingIt) {
    const ChildRun run = runChild({QStringLiteral("huge")},
                                  {{QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy")}});
    ASSERT_EQ(run.status, QProcess::NormalExit);
    ASSERT_EQ(run.code, 0) << run.output.toStdString();
    // A 1 GB ADPCM file, one of 20 MB (80 MB of samples) and a 100 MB PCM file.
    for (const char* name : {"adpcm-1g", "adpcm-20m", "pcm-100m"}) {
        SCOPED_TRACE(name);
        const QStringList fact = run.facts.value(QString::fromLatin1(name)).split(QLatin1Char(' '));
        ASSERT_EQ(fact.size(), 2) << run.output.toStdString();
        EXPECT_EQ(fact[0], QStringLiteral("0")) << "not opened: the caller plays its fallback";
        EXPECT_LT(fact[1].toInt(), 16 * 1024) << "kB of memory taken";
    }
    EXPECT_EQ(run.facts.value(QStringLiteral("small-adpcm-plays")), QStringLiteral("1"));
}

// ---- Child scenarios -----------------------------------------------------------------------

void fact(const char* key, const QString& value) {
    printf("%s %s\n", key, value.toUtf8().constData());
    fflush(stdout);
}

int diskScenario() {
    const QString out = qEnvironmentVariable("SDL_DISKAUDIOFILE");
    if (!audioOutputAvailable())
        return 2;
    const auto size = [&] { return QFileInfo(out).size(); };
    // Marks the part of the output that one step wrote. The driver writes in real time through
    // a small buffer, so each step ends with a pause of silence before the next one is marked.
    const auto segment = [&](const char* name, const std::function<void()>& step) {
        const qint64 from = size();
        step();
        runEvents(250);
        fact(name, QStringLiteral("%1 %2").arg(from).arg(size()));
    };
    SdlRingtoneChannel channel;
    const QByteArray tone = sineWav(300);
    const auto playToTheEnd = [&] {
        channel.play(true);
        waitUntil([&] { return !channel.isActive(); }, 3000);
    };

    runEvents(250);
    channel.openMemory(tone);
    segment("full", [&] {
        channel.setVolume(1.0);
        playToTheEnd();
    });
    segment("half", [&] {
        channel.setVolume(0.5);
        playToTheEnd();
    });
    segment("mute", [&] {
        channel.setVolume(0.0);
        playToTheEnd();
    });
    segment("fresh", [&] {
        channel.openMemory(tone);
        playToTheEnd();
    });
    segment("memory", [&] {
        QByteArray bytes = readData(QStringLiteral("tone.mp3"));
        channel.openMemory(bytes);
        bytes.fill('\0');
        bytes.clear();
        playToTheEnd();
    });
    channel.openMemory(sineWav(3000));
    channel.play(true);
    runEvents(300);
    channel.pause();
    segment("paused", [&] { runEvents(500); });
    segment("resumed", [&] {
        channel.play(false);
        runEvents(300);
        channel.stop();
    });
    segment("clip", [&] {
        SdlClipPlayer player;
        bool done = false;
        QObject::connect(&player, &ClipPlayer::finished, [&] { done = true; });
        player.play(tone);
        waitUntil([&] { return done; }, 3000);
    });
    return 0;
}

// The disk driver writes what is mixed to a file at the pace of a device: 16-bit stereo
// frames at 44.1 kHz, the format the output asks for. Each file is written anew when the
// output opens.
class DiskRecord {
public:
    DiskRecord() { next(); }
    // The file that the output writes to when it opens next.
    void next() {
        path_ = dir_.filePath(QStringLiteral("out%1.raw").arg(++files_));
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(path_));
    }
    qint64 size() const { return QFileInfo(path_).size(); }
    // Waits until `millis` of output more than at `from` were written.
    bool waitWritten(qint64 from, int millis) const {
        const qint64 bytes = qint64(millis) * FrameBytes * Rate / 1000;
        return waitUntil([&] { return size() - from >= bytes; }, millis + 5000);
    }
    // How long the tone sounded in a part of the file: the 10 ms windows whose loudest sample
    // stands out of silence.
    int soundingMs(qint64 from, qint64 to = -1) const {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(from - from % FrameBytes))
            return -1;
        const QByteArray sound = file.read((to < 0 ? file.size() : to) - from);
        constexpr qsizetype Window = Rate / 100 * FrameBytes;
        int windows = 0;
        for (qsizetype at = 0; at < sound.size(); at += Window) {
            int loudest = 0;
            for (qsizetype i = at; i + 1 < std::min(at + Window, sound.size()); i += 2) {
                const auto sample =
                    qint16(quint16(quint8(sound[i])) | quint16(quint8(sound[i + 1]) << 8));
                loudest = std::max(loudest, std::abs(int(sample)));
            }
            if (loudest > 2000)
                ++windows;
        }
        return windows * 10;
    }
    // Prints how long `step` sounded; the output then stays silent a while, so that the rounds
    // still being mixed are in the file.
    void measure(const char* name, const std::function<void()>& step) const {
        const qint64 from = size();
        step();
        runEvents(250);
        fact(name, QString::number(soundingMs(from)));
    }

    static constexpr int Rate = 44100;
    static constexpr int FrameBytes = 4;

private:
    QTemporaryDir dir_;
    QString path_;
    int files_ = 0;
};

// Each format played to its end from its file.
int formatsScenario() {
    DiskRecord record;
    setAudioOutputRest(std::chrono::minutes(1));
    if (!audioOutputAvailable())
        return 2;
    QTemporaryDir dir;
    SdlRingtoneChannel channel;
    for (const Format& format : formats()) {
        const QString path = writeFile(
            dir, QStringLiteral("tone.") + QString::fromLatin1(format.name), format.bytes());
        record.measure(format.name, [&] {
            channel.openFile(path);
            channel.play(true);
            waitUntil([&] { return !channel.isActive(); }, 3000);
        });
    }
    return 0;
}

int positionsScenario() {
    DiskRecord record;
    setAudioOutputRest(std::chrono::minutes(1));
    if (!audioOutputAvailable())
        return 2;
    SdlRingtoneChannel channel;
    const auto toTheEnd = [&] { waitUntil([&] { return !channel.isActive(); }, 5000); };

    channel.openMemory(sineWav(2000));
    record.measure("before-pause", [&] {
        channel.play(true);
        record.waitWritten(record.size(), 900);
        channel.pause();
    });
    record.measure("resumed", [&] {
        channel.play(false);
        toTheEnd();
    });

    channel.openMemory(sineWav(1000));
    channel.play(true);
    record.waitWritten(record.size(), 600);
    channel.pause();
    runEvents(250);
    record.measure("restarted-paused", [&] {
        channel.play(true);
        toTheEnd();
    });

    const qint64 from = record.size();
    record.measure("restarted-playing", [&] {
        channel.play(true);
        record.waitWritten(from, 600);
        fact("before-restart", QString::number(record.soundingMs(from)));
        channel.play(true);
        toTheEnd();
    });

    record.measure("went-on", [&] {
        channel.play(true);
        record.waitWritten(record.size(), 600);
        channel.play(false);
        toTheEnd();
    });
    record.measure("ended-again", [&] {
        channel.play(false);
        toTheEnd();
    });
    return 0;
}

int clipsScenario() {
    DiskRecord record;
    setAudioOutputRest(std::chrono::minutes(1));
    if (!audioOutputAvailable())
        return 2;
    SdlClipPlayer first;
    SdlClipPlayer second;
    int reports = 0;
    qint64 sizeAtReport = -1;
    QObject::connect(&first, &ClipPlayer::finished, [&] {
        ++reports;
        sizeAtReport = record.size();
    });
    QObject::connect(&second, &ClipPlayer::finished, [&] { ++reports; });

    const qint64 from = record.size();
    record.measure("clip", [&] {
        first.play(sineWav(300));
        waitUntil([&] { return reports == 1; }, 3000);
    });
    fact("clip-at-report", QString::number(record.soundingMs(from, sizeAtReport)));

    reports = 0;
    record.measure("together", [&] {
        first.play(sineWav(500));
        second.play(sineWav(500));
        waitUntil([&] { return reports == 2; }, 3000);
    });

    reports = 0;
    const qint64 cutFrom = record.size();
    record.measure("cut-off", [&] {
        first.play(sineWav(1000));
        record.waitWritten(cutFrom, 200);
        fact("before-cut", QString::number(record.soundingMs(cutFrom)));
        first.play(sineWav(300));
        waitUntil([&] { return reports == 1; }, 3000);
    });
    return 0;
}

// The output rests under a paused ringtone and opens again, writing a new file, for the next
// sound.
int restScenario() {
    DiskRecord record;
    setAudioOutputRest(std::chrono::milliseconds(400));
    SdlRingtoneChannel channel;
    const auto toTheEnd = [&] {
        waitUntil([&] { return !channel.isActive(); }, 5000);
        runEvents(250);
    };
    const auto rested = [] { return waitUntil([] { return !audioOutputOpen(); }, 5000); };

    channel.openMemory(sineWav(2000));
    channel.play(true);
    record.waitWritten(0, 1200);
    channel.pause();
    fact("rested-while-paused", QString::number(rested()));
    fact("before-rest", QString::number(record.soundingMs(0)));
    record.next();
    channel.play(false);
    toTheEnd();
    fact("resumed-after-rest", QString::number(record.soundingMs(0)));

    rested();
    record.next();
    channel.play(true);
    record.waitWritten(0, 1200);
    channel.pause();
    rested();
    record.next();
    channel.play(true);
    toTheEnd();
    fact("restarted-after-rest", QString::number(record.soundingMs(0)));

    rested();
    record.next();
    channel.openMemory(sineWav(500));
    channel.play(true);
    toTheEnd();
    fact("opened-while-resting", QString::number(record.soundingMs(0)));
    return 0;
}

int noDeviceScenario() {
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    fact("output", flag(audioOutputAvailable()));
    QTemporaryDir dir;
    SdlRingtoneChannel channel;
    const auto wav = channel.openFile(writeFile(dir, QStringLiteral("a.wav"), sineWav(300)));
    fact("wav-file-opens", flag(wav != 0));
    fact("text-file-opens",
         flag(channel.openFile(writeFile(dir, QStringLiteral("a.txt"), "text")) != 0));
    fact("missing-file-opens", flag(channel.openFile(dir.filePath(QStringLiteral("no.mp3"))) != 0));
    fact("garbage-memory-opens", flag(channel.openMemory(randomBytes(500)) != 0));
    const auto ogg = channel.openMemory(readData(QStringLiteral("tone.ogg")));
    fact("ogg-memory-opens", flag(ogg != 0));
    fact("ids-increase", flag(ogg > wav && wav != 0));
    channel.setVolume(0.5);
    channel.play(true);
    fact("active-after-play", flag(channel.isActive()));
    channel.pause();
    channel.play(false);
    fact("active-after-resume", flag(channel.isActive()));
    channel.stop();
    fact("current-after-stop", QString::number(channel.currentStream()));

    SdlClipPlayer player;
    QStringList reports;
    QObject::connect(&player, &ClipPlayer::finished, [&](bool played) {
        reports << (played ? QStringLiteral("true") : QStringLiteral("false"));
    });
    player.play(sineWav(200));
    fact("clip-reports-inside-play", QString::number(reports.size()));
    runEvents(300);
    fact("clip-reports", reports.join(QLatin1Char(',')));
    return 0;
}

int sigtermScenario() {
    fact("output", audioOutputAvailable() ? QStringLiteral("1") : QStringLiteral("0"));
    std::raise(SIGTERM);
    QThread::msleep(500);
    fact("survived", {});
    return 0;
}

int comebackScenario() {
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    QTemporaryDir dir;
    SdlRingtoneChannel channel;
    SdlClipPlayer player;
    QStringList reports;
    QObject::connect(&player, &ClipPlayer::finished, [&](bool played) {
        reports << (played ? QStringLiteral("true") : QStringLiteral("false"));
    });
    const auto clipReport = [&] {
        reports.clear();
        player.play(sineWav(200));
        waitUntil([&] { return !reports.isEmpty(); }, 3000);
        return reports.join(QLatin1Char(','));
    };

    fact("opens-without-device",
         flag(channel.openFile(writeFile(dir, QStringLiteral("a.wav"), sineWav(400))) != 0));
    channel.play(true);
    fact("active-without-device", flag(channel.isActive()));
    fact("clip-without-device", clipReport());

    // The sound server is back, within a second.
    qputenv("SDL_AUDIODRIVER", "dummy");
    channel.play(true);
    fact("active-when-back", flag(channel.isActive()));
    fact("ended-when-back", flag(waitUntil([&] { return !channel.isActive(); }, 3000)));
    fact("clip-when-back", clipReport());
    return 0;
}

// A RIFF WAVE file of `size` bytes, mostly a hole, whose header says IMA ADPCM (tag 0x11) or
// PCM (tag 1).
QString sparseWav(const QTemporaryDir& dir, const QString& name, qint64 size, bool adpcm) {
    QByteArray head;
    const auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            head.append(char((v >> (8 * i)) & 0xff));
    };
    const auto put16 = [&](quint16 v) { head.append(char(v & 0xff)).append(char(v >> 8)); };
    head.append("RIFF");
    put32(quint32(size - 8));
    head.append("WAVEfmt ");
    put32(adpcm ? 20 : 16);
    put16(adpcm ? 0x11 : 1);
    put16(1);
    put32(22050);
    put32(adpcm ? 11100 : 44100);
    put16(adpcm ? 256 : 2);
    put16(adpcm ? 4 : 16);
    if (adpcm) {
        put16(2);
        put16(505); // samples a block
    }
    head.append("data");
    put32(quint32(size - head.size() - 4));
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || !file.resize(size))
        return {};
    return file.fileName();
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int hugeScenario() {
    QTemporaryDir dir;
    SdlRingtoneChannel channel;
    // Should the whole file be read after all, the process may not take the machine with it.
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(3) << 30;
    setrlimit(RLIMIT_AS, &limit);
    // The output opens first, so that only the ringtone counts.
    channel.openMemory(sineWav(100));
    const struct {
        const char* name;
        qint64 size;
        bool adpcm;
    } files[] = {{"adpcm-1g", qint64(1) << 30, true},
                 {"adpcm-20m", 20 << 20, true},
                 {"pcm-100m", 100 << 20, false}};
    for (const auto& f : files) {
        const QString path = sparseWav(dir, QString::fromLatin1(f.name) + ".wav", f.size, f.adpcm);
        if (path.isEmpty())
            return 2;
        const long before = peakResidentKb();
        const auto id = channel.openFile(path);
        fact(f.name, QStringLiteral("%1 %2").arg(id != 0).arg(peakResidentKb() - before));
    }
    // One of 2 MB (8 MB of samples) is a ringtone like any other.
    const QString small = sparseWav(dir, QStringLiteral("small.wav"), 2 << 20, true);
    const auto id = channel.openFile(small);
    channel.play(true);
    fact("small-adpcm-plays",
         id != 0 && channel.isActive() ? QStringLiteral("1") : QStringLiteral("0"));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Never sound through the speakers when run by hand.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--sound-scenario")) {
        if (args[2] == QLatin1String("disk"))
            return diskScenario();
        if (args[2] == QLatin1String("nodevice"))
            return noDeviceScenario();
        if (args[2] == QLatin1String("sigterm"))
            return sigtermScenario();
        if (args[2] == QLatin1String("comeback"))
            return comebackScenario();
        if (args[2] == QLatin1String("huge"))
            return hugeScenario();
        if (args[2] == QLatin1String("formats"))
            return formatsScenario();
        if (args[2] == QLatin1String("positions"))
            return positionsScenario();
        if (args[2] == QLatin1String("clips"))
            return clipsScenario();
        if (args[2] == QLatin1String("rest"))
            return restScenario();
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
