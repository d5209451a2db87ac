/*
 * Does the sample arithmetic of playback: turns doubles into float32 bytes and times into sample
 * counts, mixes a trial's sounds and shapes fades. The functions keep no state and meet in a
 * shared byte layout, 4 little-endian bytes per sample, interleaved once spread over channels.
 * Mixing and fading take the block's first position as an argument, so work done block by block
 * gives the same samples as one long call.
 */
#include "pcm.h"

#include <QtEndian>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>

QByteArray float32LittleEndian(const QVector<double> &samples, int count)
{
    const int n = count < 0 ? 0 : (count > samples.size() ? samples.size() : count);
    QByteArray bytes(4 * n, Qt::Uninitialized);
    uchar *out = reinterpret_cast<uchar *>(bytes.data());
    for (int i = 0; i < n; ++i) {
        const double x = samples[i];
        // The double-to-float conversion is only defined inside the float range.
        const float f = (std::isfinite(x) && std::fabs(x) <= double(FLT_MAX)) ? float(x) : 0.0f;
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        qToLittleEndian(bits, out + 4 * i);
    }
    return bytes;
}

int playbackSampleRate(double samplingRate)
{
    // The range test is negated so that NaN, which fails the comparison, is turned away before the
    // cast.
    if (!(samplingRate >= 1.0 && samplingRate <= double(INT_MAX)))
        return 0;
    return int(samplingRate);
}

int soundDurationMs(qint64 sampleCount, int sampleRate)
{
    if (sampleCount <= 0 || sampleRate <= 0)
        return 0;
    // Adding the rate less one rounds up: 44101 samples at 44100 Hz give 1001 ms, not 1000.
    const qint64 ms = (sampleCount * 1000 + sampleRate - 1) / sampleRate;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

qint64 intervalOnsetSample(int k, int periodMs, int sampleRate)
{
    if (k <= 0 || periodMs <= 0 || sampleRate <= 0)
        return 0;
    // Exact in integers: k × T × rate stays far below 2^63 for any int inputs.
    const qint64 product = qint64(k) * qint64(periodMs) * qint64(sampleRate);
    // Adding 500 rounds halves up: 15 ms at 44100 Hz is 661.5 samples, placed at 662.
    return (product + 500) / 1000;
}

QVector<bool> earChannels(int ear)
{
    return {ear != 2, ear != 1};
}

void spreadToChannels(const uchar *mono, qint64 frames, const QVector<bool> &on, uchar *out)
{
    const int channels = on.size();
    for (qint64 f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            uchar *to = out + 4 * (f * channels + c);
            if (on[c])
                std::memcpy(to, mono + 4 * f, 4);
            else
                std::memset(to, 0, 4);
        }
    }
}

void mixTrialBlock(uchar *out, qint64 from, qint64 count, const QVector<PlacedSound> &sounds)
{
    if (count <= 0)
        return;
    std::memset(out, 0, size_t(count) * 4);
    const qint64 to = from + count;
    qint64 coveredTo = std::numeric_limits<qint64>::min();   // end of the sounds written so far
    for (const PlacedSound &sound : sounds) {
        const qint64 length = sound.pcm.size() / 4;
        const qint64 start = std::max(from, sound.onset);
        const qint64 end = std::min(to, sound.onset + length);
        if (start < end) {
            const uchar *in = reinterpret_cast<const uchar *>(sound.pcm.constData());
            // Where an earlier sound may already lie the two add up, elsewhere the bits are copied
            // (so a -0.0 stays -0.0).
            const qint64 addTo = std::min(end, std::max(start, coveredTo));
            // Two sounds of 100 samples at onsets 0 and 80 add up over samples 80 to 99; 100 to
            // 179 are copied.
            for (qint64 i = start; i < addTo; ++i) {
                const float a = qFromLittleEndian<float>(out + 4 * (i - from));
                const float b = qFromLittleEndian<float>(in + 4 * (i - sound.onset));
                qToLittleEndian<float>(a + b, out + 4 * (i - from));
            }
            if (addTo < end)
                std::memcpy(out + 4 * (addTo - from), in + 4 * (addTo - sound.onset), size_t(end - addTo) * 4);
        }
        // The maximum keeps a short sound inside a longer one from pulling the mark back, which
        // would let a later copy overwrite the longer sound's tail.
        coveredTo = std::max(coveredTo, sound.onset + length);
    }
}

double riseGain(qint64 i, qint64 r)
{
    if (i < 0)
        return 0.0;
    if (r <= 0 || i >= r)
        return 1.0;
    const double s = std::sin(3.141592653589793 * double(i) / (2.0 * double(r)));
    return s * s;
}

double fallGain(qint64 j, qint64 r)
{
    if (j < 0)
        return 1.0;
    if (r <= 0 || j >= r)
        return 0.0;
    // With r = 4, j = 0 to 3 reads the rise at 3, 2, 1, 0: gains of about 0.85, 0.5, 0.15 and 0.
    return riseGain(r - 1 - j, r);
}

void applyFall(uchar *pcm, qint64 frames, int channels, qint64 first, qint64 r)
{
    for (qint64 f = 0; f < frames; ++f) {
        const double gain = fallGain(first + f, r);
        // Frames before the fall keep their exact bits.
        if (gain == 1.0)
            continue;
        for (int c = 0; c < channels; ++c) {
            uchar *at = pcm + 4 * (f * channels + c);
            // A negative sample times 0 would give -0.0, so zero is written outright.
            const float x = gain == 0.0 ? 0.0f : float(double(qFromLittleEndian<float>(at)) * gain);
            qToLittleEndian<float>(x, at);
        }
    }
}

qint64 stopFadeFrames(int sampleRate)
{
    return sampleRate > 0 ? qint64(sampleRate) * 5 / 1000 : 0;
}
