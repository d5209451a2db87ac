#pragma once

#include <QIODevice>
#include <QVector>

// An endless sinusoid as float32 little-endian PCM, for the calibration tone: frequency (Hz) at a
// sample rate (Hz), peak amplitude (full scale 1), in `channels` interleaved channels of which only
// those `channelOn` names play (the others exact zeros). The frequency is taken to the nearest
// 0.000001 Hz, a whole number of micro-hertz, and each sample is computed from its index within the
// exact period of that frequency and the rate, so the phase never drifts, however long it plays.
// It starts on the cos² rise of `rampFrames` frames (riseGain(); 0: at full amplitude at once).
class ToneStream : public QIODevice
{
    Q_OBJECT

public:
    ToneStream(double toneHz, int sampleRate, double peak, int channelCount, QVector<bool> channelOn,
               qint64 rampFrames, QObject *parent = nullptr);

    bool isSequential() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    double frequency;
    int rate;
    double amplitude;
    int channels;
    QVector<bool> on;
    qint64 period;     // samples after which the sinusoid repeats exactly (1 for a rate of 0)
    qint64 index = 0;  // the next sample's index within the period
    // A frequency of no whole hertz: the next sample's phase is 2π × cycles / period, cycles
    // advancing by step (period) each sample; 0 for a whole number of hertz (phase from index).
    qint64 step = 0;
    qint64 cycles = 0;
    qint64 ramp;       // frames of the rise
    qint64 handed = 0; // frames handed out so far (counted only through the rise)
};
