// SPDX-FileCopyrightText: 2026 Velmora maintainers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/OutputCheck.h"

#include "platform/Sound.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <pulse/pulseaudio.h>
#include <unistd.h>

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;
// How long one exchange with the sound server may take before it counts as not there.
constexpr auto ServerDeadline = std::chrono::seconds(3);

// One connection to the sound server, driven on the calling (worker) thread until each answer
// has come or the deadline has passed.
class PulseConnection {
public:
    // Connects and blocks until the context is ready, has failed or has run out of time. Failure
    // leaves ready() false, and callers must test that before they use context(). The deadline is
    // fixed here once, so connecting and all later waits share the same 3 seconds.
    PulseConnection() : deadline_(Clock::now() + ServerDeadline) {
        loop_ = pa_mainloop_new();
        if (!loop_)
            return;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Velmora电脑闹钟");
        context_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop_), nullptr, props);
        // The context keeps its own copy of the properties, so the list can be freed even when no
        // context was made.
        pa_proplist_free(props);
        // The server in PULSE_SERVER, else the user's; never one started for this question.
        if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        while (true) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                ready_ = true;
                return;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || !step())
                return;
        }
    }
    // The context works through the loop's API, so it has to be released before the loop is freed.
    // Either may be null after a failed construction.
    ~PulseConnection() {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_)
            pa_mainloop_free(loop_);
    }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool ready() const { return ready_; }
    pa_context* context() const { return context_; }

    // Waits for an operation to end; false when it did not within the deadline.
    bool wait(pa_operation* operation) {
        // PulseAudio returns a null operation when a request could not be issued.
        if (!operation)
            return false;
        bool done = true;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (!step()) {
                // The callbacks write into local variables of the calling functions. Cancelling
                // stops a late answer from being written to one that no longer exists.
                pa_operation_cancel(operation);
                done = false;
                break;
            }
        }
        // Drops the reference that came with the request, so callers pass the operation in and
        // must not use it afterwards.
        pa_operation_unref(operation);
        return done;
    }

private:
    // One round of the loop, waiting at most until the deadline.
    bool step() {
        // The time left is in microseconds, the unit pa_mainloop_prepare() takes; at most
        // 3,000,000, it fits an int.
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
        if (left.count() <= 0)
            return false;
        // One iteration has to run prepare, poll and dispatch in this order; the answer callbacks
        // run inside dispatch, on this thread.
        if (pa_mainloop_prepare(loop_, int(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
            pa_mainloop_dispatch(loop_) < 0)
            return false;
        // A lost server ends the wait at once instead of using up the deadline.
        return pa_context_get_state(context_) != PA_CONTEXT_FAILED &&
               pa_context_get_state(context_) != PA_CONTEXT_TERMINATED;
    }

    Clock::time_point deadline_;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
};

// The other fields mean something only when found is true; a failed query leaves the defaults.
struct SinkState {
    bool found = false;
    uint32_t index = PA_INVALID_INDEX;
    QByteArray name;
    bool muted = false;
    pa_cvolume volume{};
};

struct StreamState {
    bool found = false;
    uint32_t index = PA_INVALID_INDEX;
    uint32_t sink = PA_INVALID_INDEX;
    bool muted = false;
    pa_cvolume volume{};
};

// What a raise changed, so that it can be put back: the state before and the state it set.
struct RaiseRecord {
    // Before is what restore() brings back; set is what it compares with the present state to
    // notice changes made by others.
    SinkState sinkBefore, sinkSet;
    StreamState streamBefore, streamSet;
};

// Touched only by the jobs, which run one after the other.
std::optional<RaiseRecord> raised;
// Touched only on the main thread.
int holds = 0;

QThreadPool& jobs() {
    // The pool is never deleted, so no destructor waits for a running job when the process ends.
    static auto* pool = [] {
        auto* p = new QThreadPool;
        // A single thread runs the jobs in the order they were queued: a restore cannot overtake
        // an earlier raise, and the raise record needs no lock.
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

// The process's own stream, when the server lists one.
StreamState ownStream(PulseConnection& pulse) {
    StreamState found;
    const auto onInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
        auto* out = static_cast<StreamState*>(data);
        // The callback runs once for each stream and once more with eol set and no info. The first
        // stream that matches is kept.
        if (eol || !info || out->found)
            return;
        const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        // The property holds the process id as decimal text, so the comparison is made on text.
        if (!pid || QByteArray(pid) != QByteArray::number(qint64(::getpid())))
            return;
        out->found = true;
        out->index = info->index;
        out->sink = info->sink;
        out->muted = info->mute != 0;
        out->volume = info->volume;
    };
    // A list cut short by the deadline counts as no stream, even if a match had already arrived.
    if (!pulse.wait(pa_context_get_sink_input_info_list(pulse.context(), onInput, &found)))
        return {};
    return found;
}

// Shared by the queries by index and by name. The name is copied because info is valid only during
// the callback.
void readSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* out = static_cast<SinkState*>(data);
    if (eol || !info || out->found)
        return;
    out->found = true;
    out->index = info->index;
    out->name = info->name ? QByteArray(info->name) : QByteArray();
    out->muted = info->mute != 0;
    out->volume = info->volume;
}

// The output the stream plays on, else the server's default output.
SinkState sinkOf(PulseConnection& pulse, const StreamState& stream) {
    SinkState sink;
    if (stream.found && stream.sink != PA_INVALID_INDEX) {
        pulse.wait(
            pa_context_get_sink_info_by_index(pulse.context(), stream.sink, readSink, &sink));
        // The output may have vanished since the stream was listed; the lookup then falls through
        // to the default output.
        if (sink.found)
            return sink;
    }
    QByteArray defaultSink;
    const auto onServer = [](pa_context*, const pa_server_info* info, void* data) {
        if (info && info->default_sink_name)
            *static_cast<QByteArray*>(data) = info->default_sink_name;
    };
    if (!pulse.wait(pa_context_get_server_info(pulse.context(), onServer, &defaultSink)) ||
        defaultSink.isEmpty())
        return sink;
    pulse.wait(pa_context_get_sink_info_by_name(pulse.context(), defaultSink.constData(), readSink,
                                                &sink));
    return sink;
}

bool silent(bool muted, const pa_cvolume& volume) {
    // The loudest channel decides, so a volume of 0 on the left and 30000 on the right is not
    // silent.
    return muted || pa_cvolume_max(&volume) == PA_VOLUME_MUTED;
}

OutputHearing hearingOf(const SinkState& sink, const StreamState& stream) {
    // PulseAudio puts in a placeholder output of this name when there is no real one.
    if (!sink.found || sink.name == "auto_null")
        return OutputHearing::NoDevice;
    // Either one alone silences the sound. Without a listed stream, the output's state decides.
    if (silent(sink.muted, sink.volume) || (stream.found && silent(stream.muted, stream.volume)))
        return OutputHearing::Muted;
    return OutputHearing::Audible;
}

// Unmutes the output and the stream and brings them up to `target`; remembers the first
// state seen.
void raise(PulseConnection& pulse, SinkState& sink, StreamState& stream, pa_volume_t target) {
    pa_context* c = pulse.context();
    const auto noAnswer = [](pa_context*, int, void*) {};
    SinkState sinkSet = sink;
    if (sink.muted) {
        pulse.wait(pa_context_set_sink_mute_by_index(c, sink.index, 0, noAnswer, nullptr));
        sinkSet.muted = false;
    }
    // An output whose loudest channel already reaches the target keeps its volume. Otherwise all
    // channels get the target: with target 39321, channels at 20000 and 30000 both become 39321.
    if (pa_cvolume_max(&sink.volume) < target) {
        pa_cvolume_set(&sinkSet.volume, sink.volume.channels, target);
        pulse.wait(
            pa_context_set_sink_volume_by_index(c, sink.index, &sinkSet.volume, noAnswer, nullptr));
    }
    StreamState streamSet = stream;
    if (stream.found) {
        if (stream.muted) {
            pulse.wait(pa_context_set_sink_input_mute(c, stream.index, 0, noAnswer, nullptr));
            streamSet.muted = false;
        }
        // The stream's volume is touched only when it is zero, and then goes to full; a quiet but
        // audible stream stays as it is.
        if (pa_cvolume_max(&stream.volume) == PA_VOLUME_MUTED) {
            pa_cvolume_set(&streamSet.volume, stream.volume.channels, PA_VOLUME_NORM);
            pulse.wait(pa_context_set_sink_input_volume(c, stream.index, &streamSet.volume,
                                                        noAnswer, nullptr));
        }
    }
    // A repeated raise on the same output must keep the first before state, or the raised volume
    // would pass for the original. Raising 20000 to 39321 and later to 65536 keeps 20000 as before
    // and moves only the set state to 65536.
    if (!raised || raised->sinkSet.index != sink.index)
        raised = RaiseRecord{sink, sinkSet, stream, streamSet};
    else {
        raised->sinkSet = sinkSet;
        // The first raise may have come before the stream was listed; its original state is then
        // taken from the first raise that sees it.
        if (!raised->streamBefore.found) {
            raised->streamBefore = stream;
        }
        raised->streamSet = streamSet;
    }
    // The caller judges the hearing from these two, so they carry the requested state and no
    // second query is made.
    sink = sinkSet;
    stream = streamSet;
}

// Puts back what the raise changed where it still stands as the raise left it.
void restore(PulseConnection& pulse) {
    if (!raised)
        return;
    // The record is taken out before any request, so a restore is tried once, whatever the server
    // answers.
    const RaiseRecord record = *raised;
    raised.reset();
    pa_context* c = pulse.context();
    const auto noAnswer = [](pa_context*, int, void*) {};
    SinkState now;
    pulse.wait(pa_context_get_sink_info_by_index(c, record.sinkSet.index, readSink, &now));
    if (now.found) {
        // Muted again only if it was muted before and nobody has muted it since.
        if (record.sinkBefore.muted && now.muted == record.sinkSet.muted && !now.muted)
            pulse.wait(pa_context_set_sink_mute_by_index(c, now.index, 1, noAnswer, nullptr));
        // If the raise went from 20000 to 39321 and the user has since chosen 45000, the volumes
        // differ and the user's choice stays. The second test skips a request when the raise had
        // left the volume alone.
        if (pa_cvolume_equal(&now.volume, &record.sinkSet.volume) &&
            !pa_cvolume_equal(&record.sinkBefore.volume, &record.sinkSet.volume))
            pulse.wait(pa_context_set_sink_volume_by_index(c, now.index, &record.sinkBefore.volume,
                                                           noAnswer, nullptr));
    }
    if (record.streamBefore.found) {
        StreamState stream = ownStream(pulse);
        // The index identifies the stream; one opened after the last raise has another index and
        // is left alone.
        if (stream.found && stream.index == record.streamSet.index) {
            if (record.streamBefore.muted && !stream.muted)
                pulse.wait(pa_context_set_sink_input_mute(c, stream.index, 1, noAnswer, nullptr));
            if (pa_cvolume_equal(&stream.volume, &record.streamSet.volume) &&
                !pa_cvolume_equal(&record.streamBefore.volume, &record.streamSet.volume))
                pulse.wait(pa_context_set_sink_input_volume(
                    c, stream.index, &record.streamBefore.volume, noAnswer, nullptr));
        }
    }
}

} // namespace

// Unknown gives an empty note, as Audible does, so a server that cannot be reached causes no
// warning as long as the output opened.
QString silenceNote(OutputHearing hearing, bool outputOpened) {
    if (!outputOpened || hearing == OutputHearing::NoDevice)
        return QStringLiteral("无法响铃：没有音频输出设备。");
    if (hearing == OutputHearing::Muted)
        return QStringLiteral("系统音量已静音，闹钟没有声音。");
    return QString();
}

void checkOutput(QObject* context, bool raiseIt, int volumePercent,
                 std::function<void(OutputHearing)> done) {
    // Counted here rather than in the job, so a release that follows at once finds the hold. Each
    // call with raiseIt needs one releaseRaisedOutput(), even if the job ends up raising nothing.
    if (raiseIt)
        ++holds;
    // Sixty percent of PA_VOLUME_NORM (65536) gives 39321. At 0 percent the target is 0: a mute is
    // still lifted, but the output's volume is not raised.
    const pa_volume_t target =
        pa_volume_t(qint64(PA_VOLUME_NORM) * std::clamp(volumePercent, 0, 100) / 100);
    QPointer<QObject> guard(context);
    jobs().start([guard, raiseIt, target, done = std::move(done)] {
        // Stays Unknown when the server cannot be reached in time.
        OutputHearing hearing = OutputHearing::Unknown;
        {
            // The inner scope closes the connection before the result is handed over.
            PulseConnection pulse;
            if (pulse.ready()) {
                StreamState stream = ownStream(pulse);
                SinkState sink = sinkOf(pulse, stream);
                if (raiseIt && sink.found && hearingOf(sink, stream) != OutputHearing::NoDevice)
                    raise(pulse, sink, stream, target);
                hearing = hearingOf(sink, stream);
            }
        }
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // Posted to the application object, so the guard is tested and done runs on the main
            // thread, not on the worker.
            QMetaObject::invokeMethod(
                app,
                [guard, hearing, done] {
                    if (guard && done)
                        done(hearing);
                },
                Qt::QueuedConnection);
        }
    });
}

void checkRingingOutput(QObject* context, bool raise, int volumePercent,
                        std::function<void(const QString& note)> done) {
    if (!audioOutputOpen()) {
        if (raise)
            ++holds; // released as any other
        QPointer<QObject> guard(context);
        // Queued, so that done runs only after this call has returned, as it does when the server
        // is asked.
        QMetaObject::invokeMethod(
            context,
            [guard, done] {
                if (guard && done)
                    done(silenceNote(OutputHearing::Unknown, false));
            },
            Qt::QueuedConnection);
        return;
    }
    if (audioDriver() != QLatin1String("pulseaudio")) {
        // The hold is counted although nothing is raised through another driver, so the caller can
        // release it without knowing which path was taken. No note is given here.
        if (raise)
            ++holds;
        return;
    }
    checkOutput(context, raise, volumePercent,
                [done](OutputHearing hearing) { done(silenceNote(hearing, true)); });
}

void releaseRaisedOutput() {
    // A surplus release is ignored, which keeps the count from going negative.
    if (holds == 0)
        return;
    // When two raises overlap, the count goes from 2 to 1 on the first release and the output
    // stays raised; the second release restores it.
    if (--holds > 0)
        return;
    // Queued behind any check still pending, so a raise already asked for is recorded before it is
    // undone. If the server cannot be reached the record is dropped, and the next raise starts a
    // new one.
    jobs().start([] {
        PulseConnection pulse;
        if (pulse.ready())
            restore(pulse);
        else
            raised.reset();
    });
}

// Counts the raises asked for and not yet released, whether or not they changed anything; main
// thread only, like the counter.
int raisedOutputHolds() {
    return holds;
}

} // namespace velmora
