#include "experimenter/mainwindow.h"

#include "chartrecipes.h"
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

// Most points a spectrum chart is handed. The chart outlines and paints its line point by point
// (about 1 us and 3 us a point), so a longer sound or a wider band is drawn from the extremes of
// groups of bins instead of from every bin; the default sounds' 1638 bins are all drawn.
const int maxSpectrumPoints = 4096;

// Points (frequency, amplitude) of the first `count` bins, never more than both vectors hold. Up to
// maxPoints bins are taken one by one; more are taken in groups of consecutive bins, each group by
// its lowest and its highest bin in frequency order, so that every plotted point is a computed bin
// and the line still reaches every peak and every trough the bins hold.
void fillSpectrumPoints(QVector<QPointF> &points, const QVector<double> &freq, const QVector<double> &amp,
                        int count, int maxPoints)
{
    const int n = std::max(0, std::min({count, freq.size(), amp.size()}));
    const double *f = freq.constData();
    const double *a = amp.constData();
    if (n <= maxPoints) {
        points.resize(n);
        QPointF *p = points.data();
        for (int i = 0; i < n; ++i)
            p[i] = QPointF(f[i], a[i]);
        return;
    }
    const int group = (n + maxPoints / 2 - 1) / (maxPoints / 2);   // bins per group, at least 2
    points.resize(0);
    points.reserve(2 * ((n + group - 1) / group));
    for (int first = 0; first < n; first += group) {
        const int end = std::min(n, first + group);
        const int low = int(std::min_element(a + first, a + end) - a);
        const int high = int(std::max_element(a + first, a + end) - a);
        const int one = std::min(low, high);
        const int other = std::max(low, high);
        points.append(QPointF(f[one], a[one]));
        if (other != one)
            points.append(QPointF(f[other], a[other]));
    }
}

// The members of one spectrum chart, the standard's or the deviant's, and the values of the shared
// geometry that belong to it.
struct SpectrumChart
{
    QLineSeries *&series;
    QValueAxis *&freqAxis;
    QValueAxis *&ampAxis;
    QChart *&chart;
    QChartView *&view;
    QVector<QPointF> &points;
    QVector<double> &range;
    const QVector<double> &amplitudes;
    int bins;         // plotted bins
    double bandTop;   // Hz, end of the frequency axis
    const char *title;
    int column;       // in the chart grid's spectrum row
};

SpectrumChart spectrumChart(MainWindow &w, int k)
{
    if (k == 0)
        return {w.seriesSpectrumStd, w.axisFreqStd, w.axisSpecAmpStd, w.chartSpectrumStd,
                w.chartViewSpectrumStd, w.spectrumPointsStd, w.spectrumRangeStd, w.spectrumAmpStd,
                w.params.nSpectrumBins[0], w.spectrumBandTop[0], "Amplitude Spectrum (standard)", 0};
    return {w.seriesSpectrumDev, w.axisFreqDev, w.axisSpecAmpDev, w.chartSpectrumDev, w.chartViewSpectrumDev,
            w.spectrumPointsDev, w.spectrumRangeDev, w.spectrumAmpDev, w.params.nSpectrumBins[1],
            w.spectrumBandTop[1], "Amplitude Spectrum (Deviant)", 1};
}

// Sets up (creating whatever object is missing and giving the frequency axis the band) or only
// refreshes one spectrum chart: its points, and its amplitude range over all computed bins,
// including those above the plotted band.
void showSpectrum(const SpectrumChart &c, const MainWindow &w, bool setUp)
{
    if (setUp) {
        if (!c.series)
            c.series = new QLineSeries;
        if (!c.freqAxis)
            c.freqAxis = makeAxis("Frequency (Hz)", w.fontAxisLabels, w.fontAxisTitles);
        if (!c.ampAxis)
            c.ampAxis = makeAxis("Amplitude", w.fontAxisLabels, w.fontAxisTitles);
        if (!c.chart)
            c.chart = makeChart(c.series, c.freqAxis, c.ampAxis, c.title, w.fontChartTitles, 200);
        if (!c.view)
            c.view = makeView(c.chart, w.gridLayoutCharts, 1, c.column);
    }

    fillSpectrumPoints(c.points, w.spectrumFreq, c.amplitudes, c.bins, maxSpectrumPoints);
    c.range = finiteRange(c.amplitudes);

    // The chart outlines the whole line again (about 1 us a point) whenever its points or an axis
    // range change. Emptied first, the series meets the new ranges with no points, so a refresh
    // outlines each spectrum once instead of twice.
    if (c.series && c.series->count() > 0)
        c.series->clear();
    if (setUp)
        setRoundRange(c.freqAxis, 0.0, c.bandTop, bottomAxisTicks);
    setRoundRange(c.ampAxis, c.range[0], c.range[1], leftAxisTicks);
    if (c.series)
        c.series->replace(c.points);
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

} // namespace

void MainWindow::computeSpectraGeometry()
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
}

void MainWindow::computeSpectra()
{
    const int bins = spectrumFreq.size();

    for (int k = 0; k < 2; ++k) {
        const QVector<double> &sound = k == 0 ? soundStd : soundDev;
        QVector<double> &amp = k == 0 ? spectrumAmpStd : spectrumAmpDev;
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
            fft.release();
        } else {
            amp.fill(0.0);
        }

        if (k == 0) {
            double *f = spectrumFreq.data();
            for (int m = 0; m < bins; ++m)
                f[m] = m * freqResolution[0];
        }
    }
}

void MainWindow::setupSpectrumCharts()
{
    showSpectrum(spectrumChart(*this, 0), *this, true);
    showSpectrum(spectrumChart(*this, 1), *this, true);
}

void MainWindow::refreshSpectrumCharts()
{
    showSpectrum(spectrumChart(*this, 0), *this, false);
    showSpectrum(spectrumChart(*this, 1), *this, false);
}
