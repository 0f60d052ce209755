// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/RingtonePreview.h"

#include "platform/OutputCheck.h"
#include "platform/Sound.h"

#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace velmora {

// Runs a ringtone preview behind one button: a click starts the sound or stops it, and a timer
// that polls the channel puts the button back when the clip ends by itself. playing_, the timer
// and the button's text change together, in toggle() at the start and in stopped() at the end. The
// functions given to setSource() are called at each start, so the values of that moment count.
RingtonePreview::RingtonePreview(QPushButton* button, QChar letter,
                                 std::function<void(const QString&)> tell)
    : QObject(button), button_(button), listenText_(QStringLiteral("试听(&%1)").arg(letter)),
      stopText_(QStringLiteral("停止(&%1)").arg(letter)), tell_(std::move(tell)) {
    button_->setText(listenText_);
    connect(button_, &QPushButton::clicked, this, &RingtonePreview::toggle);
    // Back to "试听" once the clip has ended; asked only while it plays.
    watch_ = new QTimer(this);
    watch_->setInterval(250);
    connect(watch_, &QTimer::timeout, this, [this] {
        // The timer runs only between a start in toggle() and stopped(), so channel_ exists here.
        if (!channel_->isActive())
            stopped();
    });
}

// Defined here because the header only forward-declares RingtoneChannel, and unique_ptr needs the
// full type to delete it.
RingtonePreview::~RingtonePreview() = default;

void RingtonePreview::setSource(std::function<QString()> file, std::function<int()> volumePercent) {
    file_ = std::move(file);
    volume_ = std::move(volumePercent);
}

void RingtonePreview::toggle() {
    if (playing_) {
        channel_->stop();
        stopped();
        return;
    }
    if (!channel_)
        channel_ = std::make_unique<SdlRingtoneChannel>();
    const QString file = file_ ? file_() : QString();
    RingtoneChannel::StreamId stream = 0;
    if (file.isEmpty()) {
        QFile builtIn(QStringLiteral(":/sound/ErrorMusic.ogg"));
        if (builtIn.open(QIODevice::ReadOnly))
            stream = channel_->openMemory(builtIn.readAll());
    } else {
        stream = channel_->openFile(file);
    }
    if (stream == 0) {
        tell_(QStringLiteral("无法播放这个铃声"));
        return;
    }
    // Without a volume source it plays at 100; a volume of 40 reaches the channel as 0.4.
    const int volume = std::clamp(volume_ ? volume_() : 100, 0, 100);
    channel_->setVolume(volume / 100.0);
    channel_->play(true);
    playing_ = true;
    button_->setText(stopText_);
    watch_->start();
    if (volume == 0) {
        tell_(QStringLiteral("闹钟音量为 0，听不到铃声。"));
        return;
    }
    // A preview nobody hears says why.
    checkRingingOutput(this, false, volume, [this](const QString& note) {
        if (!note.isEmpty() && playing_)
            tell_(note);
    });
}

void RingtonePreview::volumeChanged() {
    if (playing_ && volume_)
        channel_->setVolume(std::clamp(volume_(), 0, 100) / 100.0);
}

void RingtonePreview::stopped() {
    playing_ = false;
    watch_->stop();
    button_->setText(listenText_);
}

} // namespace velmora
