#include "sessionchart.h"

#include "chartrecipes.h"
#include "procedure/sessionsummary.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

using namespace QtCharts;

SessionChart::SessionChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles)
    : fontAxisLabels(axisLabels), fontAxisTitles(axisTitles), fontChartTitles(chartTitles)
{
}

SessionChart::~SessionChart()
{
    // The view owns the chart, the chart its series and axes.
    if (chartViewSession)
        delete chartViewSession;
    else if (chartSession)
        delete chartSession;
    else {
        delete seriesSession;
        delete axisSessionRuns;
        delete axisSessionThreshold;
    }
}

void SessionChart::setUp(QGridLayout *grid)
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
    if (!chartViewSession && grid)
        chartViewSession = makeView(chartSession, grid, 3, 0, 1, 2);
}

void SessionChart::show(const QVector<SessionRunRow> &rows, int sessionRuns, const QString &unit)
{
    axisSessionThreshold->setTitleText("Threshold (" + unit + ")");
    QVector<QPointF> points;
    QVector<double> values;
    for (const SessionRunRow &row : rows) {
        if (row.endedEarly)
            continue;   // no threshold
        points << QPointF(row.run, row.threshold);
        values << row.threshold;
    }
    seriesSession->replace(points);
    const int runs = std::max(sessionRuns, rows.isEmpty() ? 1 : rows.last().run);
    // Half a run of room either side, ticks at whole runs only, as the trend's trials.
    setRoundRange(axisSessionRuns, 0.5, runs + 0.5, trialAxisTicks, 1.0);
    const QVector<double> range = finiteRange(values);
    setRoundRange(axisSessionThreshold, std::min(0.0, range[0]), range[1] * 1.1, leftAxisTicks);
}
