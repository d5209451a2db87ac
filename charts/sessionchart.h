#pragma once

#include <QFont>
#include <QString>
#include <QVector>

struct SessionRunRow;
class QGridLayout;

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
}

// The thresholds of a session's saved runs, one point per run (a run ended early has none).
class SessionChart
{
public:
    SessionChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles);
    ~SessionChart();   // the view, or the chart while there is no view
    SessionChart(const SessionChart &) = delete;
    SessionChart &operator=(const SessionChart &) = delete;

    // Creates whatever object is missing; with a grid, the view goes into its row 3, across both
    // columns.
    void setUp(QGridLayout *grid);
    // The saved runs' points; the run axis spans the session's runs (at least the last row's
    // run), the threshold axis is titled in `unit` ("Hz" or "%").
    void show(const QVector<SessionRunRow> &rows, int sessionRuns, const QString &unit);

    QtCharts::QLineSeries *seriesSession = nullptr;
    QtCharts::QValueAxis *axisSessionRuns = nullptr;
    QtCharts::QValueAxis *axisSessionThreshold = nullptr;
    QtCharts::QChart *chartSession = nullptr;
    QtCharts::QChartView *chartViewSession = nullptr;

private:
    QFont fontAxisLabels;
    QFont fontAxisTitles;
    QFont fontChartTitles;
};
