#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QVector>

struct SessionRunRow;
class QGraphicsSimpleTextItem;
class QGridLayout;

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
}

// The thresholds of a session's saved runs, one point per run (a run ended early has none), each
// with its spread (bars of plus and minus the SD of the reversal values it averaged), and the
// session's mean across the chart, its value in the legend. Until a run has a threshold the chart
// says so over an empty plot whose threshold axis spans 0 to 1, unlabelled.
class SessionChart : public QObject
{
    Q_OBJECT

public:
    SessionChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles);
    ~SessionChart() override;   // the view, or the chart while there is no view
    SessionChart(const SessionChart &) = delete;
    SessionChart &operator=(const SessionChart &) = delete;

    // Creates whatever object is missing; with a grid, the view goes into its row 3, across both
    // columns.
    void setUp(QGridLayout *grid);
    // The saved runs' points, spreads and mean, the view shown; the run axis spans the session's
    // runs (at least the last row's run), the threshold axis is titled in `unit` ("Hz" or "%").
    void show(const QVector<SessionRunRow> &rows, int sessionRuns, const QString &unit);
    // Nothing of a session on the chart, and its view hidden (a single run, or a new session
    // before its first saved run).
    void clear();

    QtCharts::QLineSeries *seriesSession = nullptr;            // the thresholds, a point per run
    QVector<QtCharts::QLineSeries *> seriesSpread;             // per run with an SD: its bar, capped
    QtCharts::QLineSeries *seriesMean = nullptr;               // the mean of the thresholds, across the chart
    QtCharts::QValueAxis *axisSessionRuns = nullptr;
    QtCharts::QValueAxis *axisSessionThreshold = nullptr;
    QtCharts::QChart *chartSession = nullptr;
    QtCharts::QChartView *chartViewSession = nullptr;
    QGraphicsSimpleTextItem *labelNoThreshold = nullptr;       // over the plot while no run has a threshold

public slots:
    // The note over the plot, at its middle, wherever the plot goes.
    void placeNote();

private:
    QFont fontAxisLabels;
    QFont fontAxisTitles;
    QFont fontChartTitles;
};
