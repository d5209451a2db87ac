/*
 * Draws an experiment's thresholds against its conditions on two logarithmic axes.
 * experimentChartData() turns a summary into plain points and axis ranges without touching a
 * chart; show() hands these to the series and axes that setUp() made. setUp() has to come before
 * show(), which uses those objects unchecked, whereas clear() and placeNote() check their pointers
 * first.
 */
#include "experimentchart.h"

#include "chartrecipes.h"
#include "procedure/experimentsummary.h"

#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {
const QColor runThresholdColour(0x20, 0x9f, 0xdf);    // the trend's blue
const QColor conditionMeanColour(0xbf, 0x59, 0x3e);   // the trend's threshold red
// A factor rather than an offset, because equal factors are equal lengths on a logarithmic axis:
// at x = 10 the cap runs from about 9.6 to 10.4.
const double capFactor = 1.04;               // a bar's cap, each side, as a factor of the varied value
// Also keeps a range from collapsing when there is one value: 6 alone gives 4 to 9.
const double roomFactor = 1.5;               // the axes' room beyond the outermost values, as a factor

const QString noConditionThresholdText = QStringLiteral("No threshold yet: no condition has a run with a threshold");

// Zero, negative, infinite and NaN values have no place on a logarithmic axis; NaN already fails
// isfinite().
bool drawable(double v)
{
    return std::isfinite(v) && v > 0.0;
}
} // namespace

ExperimentChartData experimentChartData(const ExperimentSummary &summary)
{
    ExperimentChartData data;
    data.xTitle = summary.rows.isEmpty() || summary.rows.first().variedKey.isEmpty() ? QStringLiteral("Condition")
                                                                                       : summary.rows.first().variedKey;
    QVector<double> xs, ys;
    QVector<QPointF> means;
    QVector<double> lows;   // bars whose low end goes to the axis's bottom: their index in data.bars
    for (int i = 0; i < summary.rows.size(); ++i) {
        const ExperimentConditionRow &row = summary.rows.at(i);
        // Counting from 1, since a first condition at 0 would not be drawable.
        const double x = row.variedKey.isEmpty() ? i + 1.0 : row.variedValue;
        if (!drawable(x))
            continue;
        // Taken before the thresholds are looked at, so a condition without one still gets its
        // room on the x axis.
        xs << x;
        for (const ExperimentRunThreshold &run : row.runs)
            if (run.hasThreshold && drawable(run.threshold)) {
                data.runs << QPointF(x, run.threshold);
                ys << run.threshold;
            }
        // The runs collected above stay in the chart even when their condition has no mean to
        // draw.
        if (!row.statistics.hasMean || !drawable(row.statistics.mean))
            continue;
        means << QPointF(x, row.statistics.mean);
        ys << row.statistics.mean;
        // An SD of 0 fails drawable(), so such a condition shows its mean without a bar.
        if (row.statistics.hasSd && drawable(row.statistics.sd)) {
            const double low = row.statistics.mean - row.statistics.sd;
            const double high = row.statistics.mean + row.statistics.sd;
            ys << high;
            // A low end at or below 0 must stay out of ys, or yLow would not be positive. With
            // mean 2 and SD 3, low is -1 and only 2 and 5 count; the size noted is the index the
            // bar gets when it is appended next.
            if (drawable(low))
                ys << low;
            else
                lows << data.bars.size();
            // One unbroken line: across the lower cap, back to its middle, up the stem, then out
            // to both ends of the upper cap. The first three points are the low end, which the
            // loop over lows relies on.
            data.bars << QVector<QPointF>{{x / capFactor, low}, {x * capFactor, low}, {x, low},
                                          {x, high}, {x / capFactor, high}, {x * capFactor, high}};
        }
    }
    // The mean series joins its points in the order given, so unsorted conditions would make the
    // line run back and forth.
    std::sort(means.begin(), means.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    data.means = means;
    data.hasThreshold = !ys.isEmpty();
    if (!xs.isEmpty()) {
        const auto x = std::minmax_element(xs.begin(), xs.end());
        data.xLow = *x.first / roomFactor;
        data.xHigh = *x.second * roomFactor;
    }
    if (!ys.isEmpty()) {
        const auto y = std::minmax_element(ys.begin(), ys.end());
        data.yLow = *y.first / roomFactor;
        data.yHigh = *y.second * roomFactor;
    }
    // Only possible now, as yLow depends on every row. With the values 2 and 5 above, yLow is 2 /
    // 1.5, about 1.33, and the bar's three low points move there from -1.
    for (int b : lows)
        for (int k : {0, 1, 2})
            data.bars[b][k].setY(data.yLow);
    return data;
}

ExperimentChart::ExperimentChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles)
    : fontAxisLabels(axisLabels), fontAxisTitles(axisTitles), fontChartTitles(chartTitles)
{
}

ExperimentChart::~ExperimentChart()
{
    // Deleting the view takes the chart with it, and the chart its series, axes and note, so only
    // one of the two may be deleted here.
    if (chartViewExperiment)
        delete chartViewExperiment;
    else
        delete chartExperiment;
}

void ExperimentChart::setUp(QGridLayout *grid)
{
    // Chart and view are checked separately: a call without a grid makes just the chart, and a
    // later one with a grid adds the view to it.
    if (!chartExperiment) {
        seriesRuns = new QScatterSeries;
        seriesRuns->setName("run");
        seriesRuns->setMarkerSize(8.0);
        seriesRuns->setColor(runThresholdColour);
        seriesRuns->setBorderColor(Qt::white);
        seriesMeans = new QLineSeries;
        seriesMeans->setName("mean ± SD");
        // With a single condition there is no line to draw, and the mean shows only as a point.
        seriesMeans->setPointsVisible(true);
        seriesMeans->setPen(QPen(conditionMeanColour, 2.0));
        auto logAxis = [this](const QString &title) {
            auto *axis = new QLogValueAxis;
            axis->setBase(10.0);
            axis->setLabelFormat("%g");
            axis->setMinorTickCount(8);
            axis->setLabelsFont(fontAxisLabels);
            axis->setTitleFont(fontAxisTitles);
            axis->setTitleText(title);
            return axis;
        };
        axisVaried = logAxis("Condition");
        axisThreshold = logAxis("Threshold");
        // As makeChart() makes the others, with logarithmic axes: a threshold curve spans decades.
        chartExperiment = new QChart(nullptr, Qt::WindowFlags());
        chartExperiment->setTitle("Experiment Thresholds");
        chartExperiment->setTitleFont(fontChartTitles);
        chartExperiment->setMargins(QMargins(0, 0, 0, 0));
        chartExperiment->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred));
        chartExperiment->setMinimumWidth(400);
        chartExperiment->addAxis(axisVaried, Qt::AlignBottom);
        chartExperiment->addAxis(axisThreshold, Qt::AlignLeft);
        // attachAxis() works only once both the series and the axis belong to the chart, hence the
        // axes first.
        for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(seriesMeans), static_cast<QAbstractSeries *>(seriesRuns)}) {
            chartExperiment->addSeries(series);
            series->attachAxis(axisVaried);
            series->attachAxis(axisThreshold);
        }
        QLegend *legend = chartExperiment->legend();
        legend->setFont(fontAxisLabels);
        legend->setAlignment(Qt::AlignRight);
        legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
        legend->show();
        labelNoThreshold = new QGraphicsSimpleTextItem(noConditionThresholdText, chartExperiment);
        labelNoThreshold->setFont(fontAxisTitles);
        labelNoThreshold->setZValue(chartExperiment->zValue() + 100.0);
        labelNoThreshold->hide();
        // Resizing moves the plot, so the note has to be centred again. The connection is by name:
        // renaming the slot would still compile but break it at run time.
        connect(chartExperiment, SIGNAL(plotAreaChanged(QRectF)), this, SLOT(placeNote()));
    }
    if (!chartViewExperiment && grid)
        chartViewExperiment = makeView(chartExperiment, grid, 5, 0, 1, 2);
}

void ExperimentChart::show(const ExperimentSummary &summary)
{
    const ExperimentChartData data = experimentChartData(summary);
    // The ranges first: a log axis drops points outside the range it has.
    axisVaried->setTitleText(data.xTitle);
    axisThreshold->setTitleText("Threshold (" + summary.unit + ")");
    axisVaried->setRange(data.xLow, data.xHigh);
    axisThreshold->setRange(data.yLow, data.yHigh);
    // Without a threshold the y range is just the default 1 to 10, whose labels would suggest
    // values that nobody measured.
    axisThreshold->setLabelsVisible(data.hasThreshold);
    seriesRuns->replace(data.runs);
    seriesMeans->replace(data.means);
    // Bar series are added as needed and kept for later summaries, so their number never shrinks
    // here.
    while (seriesSpread.size() < data.bars.size()) {
        auto *bar = new QLineSeries;
        bar->setPen(QPen(conditionMeanColour, 1.5));
        chartExperiment->addSeries(bar);
        bar->attachAxis(axisVaried);
        bar->attachAxis(axisThreshold);
        // Otherwise each bar would add an entry of its own to the legend beside the runs and the
        // means.
        for (QLegendMarker *marker : chartExperiment->legend()->markers(bar))
            marker->setVisible(false);
        seriesSpread << bar;
    }
    // Series beyond the current bars are emptied: after five bars, a summary with three leaves the
    // last two blank.
    for (int i = 0; i < seriesSpread.size(); ++i)
        seriesSpread[i]->replace(i < data.bars.size() ? data.bars[i] : QVector<QPointF>());
    labelNoThreshold->setVisible(!data.hasThreshold);
    // New titles and labels can change the plot's size; laying out now lets placeNote() read the
    // current plot area.
    if (chartExperiment->layout())
        chartExperiment->layout()->activate();
    placeNote();
    if (chartViewExperiment)
        chartViewExperiment->show();
}

void ExperimentChart::placeNote()
{
    if (!labelNoThreshold || !chartExperiment)
        return;
    const QRectF plot = chartExperiment->plotArea();
    // The position is that of the text's origin, not its middle: a 200 by 20 text starting at (0,
    // 0) goes to (200, 90) for a plot centred at (300, 100).
    labelNoThreshold->setPos(plot.center() - labelNoThreshold->boundingRect().center());
}

// Empties the series but keeps all objects, so show() can fill them again without another setUp().
// Before setUp() it does nothing.
void ExperimentChart::clear()
{
    if (seriesRuns)
        seriesRuns->clear();
    if (seriesMeans)
        seriesMeans->clear();
    for (QLineSeries *bar : seriesSpread)
        bar->clear();
    if (labelNoThreshold)
        labelNoThreshold->hide();
    if (chartViewExperiment)
        chartViewExperiment->hide();
}
