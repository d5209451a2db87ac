#pragma once

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

class QCheckBox;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QGridLayout;

namespace QtCharts {
class QAbstractSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
}

// The response trend of one run: a point per answered trial (its number, its tested value in Hz or
// %), filled where the answer was correct and open where it was wrong, a ring around each
// reversal's point and, once the run has ended, its threshold across the chart with its value
// beside the line. The value axis is logarithmic, so that the staircase's steps (factors, equal in
// dB) look equal at any value, or linear: a choice of the view alone (a check box over the chart's
// corner), kept in no file. It keeps the points it was given, so that a chart left out of date (a
// hidden window) or shown on the other scale is drawn afresh exactly as drawing after each answer
// would have left it.
class TrendChart : public QObject
{
    Q_OBJECT

public:
    TrendChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles);
    ~TrendChart() override;   // the view and the check box, or the chart while there is no view

    // Creates whatever object is missing; the value axis is titled for the main parameter (an
    // unknown one keeps the title it has, or takes modulation depth's at first). With a grid, the
    // view goes into its row 2, across both columns, the scale's check box over its top right corner.
    void setUp(int mainParameter, QGridLayout *grid);
    // One answered trial: its number n (from 1) and its value, whether the answer was correct,
    // whether it was a reversal, and whether it ended the run with the given threshold (the
    // value's unit; a value or threshold that is not a finite number counts as 0, as trendValue()
    // gives it). Drawn at once with `draw`; otherwise only kept, for redraw().
    void addAnswer(int trial, double value, bool correct, bool reversal, bool ended, double threshold, bool draw);
    // The chart as the kept points, added one by one, would have left it.
    void redraw();
    // No point, mark or threshold, and the axes as at start-up.
    void clearRun();

    // Where a value (Hz or %) lies on the value axis as it stands: on the logarithmic axis its
    // log10, a value of 0 or below or not finite (which that axis cannot show) at the axis's lower
    // end; on the linear axis the value itself (0 for one not finite). A further series over the
    // trend takes its points through this and goes on the chart with attachToAxes().
    double plotY(double value) const;
    // Puts a series on the chart, over those already there, on both axes.
    void attachToAxes(QtCharts::QAbstractSeries *series);
    // The fit's 95 % interval of the threshold (Hz or %, as trendY) as a bar at the run's last trial,
    // on the scale chosen and within the value axis; a side open (the answers do not bound it) runs
    // to the axis's end and does not widen the axis. Shown false, no point yet, or bounds that are
    // not finite with low < high remove it. clearRun() removes it too.
    void showInterval(bool shown, double low, double high, bool lowOpen = false, bool highOpen = false);

    // The points kept: trial n at x = n - 1, and the indices of the reversals among them.
    QVector<double> trendX;
    QVector<double> trendY;
    QVector<bool> trendCorrect;    // whether each answer was correct
    double trendYMin = 0.0;   // the linear value axis's bounds once a point has moved them
    double trendYMax = 100.0;
    double logMin = 1.0;      // the logarithmic axis's bounds (Hz or %), from the points kept
    double logMax = 100.0;
    QVector<int> trendReversals;
    bool trendEnded = false;       // the run reached its last reversal; trendThreshold is its threshold
    double trendThreshold = 0.0;   // Hz or %, as trendY
    int mainParameter = 1;         // the unit of the threshold's label
    bool logarithmic = true;       // the value axis's scale (a view choice)

    QtCharts::QLineSeries *seriesTrend = nullptr;        // the line through the points
    QtCharts::QValueAxis *axisTrials = nullptr;
    QtCharts::QCategoryAxis *axisTrendValue = nullptr;   // labelled at round values, for either scale
    QtCharts::QChart *chartTrend = nullptr;
    QtCharts::QChartView *chartViewTrend = nullptr;
    QtCharts::QScatterSeries *seriesCorrect = nullptr;     // the points of correct answers, filled
    QtCharts::QScatterSeries *seriesWrong = nullptr;       // those of wrong answers, open
    QtCharts::QScatterSeries *seriesReversals = nullptr;   // a ring around each reversal's point
    QtCharts::QLineSeries *seriesThreshold = nullptr;      // the threshold across the chart, once the run has ended
    QGraphicsSimpleTextItem *labelThreshold = nullptr;     // its value, beside one end of the line
    QGraphicsRectItem *labelThresholdBack = nullptr;       // a pale ground under it, over the grid and points
    QCheckBox *checkBoxLogarithmic = nullptr;              // "Log scale", ticked for the logarithmic axis
    QtCharts::QLineSeries *seriesInterval = nullptr;       // "fit interval": the bar of showInterval()
    bool intervalShown = false;    // the bar is drawn, from intervalLow to intervalHigh (Hz or %)
    double intervalLow = 0.0;
    double intervalHigh = 0.0;
    bool intervalLowOpen = false;
    bool intervalHighOpen = false;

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
    // The value axis logarithmic or linear, the chart drawn again from the points kept.
    void setLogarithmic(bool on);

private:
    void showThreshold();
    // The value axis's range and its labelled round ticks, for the scale chosen and the points kept.
    void showValueAxis();
    // Every point and ring again from those kept, and the interval's bar.
    void plotPoints();
    // The values the value axis must span: the points kept, the threshold once the run has ended,
    // and the interval's bounds while it is shown.
    QVector<double> spannedValues() const;
    // The interval's bar on the axes as they stand.
    void plotInterval();

    QFont fontAxisLabels;
    QFont fontAxisTitles;
    QFont fontChartTitles;
};
