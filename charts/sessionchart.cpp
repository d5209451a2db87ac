#include "experimenter/mainwindow.h"

#include "chartrecipes.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

using namespace QtCharts;

// The thresholds of the session's saved runs, one point per run. The chart exists only once a
// session has saved a run, so a window that never runs a session looks as it always did.
void MainWindow::setupSessionChart()
{
    if (!seriesSession) {
        seriesSession = new QLineSeries;
        seriesSession->setName("session");
        seriesSession->setPointsVisible(true);
    }
    if (!axisSessionRuns)
        axisSessionRuns = makeAxis("Run", fontAxisLabels, fontAxisTitles);
    if (!axisSessionThreshold)
        axisSessionThreshold = makeAxis("Threshold", fontAxisLabels, fontAxisTitles);
    if (!chartSession)
        chartSession = makeChart(seriesSession, axisSessionRuns, axisSessionThreshold, "Session Thresholds",
                                 fontChartTitles, 400);
    if (!chartViewSession)
        chartViewSession = makeView(chartSession, gridLayoutCharts, 3, 0, 1, 2);
}

void MainWindow::updateSessionChart()
{
    setupSessionChart();
    axisSessionThreshold->setTitleText("Threshold (" + session.unit() + ")");
    QVector<QPointF> points;
    QVector<double> values;
    const QVector<SessionRunRow> &rows = session.rows();
    for (const SessionRunRow &row : rows) {
        if (row.endedEarly)
            continue;   // no threshold
        points << QPointF(row.run, row.threshold);
        values << row.threshold;
    }
    seriesSession->replace(points);
    const int runs = std::max(session.runs(), rows.isEmpty() ? 1 : rows.last().run);
    // Half a run of room either side, ticks at whole runs only, as the trend's trials.
    setRoundRange(axisSessionRuns, 0.5, runs + 0.5, trialAxisTicks, 1.0);
    const QVector<double> range = finiteRange(values);
    setRoundRange(axisSessionThreshold, std::min(0.0, range[0]), range[1] * 1.1, leftAxisTicks);
}
