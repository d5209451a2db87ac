#include "experimenter/mainwindow.h"

#include "chartrecipes.h"
#include "waveformpoints.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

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
    if (seriesWaveformStd)
        seriesWaveformStd->replace(waveformPointsStd);
    if (seriesWaveformDev)
        seriesWaveformDev->replace(waveformPointsDev);

    // Extremes of the whole sound, not only of the displayed opening; {0, 0} for an empty sound.
    waveformRangeStd = finiteRange(soundStd);
    waveformRangeDev = finiteRange(soundDev);

    if (axisTimeStd)
        axisTimeStd->setRange(0.0, timeAxisEnd(params.nDisplaySamples[0], params.samplingRate));
    if (axisTimeDev)
        axisTimeDev->setRange(0.0, timeAxisEnd(params.nDisplaySamples[1], params.samplingRate));
    setSafeRange(axisAmpStd, waveformRangeStd[0], waveformRangeStd[1]);
    setSafeRange(axisAmpDev, waveformRangeDev[0], waveformRangeDev[1]);
}
