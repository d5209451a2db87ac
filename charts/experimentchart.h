#pragma once

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

struct ExperimentSummary;
class QGraphicsSimpleTextItem;
class QGridLayout;

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QLogValueAxis;
class QScatterSeries;
}

// What the experiment chart draws of a summary, on logarithmic axes (every coordinate finite and
// above 0): each run's threshold at its condition's varied value, each condition's mean joined in
// the order of the varied value, and its spread (mean ± SD, a low end at or below 0 drawn to the
// axis's bottom) as a capped bar. Without a varied key the conditions stand at 1, 2, 3 … in the
// file's order.
struct ExperimentChartData
{
    QVector<QPointF> runs;
    QVector<QPointF> means;
    QVector<QVector<QPointF>> bars;
    double xLow = 1.0, xHigh = 10.0;   // the axes' ranges, > 0
    double yLow = 1.0, yHigh = 10.0;
    QString xTitle;                    // the varied key, or "Condition"
    bool hasThreshold = false;         // false: no point at all (the note says so)
};
ExperimentChartData experimentChartData(const ExperimentSummary &summary);

// An experiment's thresholds against its conditions' varied value: the curve at a glance (a TMTF's
// threshold by modulation rate). Until a condition has a threshold the chart says so over an empty
// plot.
class ExperimentChart : public QObject
{
    Q_OBJECT

public:
    ExperimentChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles);
    ~ExperimentChart() override;   // the view, or the chart while there is no view
    ExperimentChart(const ExperimentChart &) = delete;
    ExperimentChart &operator=(const ExperimentChart &) = delete;

    // Creates whatever object is missing; with a grid, the view goes into its row 5, across both columns.
    void setUp(QGridLayout *grid);
    // The summary's points, means and spreads, the view shown.
    void show(const ExperimentSummary &summary);
    // Nothing on the chart, its view hidden (a single run, a session of one panel).
    void clear();

    QtCharts::QScatterSeries *seriesRuns = nullptr;     // each run's threshold
    QtCharts::QLineSeries *seriesMeans = nullptr;       // each condition's mean
    QVector<QtCharts::QLineSeries *> seriesSpread;      // per condition with an SD: its bar, capped
    QtCharts::QLogValueAxis *axisVaried = nullptr;
    QtCharts::QLogValueAxis *axisThreshold = nullptr;
    QtCharts::QChart *chartExperiment = nullptr;
    QtCharts::QChartView *chartViewExperiment = nullptr;
    QGraphicsSimpleTextItem *labelNoThreshold = nullptr;

public slots:
    void placeNote();

private:
    QFont fontAxisLabels;
    QFont fontAxisTitles;
    QFont fontChartTitles;
};
