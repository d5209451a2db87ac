/*
 * Picks a power-of-two transform length, turns a frequency limit into a bin count and scales
 * transform output to amplitudes. The functions share no state, and degenerate input yields zeros.
 */
#include "spectrum.h"

#include <algorithm>
#include <cmath>

int transformLength(int sampleCount)
{
    // Integer doubling, not 2^ceil(log2 n) in floating point, which overshoots some exact powers of
    // two (2^29 gives 2^30).
    int length = 2;
    while (length < sampleCount && length < maxTransformLength)
        length *= 2;
    return length;
}

double transformDuration(int length, double samplingRate)
{
    const double duration = length / samplingRate;
    return std::isfinite(duration) && duration > 0.0 ? duration : 0.0;
}

int plottedBinCount(double maxFreq, double fftDuration, int binCount)
{
    const double bins = maxFreq * fftDuration;
    if (binCount <= 0 || !(bins >= 1.0))   // also NaN
        return 0;
    // Compared as doubles before the cast below, because converting a double beyond int's range is
    // undefined.
    if (bins >= double(binCount))
        return binCount;
    return int(bins);
}

void amplitudeSpectrum(const double *transform, int length, int sampleCount, double *amplitudes,
                       int binCount)
{
    if (binCount <= 0)
        return;
    const int half = length / 2;
    const int h = sampleCount / 2;
    const int computed = (h >= 1 && transform) ? std::min(half, binCount) : 0;
    // A sinusoid of amplitude A sums to about A * sampleCount / 2 in its bin, so this division
    // recovers A.
    const double divisor = double(h);
    for (int m = 0; m < computed; ++m) {
        const double re = transform[m];
        // For bin 0 the slot transform[half] holds the real part of bin length/2, not an imaginary
        // part.
        const double im = m == 0 ? 0.0 : -transform[half + m];
        const double amplitude = std::sqrt(re * re + im * im) / divisor;
        amplitudes[m] = std::isfinite(amplitude) ? amplitude : 0.0;
    }
    std::fill(amplitudes + computed, amplitudes + binCount, 0.0);
}
