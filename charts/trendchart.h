#pragma once

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

class QGraphicsSimpleTextItem;
class QGridLayout;

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
}

// The response trend of one run: a point per answered trial (its number, its tested value in Hz or
// %), a ring around each reversal's point and, once the run has ended, its threshold across the
// chart with its value above the line. It keeps the points it was given, so that a chart left out
// of date (a hidden window) is drawn afresh exactly as drawing after each answer would have left it.
class TrendChart : public QObject
{
    Q_OBJECT

public:
    TrendChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles);
    ~TrendChart() override;   // the view, or the chart while there is no view

    // Creates whatever object is missing; the value axis is titled for the main parameter (an
    // unknown one keeps the title it has, or takes modulation depth's at first). With a grid, the
    // view goes into its row 2, across both columns.
    void setUp(int mainParameter, QGridLayout *grid);
    // One answered trial: its number n (from 1) and its value, whether it was a reversal, and
    // whether it ended the run with the given threshold (the value's unit; a value or threshold that
    // is not a finite number counts as 0, as trendValue() gives it). Drawn at once with `draw`;
    // otherwise only kept, for redraw().
    void addAnswer(int trial, double value, bool reversal, bool ended, double threshold, bool draw);
    // The chart as the kept points, added one by one, would have left it.
    void redraw();
    // No point, mark or threshold, and the axes as at start-up.
    void clearRun();

    // The points kept: trial n at x = n - 1, and the indices of the reversals among them.
    QVector<double> trendX;
    QVector<double> trendY;
    double trendYMin = 0.0;   // the value axis's bounds once a point has moved them
    double trendYMax = 100.0;
    QVector<int> trendReversals;
    bool trendEnded = false;       // the run reached its last reversal; trendThreshold is its threshold
    double trendThreshold = 0.0;   // Hz or %, as trendY
    int mainParameter = 1;         // the unit of the threshold's label

    QtCharts::QLineSeries *seriesTrend = nullptr;
    QtCharts::QValueAxis *axisTrials = nullptr;
    QtCharts::QValueAxis *axisTrendValue = nullptr;
    QtCharts::QChart *chartTrend = nullptr;
    QtCharts::QChartView *chartViewTrend = nullptr;
    QtCharts::QScatterSeries *seriesReversals = nullptr;   // a ring around each reversal's point
    QtCharts::QLineSeries *seriesThreshold = nullptr;      // the threshold across the chart, once the run has ended
    QGraphicsSimpleTextItem *labelThreshold = nullptr;     // its value, above the line's right end

    // An interleaved run's tracks: each one's points (trial n of the run at x = n, as the trend's)
    // as a line of its own colour, named by its condition; the trend's one line is then hidden, its
    // points' reversal rings kept. track from 0 to 7 (a later one takes the last colour again);
    // drawn at once with `draw`, otherwise kept for redrawTracks().
    void addTrackPoint(int track, const QString &condition, int trial, double value, bool draw);
    void redrawTracks();
    void clearTracks();   // no track's line: the trend's own line shown again
    QVector<QVector<QPointF>> trackPoints;
    QVector<QtCharts::QLineSeries *> trackSeries;

public slots:
    // The threshold's value follows its line when the chart changes.
    void placeThresholdLabel();

private:
    void showThreshold();

    QFont fontAxisLabels;
    QFont fontAxisTitles;
    QFont fontChartTitles;
};
