#include "soundcharts.h"

#include "chartrecipes.h"
#include "procedure/sessionparameters.h"
#include "synthesis/soundset.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cstring>

using namespace QtCharts;

SoundCharts::~SoundCharts()
{
    // A view owns its chart, a chart its series and axes.
    for (int k = 0; k < 2; ++k) {
        for (const Chart &c : {waveformChart(k), spectrumChart(k)}) {
            if (c.view)
                delete c.view;
            else if (c.chart)
                delete c.chart;
            else {
                delete c.series;
                delete c.xAxis;
                delete c.yAxis;
            }
        }
    }
}

void SoundCharts::place(QGridLayout *chartGrid, const QFont &axisLabels, const QFont &axisTitles,
                        const QFont &chartTitles)
{
    grid = chartGrid;
    fontAxisLabels = axisLabels;
    fontAxisTitles = axisTitles;
    fontChartTitles = chartTitles;
}

SoundCharts::Chart SoundCharts::waveformChart(int k)
{
    if (k == 0)
        return {seriesWaveformStd, axisTimeStd, axisAmpStd, chartWaveformStd, chartViewWaveformStd,
                "Time Waveform (standard)", "Time (ms)", 0, 0};
    return {seriesWaveformDev, axisTimeDev, axisAmpDev, chartWaveformDev, chartViewWaveformDev,
            "Time Waveform (Deviant)", "Time (ms)", 0, 1};
}

SoundCharts::Chart SoundCharts::spectrumChart(int k)
{
    if (k == 0)
        return {seriesSpectrumStd, axisFreqStd, axisSpecAmpStd, chartSpectrumStd, chartViewSpectrumStd,
                "Amplitude Spectrum (standard)", "Frequency (Hz)", 1, 0};
    return {seriesSpectrumDev, axisFreqDev, axisSpecAmpDev, chartSpectrumDev, chartViewSpectrumDev,
            "Amplitude Spectrum (Deviant)", "Frequency (Hz)", 1, 1};
}

void SoundCharts::setUpChart(const Chart &c)
{
    if (!c.series)
        c.series = new QLineSeries;
    if (!c.xAxis)
        c.xAxis = makeAxis(c.xTitle, fontAxisLabels, fontAxisTitles);
    if (!c.yAxis)
        c.yAxis = makeAxis("Amplitude", fontAxisLabels, fontAxisTitles);
    if (!c.chart) {
        c.chart = makeChart(c.series, c.xAxis, c.yAxis, c.title, fontChartTitles, 200);
        connect(c.chart, SIGNAL(plotAreaChanged(QRectF)), this, SIGNAL(plotChanged()), Qt::QueuedConnection);
    }
    if (!c.view && grid)
        c.view = makeView(c.chart, grid, c.row, c.column);
}

namespace {

// Whether held has the very bits of now, so that whatever was drawn from it is what drawing now
// would give: at once when both share their data, and by comparing the samples when they do not
// (a sound made again the same, as a deviant the staircase did not step is), in which case held
// takes now's data, so that the next look finds it at once.
bool sameSamples(QVector<double> &held, const QVector<double> &now)
{
    if (held.size() != now.size())
        return false;
    if (held.constData() == now.constData())
        return true;
    if (std::memcmp(held.constData(), now.constData(), sizeof(double) * size_t(now.size())) != 0)
        return false;
    held = now;
    return true;
}

} // namespace

void SoundCharts::refresh(const SessionParameters &params, const SoundSet &sounds)
{
    for (int k = 0; k < 2; ++k) {
        const QVector<double> &sound = k == 0 ? sounds.soundStd : sounds.soundDev;
        WaveformSource &drawn = waveformSource[k];
        const bool waveformCurrent = drawn.count == params.nDisplaySamples[k] && drawn.rate == params.samplingRate &&
                                     lineFitsPlot(waveformChart(k).chart) && sameSamples(drawn.time, sounds.timeAxis) &&
                                     sameSamples(drawn.sound, sound);
        if (!waveformCurrent)
            showWaveform(k, params, sounds, false);

        SpectrumSource &computed = spectrumSource[k];
        const bool spectrumCurrent = computed.length > 0 && computed.length == fftLength[k] &&
                                     computed.sampleCount == params.nSamples[k] && computed.rate == params.samplingRate &&
                                     computed.plotted == params.nSpectrumBins[k] && sameSamples(computed.sound, sound);
        if (!spectrumCurrent)
            computeSpectrum(k, params, sounds);
        if (!spectrumShown[k] || !lineFitsPlot(spectrumChart(k).chart))
            showSpectrum(k, params, false);
    }
}

bool SoundCharts::linesFitPlots() const
{
    bool fitted = true;
    for (const QChart *chart : {chartWaveformStd, chartWaveformDev, chartSpectrumStd, chartSpectrumDev})
        fitted = fitted && lineFitsPlot(chart);
    return fitted;
}
