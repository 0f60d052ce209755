// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The monitor's sound on SDL's "disk" audio driver, which writes what would sound to a file in
// real time from the moment the output opens until it closes, and through a real sound server
// (PulseAudio with a null sink whose monitor the test records).

#include "Harness.h"
#include "SoundServer.h"
#include "platform/OutputCheck.h"
#include "platform/Sound.h"
#include "platform/SpeechVoices.h"
#include "support/ToneWav.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace velmora::e2e {
namespace {

TEST(SoundE2E, TheIdleMonitorHoldsNoOutputTheAlarmSoundsInItsSecondAndTheOutputRestsAfter) {
    ProgramFolder folder;
    // At 08:00:00, five seconds after the start; the built-in ringtone, once; the window closes
    // itself a second after it opened.
    folder.writeDateXml(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
        "<Alarm><GUID>S1</GUID><Title>有声闹钟</Title><Date>46371</Date>"
        "<Time>0.3333333333333333</Time><Cycle>1</Cycle><State>1</State><Music>1</Music>"
        "<AlarmBetween>-2</AlarmBetween><SpeakTime>0</SpeakTime></Alarm>\n</Data>\n"));
    folder.writeConfigIni(QStringLiteral("[Convention]\nCloseForm=0\nDouDong=0\n"));
    const QString sound = folder.filePath(QStringLiteral("sound.raw"));
    MonitorOptions options;
    options.extraEnv.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    options.extraEnv.insert(QStringLiteral("SDL_DISKAUDIOFILE"), sound);
    QElapsedTimer started;
    started.start();
    MonitorProcess monitor(folder, options);

    ASSERT_TRUE(
        waitFor([] { return windowTitleExists(QStringLiteral("Velmora电脑闹钟任务监控")); }, 5s));
    waitFor([&] { return started.elapsed() > 3500; }, 5s);
    EXPECT_FALSE(QFileInfo::exists(sound)) << "an idle monitor opened the audio output";

    ASSERT_TRUE(waitFor([&] { return soundWritten(sound); }, 8s, 10ms))
        << monitor.output().toStdString();
    const qint64 soundAfter = started.elapsed() - 5000;
    std::printf("the ringtone sounded %lld ms after its second began (poll 10 ms)\n",
                static_cast<long long>(soundAfter));
    EXPECT_LT(soundAfter, 1000) << "the first alarm sounds within its second";

    // The window closes itself and stops its ringtone; a few seconds later the output is
    // released and nothing more is written.
    ASSERT_TRUE(waitFor([] { return !windowTitleExists(QStringLiteral("有声闹钟")); }, 5s));
    qint64 size = -1;
    EXPECT_TRUE(waitFor(
        [&] {
            const qint64 before = QFileInfo(sound).size();
            std::this_thread::sleep_for(600ms);
            size = QFileInfo(sound).size();
            return size == before;
        },
        10s))
        << "the output is still open";
    EXPECT_TRUE(monitor.isRunning());
}

// A continuous alarm at 08:00:00, five seconds after the start, with the built-in ringtone.
QString ringingAlarm(const QString& title, const QString& extra = QString()) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Data>\n"
                          "<Alarm><GUID>P1</GUID><Title>%1</Title><Date>46371</Date>"
                          "<Time>0.3333333333333333</Time><Cycle>1</Cycle><State>1</State>"
                          "<Music>1</Music><AlarmBetween>-1</AlarmBetween>"
                          "<SpeakTime>0</SpeakTime>%2</Alarm>\n</Data>\n")
        .arg(title, extra);
}

// The monitor as a desktop user runs it: no audio driver chosen for it, a sound server that
// answers at PULSE_SERVER.
MonitorOptions onSoundServer(const SoundServer& server) {
    MonitorOptions options;
    options.extraEnv = server.clientEnvironment();
    options.unsetEnv = {QStringLiteral("SDL_AUDIODRIVER")};
    return options;
}

class SoundServerE2E : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        server_ = SoundServer::start(&why);
        ASSERT_TRUE(server_) << why.toStdString();
        ASSERT_TRUE(server_->startRecording());
        recordingFor_.start();
    }

    // The one sink input's properties, as pactl lists them, once the server has one.
    QString sinkInputs() {
        QString listed;
        waitFor(
            [&] {
                listed = server_->pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                             .value_or(QString());
                return listed.contains(QLatin1String("media.name"));
            },
            8s);
        return listed;
    }

    std::unique_ptr<SoundServer> server_;
    QElapsedTimer recordingFor_; // since the recording of the null sink began
};

TEST_F(SoundServerE2E, TheRingtoneReachesTheSoundServerAsANamedAlarmStream) {
    ProgramFolder folder;
    folder.writeDateXml(ringingAlarm(QStringLiteral("有声闹钟")));
    folder.writeConfigIni(QStringLiteral("[Convention]\nDouDong=0\nVolume=80\n"));
    MonitorProcess monitor(folder, onSoundServer(*server_));

    ASSERT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("有声闹钟")); }, 12s))
        << monitor.output().toStdString();
    const QString inputs = sinkInputs();
    EXPECT_TRUE(inputs.contains(QStringLiteral("application.name = \"Velmora电脑闹钟\"")))
        << inputs.toStdString();
    EXPECT_TRUE(inputs.contains(QStringLiteral("media.name = \"有声闹钟\"")))
        << inputs.toStdString();
    EXPECT_TRUE(inputs.contains(QStringLiteral("media.role = \"alarm\""))) << inputs.toStdString();
    EXPECT_TRUE(inputs.contains(QStringLiteral("Sink: 0")) ||
                inputs.contains(QStringLiteral("Sink: 1")))
        << inputs.toStdString();

    EXPECT_TRUE(waitFor([&] { return samplesAudible(server_->recorded()); }, 5s))
        << "no ringtone on the null sink: " << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

TEST_F(SoundServerE2E, UnmutingForTheAlarmRaisesTheMutedOutputWhileItRingsAndPutsItBackAfter) {
    const QString sink = QString::fromLatin1(SoundServer::SinkName);
    ASSERT_TRUE(server_->pactl({QStringLiteral("set-sink-mute"), sink, QStringLiteral("1")}));
    ASSERT_TRUE(server_->pactl({QStringLiteral("set-sink-volume"), sink, QStringLiteral("20%")}));
    ProgramFolder folder;
    folder.writeDateXml(ringingAlarm(QStringLiteral("静音闹钟")));
    folder.writeConfigIni(
        QStringLiteral("[Convention]\nDouDong=0\nVolume=60\nRingUnmute=1\nCloseForm=0\n"));
    MonitorProcess monitor(folder, onSoundServer(*server_));
    const auto mute = [&] {
        return server_->pactl({QStringLiteral("get-sink-mute"), sink}).value_or(QString());
    };
    const auto volume = [&] {
        return server_->pactl({QStringLiteral("get-sink-volume"), sink}).value_or(QString());
    };

    // While it rings the output is on and at the alarm's volume, and the ringtone is heard.
    EXPECT_TRUE(waitFor([&] { return mute().contains(QLatin1String("Mute: no")); }, 12s))
        << monitor.output().toStdString();
    EXPECT_TRUE(volume().contains(QLatin1String("60%"))) << volume().toStdString();
    EXPECT_TRUE(waitFor([&] { return samplesAudible(server_->recorded()); }, 5s));
    // The window closes itself a second later: the mute and the volume are as they were.
    EXPECT_TRUE(waitFor([&] { return mute().contains(QLatin1String("Mute: yes")); }, 10s));
    EXPECT_TRUE(volume().contains(QLatin1String("20%"))) << volume().toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

// The sound server's own answer, asked as an alarm window asks it, over a ringtone playing.
TEST_F(SoundServerE2E, TheOutputIsToldSilentWhenMutedOrAtZeroAndAudibleOtherwise) {
    QProcessEnvironment own = server_->clientEnvironment();
    for (const QString& name : own.keys())
        qputenv(name.toUtf8().constData(), own.value(name).toUtf8());
    qunsetenv("SDL_AUDIODRIVER");
    const QString sink = QString::fromLatin1(SoundServer::SinkName);
    SdlRingtoneChannel channel;
    ASSERT_NE(channel.openMemory(test::toneWav(20000)), 0u);
    channel.play(true);
    ASSERT_EQ(audioDriver(), QStringLiteral("pulseaudio"));

    const struct {
        const char* mute;
        const char* volume;
        bool raise;
        QString note;
    } cases[] = {
        {"1", "100%", false, QStringLiteral("系统音量已静音，闹钟没有声音。")},
        {"0", "0%", false, QStringLiteral("系统音量已静音，闹钟没有声音。")},
        {"0", "35%", false, QString()},
        {"1", "0%", true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mute) + " " + c.volume);
        ASSERT_TRUE(server_->pactl({QStringLiteral("set-sink-mute"), sink, c.mute}));
        ASSERT_TRUE(server_->pactl({QStringLiteral("set-sink-volume"), sink, c.volume}));
        QObject context;
        std::optional<QString> note;
        checkRingingOutput(&context, c.raise, 50, [&](const QString& n) { note = n; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return note.has_value(); }, 5000));
        EXPECT_EQ(*note, c.note);
        if (c.raise) {
            releaseRaisedOutput();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return server_->pactl({QStringLiteral("get-sink-mute"), sink})
                        .value_or(QString())
                        .contains(QLatin1String("Mute: yes"));
                },
                5000));
        }
    }
    channel.stop();
}

TEST_F(SoundServerE2E, ARisingRingGrowsFromSilenceToItsVolumeOverItsSeconds) {
    ProgramFolder folder;
    // A steady tone as the ringtone, so that what changes is the rise alone.
    QFile tone(folder.filePath(QStringLiteral("tone.wav")));
    ASSERT_TRUE(tone.open(QIODevice::WriteOnly));
    tone.write(test::toneWav(12000));
    tone.close();
    folder.writeDateXml(
        ringingAlarm(QStringLiteral("渐强闹钟"), QStringLiteral("<FadeIn>5</FadeIn>"))
            .replace(QStringLiteral("<Music>1</Music>"),
                     QStringLiteral("<Music>%1</Music>").arg(tone.fileName())));
    folder.writeConfigIni(QStringLiteral("[Convention]\nDouDong=0\nVolume=100\n"));
    MonitorProcess monitor(folder, onSoundServer(*server_));
    ASSERT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("渐强闹钟")); }, 12s))
        << monitor.output().toStdString();
    // Seven seconds of ringing after the first sample.
    QByteArray samples;
    ASSERT_TRUE(waitFor(
        [&] {
            samples = server_->recorded();
            const qsizetype first = firstAudibleByte(samples, 30);
            return first >= 0 && samples.size() - first >= 7 * 44100 * 4;
        },
        20s));
    samples = samples.mid(firstAudibleByte(samples, 30));
    const std::vector<int> peaks = peakPerSlice(samples, 500); // 14 half seconds
    ASSERT_GE(peaks.size(), 14u);
    std::string shape;
    for (int peak : peaks)
        shape += std::to_string(peak) + " ";
    // Quiet at first, rising slice by slice over the five seconds, then the tone's own level.
    EXPECT_LT(peaks[0], 20000 / 5) << shape;
    for (std::size_t i = 1; i < 10; ++i)
        EXPECT_GE(peaks[i] + 300, peaks[i - 1]) << "slice " << i << ": " << shape;
    EXPECT_LT(peaks[4], 20000 * 7 / 10) << shape;
    EXPECT_GT(peaks[12], 20000 * 9 / 10) << shape;
    EXPECT_GT(peaks[13], 20000 * 9 / 10) << shape;
}

// The task dialog's question about a Chinese voice, asked of the real speech-dispatcher with
// espeak-ng (which has Mandarin).
TEST_F(SoundServerE2E, TheSpeechServiceIsFoundToHaveAChineseVoice) {
    QString why;
    const auto speech =
        SpeechService::start(*server_, QString::fromLatin1(SoundServer::SinkName), &why);
    ASSERT_TRUE(speech) << why.toStdString();
    QProcessEnvironment own;
    speech->addClientEnvironment(own);
    qputenv("SPEECHD_ADDRESS", own.value(QStringLiteral("SPEECHD_ADDRESS")).toUtf8());
    QObject context;
    std::optional<ChineseVoice> voice;
    checkChineseVoice(&context, [&](ChineseVoice v) { voice = v; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return voice.has_value(); }, 20000))
        << speech->log().toStdString();
    EXPECT_EQ(voice, ChineseVoice::Found);
    qunsetenv("SPEECHD_ADDRESS");
}

// The reminder read aloud by the real speech-dispatcher with espeak-ng, after the spoken time.
// The speech goes to a sink of its own, so that the two are told apart by where they arrive.
// The monitor runs in a Chinese locale, as its users do: there the speech engine starts in its
// error state (no voice for zh_CN under that name) and must still read with the Chinese voice.
TEST_F(SoundServerE2E, TheReminderIsReadAloudByTheSpeechServiceAfterTheSpokenTime) {
    const QString speechSink = QStringLiteral("velmora_speech");
    ASSERT_TRUE(server_->addSink(speechSink));
    QString why;
    const auto speech = SpeechService::start(*server_, speechSink, &why);
    ASSERT_TRUE(speech) << why.toStdString();
    ASSERT_TRUE(server_->startRecording(speechSink));
    const qint64 speechRecordingFrom = recordingFor_.elapsed();

    ProgramFolder folder;
    // Silent ring: the spoken time alone sounds on the monitor's own output.
    folder.writeDateXml(
        ringingAlarm(QStringLiteral("朗读闹钟"), QStringLiteral("<Content>该开会了</Content>"
                                                                "<SpeakText>1</SpeakText>"))
            .replace(QStringLiteral("<SpeakTime>0</SpeakTime>"),
                     QStringLiteral("<SpeakTime>1</SpeakTime>"))
            .replace(QStringLiteral("<AlarmBetween>-1</AlarmBetween>"),
                     QStringLiteral("<AlarmBetween>-3</AlarmBetween>")));
    folder.writeConfigIni(QStringLiteral("[Convention]\nDouDong=0\nVolume=80\n"));
    MonitorOptions options = onSoundServer(*server_);
    speech->addClientEnvironment(options.extraEnv);
    options.extraEnv.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
    NotificationWatch watch;
    ASSERT_TRUE(watch.started());
    MonitorProcess monitor(folder, options);
    ASSERT_TRUE(waitFor([] { return windowTitleExists(QStringLiteral("朗读闹钟")); }, 12s))
        << monitor.output().toStdString();

    // The speech arrives and ends (a second of silence after it).
    QByteArray spoken;
    ASSERT_TRUE(waitFor(
        [&] {
            spoken = server_->recorded(speechSink);
            const qsizetype last = lastAudibleByte(spoken, 300);
            return last >= 0 && spoken.size() - last > 44100 * 4;
        },
        60s))
        << monitor.output().toStdString() << speech->log().toStdString()
        << "spoken time heard: " << samplesAudible(server_->recorded())
        << ", monitor running: " << monitor.isRunning();
    const QByteArray clock = server_->recorded();
    const auto ms = [](qsizetype bytes) { return bytes * 1000 / (44100 * 4); };
    const qsizetype timeFrom = firstAudibleByte(clock, 300);
    const qsizetype timeTo = lastAudibleByte(clock, 300);
    ASSERT_GE(timeFrom, 0) << "the spoken time was not heard";
    // Over half a second of speech, starting once the spoken time has ended (the two
    // recordings' starts are known to within a few tens of milliseconds).
    const qsizetype readFrom = firstAudibleByte(spoken, 300);
    const qsizetype readTo = lastAudibleByte(spoken, 300);
    EXPECT_GT(ms(readTo - readFrom), 500);
    EXPECT_GT(ms(timeTo - timeFrom), 1000);
    EXPECT_GE(speechRecordingFrom + ms(readFrom), ms(timeTo) - 150)
        << "spoken time " << ms(timeFrom) << "–" << ms(timeTo) << " ms, read aloud "
        << speechRecordingFrom + ms(readFrom) << "–" << speechRecordingFrom + ms(readTo) << " ms";
    EXPECT_TRUE(monitor.isRunning());
    // A Chinese voice was found: nobody was told that the reminder could not be read.
    watch.read();
    EXPECT_FALSE(watch.seen().contains(QStringLiteral("朗读提醒内容")))
        << watch.seen().toStdString();
}

} // namespace
} // namespace velmora::e2e
