#include "experimenter/mainwindow.h"

#include "chartrecipes.h"
#include "fftadapter.h"
#include "transformbins.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

using namespace QtCharts;

namespace {

// Points (frequency, amplitude) of the first `count` bins, never more than both vectors hold.
void fillSpectrumPoints(QVector<QPointF> &points, const QVector<double> &freq, const QVector<double> &amp,
                        int count)
{
    const int n = std::max(0, std::min({count, freq.size(), amp.size()}));
    points.resize(n);
    QPointF *p = points.data();
    for (int i = 0; i < n; ++i)
        p[i] = QPointF(freq[i], amp[i]);
}

// The chart recomputes the outline of the whole line (about 1 us a point) whenever its points or
// an axis range change. Emptying the series first lets the new amplitude range meet no points, so
// a refresh outlines each spectrum once instead of twice.
void replaceWithRange(QLineSeries *series, const QVector<QPointF> &points, QValueAxis *ampAxis,
                      const QVector<double> &range)
{
    if (series && series->count() > 0)
        series->clear();
    setSafeRange(ampAxis, range[0], range[1]);
    if (series)
        series->replace(points);
}

QValueAxis *makeFrequencyAxis(double maxFreq, const QFont &labelFont, const QFont &titleFont)
{
    QValueAxis *axis = makeAxis("Frequency (Hz)", labelFont, titleFont);
    axis->setLabelFormat("%.0f");
    setSafeRange(axis, 0.0, maxFreq);
    return axis;
}

} // namespace

void MainWindow::computeSpectraGeometry()
{
    // Both sounds share one transform length, that of the longer start-up sound, so that the one
    // frequency vector fits both spectra; each is still scaled by its own sample count.
    const int n = transformLength(std::max(params.nSamples[0], params.nSamples[1]));
    const int bins = n / 2;
    for (int k = 0; k < 2; ++k) {
        fftLength[k] = n;
        fftDuration[k] = transformDuration(n, params.samplingRate);
        freqResolution[k] = fftDuration[k] > 0.0 ? 1.0 / fftDuration[k] : 0.0;
        params.nSpectrumBins[k] = plottedBinCount(params.spectrumMaxFreq[k], fftDuration[k], bins);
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
            const int taken = std::min(n, sound.size());   // a longer sound is cut, a shorter one padded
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
    if (!seriesSpectrumStd)
        seriesSpectrumStd = new QLineSeries;
    if (!seriesSpectrumDev)
        seriesSpectrumDev = new QLineSeries;

    if (!axisFreqStd)
        axisFreqStd = makeFrequencyAxis(params.spectrumMaxFreq[0], fontAxisLabels, fontAxisTitles);
    if (!axisSpecAmpStd)
        axisSpecAmpStd = makeAxis("Amplitude", fontAxisLabels, fontAxisTitles);
    if (!chartSpectrumStd)
        chartSpectrumStd = makeChart(seriesSpectrumStd, axisFreqStd, axisSpecAmpStd,
                                     "Amplitude Spectrum (standard)", fontChartTitles, 200);
    if (!chartViewSpectrumStd)
        chartViewSpectrumStd = makeView(chartSpectrumStd, gridLayoutCharts, 1, 0);

    if (!axisFreqDev)
        axisFreqDev = makeFrequencyAxis(params.spectrumMaxFreq[1], fontAxisLabels, fontAxisTitles);
    if (!axisSpecAmpDev)
        axisSpecAmpDev = makeAxis("Amplitude", fontAxisLabels, fontAxisTitles);
    if (!chartSpectrumDev)
        chartSpectrumDev = makeChart(seriesSpectrumDev, axisFreqDev, axisSpecAmpDev,
                                     "Amplitude Spectrum (Deviant)", fontChartTitles, 200);
    if (!chartViewSpectrumDev)
        chartViewSpectrumDev = makeView(chartSpectrumDev, gridLayoutCharts, 1, 1);

    // Points and amplitude ranges go in once the axes are attached, as on every later trial.
    refreshSpectrumCharts();
}

void MainWindow::refreshSpectrumCharts()
{
    fillSpectrumPoints(spectrumPointsStd, spectrumFreq, spectrumAmpStd, params.nSpectrumBins[0]);
    fillSpectrumPoints(spectrumPointsDev, spectrumFreq, spectrumAmpDev, params.nSpectrumBins[1]);

    // Over all computed bins, including those above the plotted band.
    spectrumRangeStd = finiteRange(spectrumAmpStd);
    spectrumRangeDev = finiteRange(spectrumAmpDev);

    replaceWithRange(seriesSpectrumStd, spectrumPointsStd, axisSpecAmpStd, spectrumRangeStd);
    replaceWithRange(seriesSpectrumDev, spectrumPointsDev, axisSpecAmpDev, spectrumRangeDev);
}
