#include "soundcharts.h"

#include "chartrecipes.h"
#include "procedure/sessionparameters.h"
#include "synthesis/soundset.h"
#include "columnpoints.h"
#include "fftadapter.h"
#include "transformbins.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {

// The peaks that stand out from the spectrum's mean by this factor are read between the bins: a
// sinusoid's bins stand far higher, a white noise's bins only by chance (one in about 300000
// bins stands 4 times above the mean).
const double peakProminence = 4.0;
// Most peaks read per spectrum, the highest first: a sinusoid and its two sidebands take three.
const int maxPeaks = 16;

// Points (frequency, amplitude) of the first `count` bins, never more than both vectors hold,
// thinned to the plot's columns (fillColumnPoints); then each peak, where its top bin is
// plotted, at its own frequency and amplitude instead (never past a neighbouring bin, so the line
// keeps going forward).
void fillSpectrumPoints(QVector<QPointF> &points, const QVector<double> &freq, const QVector<double> &amp,
                        int count, int columns, double flatness, const QVector<SpectralPeak> &peaks,
                        double resolution)
{
    const int n = std::max(0, std::min({count, freq.size(), amp.size()}));
    fillColumnPoints(points, freq.constData(), amp.constData(), n, columns, flatness);
    // A thinned column stands at its middle: the peak's point is the one of its top bin's height
    // within a column's width of it.
    const double reach = n > 0 ? (freq[n - 1] - freq[0]) / std::max(1, std::min(columns, n)) + resolution : 0.0;
    for (const SpectralPeak &peak : peaks) {
        if (peak.bin >= n)
            continue;
        const double position = std::min(std::max(peak.position, peak.bin - 0.5), peak.bin + 0.5);
        for (QPointF &p : points) {
            if (p.y() == amp[peak.bin] && std::abs(p.x() - freq[peak.bin]) <= reach) {
                p = QPointF(position * resolution, peak.amplitude);
                break;
            }
        }
    }
}

// The highest component (Hz) the sounds of the record hold: a sinusoidal carrier and the upper
// sideband its modulation adds; 0 for noise, whose spectrum is spread over every frequency.
double highestComponent(const SessionParameters &p)
{
    if (p.soundType != SinusoidCarrier)
        return 0.0;
    double highest = 0.0;
    for (int k = 0; k < 2; ++k) {
        const double top = std::abs(p.carrierFreq.value(k)) + std::abs(p.modFreq.value(k));
        if (std::isfinite(top))
            highest = std::max(highest, top);
    }
    return highest;
}

// The peaks of one spectrum that lie in its plotted band (bins below `plotted`), the highest
// maxPeaks of them, read between the bins from the complex transform, in frequency order; those
// one sinusoid does not explain are left out (their bins are plotted as they are).
void readPeaks(QVector<SpectralPeak> &peaks, const QVector<double> &amp, const double *transform, int length,
               int filled, int sampleCount, int plotted)
{
    peaks = spectralPeaks(amp.constData(), amp.size(), filled, length, peakProminence, plotted);
    if (peaks.size() > maxPeaks) {
        std::nth_element(peaks.begin(), peaks.begin() + maxPeaks, peaks.end(),
                         [](const SpectralPeak &a, const SpectralPeak &b) { return a.amplitude > b.amplitude; });
        peaks.resize(maxPeaks);
        std::sort(peaks.begin(), peaks.end(), [](const SpectralPeak &a, const SpectralPeak &b) { return a.bin < b.bin; });
    }
    peaks.erase(std::remove_if(peaks.begin(), peaks.end(),
                               [&](SpectralPeak &p) { return !refinePeak(p, transform, length, filled, sampleCount); }),
                peaks.end());
}

} // namespace

void SoundCharts::computeGeometry(SessionParameters &params)
{
    // Both sounds share one transform length, long enough for the longer sound, so that the one
    // frequency vector fits both spectra; each is still scaled by its own sample count. Both bands
    // reach the highest component of either sound, so the two charts can be read side by side.
    const int n = transformLength(std::max(params.nSamples[0], params.nSamples[1]));
    const int bins = n / 2;
    const double highest = highestComponent(params);
    for (int k = 0; k < 2; ++k) {
        fftLength[k] = n;
        fftDuration[k] = transformDuration(n, params.samplingRate);
        freqResolution[k] = fftDuration[k] > 0.0 ? 1.0 / fftDuration[k] : 0.0;
        spectrumBandTop[k] = ::spectrumBandTop(params.spectrumMaxFreq[k], highest, params.samplingRate);
        params.nSpectrumBins[k] = plottedBinCount(spectrumBandTop[k], fftDuration[k], bins);
    }
    spectrumFreq.fill(0.0, bins);
    spectrumAmpStd.fill(0.0, bins);
    spectrumAmpDev.fill(0.0, bins);
    spectrumPointsStd.resize(params.nSpectrumBins[0]);
    spectrumPointsDev.resize(params.nSpectrumBins[1]);
    spectrumRangeStd.fill(0.0, 2);
    spectrumRangeDev.fill(0.0, 2);
    // The spectra are zeroed: computed again for the new geometry, whatever their sounds.
    for (int k = 0; k < 2; ++k) {
        spectrumSource[k] = SpectrumSource();
        spectrumShown[k] = false;
    }
}

void SoundCharts::computeSpectra(const SessionParameters &params, const SoundSet &sounds)
{
    for (int k = 0; k < 2; ++k)
        computeSpectrum(k, params, sounds);
}

void SoundCharts::computeSpectrum(int k, const SessionParameters &params, const SoundSet &sounds)
{
    const QVector<double> &sound = k == 0 ? sounds.soundStd : sounds.soundDev;
    QVector<double> &amp = k == 0 ? spectrumAmpStd : spectrumAmpDev;
    QVector<SpectralPeak> &peaks = k == 0 ? spectrumPeaksStd : spectrumPeaksDev;
    const int n = fftLength[k];

    fftDuration[k] = transformDuration(n, params.samplingRate);
    freqResolution[k] = fftDuration[k] > 0.0 ? 1.0 / fftDuration[k] : 0.0;

    // Plans and working arrays outlive this call inside the adapter (set up once, reused on
    // every trial); a length that is no usable power of two leaves the spectrum at 0.
    FftAdapter fft;
    if (fft.setup(n)) {
        double *x = fft.inputBuffer();
        // The geometry gives the transform room for the whole sound; a sound handed over
        // without it (longer than the transform) is cut, a shorter one padded.
        const int taken = std::min(n, sound.size());
        std::copy(sound.constBegin(), sound.constBegin() + taken, x);
        std::fill(x + taken, x + n, 0.0);
        fft.forward(x, fft.outputBuffer());
        amplitudeSpectrum(fft.outputBuffer(), n, params.nSamples[k], amp.data(), amp.size());
        readPeaks(peaks, amp, fft.outputBuffer(), n, taken, params.nSamples[k], params.nSpectrumBins[k]);
        fft.releaseTransform();
    } else {
        amp.fill(0.0);
        peaks.clear();
    }

    // The frequencies are the standard's bins (both spectra share one transform length).
    if (k == 0) {
        const int bins = spectrumFreq.size();
        double *f = spectrumFreq.data();
        for (int m = 0; m < bins; ++m)
            f[m] = m * freqResolution[0];
    }
    spectrumSource[k] = {sound, n, params.nSamples[k], params.samplingRate, params.nSpectrumBins[k]};
    spectrumShown[k] = false;
}

// The amplitude range of each spectrum spans all computed bins, including those above the plotted
// band, and up to the highest peak read between them.
void SoundCharts::showSpectra(const SessionParameters &params, bool setUp)
{
    for (int k = 0; k < 2; ++k)
        showSpectrum(k, params, setUp);
}

void SoundCharts::showSpectrum(int k, const SessionParameters &params, bool setUp)
{
    const Chart c = spectrumChart(k);
    QVector<QPointF> &points = k == 0 ? spectrumPointsStd : spectrumPointsDev;
    QVector<double> &range = k == 0 ? spectrumRangeStd : spectrumRangeDev;
    const QVector<double> &amplitudes = k == 0 ? spectrumAmpStd : spectrumAmpDev;
    const QVector<SpectralPeak> &peaks = k == 0 ? spectrumPeaksStd : spectrumPeaksDev;
    const int bins = params.nSpectrumBins[k];
    const double bandTop = spectrumBandTop[k];
    if (setUp)
        setUpChart(c);

    range = finiteRange(amplitudes);
    for (const SpectralPeak &peak : peaks)
        range[1] = std::max(range[1], peak.amplitude);
    auto fill = [&]() {
        fillSpectrumPoints(points, spectrumFreq, amplitudes, bins, lineColumns(c.chart),
                           lineFlatness(c.chart, range[0], range[1]), peaks, freqResolution[0]);
    };
    // A spectrum that stays as it is (the standard's, from trial to trial) is left alone, not
    // redrawn.
    auto setRanges = [&]() {
        if (setUp)
            setRoundRange(c.xAxis, 0.0, bandTop, bottomAxisTicks);
        setRoundRange(c.yAxis, range[0], range[1], leftAxisTicks);
    };
    showLine(c.chart, c.series, points, fill, setRanges);
    spectrumShown[k] = true;
}
