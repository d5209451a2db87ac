#include "transformbins.h"

#include <algorithm>
#include <complex>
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

namespace {

// |sin(pi u) / (pi u)|, 1 at 0.
double sincMagnitude(double u)
{
    if (std::abs(u) < 1e-12)
        return 1.0;
    const double x = 3.141592653589793 * u;
    return std::abs(std::sin(x) / x);
}

} // namespace

QVector<SpectralPeak> spectralPeaks(const double *amplitudes, int binCount, int filled, int length,
                                    double prominence, int searchEnd)
{
    QVector<SpectralPeak> peaks;
    if (!amplitudes || binCount < 3 || length < 1 || filled < 1)
        return peaks;
    // Bins are 1 / ratio of the sound's resolution apart: the main lobe of a sinusoid spans
    // +-1 / ratio bins.
    const double ratio = std::min(1.0, double(filled) / double(length));
    double sum = 0.0;
    for (int m = 0; m < binCount; ++m)
        sum += amplitudes[m];
    const double least = prominence * sum / binCount;
    if (!(least > 0.0) || !std::isfinite(least))
        return peaks;

    // A sinusoid's top bin is the highest within 1.5 of the sound's resolutions either way; a
    // sidelobe never is (the next lobe towards its sinusoid, one resolution on, stands higher).
    const int reach = std::max(1, int(std::ceil(1.5 / ratio)));
    const int lastTop = std::min(binCount - 1, searchEnd);   // peaks at bins 1 ... lastTop - 1
    for (int m = 1; m < lastTop; ++m) {
        const double top = amplitudes[m];
        const double before = amplitudes[m - 1];
        const double after = amplitudes[m + 1];
        if (!(top >= least) || top < before || top < after || (top == before && top == after))
            continue;
        bool highest = true;
        for (int j = std::max(0, m - reach); j <= std::min(binCount - 1, m + reach) && highest; ++j)
            highest = amplitudes[j] <= top;
        if (!highest)
            continue;
        // The higher neighbour lies on the sinusoid's side: offset d (0 ... 0.5 bin) towards it
        // where sinc(ratio (1 - d)) / sinc(ratio d) equals the neighbours' ratio, which grows with d
        // from sinc(ratio) to 1 (two equal bins: the sinusoid half-way between them).
        const double side = after >= before ? 1.0 : -1.0;
        const double measured = std::max(before, after) / top;
        double low = 0.0;
        double high = 0.5;
        for (int i = 0; i < 40; ++i) {
            const double d = 0.5 * (low + high);
            if (sincMagnitude(ratio * (1.0 - d)) / sincMagnitude(ratio * d) < measured)
                low = d;
            else
                high = d;
        }
        const double d = 0.5 * (low + high);
        SpectralPeak peak;
        peak.bin = m;
        peak.position = m + side * d;
        peak.amplitude = top / sincMagnitude(ratio * d);
        peaks.append(peak);
        ++m;   // the neighbour after a peak is no peak
    }
    return peaks;
}

namespace {

using Complex = std::complex<double>;

// Sum over n = 0 ... filled - 1 of e^(-2 pi i nu n / length): the transform of `filled` samples of
// ones at the fractional bin nu, as Dirichlet's kernel. Periodic in nu with the length.
Complex dirichlet(double nu, int filled, int length)
{
    const double pi = 3.141592653589793;
    nu = std::remainder(nu, double(length));   // -length/2 ... length/2
    const double denominator = std::sin(pi * nu / length);
    const double magnitude =
        std::abs(denominator) < 1e-12 ? double(filled) : std::sin(pi * nu * filled / length) / denominator;
    return std::polar(magnitude, -pi * nu * (filled - 1) / length);
}

struct SinusoidFit
{
    Complex c;                 // the positive-frequency half of the sinusoid: amplitude / 2 and phase
    double residual = 0.0;     // squared distance left between the fit and the bins
};

// The best c for bins X[k] = c D(k - mu) + conj(c) D(k + mu), k over the three bins, mu fixed: a real
// least-squares problem in Re c and Im c.
SinusoidFit fitAt(double mu, const Complex *bins, int first, int filled, int length)
{
    Complex p[3], q[3];
    double pp = 0.0, qq = 0.0, pq = 0.0, xp = 0.0, xq = 0.0;
    for (int j = 0; j < 3; ++j) {
        const int k = first + j;
        const Complex a = dirichlet(k - mu, filled, length);
        const Complex b = dirichlet(k + mu, filled, length);
        p[j] = a + b;                       // the part of Re c
        q[j] = Complex(0.0, 1.0) * (a - b); // the part of Im c
        pp += std::norm(p[j]);
        qq += std::norm(q[j]);
        pq += std::real(p[j] * std::conj(q[j]));
        xp += std::real(bins[j] * std::conj(p[j]));
        xq += std::real(bins[j] * std::conj(q[j]));
    }
    SinusoidFit fit;
    const double det = pp * qq - pq * pq;
    if (!(std::abs(det) > 0.0))
        return {Complex(), std::numeric_limits<double>::infinity()};
    const double u = (xp * qq - xq * pq) / det;
    const double v = (xq * pp - xp * pq) / det;
    fit.c = Complex(u, v);
    for (int j = 0; j < 3; ++j)
        fit.residual += std::norm(bins[j] - u * p[j] - v * q[j]);
    return fit;
}

} // namespace

bool refinePeak(SpectralPeak &peak, const double *transform, int length, int filled, int sampleCount)
{
    const int half = length / 2;
    const int first = peak.bin - 1;
    const int h = sampleCount / 2;
    if (!transform || first < 1 || peak.bin + 1 >= half || filled < 1 || h < 1)
        return false;
    Complex bins[3];
    for (int j = 0; j < 3; ++j)
        bins[j] = Complex(transform[first + j], -transform[half + first + j]);

    // Golden-section search of the fit's residual over mu, 0.3 bin either side of the start.
    const double golden = 0.6180339887498949;
    double low = peak.position - 0.3;
    double high = peak.position + 0.3;
    double a = high - golden * (high - low);
    double b = low + golden * (high - low);
    SinusoidFit fa = fitAt(a, bins, first, filled, length);
    SinusoidFit fb = fitAt(b, bins, first, filled, length);
    for (int i = 0; i < 30; ++i) {
        if (fa.residual <= fb.residual) {
            high = b;
            b = a;
            fb = fa;
            a = high - golden * (high - low);
            fa = fitAt(a, bins, first, filled, length);
        } else {
            low = a;
            a = b;
            fa = fb;
            b = low + golden * (high - low);
            fb = fitAt(b, bins, first, filled, length);
        }
    }
    const double mu = 0.5 * (low + high);
    const SinusoidFit fit = fitAt(mu, bins, first, filled, length);
    // Bins that one sinusoid does not explain (noise, or neighbouring components that overlap it)
    // keep the peak as the bins show it.
    double energy = 0.0;
    for (const Complex &x : bins)
        energy += std::norm(x);
    if (!(fit.residual <= 0.05 * energy))
        return false;
    // |X| / h at the sinusoid's own frequency is |c| filled / h, 2 |c| when the sound fills its h.
    const double amplitude = std::abs(fit.c) * filled / h;
    if (!std::isfinite(amplitude) || !std::isfinite(mu))
        return false;
    peak.position = mu;
    peak.amplitude = amplitude;
    return true;
}

double amplitudeDbFs(double amplitude)
{
    static const double floorAmplitude = std::pow(10.0, spectrumFloorDbFs / 20.0);
    if (!std::isfinite(amplitude) || !(amplitude > floorAmplitude))
        return spectrumFloorDbFs;
    return 20.0 * std::log10(amplitude);
}

QVector<double> dbFsRange(double min, double max)
{
    const double high = amplitudeDbFs(max);
    if (high <= spectrumFloorDbFs)
        return {spectrumFloorDbFs, spectrumFloorDbFs + 20.0};
    return {std::min(amplitudeDbFs(min), high), high};
}
