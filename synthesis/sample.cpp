#include "sample.h"

#include "experimenter/sessionparameters.h"
#include "randomgenerator.h"
#include "wavetable.h"

#include <cmath>

bool usableSamplingRate(double samplingRate)
{
    return std::isfinite(samplingRate) && samplingRate > 0.0;
}

double noiseCarrier(int r)
{
    return 2.0 * (double(r) / double(RandomGenerator::maxValue)) - 1.0;
}

double modulatedSample(double carrier, double modulator, double amplitude, double modDepth, bool normalise)
{
    const double envelope = (modDepth * modulator + 1.0) * amplitude;
    double s = envelope * carrier;
    if (normalise)
        s = (1.0 / (1.0 + modDepth)) * s;
    return s;
}

void synthesizeSound(QVector<double> &sound, int n, const SessionParameters &params, int k,
                     RandomGenerator &generator, WaveTable &carrierTable, WaveTable &modulatorTable)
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
        for (int i = 0; i < n; ++i) {
            const double carrier = noiseCarrier(generator.next());
            const double s = modulatedSample(carrier, modulator[i], amplitude, modDepth, normalise);
            out[i] = std::isfinite(s) ? s : 0.0;
        }
    } else {
        const double *carrier = carrierTable.values(n, params.carrierFreq[k], params.carrierPhase[k], fs);
        for (int i = 0; i < n; ++i) {
            const double s = modulatedSample(carrier[i], modulator[i], amplitude, modDepth, normalise);
            out[i] = std::isfinite(s) ? s : 0.0;
        }
    }
}

double rootMeanSquare(const QVector<double> &v)
{
    if (v.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (double x : v)
        sum += x * x;
    return std::sqrt(sum / double(v.size()));
}

double equalisationFactor(double rmsStandard, double rmsDeviant)
{
    // 0 / x, x / 0, 0 / 0 and anything with a NaN or an infinity all fail this test.
    const double g = rmsDeviant / rmsStandard;
    return std::isfinite(g) && g > 0.0 ? g : 1.0;
}

int displaySampleCount(double samplingRate, double displayDuration, int nSamples)
{
    if (!usableSamplingRate(samplingRate) || nSamples <= 0)
        return 0;
    const double x = std::floor(samplingRate * displayDuration);
    if (!(x > 0.0))   // also NaN
        return 0;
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
    for (int i = 0; i < n; ++i)
        out[i] = (double(i) / samplingRate) * 1000.0;
}
