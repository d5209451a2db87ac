#include "transformbins.h"

#include <algorithm>
#include <cmath>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    if (bins >= double(binCount))
        return binCount;
    return int(bins);
}

double spectrumBandTop(double floorFreq, double highestComponent, double samplingRate)
{
    const double nyquist = samplingRate / 2.0;
    if (!(highestComponent > 0.0) || !std::isfinite(highestComponent) || !(nyquist > 0.0) ||
        !std::isfinite(nyquist))
        return floorFreq;
    const double wanted = std::ceil(1.25 * highestComponent / 1000.0) * 1000.0;
    return std::max(floorFreq, std::min(wanted, nyquist));
}

void amplitudeSpectrum(const double *transform, int length, int sampleCount, double *amplitudes,
                       int binCount)
{
    if (binCount <= 0)
        return;
    const int half = length / 2;
    const int h = sampleCount / 2;
    const int computed = (h >= 1 && transform) ? std::min(half, binCount) : 0;
    const double divisor = double(h);
    const double largest = std::numeric_limits<double>::max();
    const double *negatedImag = transform + half;   // [m] for m >= 1; bin 0 has no imaginary part

    int m = 0;
    if (computed > 0) {
        const double a = std::sqrt(transform[0] * transform[0]) / divisor;
        amplitudes[0] = a <= largest ? a : 0.0;
        m = 1;
    }
#ifdef __SSE2__
    // Two bins at a time; the same correctly rounded operations as the loop below, so the same values.
    const __m128d divisors = _mm_set1_pd(divisor);
    const __m128d limit = _mm_set1_pd(largest);
    for (; m + 1 < computed; m += 2) {
        const __m128d re = _mm_loadu_pd(transform + m);
        const __m128d im = _mm_loadu_pd(negatedImag + m);
        const __m128d squares = _mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im));
        const __m128d a = _mm_div_pd(_mm_sqrt_pd(squares), divisors);
        _mm_storeu_pd(amplitudes + m, _mm_and_pd(a, _mm_cmple_pd(a, limit)));   // NaN and infinity to 0
    }
#endif
    for (; m < computed; ++m) {
        const double re = transform[m];
        const double im = negatedImag[m];
        const double a = std::sqrt(re * re + im * im) / divisor;
        amplitudes[m] = a <= largest ? a : 0.0;
    }
    std::fill(amplitudes + computed, amplitudes + binCount, 0.0);
}
