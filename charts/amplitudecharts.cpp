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

#include <QAtomicInt>
#include <QCheckBox>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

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

// The spectra's amplitude axis titles, in dB re full scale or linear.
const QString dbFsTitle = QStringLiteral("dB FS");
const QString amplitudeTitle = QStringLiteral("Amplitude");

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

// One sound's amplitude spectrum (amp.size() bins) and its peaks in the plotted band, from a
// transform of `length` points of the sound (cut or zero-padded to it), scaled by sampleCount;
// all zero and no peaks when the length is no usable power of two. Any thread may call it.
void transformSound(const QVector<double> &sound, int length, int sampleCount, int plotted, QVector<double> &amp,
                    QVector<SpectralPeak> &peaks)
{
    // Plans and working arrays outlive this call inside the adapter (set up once, reused on
    // every trial).
    FftAdapter fft;
    if (!fft.setup(length)) {
        amp.fill(0.0);
        peaks.clear();
        return;
    }
    double *x = fft.inputBuffer();
    // The geometry gives the transform room for the whole sound; a sound handed over without it
    // (longer than the transform) is cut, a shorter one padded.
    const int taken = std::min(length, sound.size());
    std::copy(sound.constBegin(), sound.constBegin() + taken, x);
    std::fill(x + taken, x + length, 0.0);
    fft.forward(x, fft.outputBuffer());
    amplitudeSpectrum(fft.outputBuffer(), length, sampleCount, amp.data(), amp.size());
    readPeaks(peaks, amp, fft.outputBuffer(), length, taken, sampleCount, plotted);
    fft.releaseTransform();
}

// The frequencies (Hz) of the bins, at the standard's resolution (Hz): both spectra share one
// transform length, so one frequency vector serves both.
void fillFrequencies(QVector<double> &freq, double resolution)
{
    const int bins = freq.size();
    double *f = freq.data();
    for (int m = 0; m < bins; ++m)
        f[m] = m * resolution;
}

// The amplitude range a spectrum's chart spans: all its bins, including those above the plotted
// band, and up to the highest peak read between them.
QVector<double> spectrumRange(const QVector<double> &amp, const QVector<SpectralPeak> &peaks)
{
    QVector<double> range = finiteRange(amp);
    for (const SpectralPeak &peak : peaks)
        range[1] = std::max(range[1], peak.amplitude);
    return range;
}

} // namespace

// The worker's part is written only by the worker until it sets done, then read only by the GUI
// thread; the inputs are not written after the work is handed over.
struct SoundCharts::SpectrumWork
{
    QVector<double> sound;   // a shared copy: the sound's data is never written while shared
    int length = 0;
    int sampleCount = 0;
    int plotted = 0;
    int bins = 0;            // the spectrum's bin count
    QVector<double> amp;
    QVector<SpectralPeak> peaks;
    QVector<double> range;
    QAtomicInt superseded{0};   // set by the GUI thread: the work need not be done
    QAtomicInt done{0};         // set by the worker when its part is written
};

namespace {

class SpectrumTask : public QRunnable
{
public:
    SpectrumTask(std::shared_ptr<SoundCharts::SpectrumWork> spectrumWork, QObject *charts)
        : work(std::move(spectrumWork)), receiver(charts)
    {
    }

    // The charts wait for their worker before they go, so the receiver outlives this call.
    void run() override
    {
        SoundCharts::SpectrumWork &w = *work;
        if (!w.superseded.loadAcquire()) {
            w.amp.resize(w.bins);
            transformSound(w.sound, w.length, w.sampleCount, w.plotted, w.amp, w.peaks);
            w.range = spectrumRange(w.amp, w.peaks);
        }
        w.done.storeRelease(1);
        QMetaObject::invokeMethod(receiver, "spectrumComputed", Qt::QueuedConnection);
    }

private:
    std::shared_ptr<SoundCharts::SpectrumWork> work;
    QObject *receiver;
};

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
        dropSpectrumWork(k);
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
    dropSpectrumWork(k);
    const QVector<double> &sound = k == 0 ? sounds.soundStd : sounds.soundDev;
    QVector<double> &amp = k == 0 ? spectrumAmpStd : spectrumAmpDev;
    QVector<SpectralPeak> &peaks = k == 0 ? spectrumPeaksStd : spectrumPeaksDev;
    const int n = fftLength[k];

    fftDuration[k] = transformDuration(n, params.samplingRate);
    freqResolution[k] = fftDuration[k] > 0.0 ? 1.0 / fftDuration[k] : 0.0;
    transformSound(sound, n, params.nSamples[k], params.nSpectrumBins[k], amp, peaks);

    if (k == 0)
        fillFrequencies(spectrumFreq, freqResolution[0]);
    spectrumSource[k] = {sound, n, params.nSamples[k], params.samplingRate, params.nSpectrumBins[k]};
    spectrumShown[k] = false;
}

void SoundCharts::computeSpectrumInBackground(int k, const SessionParameters &params, const SoundSet &sounds)
{
    dropSpectrumWork(k);
    const QVector<double> &sound = k == 0 ? sounds.soundStd : sounds.soundDev;
    const int n = fftLength[k];
    fftDuration[k] = transformDuration(n, params.samplingRate);
    freqResolution[k] = fftDuration[k] > 0.0 ? 1.0 / fftDuration[k] : 0.0;
    if (k == 0)
        fillFrequencies(spectrumFreq, freqResolution[0]);

    auto work = std::make_shared<SpectrumWork>();
    work->sound = sound;
    work->length = n;
    work->sampleCount = params.nSamples[k];
    work->plotted = params.nSpectrumBins[k];
    work->bins = (k == 0 ? spectrumAmpStd : spectrumAmpDev).size();
    spectrumWork[k] = work;
    spectrumSource[k] = {sound, n, params.nSamples[k], params.samplingRate, params.nSpectrumBins[k]};
    spectrumShown[k] = false;
    if (!workers) {
        workers = new QThreadPool(this);
        workers->setMaxThreadCount(1);
    }
    workers->start(new SpectrumTask(work, this));
}

void SoundCharts::dropSpectrumWork(int k)
{
    if (!spectrumWork[k])
        return;
    spectrumWork[k]->superseded.storeRelease(1);
    spectrumWork[k].reset();
}

bool SoundCharts::spectraPending() const
{
    return spectrumWork[0] || spectrumWork[1];
}

void SoundCharts::waitForSpectra()
{
    if (workers)
        workers->waitForDone();
}

void SoundCharts::spectrumComputed()
{
    bool arrived = false;
    for (int k = 0; k < 2; ++k) {
        const std::shared_ptr<SpectrumWork> work = spectrumWork[k];
        if (!work || !work->done.loadAcquire())
            continue;
        spectrumWork[k].reset();
        (k == 0 ? spectrumAmpStd : spectrumAmpDev) = work->amp;
        (k == 0 ? spectrumPeaksStd : spectrumPeaksDev) = work->peaks;
        spectrumShown[k] = false;
        showSpectrum(k, work->plotted, false, &work->range);
        arrived = true;
    }
    if (arrived && !spectraPending())
        emit spectraUpToDate();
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
    showSpectrum(k, params.nSpectrumBins[k], setUp, nullptr);
}

void SoundCharts::showSpectrum(int k, int bins, bool setUp, const QVector<double> *knownRange)
{
    const Chart c = spectrumChart(k);
    QVector<QPointF> &points = k == 0 ? spectrumPointsStd : spectrumPointsDev;
    QVector<double> &range = k == 0 ? spectrumRangeStd : spectrumRangeDev;
    const QVector<double> &amplitudes = k == 0 ? spectrumAmpStd : spectrumAmpDev;
    const QVector<SpectralPeak> &peaks = k == 0 ? spectrumPeaksStd : spectrumPeaksDev;
    const double bandTop = spectrumBandTop[k];
    if (setUp) {
        setUpChart(c);
        setUpSpectraScale(c);
    }

    range = knownRange ? *knownRange : spectrumRange(amplitudes, peaks);
    const bool inDb = spectraInDb;
    // In dB the thinned points alone are converted, a monotone map that keeps each column's
    // extremes; flat stretches are not merged there (a height within half a pixel in amplitude is
    // not one in dB), which leaves two points a column at most.
    const QVector<double> axisRange = inDb ? dbFsRange(range[0], range[1]) : range;
    auto fill = [&]() {
        fillSpectrumPoints(points, spectrumFreq, amplitudes, bins, lineColumns(c.chart),
                           inDb ? 0.0 : lineFlatness(c.chart, range[0], range[1]), peaks, freqResolution[0]);
        if (inDb)
            for (QPointF &p : points)
                p.setY(amplitudeDbFs(p.y()));
    };
    const QString yTitle = inDb ? dbFsTitle : amplitudeTitle;
    if (c.yAxis && c.yAxis->titleText() != yTitle)
        c.yAxis->setTitleText(yTitle);
    // A spectrum that stays as it is (the standard's, from trial to trial) is left alone, not
    // redrawn.
    auto setRanges = [&]() {
        if (setUp)
            setRoundRange(c.xAxis, 0.0, bandTop, bottomAxisTicks);
        setRoundRange(c.yAxis, axisRange[0], axisRange[1], leftAxisTicks);
    };
    showLine(c.chart, c.series, points, fill, setRanges);
    spectrumShown[k] = true;
}

void SoundCharts::setUpSpectraScale(const Chart &c)
{
    if (!(c.row == 1 && c.column == 1 && c.view && grid && !checkBoxSpectraDb))
        return;
    checkBoxSpectraDb = new QCheckBox("dB");
    checkBoxSpectraDb->setToolTip("Both spectra in dB re full scale (a full-scale sinusoid at 0 dB FS, "
                                  "nothing drawn below -120 dB FS), or in linear amplitude (a choice of this "
                                  "view, saved in no file)");
    checkBoxSpectraDb->setChecked(spectraInDb);
    connect(checkBoxSpectraDb, SIGNAL(toggled(bool)), this, SLOT(setSpectraInDb(bool)));
    grid->addWidget(checkBoxSpectraDb, c.row, c.column, Qt::AlignTop | Qt::AlignRight);
    checkBoxSpectraDb->raise();
    // The centred title stays clear of the box over the chart's corner.
    const int room = QFontMetrics(fontChartTitles).horizontalAdvance(c.title) + chartTitlePadding +
                     2 * checkBoxSpectraDb->sizeHint().width();
    if (c.chart->minimumWidth() < room) {
        c.chart->setMinimumWidth(room);
        c.view->setMinimumWidth(std::max(c.view->minimumWidth(), room));
    }
}

void SoundCharts::setSpectraInDb(bool on)
{
    if (checkBoxSpectraDb && checkBoxSpectraDb->isChecked() != on)
        checkBoxSpectraDb->setChecked(on);   // which calls here again, with nothing left to do
    if (on == spectraInDb)
        return;
    spectraInDb = on;
    for (int k = 0; k < 2; ++k) {
        const Chart c = spectrumChart(k);
        if (!c.chart)
            continue;
        // A spectrum in work is drawn on the new scale when it arrives.
        if (spectrumWork[k])
            c.yAxis->setTitleText(on ? dbFsTitle : amplitudeTitle);
        else
            showSpectrum(k, spectrumSource[k].length > 0 ? spectrumSource[k].plotted : 0, false, nullptr);
    }
}
