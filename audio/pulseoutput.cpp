#include "pulseoutput.h"

#include "monotonicclock.h"
#include "pcm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMetaObject>
#include <QTimer>

#include <pulse/pulseaudio.h>

#include <algorithm>

#include <unistd.h>

namespace {
// The server asks for more once a period (ms) has played (its minimum request), and each request
// is answered with all the room it has: so it holds its whole buffer less a period or two at any
// moment, and a stall of the program's thread has all of that to run on (with 20 ms, as Qt's own
// output feeds, up to 40 ms of the buffer could be missing when the stall began).
const int periodMs = 5;

// How long the connection to the server and the stream may take to be ready (ms).
const int connectTimeoutMs = 3000;

// How long the server may take to describe the stream's device (ms).
const int deviceQueryTimeoutMs = 1000;

// The server is asked what is heard at most this often (ns): a few hundred small requests a second.
const qint64 timingIntervalNs = 4'000'000;

// How long a fade waits for the server's word on the frame it is taking (ms); without it the fade
// begins after everything written.
const int fadeAskTimeoutMs = 50;

// The output lets go of the server this long after the fall's last frame should have been heard
// (ms): the server's word on what it holds is a little old.
const int fadeReleaseGraceMs = 20;

// A server that has not played out what it holds this long after the fall was heard (ms) is let go
// all the same (a stream the server suspended, say).
const int drainTimeoutMs = 2000;

// How long after the server has played out what it held, beyond the device's latency, the output
// keeps its connection (ms): the server's device and monitor let go of the last blocks meanwhile.
const int drainedSettleMs = 50;

QByteArray clientName()
{
    const QString app = QCoreApplication::applicationName();
    return (app.isEmpty() ? QString("Pelmora") : app).toUtf8();
}

QString contextError(pa_context *context)
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

// Waits with the loop locked until ready() holds, or false after timeoutMs. The server's thread runs
// while the lock is let go between looks.
template <typename Ready>
bool waitLocked(pa_threaded_mainloop *loop, Ready ready, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!ready()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        pa_threaded_mainloop_unlock(loop);
        ::usleep(500);
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

// A running loop with a context connected to the default server, or false (and why). On failure
// nothing is left to release.
bool connectContext(pa_threaded_mainloop **loop, pa_context **context, int timeoutMs, QString *error)
{
    *loop = pa_threaded_mainloop_new();
    if (!*loop || pa_threaded_mainloop_start(*loop) != 0) {
        if (*loop)
            pa_threaded_mainloop_free(*loop);
        *loop = nullptr;
        *error = "the sound server's client could not start";
        return false;
    }
    pa_threaded_mainloop_lock(*loop);
    *context = pa_context_new(pa_threaded_mainloop_get_api(*loop), clientName().constData());
    bool ready = false;
    if (!*context) {
        *error = "the sound server's client could not start";
    } else if (pa_context_connect(*context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        *error = "the sound server could not be reached (" + contextError(*context) + ")";
    } else {
        const bool settled = waitLocked(
            *loop,
            [&]() {
                const pa_context_state_t state = pa_context_get_state(*context);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            timeoutMs);
        ready = settled && pa_context_get_state(*context) == PA_CONTEXT_READY;
        if (!ready)
            *error = settled ? "the sound server could not be reached (" + contextError(*context) + ")"
                             : QString("the sound server did not answer");
    }
    if (!ready && *context) {
        pa_context_disconnect(*context);
        pa_context_unref(*context);
    }
    pa_threaded_mainloop_unlock(*loop);
    if (!ready) {
        pa_threaded_mainloop_stop(*loop);
        pa_threaded_mainloop_free(*loop);
        *loop = nullptr;
        *context = nullptr;
    }
    return ready;
}

void disconnectContext(pa_threaded_mainloop *loop, pa_context *context)
{
    if (!loop)
        return;
    pa_threaded_mainloop_lock(loop);
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

// The frame the server takes next of a stream (its read index), and how long it then takes to be
// heard (the device's latency), as a timing update reports them.
struct ReadIndexQuery
{
    bool done = false;
    bool valid = false;
    qint64 readIndexBytes = 0;
    qint64 deviceUs = 0;
};

void readIndexCallback(pa_stream *stream, int success, void *data)
{
    auto *query = static_cast<ReadIndexQuery *>(data);
    const pa_timing_info *timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (timing && !timing->read_index_corrupt && timing->read_index >= 0) {
        query->valid = true;
        query->readIndexBytes = timing->read_index;
        query->deviceUs = qint64(timing->sink_usec);
    }
    query->done = true;
}

struct DeviceQuery
{
    QByteArray sinkName;
    OutputDevice device;
    bool done = false;
};

void serverInfoCallback(pa_context *, const pa_server_info *info, void *data)
{
    auto *query = static_cast<DeviceQuery *>(data);
    if (info && info->default_sink_name)
        query->sinkName = info->default_sink_name;
    query->done = true;
}

void sinkInfoCallback(pa_context *, const pa_sink_info *info, int eol, void *data)
{
    auto *query = static_cast<DeviceQuery *>(data);
    if (eol) {
        query->done = true;
        return;
    }
    if (!info)
        return;
    query->device.sampleRate = int(info->sample_spec.rate);
    query->device.name = QString::fromUtf8(info->name);
}

// Runs a query operation to its end with the loop locked; false when it could not be sent or
// did not finish in time.
bool finish(pa_threaded_mainloop *loop, pa_operation *operation, const bool &done, int timeoutMs)
{
    if (!operation)
        return false;
    const bool finished = waitLocked(loop, [&]() { return done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                                     timeoutMs);
    // An answer that comes later must not reach the caller's query, gone by then.
    if (!finished)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return finished && done;
}

// With the loop locked: the device the stream plays on now and whether it is suspended; false when
// the server could not say.
bool streamDevice(pa_threaded_mainloop *loop, pa_context *context, pa_stream *stream, OutputDevice *device,
                  bool *suspended)
{
    if (pa_stream_get_state(stream) != PA_STREAM_READY)
        return false;
    const uint32_t index = pa_stream_get_device_index(stream);
    if (index == PA_INVALID_INDEX)
        return false;
    DeviceQuery query;
    if (!finish(loop, pa_context_get_sink_info_by_index(context, index, sinkInfoCallback, &query), query.done,
                deviceQueryTimeoutMs) ||
        query.device.sampleRate <= 0)
        return false;
    *device = query.device;
    device->reachable = true;
    *suspended = pa_stream_is_suspended(stream) == 1;
    return true;
}
} // namespace

OutputDevice PulseOutput::defaultDevice(int timeoutMs)
{
    OutputDevice device;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    if (!connectContext(&loop, &context, timeoutMs, &device.error))
        return device;
    device.reachable = true;
    DeviceQuery query;
    pa_threaded_mainloop_lock(loop);
    if (finish(loop, pa_context_get_server_info(context, serverInfoCallback, &query), query.done, timeoutMs) &&
        !query.sinkName.isEmpty()) {
        query.done = false;
        finish(loop, pa_context_get_sink_info_by_name(context, query.sinkName.constData(), sinkInfoCallback, &query),
               query.done, timeoutMs);
    }
    pa_threaded_mainloop_unlock(loop);
    disconnectContext(loop, context);
    device.name = query.device.name;
    device.sampleRate = query.device.sampleRate;
    if (query.sinkName.isEmpty())
        device.error = "the sound server has no output device";
    else if (device.sampleRate <= 0)
        device.error = "the sound server did not describe its output device";
    return device;
}

PulseOutput::PulseOutput(const QAudioFormat &outputFormat, QObject *parent) : QObject(parent), format(outputFormat)
{
    fadeTimer = new QTimer(this);
    fadeTimer->setSingleShot(true);
    connect(fadeTimer, SIGNAL(timeout()), this, SLOT(fadeHeard()));
}

PulseOutput::~PulseOutput()
{
    // Deleted in the middle of a fade (the program closing): the fall written to the server is let
    // play out first, a fraction of a second at most, rather than cut where it is.
    if (fading && stream) {
        const qint64 leftNs = fadeHeardAtNs - monotonicNs();
        if (leftNs > 0)
            ::usleep(useconds_t(qMin<qint64>(leftNs, 500'000'000) / 1000));
    }
    releaseStream();
}

void PulseOutput::setBufferSize(int bytes)
{
    requestedBuffer = bytes;
}

int PulseOutput::bufferSize() const
{
    return stream ? grantedBuffer : requestedBuffer;
}

void PulseOutput::setState(QAudio::State state, QAudio::Error error)
{
    currentError = error;
    if (state == currentState)
        return;
    currentState = state;
    emit stateChanged(state);
}

void PulseOutput::start(QIODevice *device)
{
    releaseStream();
    currentError = QAudio::NoError;
    source = device;
    lostNs = 0;
    lossQueued = false;
    dry = false;
    deviceQueued = false;
    writeQueued = false;
    playing = OutputDevice();
    suspended = false;
    timingAsked = false;
    timingFresh = false;
    sent.clear();
    sentFrom = 0;
    written = 0;
    fading = false;

    pa_sample_spec spec;
    spec.rate = uint32_t(qMax(0, format.sampleRate()));
    spec.channels = uint8_t(qBound(0, format.channelCount(), 255));
    spec.format = format.sampleType() == QAudioFormat::Float && format.sampleSize() == 32
                      ? (format.byteOrder() == QAudioFormat::BigEndian ? PA_SAMPLE_FLOAT32BE : PA_SAMPLE_FLOAT32LE)
                      : PA_SAMPLE_INVALID;
    if (!pa_sample_spec_valid(&spec)) {
        setState(QAudio::StoppedState, QAudio::OpenError);
        return;
    }

    QString error;
    if (!connectContext(&loop, &context, connectTimeoutMs, &error)) {
        qWarning("The sound server could not be reached: %s", qPrintable(error));
        setState(QAudio::StoppedState, QAudio::FatalError);
        return;
    }

    pa_threaded_mainloop_lock(loop);
    pa_context_set_state_callback(context, contextStateCallback, this);
    stream = pa_stream_new(context, "Pelmora", &spec, nullptr);
    bool ready = false;
    if (stream) {
        pa_stream_set_state_callback(stream, streamStateCallback, this);
        pa_stream_set_underflow_callback(stream, underflowCallback, this);
        pa_stream_set_write_callback(stream, writeCallback, this);
        pa_stream_set_moved_callback(stream, movedCallback, this);
        pa_stream_set_suspended_callback(stream, suspendedCallback, this);
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = requestedBuffer > 0 ? uint32_t(requestedBuffer) : uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(pa_usec_to_bytes(pa_usec_t(periodMs) * 1000, &spec));
        attributes.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr, nullptr) == 0) {
            waitLocked(
                loop,
                [&]() {
                    const pa_stream_state_t state = pa_stream_get_state(stream);
                    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
                },
                connectTimeoutMs);
            ready = pa_stream_get_state(stream) == PA_STREAM_READY;
        }
    }
    if (ready) {
        const pa_buffer_attr *granted = pa_stream_get_buffer_attr(stream);
        grantedBuffer = granted ? int(granted->tlength) : requestedBuffer;
        periodBytes = int(pa_usec_to_bytes(pa_usec_t(periodMs) * 1000, &spec));
        chunk.resize(qMax(grantedBuffer, periodBytes));
        // The device the server chose, which need not be its default; and word of any change to
        // that device's description (its rate), whatever the stream is doing.
        streamDevice(loop, context, stream, &playing, &suspended);
        pa_context_set_subscribe_callback(
            context,
            [](pa_context *, pa_subscription_event_type_t type, uint32_t index, void *self) {
                auto *output = static_cast<PulseOutput *>(self);
                if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK &&
                    (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE && output->stream &&
                    index == pa_stream_get_device_index(output->stream))
                    output->noteDeviceNotice();
            },
            this);
        if (pa_operation *operation = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr))
            pa_operation_unref(operation);
    } else {
        qWarning("The sound server refused the output: %s", qPrintable(contextError(context)));
    }
    pa_threaded_mainloop_unlock(loop);
    if (!ready) {
        releaseStream();
        setState(QAudio::StoppedState, QAudio::OpenError);
        return;
    }
    // The first feed comes once control is back in the event loop, as with Qt's output: its caller
    // sets up what it needs to watch the data leave first. The server's first request may have come
    // before this output was Active: it is answered then too.
    if (!writeQueued.exchange(true))
        QMetaObject::invokeMethod(this, "feed", Qt::QueuedConnection);
    setState(QAudio::ActiveState, QAudio::NoError);
}

void PulseOutput::stop()
{
    if (currentState == QAudio::StoppedState && !loop)
        return;
    releaseStream();
    setState(QAudio::StoppedState, QAudio::NoError);
}

void PulseOutput::fadeOutAndDelete(qint64 frames)
{
    if (fading)
        return;
    if (!stream || !source || frames <= 0 || currentState == QAudio::StoppedState || periodBytes <= 0) {
        stop();
        deleteLater();
        return;
    }
    const qint64 frameBytes = qMax(1, format.bytesPerFrame());
    const qint64 rate = qMax(1, format.sampleRate());
    ReadIndexQuery query;
    pa_threaded_mainloop_lock(loop);
    const qint64 askedNs = monotonicNs();
    if (pa_operation *operation = pa_stream_update_timing_info(stream, readIndexCallback, &query)) {
        waitLocked(loop, [&]() { return query.done; }, fadeAskTimeoutMs);
        // The query lives here: a reply that comes later must not reach it.
        if (!query.done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    const qint64 nowNs = monotonicNs();
    // Nothing but silence left to hear (a run between its trials), the device's part (and 10 ms more)
    // included: there is nothing to fade.
    const qint64 heardFrame = query.readIndexBytes / frameBytes - query.deviceUs * rate / 1'000'000 - rate / 100;
    if (query.valid && heardFrame >= sentFrom) {
        const qint64 at = (heardFrame - sentFrom) * frameBytes;
        if (std::all_of(sent.constBegin() + qMin<qint64>(at, sent.size()), sent.constEnd(), [](char c) { return c == 0; })) {
            pa_threaded_mainloop_unlock(loop);
            stop();
            deleteLater();
            return;
        }
    }
    // The frame the server takes next when the faded samples arrive: the one it took when asked, the
    // question's whole round trip and the lead later (at the device's pace). Without word, all that
    // was written may still be to come.
    const qint64 readFrame = query.valid ? query.readIndexBytes / frameBytes : written - grantedBuffer / frameBytes;
    qint64 from = written;
    if (query.valid)
        from = readFrame + ((nowNs - askedNs) * rate + 999'999'999) / 1'000'000'000 + rate * stopFadeLeadMs / 1000;
    from = qBound(sentFrom, from, written);
    // What was written from there on, again: first the fall alone, so that it travels at once (the
    // lock let go), then silence over the rest of what the server holds.
    bool rewritten = true;
    const qint64 fallEnd = qMin(written, from + frames);
    if (from < fallEnd) {
        QByteArray fall = sent.mid(int((from - sentFrom) * frameBytes), int((fallEnd - from) * frameBytes));
        applyFall(reinterpret_cast<uchar *>(fall.data()), fall.size() / frameBytes, format.channelCount(), 0, frames);
        rewritten = pa_stream_write(stream, fall.constData(), size_t(fall.size()), nullptr, from * frameBytes,
                                    PA_SEEK_ABSOLUTE) == 0;
    }
    pa_threaded_mainloop_unlock(loop);
    if (rewritten && fallEnd < written) {
        const QByteArray silence(int((written - fallEnd) * frameBytes), '\0');
        pa_threaded_mainloop_lock(loop);
        rewritten = pa_stream_write(stream, silence.constData(), size_t(silence.size()), nullptr, 0, PA_SEEK_RELATIVE) == 0;
        pa_threaded_mainloop_unlock(loop);
    }
    if (!rewritten) {
        stop();
        deleteLater();
        return;
    }
    fading = true;
    fadeFrom = from;
    fadeFrames = frames;
    // The fall's last frame is heard once the server has taken everything before it (at the device's
    // pace) and the device has played what it held.
    const qint64 toTakeNs = (from + frames - qMax<qint64>(readFrame, 0)) * 1'000'000'000 / rate;
    fadeHeardAtNs = askedNs + toTakeNs + query.deviceUs * 1000 + qint64(fadeReleaseGraceMs) * 1'000'000;
    fadeDeviceUs = query.deviceUs;
    setState(QAudio::StoppedState, QAudio::NoError);
    if (written >= fadeFrom + fadeFrames)
        fadeWritten();
    else if (!writeQueued.exchange(true))
        // The rest of the fall goes with the next feed. A server that ran dry asks for nothing more
        // until it is given something, so the first is not left to its request.
        QMetaObject::invokeMethod(this, "feed", Qt::QueuedConnection);
}

// The fall is written to its end: nothing more is fed, and the server is let go once it has played
// out everything (the silence after the fall included) and the fall has been heard. Before that the
// server holds blocks of this output's memory, and a connection closed while it does so has, now
// and then, brought the server down (an assertion on its count of imported blocks).
void PulseOutput::fadeWritten()
{
    pa_threaded_mainloop_lock(loop);
    drainOperation = pa_stream_drain(stream, drainCallback, this);
    pa_threaded_mainloop_unlock(loop);
    const qint64 heardInMs = qMax<qint64>(0, (fadeHeardAtNs - monotonicNs()) / 1'000'000 + 1);
    fadeTimer->start(int(qMin<qint64>(heardInMs + (drainOperation ? drainTimeoutMs : 0), 60'000)));
}

// The server's thread, with its loop locked.
void PulseOutput::drainCallback(pa_stream *, int, void *self)
{
    QMetaObject::invokeMethod(static_cast<PulseOutput *>(self), "fadeDrained", Qt::QueuedConnection);
}

// Played out: the connection goes once the device has played the last of it (and the server has
// let go of the blocks it rendered from) and the fall has been heard.
void PulseOutput::fadeDrained()
{
    const qint64 leftNs = std::max(fadeHeardAtNs, monotonicNs() + fadeDeviceUs * 1000 +
                                                      qint64(drainedSettleMs) * 1'000'000) - monotonicNs();
    if (leftNs > 0)
        fadeTimer->start(int(qMin<qint64>(leftNs / 1'000'000 + 1, 60'000)));
    else
        fadeHeard();
}

void PulseOutput::fadeHeard()
{
    releaseStream();
    fading = false;
    deleteLater();
}

void PulseOutput::remember(const char *data, qint64 bytes)
{
    const int frameBytes = qMax(1, format.bytesPerFrame());
    sent.append(data, int(bytes));
    written += bytes / frameBytes;
    // The server holds about its buffer: twice that is kept, trimmed once there is twice as much again.
    const int keep = (2 * qMax(grantedBuffer, periodBytes) + 4 * periodBytes) / frameBytes * frameBytes;
    if (sent.size() > 2 * keep) {
        const int drop = (sent.size() - keep) / frameBytes * frameBytes;
        sent.remove(0, drop);
        sentFrom += drop / frameBytes;
    }
}

void PulseOutput::releaseStream()
{
    fadeTimer->stop();
    if (loop) {
        pa_threaded_mainloop_lock(loop);
        // Its callback must not come once this output is gone.
        if (drainOperation) {
            pa_operation_cancel(drainOperation);
            pa_operation_unref(drainOperation);
            drainOperation = nullptr;
        }
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_moved_callback(stream, nullptr, nullptr);
            pa_stream_set_suspended_callback(stream, nullptr, nullptr);
            if (context)
                pa_context_set_subscribe_callback(context, nullptr, nullptr);
            // Disconnected, not drained: what the server still holds is not played.
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        pa_threaded_mainloop_unlock(loop);
    }
    disconnectContext(loop, context);
    loop = nullptr;
    context = nullptr;
    stream = nullptr;
}

bool PulseOutput::heardPosition(qint64 *atNs, qint64 *heardFrame)
{
    if (!stream || (currentState != QAudio::ActiveState && currentState != QAudio::IdleState))
        return false;
    pa_threaded_mainloop_lock(loop);
    const bool fresh = timingFresh;
    if (fresh) {
        *atNs = timingAtNs;
        *heardFrame = timingHeardFrame;
        timingFresh = false;
    }
    const qint64 now = monotonicNs();
    if (!timingAsked && now - timingAskedNs >= timingIntervalNs) {
        if (pa_operation *operation = pa_stream_update_timing_info(stream, timingCallback, this)) {
            pa_operation_unref(operation);
            timingAsked = true;
            timingAskedNs = now;
        }
    }
    pa_threaded_mainloop_unlock(loop);
    return fresh;
}

// The server's thread, with its loop locked. The server took its figures at one moment between the
// request and this reply: the frame it was playing then is heard now or a little before.
void PulseOutput::timingCallback(pa_stream *stream, int success, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    const qint64 now = monotonicNs();
    output->timingAsked = false;
    const pa_timing_info *timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (!timing || !timing->playing || timing->read_index_corrupt || timing->read_index < 0)
        return;
    const pa_sample_spec *spec = pa_stream_get_sample_spec(stream);
    const qint64 frameBytes = qint64(pa_frame_size(spec));
    if (frameBytes <= 0)
        return;
    // What the server took from the stream, less what the device (and the server past the stream)
    // still holds of it unplayed.
    const qint64 held = qint64(pa_usec_to_bytes(timing->sink_usec, spec)) / frameBytes;
    output->timingHeardFrame = timing->read_index / frameBytes - held;
    output->timingAtNs = now;
    output->timingFresh = true;
}

// The server's request for more (and start()): everything the server has room for now. A request
// that comes while this runs is answered by another call.
void PulseOutput::feed()
{
    writeQueued = false;
    if (!stream || !source || (currentState == QAudio::StoppedState && !fading) || periodBytes <= 0)
        return;
    // The fall is written to its end (fadeWritten()): nothing more goes to the server.
    if (fading && written >= fadeFrom + fadeFrames)
        return;
    // A gap in the sound is reported before the sound goes on: whoever listens may stop it there.
    if (!fading && dry.load()) {
        ranDry();
        if (!stream || currentState == QAudio::StoppedState)
            return;
    }
    pa_threaded_mainloop_lock(loop);
    const size_t room = pa_stream_writable_size(stream);
    pa_threaded_mainloop_unlock(loop);
    if (room == size_t(-1) && fading) {
        fadeHeard();
        return;
    }
    if (room == size_t(-1)) {
        qint64 none = 0;
        lostNs.compare_exchange_strong(none, monotonicNs());
        connectionLost();
        return;
    }
    // At least a period at a time, in whole frames, at most the buffer.
    if (room < size_t(periodBytes))
        return;
    const qint64 frame = qMax(1, format.bytesPerFrame());
    qint64 wanted = qint64(qMin(room, size_t(chunk.size()))) / frame * frame;
    // A fall longer than what the server held goes on over what the source gives.
    if (fading)
        wanted = qMin(wanted, (fadeFrom + fadeFrames - written) * frame);
    const qint64 pulled = wanted > 0 ? source->read(chunk.data(), wanted) : 0;
    if (pulled <= 0)
        return;
    if (fading)
        applyFall(reinterpret_cast<uchar *>(chunk.data()), pulled / frame, format.channelCount(), written - fadeFrom,
                  fadeFrames);
    pa_threaded_mainloop_lock(loop);
    const bool accepted = pa_stream_write(stream, chunk.constData(), size_t(pulled), nullptr, 0, PA_SEEK_RELATIVE) == 0;
    pa_threaded_mainloop_unlock(loop);
    if (!accepted && fading) {
        fadeHeard();
        return;
    }
    if (!accepted) {
        releaseStream();
        setState(QAudio::StoppedState, QAudio::IOError);
        return;
    }
    remember(chunk.constData(), pulled);
    if (fading) {
        if (written >= fadeFrom + fadeFrames)
            fadeWritten();
        return;
    }
    if (currentState == QAudio::IdleState)
        setState(QAudio::ActiveState, QAudio::NoError);
}

void PulseOutput::connectionLost()
{
    lossQueued = false;
    // A server gone in the middle of a fade holds nothing more to fade.
    if (fading) {
        if (lostNs.load() != 0)
            fadeHeard();
        return;
    }
    // Only a loss of this output's present connection (a late notice of an earlier one finds 0).
    if (currentState == QAudio::StoppedState || lostNs.load() == 0)
        return;
    releaseStream();
    setState(QAudio::StoppedState, QAudio::FatalError);
}

void PulseOutput::ranDry()
{
    if (!dry.exchange(false))
        return;
    if (currentState == QAudio::ActiveState)
        setState(QAudio::IdleState, QAudio::UnderrunError);
}

// The server's thread, with its loop locked: only the moment is noted here; the rest is done in
// the output's own thread.
void PulseOutput::contextStateCallback(pa_context *context, void *self)
{
    if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        return;
    static_cast<PulseOutput *>(self)->noteLoss();
}

void PulseOutput::streamStateCallback(pa_stream *stream, void *self)
{
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        return;
    static_cast<PulseOutput *>(self)->noteLoss();
}

// The server's thread: the first moment of a loss is kept, and the output's thread told once.
void PulseOutput::noteLoss()
{
    qint64 none = 0;
    lostNs.compare_exchange_strong(none, monotonicNs());
    if (!lossQueued.exchange(true))
        QMetaObject::invokeMethod(this, "connectionLost", Qt::QueuedConnection);
}

// The server's thread, with its loop locked: the server has room for more; the output's thread
// feeds it, once for any number of requests that come before it does.
void PulseOutput::writeCallback(pa_stream *, size_t, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (!output->writeQueued.exchange(true))
        QMetaObject::invokeMethod(output, "feed", Qt::QueuedConnection);
}

void PulseOutput::underflowCallback(pa_stream *, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    output->dry = true;
    QMetaObject::invokeMethod(output, "ranDry", Qt::QueuedConnection);
}

bool PulseOutput::refreshDevice()
{
    if (!stream || !loop)
        return false;
    OutputDevice now;
    bool nowSuspended = false;
    pa_threaded_mainloop_lock(loop);
    const bool known = streamDevice(loop, context, stream, &now, &nowSuspended);
    pa_threaded_mainloop_unlock(loop);
    if (!known)
        return false;
    const bool changed =
        now.name != playing.name || now.sampleRate != playing.sampleRate || (nowSuspended && !suspended);
    playing = now;
    suspended = nowSuspended;
    return changed;
}

void PulseOutput::deviceNotice()
{
    deviceQueued = false;
    if (currentState == QAudio::StoppedState)
        return;
    if (refreshDevice())
        emit deviceChanged();
}

// The server's thread, with its loop locked: the output's thread asks the server what changed.
void PulseOutput::noteDeviceNotice()
{
    if (!deviceQueued.exchange(true))
        QMetaObject::invokeMethod(this, "deviceNotice", Qt::QueuedConnection);
}

void PulseOutput::movedCallback(pa_stream *, void *self)
{
    static_cast<PulseOutput *>(self)->noteDeviceNotice();
}

void PulseOutput::suspendedCallback(pa_stream *, void *self)
{
    static_cast<PulseOutput *>(self)->noteDeviceNotice();
}
