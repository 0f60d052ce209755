// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/services/SpeakTime.h"

namespace velmora {

namespace {

QString numberClip(int n) {
    return QString::number(n) + QStringLiteral("wav");
}

} // namespace

ClipChain buildClipChain(const QTime& time) {
    ClipChain chain;
    const int h = time.hour();
    const int m = time.minute();

    chain[0] = QStringLiteral("TIMENOWwav");

    if (h <= 6)
        chain[1] = QStringLiteral("amwav");
    else if (h <= 9)
        chain[1] = QStringLiteral("am0wav");
    else if (h <= 12)
        chain[1] = QStringLiteral("amwav");
    else if (h <= 19)
        chain[1] = QStringLiteral("pmwav");
    else
        chain[1] = QStringLiteral("emwav");

    // The hour on a 12-hour dial; noon stays 12, midnight is 0. Two is said with its own clip
    // before the o'clock word.
    const int dialHour = h == 12 ? 12 : h % 12;
    chain[2] = dialHour == 2 ? QStringLiteral("t2wav") : numberClip(dialHour);

    chain[3] = QStringLiteral("POINTwav");

    if (m != 0) {
        chain[4] = numberClip(m / 10 * 10);
        chain[5] = numberClip(m % 10);
        chain[6] = QStringLiteral("minwav");
    }
    // A round ten has no digit: the minute word follows the tens at once.
    if (m % 10 == 0) {
        chain[5] = QStringLiteral("minwav");
        chain[6].clear();
    }
    return chain;
}

QString hourName(int hour) {
    static const char* const names[24] = {
        "凌晨0点", "凌晨1点", "凌晨2点",  "凌晨3点",  "凌晨4点",  "凌晨5点", "上午6点",  "上午7点",
        "上午8点", "上午9点", "上午10点", "上午11点", "中午12点", "下午1点", "下午2点",  "下午3点",
        "下午4点", "下午5点", "晚上6点",  "晚上7点",  "晚上8点",  "晚上9点", "晚上10点", "晚上11点",
    };
    if (hour < 0 || hour > 23)
        return {};
    return QString::fromUtf8(names[hour]);
}

QString runningTimeText(qint64 millisecondsSinceBoot) {
    const qint64 hours = millisecondsSinceBoot / 3600000;
    const qint64 minutes = (millisecondsSinceBoot / 1000) % 3600 / 60;
    return QStringLiteral("您的电脑已经运行了%1小时%2分钟").arg(hours).arg(minutes);
}

Announcement announcementAt(const QDateTime& now, const SpeakTimeSettings& settings,
                            qint64 millisecondsSinceBoot) {
    Announcement result;
    result.runningTime = runningTimeText(millisecondsSinceBoot);

    const QTime time = now.time();
    const int h = time.hour();
    const int m = time.minute();
    const int s = time.second();

    // One flag per hour, counted from 1, with hour 0 as the 24th.
    const int flag = h == 0 ? 24 : h;
    if (settings.clock.size() < flag || settings.clock.at(flag - 1) != QLatin1Char('1'))
        return result;
    if (s != 1)
        return result;

    const QString prefix = QStringLiteral("现在是") + hourName(h);
    switch (settings.cycle) {
    case 1:
        if (m == 0)
            result.text = prefix + QStringLiteral("整");
        break;
    case 2:
        if (m == 0 || m == 30)
            result.text = prefix + QString::number(m) + QStringLiteral("分");
        break;
    case 3:
        if (settings.uCycle >= 1 && m % settings.uCycle == 0)
            result.text = prefix + QString::number(m) + QStringLiteral("分");
        break;
    default:
        break;
    }
    result.due = !result.text.isEmpty();
    return result;
}

Announcement AnnouncementTicker::tick(const QDateTime& now, const SpeakTimeSettings& settings,
                                      qint64 millisecondsSinceBoot) {
    const QTime time = now.time();
    const QDateTime minute(now.date(), QTime(time.hour(), time.minute()));
    if (time.second() < 1 || minute == lastMinute_)
        return {};
    lastMinute_ = minute;
    return announcementAt(minute.addSecs(1), settings, millisecondsSinceBoot);
}

SpokenTime::SpokenTime(ClipPlayer& player, QTimer& chainTimer, ClipLoader loadClip,
                       const Clock& clock, QObject* parent)
    : QObject(parent), player_(player), chainTimer_(chainTimer), loadClip_(std::move(loadClip)),
      clock_(clock) {
    connect(&chainTimer_, &QTimer::timeout, this, &SpokenTime::SpeakTimeNex);
    connect(&player_, &ClipPlayer::finished, this, &SpokenTime::clipFinished);
}

void SpokenTime::SpeakTime() {
    SpeakTimeAt(clock_.now().time());
}

void SpokenTime::SpeakTimeAt(const QTime& time) {
    // Abandon a chain under way: its clip is cut off and reports nothing more.
    chainTimer_.stop();
    if (clipPlaying_)
        player_.stop();
    clipPlaying_ = false;

    chain_ = buildClipChain(time);
    next_ = 0;
    speaking_ = true;
    playNext();
}

void SpokenTime::SpeakTimeNex() {
    // The pause after a clip is over: one tick per pause.
    chainTimer_.stop();
    if (!speaking_ || clipPlaying_)
        return;
    playNext();
}

void SpokenTime::playNext() {
    if (next_ >= int(chain_.size()) || chain_[next_].isEmpty()) {
        end(true);
        return;
    }
    const QByteArray clip = loadClip_ ? loadClip_(chain_[next_]) : QByteArray();
    if (clip.isEmpty()) {
        end(false);
        return;
    }
    ++next_;
    clipPlaying_ = true;
    player_.play(clip);
}

void SpokenTime::clipFinished(bool played) {
    if (!clipPlaying_)
        return; // not a clip of this chain
    clipPlaying_ = false;
    if (!played) {
        end(false);
        return;
    }
    chainTimer_.start(); // the pause after the clip; its tick plays the next one
}

void SpokenTime::end(bool complete) {
    chainTimer_.stop();
    clipPlaying_ = false;
    speaking_ = false;
    emit chainEnded(complete);
}

} // namespace velmora
