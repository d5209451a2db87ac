#include "experimenter/mainwindow.h"

#include "chartrecipes.h"
#include "waveformpoints.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace {
// The chart outlines the whole line again (about 1 us a point) whenever its points or an axis
// range change. Emptied first, the series meets the new ranges with no points, so each refresh
// outlines the line once, when the one replace hands it the new points.
void showWaveform(QLineSeries *series, const QVector<QPointF> &points, QValueAxis *time, double timeEnd,
                  QValueAxis *amplitude, const QVector<double> &range)
{
    if (series && series->count() > 0)
        series->clear();
    if (time)
        time->setRange(0.0, timeEnd);
    setSafeRange(amplitude, range[0], range[1]);
    if (series)
        series->replace(points);
}
} // namespace

void MainWindow::setupWaveformCharts()
{
    if (!seriesWaveformStd)
        seriesWaveformStd = new QLineSeries;
    if (!seriesWaveformDev)
        seriesWaveformDev = new QLineSeries;

    if (!axisTimeStd)
        axisTimeStd = makeAxis("Time (ms)", fontAxisLabels, fontAxisTitles);
    if (!axisAmpStd)
        axisAmpStd = makeAxis("Amplitude", fontAxisLabels, fontAxisTitles);
    if (!chartWaveformStd)
        chartWaveformStd = makeChart(seriesWaveformStd, axisTimeStd, axisAmpStd, "Time Waveform (standard)",
                                     fontChartTitles, 200);
    if (!chartViewWaveformStd)
        chartViewWaveformStd = makeView(chartWaveformStd, gridLayoutCharts, 0, 0);

    if (!axisTimeDev)
        axisTimeDev = makeAxis("Time (ms)", fontAxisLabels, fontAxisTitles);
    if (!axisAmpDev)
        axisAmpDev = makeAxis("Amplitude", fontAxisLabels, fontAxisTitles);
    if (!chartWaveformDev)
        chartWaveformDev = makeChart(seriesWaveformDev, axisTimeDev, axisAmpDev, "Time Waveform (Deviant)",
                                     fontChartTitles, 200);
    if (!chartViewWaveformDev)
        chartViewWaveformDev = makeView(chartWaveformDev, gridLayoutCharts, 0, 1);

    // The data and ranges go in after the axes are attached: an axis attached while its range is
    // still of zero width would take the series' own extent instead.
    refreshWaveformCharts();
}

void MainWindow::refreshWaveformCharts()
{
    updateDisplaySampleCounts();

    fillWaveformPoints(waveformPointsStd, timeAxis, soundStd, params.nDisplaySamples[0]);
    fillWaveformPoints(waveformPointsDev, timeAxis, soundDev, params.nDisplaySamples[1]);

    // Extremes of the whole sound, not only of the displayed opening; {0, 0} for an empty sound.
    waveformRangeStd = finiteRange(soundStd);
    waveformRangeDev = finiteRange(soundDev);

    showWaveform(seriesWaveformStd, waveformPointsStd, axisTimeStd,
                 timeAxisEnd(params.nDisplaySamples[0], params.samplingRate), axisAmpStd, waveformRangeStd);
    showWaveform(seriesWaveformDev, waveformPointsDev, axisTimeDev,
                 timeAxisEnd(params.nDisplaySamples[1], params.samplingRate), axisAmpDev, waveformRangeDev);
}
