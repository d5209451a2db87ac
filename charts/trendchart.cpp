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
    const bool moved = takeTrendValue(trendYMin, trendYMax, trendY.size(), y);
    // Charts out of date are drawn afresh from trendX and trendY when the window is shown.
    if (chartsOutOfDate)
        return;

    if (seriesTrend)
        seriesTrend->append(t - 1, y);
    if (axisTrials) {
        // A tick, and so a grid line, at every trial index from 0 to t.
        axisTrials->setRange(0, t);
        axisTrials->setTickCount(t + 1);
    }
    if (moved)
        setSafeRange(axisTrendValue, trendYMin, trendYMax);
}

namespace {
// The trend chart as the points of trendX and trendY, added one by one, would have left it. The
// trials axis ends at the last point's trial number. The value axis follows trendYMin and
// trendYMax once a point has moved them, that is once the run's points differ (the first point
// sets both without moving the axis); until then it keeps the range the run started with.
void redrawTrend(MainWindow &w)
{
    if (w.seriesTrend) {
        QVector<QPointF> points(w.trendX.size());
        for (int i = 0; i < points.size(); ++i)
            points[i] = QPointF(w.trendX[i], w.trendY[i]);
        w.seriesTrend->replace(points);
    }
    if (w.axisTrials && !w.trendX.isEmpty()) {
        const int t = int(w.trendX.last()) + 1;
        w.axisTrials->setRange(0, t);
        w.axisTrials->setTickCount(t + 1);
    }
    if (!w.trendY.isEmpty() && w.trendYMin < w.trendYMax)
        setSafeRange(w.axisTrendValue, w.trendYMin, w.trendYMax);
}
} // namespace

void MainWindow::refreshOutOfDateCharts()
{
    // The trials a window answered while hidden left their data, not their charts. The sound charts
    // depend on the latest sounds alone, the trend on its points, so one refresh shows exactly what
    // drawing after each trial would have shown.
    if (!chartsOutOfDate)
        return;
    chartsOutOfDate = false;
    redrawTrend(*this);
    refreshWaveformCharts();
    computeSpectra();
    refreshSpectrumCharts();
}

void MainWindow::resetRun()
{
    // The trend of the previous run goes into the chart before it is cleared, so that its axes are
    // left as that run left them. (The sound charts a reset follows are already redrawn by "View".)
    if (chartsOutOfDate)
        redrawTrend(*this);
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
