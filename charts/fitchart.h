#pragma once

#include <QFont>
#include <QVector>

struct FitChartData;
class QGridLayout;

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QLogValueAxis;
class QScatterSeries;
class QValueAxis;
}

// The ended run's proportion correct at each tested value (a point sized by its trials), its fitted
// psychometric function, the threshold at the rule's target and the threshold's 95 % interval.
class FitChart
{
public:
    FitChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles);
    ~FitChart();   // the view, or the chart while there is no view
    FitChart(const FitChart &) = delete;
    FitChart &operator=(const FitChart &) = delete;

    // Creates whatever object is missing; with a grid, the view goes into its row 4, across both
    // columns.
    void setUp(QGridLayout *grid);
    // Draws data (fitChartData()): its points, and with a fit its curve, threshold and interval.
    void show(const FitChartData &data);

    QVector<QtCharts::QScatterSeries *> seriesFitPoints;   // one per tested value
    QtCharts::QLineSeries *seriesFitCurve = nullptr;
    QtCharts::QLineSeries *seriesFitThreshold = nullptr;   // from the axis up to the curve at the target
    QtCharts::QLineSeries *seriesFitInterval = nullptr;    // across the interval at the target
    QtCharts::QLogValueAxis *axisFitValue = nullptr;
    QtCharts::QValueAxis *axisFitProportion = nullptr;
    QtCharts::QChart *chartFit = nullptr;
    QtCharts::QChartView *chartViewFit = nullptr;

private:
    QFont fontAxisLabels;
    QFont fontAxisTitles;
    QFont fontChartTitles;
};
