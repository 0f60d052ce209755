// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace velmora {

// Whether what the process plays can be heard, as the desktop's sound server (PulseAudio, or
// PipeWire's PulseAudio service) tells it.
enum class OutputHearing {
    Unknown,  // no sound server to ask (SDL plays straight to the sound card, or a test driver)
    Audible,  // the output and the stream are on and above zero volume
    NoDevice, // the server has no output device, only its placeholder sink
    Muted,    // the output or the process's own stream is muted, or at zero volume
};

// What an alarm window says instead of its ringing line; empty while it can be heard.
QString silenceNote(OutputHearing hearing, bool outputOpened);

// Asks the sound server about the output the process's stream plays on (else the default
// output) on a worker thread, and hands the answer to `done` on the thread of `context`, unless
// `context` has gone by then. With `raise`, a muted output and stream are first unmuted and
// brought up to at least `volumePercent`, and what was changed is remembered for
// releaseRaisedOutput(); the answer is then the state after the change. The questions and
// changes of the process run one after the other. Never waits on the calling thread.
void checkOutput(QObject* context, bool raise, int volumePercent,
                 std::function<void(OutputHearing)> done);

// The same for a ringtone that has just been started: the note to show in place of the
// ringing line, empty when it can be heard or nobody can tell. No output at all is known at
// once; the sound server is asked only when the output plays through one.
void checkRingingOutput(QObject* context, bool raise, int volumePercent,
                        std::function<void(const QString& note)> done);

// A ringing that raised the output has ended: when no other raise is held, the mute and the
// volumes are put back as they were (only where nobody has changed them since).
void releaseRaisedOutput();

// How many raises are held (for tests).
int raisedOutputHolds();

} // namespace velmora
