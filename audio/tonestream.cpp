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
    // A whole number of hertz repeats after rate / gcd(rate, frequency) samples; any other
    // frequency is taken over one second, which for a calibration tone is inaudible.
    const qint64 hz = qint64(std::llround(frequency));
    period = double(hz) == frequency && hz > 0 ? rate / std::gcd(qint64(rate), hz) : rate;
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
    const qint64 frames = maxSize / (4 * channels);
    uchar *out = reinterpret_cast<uchar *>(data);
    for (qint64 f = 0; f < frames; ++f) {
        double gain = 1.0;
        if (handed < ramp)
            gain = riseGain(handed++, ramp);
        const float x = float(gain * amplitude * std::sin(6.283185307179586 * frequency * double(index) / double(rate)));
        for (int c = 0; c < channels; ++c)
            qToLittleEndian<float>(on.value(c, false) ? x : 0.0f, out + 4 * (f * channels + c));
        index = (index + 1) % period;
    }
    return frames * 4 * channels;
}

qint64 ToneStream::writeData(const char *, qint64)
{
    return -1;
}
