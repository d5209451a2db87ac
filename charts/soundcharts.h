#pragma once

#include "transformbins.h"

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QVector>

#include <memory>

class QCheckBox;
class QGridLayout;
class QThreadPool;
class SoundSet;
struct SessionParameters;

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
}

// The waveform and the amplitude spectrum of the standard and of the deviant, four charts in the
// first two rows of the window's chart grid: their objects, the points they show and the spectra
// they are computed from. The spectra are drawn in dB re full scale or in linear amplitude, as a
// check box over the deviant's spectrum chooses (for both; a choice of the view alone, kept in no
// file); the waveforms' time axes say what span of each sound they show. Each line is thinned to its plot's columns; a plot laid out anew reports
// plotChanged(), after which the lines that no longer fit (linesFitPlots) are drawn again.
// refresh() hands a long transform to a worker thread and shows its spectrum when it arrives;
// everything else, computeSpectra's transforms included, is done in the call.
class SoundCharts : public QObject
{
    Q_OBJECT

public:
    ~SoundCharts() override;   // the views, or the charts while there are none

    // Where set-up places the views (null: none) and the fonts of the objects it creates.
    void place(QGridLayout *grid, const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles);

    // Sets up (creating whatever object is missing) or only refreshes both waveform charts: the
    // opening of each sound (params.nDisplaySamples samples) as points, the time axis over them and
    // the amplitude axis over the extremes of the whole sound ({0, 0} for an empty sound).
    void showWaveforms(const SessionParameters &params, const SoundSet &sounds, bool setUp);
    // Both sounds' transform length, resolution and plotted band (the band's bin count goes into
    // params.nSpectrumBins); the spectra zeroed for them.
    void computeGeometry(SessionParameters &params);
    // Both sounds' amplitude spectra and the peaks read between their bins, for the geometry held.
    void computeSpectra(const SessionParameters &params, const SoundSet &sounds);
    // Sets up (giving the frequency axis the band) or only refreshes both spectrum charts.
    void showSpectra(const SessionParameters &params, bool setUp);
    // Brings all four charts up to date with the sounds held, their axes kept, as showWaveforms,
    // computeSpectra and showSpectra would, but doing only what changed: a sound's waveform is
    // drawn again only when its samples, time axis, display count or rate differ from those it was
    // drawn from or its line no longer fits its plot, and its spectrum is computed again only when
    // its samples, transform, sample count, rate or plotted band differ. A standard kept from trial
    // to trial (a run's) is left as drawn, and so is a deviant made again with the same samples.
    // A spectrum of backgroundTransformLength points or more is computed on a worker thread and
    // shown when it arrives (spectraUpToDate() once none is left in work); one asked for again
    // before it arrives, or computed in the call meanwhile, supersedes it: its result is dropped.
    void refresh(const SessionParameters &params, const SoundSet &sounds);
    // Whether a spectrum refresh() asked for is still to arrive (its chart still shows the last).
    bool spectraPending() const;
    // Blocks until no transform is in work; the results are still delivered by the event loop.
    void waitForSpectra();
    // Whether every line was last fitted to the plot its chart has now.
    bool linesFitPlots() const;

    bool spectraInDb = true;   // the spectra's amplitude axes in dB FS (amplitudeDbFs), or linear
    QCheckBox *checkBoxSpectraDb = nullptr;   // "dB", ticked for dB FS, over the deviant's spectrum

    QVector<QPointF> waveformPointsStd;
    QVector<QPointF> waveformPointsDev;
    QVector<double> waveformRangeStd;
    QVector<double> waveformRangeDev;
    // Transform length (points) from which refresh() computes a spectrum on a worker thread:
    // below it a transform and the reading of its spectrum take well under a millisecond.
    int backgroundTransformLength = 1 << 17;

    QVector<int> fftLength{0, 0};
    QVector<double> fftDuration{0.0, 0.0};
    QVector<double> freqResolution{0.0, 0.0};
    QVector<double> spectrumBandTop{2000.0, 2000.0};   // Hz, end of each spectrum's plotted band
    QVector<double> spectrumFreq;
    QVector<double> spectrumAmpStd;
    QVector<double> spectrumAmpDev;
    QVector<double> spectrumRangeStd;
    QVector<double> spectrumRangeDev;
    QVector<QPointF> spectrumPointsStd;
    QVector<QPointF> spectrumPointsDev;
    QVector<SpectralPeak> spectrumPeaksStd;  // the sinusoids the plotted band holds, read between the bins
    QVector<SpectralPeak> spectrumPeaksDev;

    QtCharts::QLineSeries *seriesWaveformStd = nullptr;
    QtCharts::QLineSeries *seriesWaveformDev = nullptr;
    QtCharts::QValueAxis *axisTimeStd = nullptr;
    QtCharts::QValueAxis *axisTimeDev = nullptr;
    QtCharts::QValueAxis *axisAmpStd = nullptr;
    QtCharts::QValueAxis *axisAmpDev = nullptr;
    QtCharts::QChart *chartWaveformStd = nullptr;
    QtCharts::QChart *chartWaveformDev = nullptr;
    QtCharts::QChartView *chartViewWaveformStd = nullptr;
    QtCharts::QChartView *chartViewWaveformDev = nullptr;
    QtCharts::QLineSeries *seriesSpectrumStd = nullptr;
    QtCharts::QLineSeries *seriesSpectrumDev = nullptr;
    QtCharts::QValueAxis *axisFreqStd = nullptr;
    QtCharts::QValueAxis *axisFreqDev = nullptr;
    QtCharts::QValueAxis *axisSpecAmpStd = nullptr;
    QtCharts::QValueAxis *axisSpecAmpDev = nullptr;
    QtCharts::QChart *chartSpectrumStd = nullptr;
    QtCharts::QChart *chartSpectrumDev = nullptr;
    QtCharts::QChartView *chartViewSpectrumStd = nullptr;
    QtCharts::QChartView *chartViewSpectrumDev = nullptr;

    struct SpectrumWork;   // one spectrum in work on the worker thread (defined in the source)

public slots:
    // Both spectra drawn again in dB FS or in linear amplitude, from the amplitudes held.
    void setSpectraInDb(bool on);

signals:
    void plotChanged();   // a chart's plot was laid out anew (queued, after the layout)
    void spectraUpToDate();   // the last spectrum in work arrived and its chart shows it

private slots:
    void spectrumComputed();   // queued from the worker: the spectra that arrived shown

private:
    // One chart's objects, the waveform's or the spectrum's, the standard's or the deviant's.
    struct Chart
    {
        QtCharts::QLineSeries *&series;
        QtCharts::QValueAxis *&xAxis;
        QtCharts::QValueAxis *&yAxis;
        QtCharts::QChart *&chart;
        QtCharts::QChartView *&view;
        const char *title;
        const char *xTitle;
        int row;      // in the chart grid: 0 waveforms, 1 spectra
        int column;   // 0 standard, 1 deviant
    };
    Chart waveformChart(int k);
    Chart spectrumChart(int k);
    // The one set-up of every sound chart: whatever object is missing created, its view placed.
    void setUpChart(const Chart &c);
    // The deviant spectrum's "dB" check box over its corner, once its view is placed.
    void setUpSpectraScale(const Chart &c);
    // One sound's (k: 0 standard, 1 deviant) part of showWaveforms, computeSpectra and showSpectra.
    void showWaveform(int k, const SessionParameters &params, const SoundSet &sounds, bool setUp);
    void computeSpectrum(int k, const SessionParameters &params, const SoundSet &sounds);
    void showSpectrum(int k, const SessionParameters &params, bool setUp);
    // The same with the plotted band's bin count given and, when not null, the amplitude range
    // of the spectrum held, already found (by the worker).
    void showSpectrum(int k, int bins, bool setUp, const QVector<double> *knownRange);
    // refresh()'s computeSpectrum on the worker thread; the spectrum held stays until it arrives.
    void computeSpectrumInBackground(int k, const SessionParameters &params, const SoundSet &sounds);
    // The spectrum in work for sound k, if any, superseded: its result will be dropped.
    void dropSpectrumWork(int k);

    // What a sound's charts were last made from. The vectors are held, not copied (Qt shares
    // them): a sound or time axis made again never writes into data that another vector holds, so
    // while it is held here, the same data means the same samples (and other data is compared).
    struct WaveformSource
    {
        QVector<double> sound;
        QVector<double> time;
        int count = -1;         // samples displayed
        double rate = 0.0;      // Hz
    };
    struct SpectrumSource
    {
        QVector<double> sound;
        int length = 0;         // transform length; 0: no spectrum computed for the geometry held
        int sampleCount = 0;    // the sound's sample count in the record, which scales it
        double rate = 0.0;      // Hz
        int plotted = 0;        // bins in the plotted band, where peaks are read
    };
    WaveformSource waveformSource[2];
    SpectrumSource spectrumSource[2];
    bool spectrumShown[2] = {false, false};   // the spectrum computed last is the one its chart shows
    // The spectrum in work for each sound (null: none); spectrumSource already names its source.
    std::shared_ptr<SpectrumWork> spectrumWork[2];
    QThreadPool *workers = nullptr;   // one thread, made at the first long transform

    QGridLayout *grid = nullptr;
    QFont fontAxisLabels;
    QFont fontAxisTitles;
    QFont fontChartTitles;
};
