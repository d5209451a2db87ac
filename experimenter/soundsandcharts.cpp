#include "mainwindow.h"

#include "charts/sessionchart.h"
#include "charts/trendchart.h"
#include "charts/trendvalue.h"
#include "procedure/runsummary.h"

#include <algorithm>

// The window's entry points to its sounds (synthesis/) and its charts (charts/): they hand the
// record and the chart grid to the objects that make and draw them.

void MainWindow::setupTrendChart()
{
    if (!trendChart)
        trendChart = new TrendChart(fontAxisLabels, fontAxisTitles, fontChartTitles);
    trendChart->setUp(params.mainParameter, gridLayoutCharts);
}

void MainWindow::updateTrendChart()
{
    setupTrendChart();
    // The answered trial is the last record: its number and the value it was played at. (Right after
    // the answer these equal the trial count and the deviant's current value; reading the record lets
    // the point be added after the next trial has already started.) Without a record, the current
    // trial count (at least 1) and the deviant's current value serve.
    int t = std::max(params.trialCount, 1);
    double y = trendValue(params);
    if (!params.trials.isEmpty()) {
        t = params.trials.size();
        y = trendValue(params.mainParameter, params.trials.last().testedValue, params.carrierFreq[0]);
    }
    // The staircase has counted this answer's reversal, if it was one, before the trend is drawn.
    const bool reversal = params.reversalCount > trendChart->trendReversals.size();
    // The answer that makes the last reversal ends the run: its threshold, the mean of the last
    // reversals the panel asks for, goes across the chart.
    const bool ended = params.nReversals > 0 && params.reversalCount >= params.nReversals;
    const double threshold =
        ended ? trendValue(params.mainParameter,
                           meanOfLastReversals(params.reversalValues, params.nReversals, params.nReversalsToCalc),
                           params.carrierFreq[0])
              : 0.0;
    trendChart->mainParameter = params.mainParameter;
    // Charts out of date are drawn afresh from the trend data when the window is shown.
    trendChart->addAnswer(t, y, reversal, ended, threshold, !chartsOutOfDate);
}

void MainWindow::clearTrendChart()
{
    if (trendChart)
        trendChart->clear();
}

void MainWindow::refreshOutOfDateCharts()
{
    // The trials a window answered while hidden left their data, not their charts. The sound charts
    // depend on the latest sounds alone, the trend on its points, so one refresh shows exactly what
    // drawing after each trial would have shown.
    if (!chartsOutOfDate)
        return;
    chartsOutOfDate = false;
    if (trendChart) {
        trendChart->mainParameter = params.mainParameter;
        trendChart->redraw();
    }
    refreshSoundCharts();
}

void MainWindow::previewRun()
{
    remakeSoundsAndCharts();
    resetRun();
    setupTrendChart();
}

// The chart exists only once a session has saved a run, so a window that never runs a session
// looks as it always did.
void MainWindow::setupSessionChart()
{
    if (!sessionChart)
        sessionChart = new SessionChart(fontAxisLabels, fontAxisTitles, fontChartTitles);
    sessionChart->setUp(gridLayoutCharts);
}

void MainWindow::updateSessionChart()
{
    setupSessionChart();
    sessionChart->show(sessionRows, sessionRuns, sessionUnit);
}
