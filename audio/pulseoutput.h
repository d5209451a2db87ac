#pragma once

#include <QAudio>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>

#include "outputdevice.h"
#include "sequenceoutput.h"

#include <atomic>

class QIODevice;
class QTimer;
struct pa_context;
struct pa_operation;
struct pa_stream;
struct pa_threaded_mainloop;

// An audio output over the sound server's (PulseAudio's) client library, pulling its data from a
// QIODevice as QAudioOutput does, with the states and errors of QAudio. Each output has its own
// connection to the server, made when it starts: an output started after the server came back
// plays, whenever that is (Qt's own backend connects once per process and, when its server is
// gone for longer than a few seconds, never again).
//
// Everything but the server's own thread runs in the thread that made the output; the server's
// notifications reach it queued.
class PulseOutput : public QObject, public SequenceOutput
{
    Q_OBJECT

public:
    explicit PulseOutput(const QAudioFormat &outputFormat, QObject *parent = nullptr);
    ~PulseOutput() override;

    // The default output device as the server reports it now; waits at most timeoutMs (ms).
    static OutputDevice defaultDevice(int timeoutMs = 3000);

    void setBufferSize(int bytes);   // before start(): the server's target fill, in bytes
    int bufferSize() const;          // after start(): what the server granted
    void start(QIODevice *source);   // ActiveState, or StoppedState with error() set
    void stop();                     // what the server still holds is dropped, not played
    // Ends the output without a click, and then deletes it. What the server still holds is faded
    // out along the cos² fall of `fadeFrames` frames (fallGain()), from a few ms past the frame it
    // is taking now (so heard within the device's latency), and silenced after: the samples written
    // there are written again, faded; the source gives more while the fall needs it. The output is
    // StoppedState at once and lets go of the server once the fall has been heard and the server
    // has played out all that was written (so that it holds none of this output's memory when the
    // connection goes; deleted before that, it waits for the fall, at most half a second). Without a stream
    // (a server gone), with fadeFrames ≤ 0, or with nothing but exact zeros left for the server to
    // take, it is stop(), then deleteLater().
    void fadeOutAndDelete(qint64 fadeFrames) override;
    QAudio::State state() const { return currentState; }
    QAudio::Error error() const { return currentError; }
    // The newest word from the server on what is heard: at `atNs` (monotonic ns, as
    // TrialStream::nowNs(), read when the word arrived, so that the frame may have been heard a
    // little before it) frame `heardFrame` of what was written (frames counted from the start) was
    // leaving the device, its own buffer and the server's included. True once for each new word; it
    // also asks for the next one. No word while the device is not playing (filling up, ran dry).
    bool heardPosition(qint64 *atNs, qint64 *heardFrame);
    // When the connection to the server was lost (monotonic ns, as TrialStream::nowNs()), 0 while
    // it holds; set by the server's thread the moment it notices.
    qint64 lostAtNs() const override { return lostNs.load(); }
    bool outputStopped() const override { return currentState == QAudio::StoppedState; }
    // The device the stream plays on (its sink's name and the rate it runs at) and whether the server
    // has suspended it, as the server last said: after start(), and as of each deviceChanged().
    OutputDevice device() const override { return playing; }
    bool deviceSuspended() const override { return suspended; }
    // Asks the server where the stream plays now; true when it has moved to another device, its
    // device's rate has changed, or its device has just been suspended. The server's notices ask
    // this themselves; one who meets a failure asks at once, as a notice may still be on its way.
    bool refreshDevice() override;

signals:
    void stateChanged(QAudio::State state);
    // The server moved the stream to another device, suspended it, or changed its device's rate.
    void deviceChanged();

private slots:
    void feed();
    void connectionLost();
    void ranDry();
    void deviceNotice();
    void fadeHeard();
    void fadeDrained();

private:
    void setState(QAudio::State state, QAudio::Error error);
    void releaseStream();
    void noteLoss();
    static void contextStateCallback(pa_context *context, void *self);
    static void streamStateCallback(pa_stream *stream, void *self);
    static void underflowCallback(pa_stream *stream, void *self);
    static void writeCallback(pa_stream *stream, size_t bytes, void *self);
    static void timingCallback(pa_stream *stream, int success, void *self);
    static void movedCallback(pa_stream *stream, void *self);
    static void suspendedCallback(pa_stream *stream, void *self);
    void noteDeviceNotice();
    static void drainCallback(pa_stream *stream, int success, void *self);
    void remember(const char *data, qint64 bytes);
    void fadeWritten();

    QAudioFormat format;
    QIODevice *source = nullptr;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    int requestedBuffer = 0;
    int grantedBuffer = 0;
    int periodBytes = 0;
    QByteArray chunk;
    QAudio::State currentState = QAudio::StoppedState;
    QAudio::Error currentError = QAudio::NoError;
    std::atomic<qint64> lostNs{0};
    std::atomic<bool> lossQueued{false};
    std::atomic<bool> dry{false};   // the server ran out of data; told before anything more is fed
    std::atomic<bool> deviceQueued{false};   // a notice about the device is on its way to deviceNotice()
    std::atomic<bool> writeQueued{false};    // the server's request for more is on its way to feed()
    OutputDevice playing;
    bool suspended = false;
    // The server's timing words (written by its thread, read by ours, both with its loop locked).
    bool timingAsked = false;       // a request is under way
    qint64 timingAskedNs = 0;       // when the last one was made
    bool timingFresh = false;       // a word not yet taken by heardPosition()
    qint64 timingAtNs = 0;
    qint64 timingHeardFrame = 0;
    // What was written and may still be held by the server: bytes of frames [sentFrom, written).
    QByteArray sent;
    qint64 sentFrom = 0;
    qint64 written = 0;             // frames written since start(), the server's write index
    // A fade under way (fadeOutAndDelete()): frames from fadeFrom on fall over fadeFrames.
    bool fading = false;
    qint64 fadeFrom = 0;
    qint64 fadeFrames = 0;
    qint64 fadeHeardAtNs = 0;       // when the fall's last frame is heard (monotonic ns)
    qint64 fadeDeviceUs = 0;        // the device's latency as the server told it then (µs)
    QTimer *fadeTimer = nullptr;
    pa_operation *drainOperation = nullptr;   // the server playing out all that was written
};
