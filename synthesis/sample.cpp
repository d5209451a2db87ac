/*
 * Computes the samples of a sound and the figures derived from them. makeSound runs the chain on
 * one buffer: synthesizeSound multiplies a carrier, from a wave table or a noise token, by an
 * envelope, then ramps and level change the result in place. The noise token must be drawn before
 * that, since synthesis only reads it. The remaining functions measure a sound, compare two
 * records or prepare the values of a chart.
 */
#include "sample.h"

#include "procedure/sessionparameters.h"
#include "procedure/randomgenerator.h"
#include "wavetable.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool usableSamplingRate(double samplingRate)
{
    return std::isfinite(samplingRate) && samplingRate > 0.0;
}

double noiseCarrier(int r)
{
    // Draw 0 gives −1 and draw 32767 gives 1; no draw gives exactly 0, as 32767 is odd.
    return 2.0 * (double(r) / double(RandomGenerator::maxValue)) - 1.0;
}

double modulatedSample(double carrier, double modulator, double amplitude, double modDepth, bool normalise)
{
    // With depth 0.5, modulator 1 and amplitude 0.8 the envelope is 1.2; normalising multiplies by
    // 1 / 1.5, which brings it back to 0.8.
    const double envelope = (modDepth * modulator + 1.0) * amplitude;
    double s = envelope * carrier;
    if (normalise)
        s = (1.0 / (1.0 + modDepth)) * s;
    return s;
}

void drawNoiseToken(QVector<double> &token, int n, RandomGenerator &generator)
{
    token.resize(std::max(n, 0));
    // Taken after the resize, which may move the buffer.
    double *out = token.data();
    for (int i = 0, size = token.size(); i < size; ++i)
        out[i] = noiseCarrier(generator.next());
}

namespace {

// The samples at which modulate works through fixed groups, which the compiler vectorises.
const int modulateGroup = 8;

// modulatedSample(c, m, amplitude, modDepth, normalise) with 1 / (1 + modDepth) given as scale; 0
// where that is not a finite number.
template <bool normalise>
inline double finiteModulated(double c, double m, double amplitude, double modDepth, double scale)
{
    const double envelope = (modDepth * m + 1.0) * amplitude;
    double s = envelope * c;
    if (normalise)
        s = scale * s;
    // The comparison is false for NaN as well as for both infinities, so one test catches all
    // three.
    return std::fabs(s) <= std::numeric_limits<double>::max() ? s : 0.0;
}

// out[i] = modulatedSample(carrier[i], modulator[i], amplitude, modDepth, normalise) for i in
// 0..n − 1 (carrier 0 throughout when null), 0 where that is not a finite number: the same
// arithmetic in the same order.
template <bool normalise>
void modulate(double *__restrict out, int n, const double *__restrict carrier, const double *__restrict modulator,
              double amplitude, double modDepth)
{
    // A depth of −1 makes this infinite; the normalised products are then infinite or NaN and are
    // stored as 0.
    const double scale = 1.0 / (1.0 + modDepth);
    int i = 0;
    if (carrier) {
        for (; i + modulateGroup <= n; i += modulateGroup) {
            for (int g = 0; g < modulateGroup; ++g)
                out[i + g] = finiteModulated<normalise>(carrier[i + g], modulator[i + g], amplitude, modDepth, scale);
        }
        // Goes on from where the groups stopped: with n = 20 they cover 0..15 and this loop does
        // 16..19.
        for (; i < n; ++i)
            out[i] = finiteModulated<normalise>(carrier[i], modulator[i], amplitude, modDepth, scale);
    } else {
        for (; i < n; ++i)
            out[i] = finiteModulated<normalise>(0.0, modulator[i], amplitude, modDepth, scale);
    }
}

void modulate(double *out, int n, const double *carrier, const double *modulator, double amplitude, double modDepth,
              bool normalise)
{
    // The flag is tested once here, so the loops themselves carry no test of it.
    if (normalise)
        modulate<true>(out, n, carrier, modulator, amplitude, modDepth);
    else
        modulate<false>(out, n, carrier, modulator, amplitude, modDepth);
}

} // namespace

void synthesizeSound(QVector<double> &sound, int n, const SessionParameters &params, int k,
                     const QVector<double> &noiseToken, WaveTable &carrierTable, WaveTable &modulatorTable)
{
    const double fs = params.samplingRate;
    if (n < 0 || !usableSamplingRate(fs))
        n = 0;
    sound.resize(n);
    if (n == 0)
        return;

    const double amplitude = params.amplitude[k];
    const double modDepth = params.modDepth[k];
    const bool normalise = params.normaliseModulation;
    const double *modulator = modulatorTable.values(n, params.modFreq[k], params.modPhase[k], fs);
    double *out = sound.data();
    if (params.soundType == NoiseCarrier) {
        // The token's values, then 0 past its end.
        const int drawn = std::min(n, noiseToken.size());
        modulate(out, drawn, noiseToken.constData(), modulator, amplitude, modDepth, normalise);
        // The modulator moves on together with the output, so the envelope stays in step: with n =
        // 1000 and a token of 800, samples 800..999 use modulator values 800..999. With a long
        // enough token the count is 0 and nothing is written.
        modulate(out + drawn, n - drawn, nullptr, modulator + drawn, amplitude, modDepth, normalise);
    } else {
        const double *carrier = carrierTable.values(n, params.carrierFreq[k], params.carrierPhase[k], fs);
        modulate(out, n, carrier, modulator, amplitude, modDepth, normalise);
    }
}

int rampSampleCount(double samplingRate, double rampDuration)
{
    if (!usableSamplingRate(samplingRate) || !(rampDuration > 0.0))
        return 0;
    const double x = std::floor(samplingRate * rampDuration);
    // Limited before the conversion, because converting a double beyond the range of int is
    // undefined.
    return x < 2147483647.0 ? int(x) : 2147483647;
}

double rampGain(int i, int n, int r)
{
    if (r <= 0 || i < 0 || i >= n)
        return i >= 0 && i < n ? 1.0 : 0.0;
    // Distance to the nearer end, which makes both ramps mirror images. With n = 10 and r = 4,
    // samples 1 and 8 both get distance 1 and a gain of about 0.146.
    const int fromEnd = std::min(i, n - 1 - i);
    if (fromEnd >= r)
        return 1.0;
    const double s = std::sin(3.141592653589793 * double(fromEnd) / (2.0 * double(r)));
    return s * s;
}

void applyRamps(QVector<double> &sound, int r)
{
    const int n = sound.size();
    // Keeps the ramps from overlapping, which would scale some samples twice: n = 5 with r = 4
    // becomes r = 2, and the middle sample is left alone.
    r = std::min(r, n / 2);
    if (r <= 0)
        return;
    double *out = sound.data();
    for (int i = 0; i < r; ++i) {
        const double g = rampGain(i, n, r);
        out[i] *= g;
        out[n - 1 - i] *= g;
    }
}

double levelRms(double levelDbFs)
{
    // The divisor is 20 because the value is an amplitude, not a power: −20 dB gives 0.1.
    return std::pow(10.0, levelDbFs / 20.0);
}

double levelDbFs(double value)
{
    return 20.0 * std::log10(value);
}

void setLevel(QVector<double> &sound, double levelDbFs)
{
    // An RMS of 0.5 and a level of −20 dB give a factor of 0.2. A silent sound divides by 0, and
    // the test below catches the result.
    const double g = levelRms(levelDbFs) / rootMeanSquare(sound);
    // A factor of 0, as from a level of −inf, is turned away too, so the sound is not wiped out.
    if (!std::isfinite(g) || !(g > 0.0))
        return;
    for (double &x : sound)
        x *= g;
}

double peakOf(const QVector<double> &sound)
{
    double peak = 0.0;
    for (double x : sound)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

void makeSound(QVector<double> &sound, int n, const SessionParameters &params, int k,
               const QVector<double> &noiseToken, WaveTable &carrierTable, WaveTable &modulatorTable)
{
    synthesizeSound(sound, n, params, k, noiseToken, carrierTable, modulatorTable);
    // The ramps come before the level because setLevel measures the sound as it then stands; ramps
    // applied afterwards would pull the RMS below the requested level.
    applyRamps(sound, rampSampleCount(params.samplingRate, params.rampDuration));
    if (params.equaliseRms)
        setLevel(sound, params.level);
}

bool sameSynthesisInputs(const SessionParameters &a, const SessionParameters &b)
{
    // SoundSet reuses prepared sounds on the strength of this test, so a field that makeSound
    // newly reads has to be compared here as well, or stale sounds would be played.
    return a.samplingRate == b.samplingRate && a.nSamples == b.nSamples && a.soundType == b.soundType &&
           a.noise == b.noise && a.amplitude == b.amplitude && a.carrierFreq == b.carrierFreq &&
           a.carrierPhase == b.carrierPhase && a.modFreq == b.modFreq && a.modDepth == b.modDepth &&
           a.modPhase == b.modPhase && a.normaliseModulation == b.normaliseModulation &&
           a.rampDuration == b.rampDuration && a.equaliseRms == b.equaliseRms && a.level == b.level;
}

double rootMeanSquare(const QVector<double> &v)
{
    // Without this an empty vector would give 0 / 0, a NaN.
    if (v.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (double x : v)
        sum += x * x;
    return std::sqrt(sum / double(v.size()));
}

int displaySampleCount(double samplingRate, double displayDuration, int nSamples)
{
    if (!usableSamplingRate(samplingRate) || nSamples <= 0)
        return 0;
    const double x = std::floor(samplingRate * displayDuration);
    if (!(x > 0.0))   // also NaN
        return 0;
    // Compared as doubles, so a huge product never reaches the int conversion. At 1000 Hz, 0.25 s
    // asks for 250 samples; a sound of 200 gives 200.
    if (x > double(nSamples))
        return nSamples;
    return int(x);
}

void fillTimeAxis(QVector<double> &axis, int n, double samplingRate)
{
    if (n < 0 || !usableSamplingRate(samplingRate))
        n = 0;
    axis.resize(n);
    if (n == 0)
        return;
    double *out = axis.data();
    // Each time is computed from its index, not by adding steps, so rounding errors do not build
    // up: sample 24 at 48000 Hz lies at 0.5 ms.
    for (int i = 0; i < n; ++i)
        out[i] = (double(i) / samplingRate) * 1000.0;
}
