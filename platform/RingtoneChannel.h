// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

// The one ringtone channel that every alarm window shares: at most one ringtone sounds at a
// time, and a newer alarm takes the sound over. Each stream put on the channel gets an id of
// its own, so that a window can tell whether the ringtone sounding is still its own.
class RingtoneChannel {
public:
    using StreamId = unsigned long long; // 0: no stream

    virtual ~RingtoneChannel() = default;

    // Stops and frees the present stream, then makes a stream of the audio file at `path` the
    // channel's (not yet playing). 0 when the file does not open as audio, or is too large or
    // too slow to open: the caller then plays its fallback. Never waits long.
    virtual StreamId openFile(const QString& path) = 0;
    // The same from audio held in memory; the channel keeps the bytes as long as the stream.
    virtual StreamId openMemory(const QByteArray& data) = 0;

    // Starts the present stream from its beginning (restart) or resumes it where it stands.
    virtual void play(bool restart) = 0;
    // Playing or paused: true; ended, stopped or no stream: false.
    virtual bool isActive() const = 0;
    virtual void pause() = 0;
    // Loudness of the present stream, 0.0 to 1.0.
    virtual void setVolume(double volume) = 0;
    // Stops and frees the present stream.
    virtual void stop() = 0;
    // The loudness rises from silence to the stream's volume over the next `ms` milliseconds,
    // counted from now, whatever restarts the stream meanwhile; 0 ends a rise. A new stream
    // starts without one.
    virtual void fadeIn(int ms) { (void)ms; }
    // What the desktop's mixer shows for the streams opened from now on (the alarm's title).
    virtual void setMediaName(const QString& name) { (void)name; }

    // The stream on the channel now, 0 when there is none.
    virtual StreamId currentStream() const = 0;
};

} // namespace velmora
