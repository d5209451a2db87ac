#pragma once

#include "audio/sequenceoutput.h"
#include "audio/trialstream.h"

#include <QByteArray>
#include <QMetaObject>

// A sound server and its device as the run's stream and trial sequence see them, on a clock the
// test holds: 1000 samples per second (one sample per ms), a queue of 200 samples that the server
// takes from in parts of 20 as the device plays, and a device that holds some more beyond it, as
// PulseAudio's are. The device starts playing at `startNs`; the server has taken from the queue every
// whole part the device will have played `deviceHeld` samples later; and it tells, when asked, which
// sample is heard. As the run's output it can stop, lose its server and change its device.
struct ModelDevice : SequenceOutput
{
    static constexpr qint64 ms = 1'000'000;
    static constexpr qint64 capacity = 200;   // samples the server's queue holds when full
    static constexpr qint64 part = 20;        // the server takes from the queue in parts of this many samples

    qint64 now = 1'000'000 * ms;
    qint64 startNs = -1;       // -1: not playing yet
    qint64 deviceHeld = 0;     // samples the device holds beyond the queue, unplayed
    TrialStream stream{1000};
    qint64 wordDelayNs = 0;    // the server's words arrive this late (its thread held up)
    qint64 wordAhead = 0;      // a word that tells of a sample this much later than the one heard
    bool stalled = false;      // the program's thread is held up: it neither feeds nor looks
    bool stopped = false;      // the output stopped: it takes nothing more
    qint64 lost = 0;           // when the server went away, 0 while it holds
    OutputDevice playing{true, "model", 1000, QString()};
    OutputDevice nowPlaying = playing;   // what the server says once asked again
    bool suspended = false;
    bool nowSuspended = false;
    int fades = 0;                       // times the output was ended

    ModelDevice()
    {
        stream.setClock([this]() { return now; });
        stream.setCapacity(capacity * 4);
        stream.setHeardProbe([this](qint64 *atNs, qint64 *frame) { return word(atNs, frame); });
        stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool outputStopped() const override { return stopped; }
    qint64 lostAtNs() const override { return lost; }
    OutputDevice device() const override { return playing; }
    bool deviceSuspended() const override { return suspended; }
    bool refreshDevice() override
    {
        const bool changed = !sameDevice(playing, nowPlaying) || (nowSuspended && !suspended);
        playing = nowPlaying;
        suspended = nowSuspended;
        return changed;
    }
    void fadeOutAndDelete(qint64) override
    {
        stopped = true;
        ++fades;
    }

    qint64 playedAt(qint64 ns) const { return startNs < 0 || ns < startNs ? 0 : (ns - startNs) / ms; }
    qint64 played() const { return playedAt(now); }
    qint64 taken() const { return startNs < 0 ? 0 : (played() + deviceHeld) / part * part; }
    qint64 room() const { return 4 * (capacity + taken() - stream.handedOut()); }

    bool word(qint64 *atNs, qint64 *frame)
    {
        if (startNs < 0 || now - wordDelayNs < startNs)
            return false;   // not playing: the server says nothing
        *atNs = now;
        *frame = playedAt(now - wordDelayNs) + wordAhead;
        return true;
    }

    // The output takes what the queue has room for, in parts, as it does.
    void feed()
    {
        if (stopped || stalled)
            return;
        QByteArray block(int(part * 4), 0);
        while (room() >= part * 4)
            stream.read(block.data(), block.size());
    }
    void watch()
    {
        if (!stalled)
            QMetaObject::invokeMethod(&stream, "watchDevice", Qt::DirectConnection);
    }

    // Runs the device for `forNs`, the stream looking every `stepNs` and fed whenever there is
    // room (a step longer than a ms: a busy program, whose looks come late).
    void run(qint64 forNs, qint64 stepNs = ms)
    {
        const qint64 until = now + forNs;
        while (now < until) {
            now += stepNs;
            watch();
            feed();
        }
    }
    // Runs the device on to `untilNs` (at once if it is there), the stream looking and fed every ms.
    void runTo(qint64 untilNs)
    {
        while (now + ms <= untilNs) {
            now += ms;
            watch();
            feed();
        }
        now = qMax(now, untilNs);
    }

    // The output starts: the queue is filled at once, the device starts playing 2 ms later and
    // plays on for `forNs`, the stream looking every `stepNs`.
    void startAndRun(qint64 forNs, qint64 stepNs = ms)
    {
        feed();
        startNs = now + 2 * ms;
        run(forNs, stepNs);
    }

    // When stream sample `sample` is truly heard.
    qint64 trulyHeardNs(qint64 sample) const { return startNs + sample * ms; }

    // The device stops for `pauseNs` (it ran dry, or the server held it) and then plays on from
    // where it was: every later sample is heard that much later.
    void pause(qint64 pauseNs)
    {
        now += pauseNs;
        startNs += pauseNs;
    }
};
