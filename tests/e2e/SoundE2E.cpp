// The monitor's sound on SDL's "disk" audio driver, which writes what would sound to a file in
// real time from the moment the output opens until it closes.

#include "Harness.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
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

} // namespace
} // namespace velmora::e2e
