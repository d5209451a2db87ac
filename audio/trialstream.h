#pragma once

#include "pcm.h"

#include <QIODevice>
#include <QVector>

#include <deque>
#include <functional>

// The one continuous stream a run plays: exact zeros, with at most one trial placed in it at a
// chosen sample position. The audio output pulls it in its own rhythm for the whole run, so the
// sounds of a trial and the silences between them leave as one signal, spaced to the sample.
//
// The stream also keeps the clock of what is heard when: the server's words on which frame is
// leaving the device at a moment each tie a stream position to the monotonic clock (see
// clockOffsetNs()).
class QTimer;

class TrialStream : public QIODevice
{
    Q_OBJECT

public:
    explicit TrialStream(int sampleRate, QObject *parent = nullptr);

    static qint64 nowNs();   // the monotonic clock QElapsedTimer uses, in ns
    static void waitUntilNs(qint64 ns);   // sleeps until nowNs() reaches `ns` (at once if it has)

    bool isSequential() const override;
    qint64 bytesAvailable() const override;

    int streamRate() const { return rate; }
    // The output's channels, interleaved, and which of them play (earChannels()); the others get
    // exact zeros. One channel, playing, by default. Positions and counts are in frames throughout.
    void setChannels(const QVector<bool> &playing);
    int streamChannels() const { return channelsOn.size(); }
    // How much the output holds when full (bytes): before the device has been heard, the stream
    // takes it to hold that much of what it was given.
    void setCapacity(qint64 capacityBytes);
    // How the stream learns what is heard: asked every millisecond, the probe gives true with a new
    // word, the moment (ns on the stream's clock) at which, or a little before which, stream frame
    // `heardFrame` was heard. Without a probe the clock assumes the device full at every read.
    using HeardProbe = std::function<bool(qint64 *atNs, qint64 *heardFrame)>;
    void setHeardProbe(HeardProbe probe);
    qint64 handedOut() const { return handed; }   // samples the output has taken so far
    // The monotonic clock (ns) the stream reads its moments from: nowNs() unless one is set (a
    // test sets its own, to drive the clock's learning step by step).
    void setClock(std::function<qint64()> source);

    // Places a trial whose first sample is heard at `wantedNs` (monotonic clock, ns), or as soon as
    // possible when that sample has already been handed out; replaces any trial placed before from
    // the next read on. Until its first sample is handed out the trial follows the clock, so that
    // it is heard when heardAtNs(start) said at placement. Returns the stream position of the
    // trial's first sample.
    qint64 placeTrial(const QVector<PlacedSound> &sounds, qint64 wantedNs);
    void clearTrial();                            // silence from the next read on
    qint64 trialStart() const { return start; }   // -1 when no trial is placed
    qint64 trialEnd() const { return end; }       // one past the trial's last sample

    // When stream sample `sample` is heard (monotonic ns), and the stream sample heard at `ns`.
    qint64 heardAtNs(qint64 sample) const;
    qint64 sampleHeardAt(qint64 ns) const;
    void resetClock();                            // after a gap in the output (an underrun)

private slots:
    void watchDevice();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    qint64 clockOffsetNs() const;
    qint64 earliestStart(qint64 ns) const;

    int rate;
    qint64 handed = 0;
    qint64 start = -1;
    qint64 end = -1;
    qint64 length = 0;                            // samples of the placed trial
    qint64 wanted = 0;                            // when its first sample should be heard (ns)
    QVector<PlacedSound> trial;
    struct Read
    {
        qint64 atNs;
        qint64 offsetNs;   // the moment minus the duration of the samples played by then
    };
    void note(qint64 atNs, qint64 playedSamples);

    std::deque<Read> reads;                       // the last few seconds' observations
    HeardProbe heard;
    std::function<qint64()> clock = &TrialStream::nowNs;
    qint64 capacity = 0;                          // bytes
    QVector<bool> channelsOn{true};
    QByteArray mono;                              // one read's samples before they are spread
    qint64 frameBytes() const { return 4 * qint64(channelsOn.size()); }
    QTimer *deviceWatch = nullptr;
};
