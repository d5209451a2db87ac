/*
 * Creates, hands out and destroys four charts, a waveform and a spectrum for each of two sounds.
 * waveformChart() and spectrumChart() bundle one chart's members with its titles and grid cell, so
 * that setUpChart() and the destructor can treat all four alike. The bundle refers to the members
 * themselves, so what setUpChart() assigns through it stays in this object.
 */
#include "soundcharts.h"

#include "chartrecipes.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

SoundCharts::~SoundCharts()
{
    delete checkBoxSpectraDb;
    // No transform outlives the charts: the one running is waited for, those not begun dropped.
    if (workers) {
        // Clearing has to come first, as waitForDone() would otherwise sit through the queued
        // transforms too.
        workers->clear();
        workers->waitForDone();
    }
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

// Only stores its arguments. Fonts are read when an axis or chart is created, so a call after that
// does not restyle existing ones.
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
    // 0 selects the standard; any other k gives the deviant.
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
        // Queued, so plotChanged() goes out from the event loop and its receivers do not run in
        // the middle of the chart's own layout change.
        connect(c.chart, SIGNAL(plotAreaChanged(QRectF)), this, SIGNAL(plotChanged()), Qt::QueuedConnection);
    }
    if (!c.view && grid)
        c.view = makeView(c.chart, grid, c.row, c.column);

}

// True only if lineFitsPlot() holds for all four charts; after the first failure the && skips the
// remaining checks.
bool SoundCharts::linesFitPlots() const
{
    bool fitted = true;
    for (const QChart *chart : {chartWaveformStd, chartWaveformDev, chartSpectrumStd, chartSpectrumDev})
        fitted = fitted && lineFitsPlot(chart);
    return fitted;
}
