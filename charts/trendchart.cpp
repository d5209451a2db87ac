#include "experimenter/mainwindow.h"

#include "chartrecipes.h"
#include "trendvalue.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

using namespace QtCharts;

void MainWindow::setupTrendChart()
{
    if (!seriesTrend) {
        seriesTrend = new QLineSeries;
        seriesTrend->setName("trend");
        seriesTrend->setPointsVisible(true);
    }
    if (!axisTrials) {
        axisTrials = makeAxis("Number of Trials", fontAxisLabels, fontAxisTitles);
        axisTrials->setLabelsVisible(false);
        // A format without a conversion makes every label empty; the chart would otherwise lay out
        // one hidden label per trial on every answer.
        axisTrials->setLabelFormat(" ");
        axisTrials->setTickCount(2);
    }
    const QString valueTitle = trendAxisTitle(params.mainParameter);
    if (axisTrendValue) {
        if (!valueTitle.isEmpty())
            axisTrendValue->setTitleText(valueTitle);
    } else {
        axisTrendValue = makeAxis(valueTitle.isEmpty() ? trendAxisTitle(1) : valueTitle, fontAxisLabels,
                                  fontAxisTitles);
        setSafeRange(axisTrendValue, trendYMin, trendYMax);
        axisTrendValue->setLabelFormat("%.0f");
    }
    if (!chartTrend)
        chartTrend =
            makeChart(seriesTrend, axisTrials, axisTrendValue, "Response Trend", fontChartTitles, 400);
    if (!chartViewTrend)
        chartViewTrend = makeView(chartTrend, gridLayoutCharts, 2, 0, 1, 2);
}

void MainWindow::updateTrendChart()
{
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
    trendX.append(t - 1);
    trendY.append(y);
    if (seriesTrend)
        seriesTrend->append(t - 1, y);

    if (axisTrials) {
        // A tick, and so a grid line, at every trial index from 0 to t.
        axisTrials->setRange(0, t);
        axisTrials->setTickCount(t + 1);
    }

    if (takeTrendValue(trendYMin, trendYMax, trendY.size(), y))
        setSafeRange(axisTrendValue, trendYMin, trendYMax);
}

void MainWindow::resetRun()
{
    trendX.clear();
    trendY.clear();
    params.trialCount = 0;
    params.reversalValues.fill(0.0);
    params.reversalCount = 0;
    params.trials.clear();
    params.stimPosition = 0;
    params.threshold = 0.0;
    params.reactionTime = 0.0;
    if (seriesTrend)
        seriesTrend->clear();
    trendYMin = 0.0;
    trendYMax = 100.0;
    setSafeRange(axisTrendValue, trendYMin, trendYMax);
}
