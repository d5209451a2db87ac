/*
 * Synthesizes an endless sine tone on demand as interleaved float32 frames. The constructor
 * reduces frequency and rate to an exact repeat period; readData() then computes each sample from
 * integer counters wrapped at that period, so rounding errors don't accumulate. Those counters and
 * the ramp count carry over from one read to the next, which keeps the waveform continuous across
 * reads of differing sizes.
 */
#include "tonestream.h"

#include "pcm.h"

#include <QtEndian>

#include <cmath>
#include <numeric>

ToneStream::ToneStream(double toneHz, int sampleRate, double peak, int channelCount, QVector<bool> channelOn,
                       qint64 rampFrames, QObject *parent)
    : QIODevice(parent), frequency(toneHz), rate(sampleRate > 0 ? sampleRate : 1), amplitude(peak),
      channels(channelCount > 0 ? channelCount : 1), on(channelOn),
      ramp(rampFrames > 0 ? rampFrames : 0)
{
    // A whole number of hertz repeats after rate / gcd(rate, frequency) samples. Another, as n
    // micro-hertz, after rate × 10^6 / gcd(rate × 10^6, n) samples, over which its phase counts
    // whole fractions of a cycle (at most 192000 × 10^6 of them: far inside qint64).
    const qint64 hz = qint64(std::llround(frequency));
    const qint64 microHz = frequency > 0.0 && frequency <= 1.0e9 ? qint64(std::llround(frequency * 1.0e6)) : 0;
    if (double(hz) == frequency && hz > 0) {
        period = rate / std::gcd(qint64(rate), hz);
    } else if (microHz > 0) {
        const qint64 whole = qint64(rate) * 1000000;
        const qint64 common = std::gcd(whole, microHz);
        period = whole / common;
        // For 440.5 Hz at 48000 Hz, common is 500000, so period is 96000 and step 881: 881 whole
        // cycles in 96000 samples.
        step = (microHz / common) % period;
        frequency = double(microHz) / 1.0e6;
    } else {
        period = rate;
    }
}

bool ToneStream::isSequential() const
{
    return true;
}

qint64 ToneStream::bytesAvailable() const
{
    return (qint64(1) << 40) + QIODevice::bytesAvailable();
}

qint64 ToneStream::readData(char *data, qint64 maxSize)
{
    // Rounds down to whole frames; a request smaller than one frame yields 0 bytes.
    const qint64 frames = maxSize / (4 * channels);
    uchar *out = reinterpret_cast<uchar *>(data);
    for (qint64 f = 0; f < frames; ++f) {
        double gain = 1.0;
        // The count stops at ramp, after which gain stays 1.
        if (handed < ramp)
            gain = riseGain(handed++, ramp);
        const double phase = step > 0 ? 6.283185307179586 * double(cycles) / double(period)
                                      : 6.283185307179586 * frequency * double(index) / double(rate);
        const float x = float(gain * amplitude * std::sin(phase));
        for (int c = 0; c < channels; ++c)
            qToLittleEndian<float>(on.value(c, false) ? x : 0.0f, out + 4 * (f * channels + c));
        // Wrapping keeps the sine's argument small, and so precise.
        index = (index + 1) % period;
        cycles = (cycles + step) % period;
    }
    return frames * 4 * channels;
}

qint64 ToneStream::writeData(const char *, qint64)
{
    return -1;
}
