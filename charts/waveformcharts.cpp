#include "experimenter/mainwindow.h"

#include "chartrecipes.h"
#include "columnpoints.h"
#include "waveformpoints.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace {

// The members of one waveform chart, the standard's or the deviant's, and its sound.
struct WaveformChart
{
    QLineSeries *&series;
    QValueAxis *&timeAxis;
    QValueAxis *&ampAxis;
    QChart *&chart;
    QChartView *&view;
    QVector<QPointF> &points;
    QVector<double> &range;
    const QVector<double> &sound;
    int displayCount;   // samples plotted
    const char *title;
    int column;         // in the chart grid's waveform row
};

WaveformChart waveformChart(MainWindow &w, int k)
{
    if (k == 0)
        return {w.seriesWaveformStd, w.axisTimeStd, w.axisAmpStd, w.chartWaveformStd, w.chartViewWaveformStd,
                w.waveformPointsStd, w.waveformRangeStd, w.soundStd, w.params.nDisplaySamples[0],
                "Time Waveform (standard)", 0};
    return {w.seriesWaveformDev, w.axisTimeDev, w.axisAmpDev, w.chartWaveformDev, w.chartViewWaveformDev,
            w.waveformPointsDev, w.waveformRangeDev, w.soundDev, w.params.nDisplaySamples[1],
            "Time Waveform (Deviant)", 1};
}

// Sets up (creating whatever object is missing) or only refreshes one waveform chart: the opening
// of its sound as points, the time axis over the displayed samples and the amplitude axis over the
// extremes of the whole sound ({0, 0} for an empty sound).
void showWaveform(const WaveformChart &c, MainWindow &w, bool setUp)
{
    if (setUp) {
        if (!c.series)
            c.series = new QLineSeries;
        if (!c.timeAxis)
            c.timeAxis = makeAxis("Time (ms)", w.fontAxisLabels, w.fontAxisTitles);
        if (!c.ampAxis)
            c.ampAxis = makeAxis("Amplitude", w.fontAxisLabels, w.fontAxisTitles);
        if (!c.chart) {
            c.chart = makeChart(c.series, c.timeAxis, c.ampAxis, c.title, w.fontChartTitles, 200);
            QObject::connect(c.chart, SIGNAL(plotAreaChanged(QRectF)), &w, SLOT(fitChartLines()),
                             Qt::QueuedConnection);
        }
        if (!c.view)
            c.view = makeView(c.chart, w.gridLayoutCharts, 0, c.column);
    }

    // Thinned to the plot's columns: a line through 2000 samples in 400 pixels costs several times
    // the drawing of one through each column's extremes, and looks the same.
    c.range = finiteRange(c.sound);
    auto fill = [&c, &w]() {
        fillWaveformPoints(c.points, w.timeAxis, c.sound, c.displayCount, lineColumns(c.chart),
                           lineFlatness(c.chart, c.range[0], c.range[1]));
    };
    // The data and ranges go in after the axes are attached: an axis attached while its range is
    // still of zero width would take the series' own extent instead. A line that stays as it is
    // (the standard's, from trial to trial) is left alone, not redrawn.
    auto setRanges = [&c, &w]() {
        // A display of no samples leaves the time axis at [0, 0].
        const double end = timeAxisEnd(c.displayCount, w.params.samplingRate);
        if (end > 0.0)
            setRoundRange(c.timeAxis, 0.0, end, bottomAxisTicks);
        else if (c.timeAxis)
            c.timeAxis->setRange(0.0, 0.0);
        setRoundRange(c.ampAxis, c.range[0], c.range[1], leftAxisTicks);
    };
    showLine(c.chart, c.series, c.points, fill, setRanges);
}

} // namespace

void MainWindow::setupWaveformCharts()
{
    updateDisplaySampleCounts();
    showWaveform(waveformChart(*this, 0), *this, true);
    showWaveform(waveformChart(*this, 1), *this, true);
}

void MainWindow::refreshWaveformCharts()
{
    updateDisplaySampleCounts();
    showWaveform(waveformChart(*this, 0), *this, false);
    showWaveform(waveformChart(*this, 1), *this, false);
}

void MainWindow::fitChartLines()
{
    // The lines are thinned for the plots' widths (lineColumns); a plot laid out anew (the window
    // shown or resized, an axis's labels grown) gets its line again, and lines that come out the
    // same are left as they are. A hidden window draws when shown.
    if (chartsOutOfDate)
        return;
    bool fitted = true;
    for (const QChart *chart : {chartWaveformStd, chartWaveformDev, chartSpectrumStd, chartSpectrumDev})
        fitted = fitted && lineFitsPlot(chart);
    if (fitted)
        return;
    refreshWaveformCharts();
    refreshSpectrumCharts();
}
