/*
 * Builds the chart of a run's psychometric fit and redraws it after each run. setUp() creates the
 * series, axes and chart once and adds the view when it gets a grid; show() then fills them from a
 * FitChartData whose values are already in the shown unit. show() uses the chart, axes and line
 * series without testing them, so setUp() has to come first. The three lines are refilled in
 * place, while the observed points are rebuilt on each call.
 */
#include "fitchart.h"

#include "chartrecipes.h"
#include "fitpoints.h"

#include <QGridLayout>
#include <QPen>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace {
// The proportion axis: chance (0.5) with room below it, all correct with room above for its points.
constexpr double proportionLow = 0.4;
constexpr double proportionHigh = 1.05;
}

FitChart::FitChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles)
    : fontAxisLabels(axisLabels), fontAxisTitles(axisTitles), fontChartTitles(chartTitles)
{
}

FitChart::~FitChart()
{
    // The view owns the chart, the chart its series and axes.
    if (chartViewFit)
        delete chartViewFit;
    else
        delete chartFit;
}

// Chart and view are guarded separately: a call with a null grid builds the chart alone, and a
// later call with a grid adds the view around that same chart. Repeated calls leave existing
// objects as they are.
void FitChart::setUp(QGridLayout *grid)
{
    if (!chartFit) {
        seriesFitCurve = new QLineSeries;
        seriesFitThreshold = new QLineSeries;
        seriesFitInterval = new QLineSeries;
        QPen interval(Qt::darkRed);
        interval.setWidth(3);
        seriesFitInterval->setPen(interval);
        seriesFitThreshold->setPen(QPen(Qt::darkRed, 1, Qt::DashLine));
        axisFitProportion = makeAxis("Proportion correct", fontAxisLabels, fontAxisTitles);
        axisFitProportion->setRange(proportionLow, proportionHigh);
        axisFitProportion->setTickType(QValueAxis::TicksDynamic);
        // Dynamic ticks count from the anchor, so they fall at 0.4, 0.5 and so on to 1.0; the top
        // end of 1.05 gets no tick of its own.
        axisFitProportion->setTickAnchor(proportionLow);
        axisFitProportion->setTickInterval(0.1);
        axisFitProportion->setLabelFormat("%.1f");
        axisFitValue = new QLogValueAxis;
        axisFitValue->setBase(10.0);
        axisFitValue->setLabelFormat("%g");
        axisFitValue->setLabelsFont(fontAxisLabels);
        axisFitValue->setTitleFont(fontAxisTitles);
        axisFitValue->setTitleText("Tested value");
        // As makeChart() makes the others, with a logarithmic value axis: the tested values span decades.
        chartFit = new QChart(nullptr, Qt::WindowFlags());
        chartFit->setTitleFont(fontChartTitles);
        chartFit->legend()->hide();
        chartFit->setMargins(QMargins(0, 0, 0, 0));
        chartFit->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred));
        chartFit->setMinimumWidth(400);
        chartFit->addSeries(seriesFitCurve);
        chartFit->addAxis(axisFitValue, Qt::AlignBottom);
        // attachAxis() works only once both the series and the axis belong to the chart, hence
        // addSeries() and addAxis() before it.
        seriesFitCurve->attachAxis(axisFitValue);
        chartFit->addAxis(axisFitProportion, Qt::AlignLeft);
        seriesFitCurve->attachAxis(axisFitProportion);
        for (QLineSeries *series : {seriesFitThreshold, seriesFitInterval}) {
            chartFit->addSeries(series);
            series->attachAxis(axisFitValue);
            series->attachAxis(axisFitProportion);
        }
    }
    if (!chartViewFit && grid)
        chartViewFit = makeView(chartFit, grid, 4, 0, 1, 2);
}

void FitChart::show(const FitChartData &data)
{
    chartFit->setTitle(data.title);
    axisFitValue->setRange(data.low, data.high);
    // A scatter series has one marker size for all its points, so each point gets a series of its
    // own. removeSeries() hands ownership back to the caller, which is why the delete follows.
    for (QScatterSeries *series : seriesFitPoints) {
        chartFit->removeSeries(series);
        delete series;
    }
    seriesFitPoints.clear();
    for (int i = 0; i < data.observed.size(); ++i) {
        auto *series = new QScatterSeries;
        series->setMarkerSize(fitMarkerSize(data.trials.value(i)));
        series->setColor(QColor(32, 96, 160));   // one colour: the size, not the hue, tells the points apart
        series->setBorderColor(Qt::white);
        series->append(data.observed[i]);
        chartFit->addSeries(series);
        series->attachAxis(axisFitValue);
        series->attachAxis(axisFitProportion);
        seriesFitPoints << series;
    }
    // Without a fit the curve is empty, and replace() then wipes the line of the run before.
    seriesFitCurve->replace(data.curve);
    if (data.hasFit) {
        seriesFitThreshold->replace(QVector<QPointF>{QPointF(data.threshold, proportionLow), QPointF(data.threshold, data.targetP)});
        seriesFitInterval->replace(QVector<QPointF>{QPointF(data.ciLow, data.targetP), QPointF(data.ciHigh, data.targetP)});
    } else {
        seriesFitThreshold->clear();
        seriesFitInterval->clear();
    }
}
