// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QObject>

namespace velmora {

// Plays short clips (the voice clips, the spoken countdown) without blocking the
// user-interface thread: play() returns at once and finished() follows through the event loop.
class ClipPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Plays a clip held in memory (a WAV file's bytes). A clip still playing is cut off and
    // reports nothing more. finished(true) follows when it has played to its end,
    // finished(false) when it cannot be played (no audio output, bad data): always one of the
    // two, never from inside play().
    virtual void play(const QByteArray& clip) = 0;
    // Cuts off the clip playing, if any; it reports nothing more.
    virtual void stop() = 0;

signals:
    void finished(bool played);
};

} // namespace velmora
