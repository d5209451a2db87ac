/*
 * Draws the thresholds of a session's runs with their spread and mean, and keeps its Qt objects
 * for reuse from one update to the next. setUp() creates what is missing and has to come before
 * show(), which uses the series and axes untested. show() turns the rows into points and bars,
 * collects each drawn value to scale the threshold axis, and switches between the plot and the
 * note that stands in for it. clear() empties the series and hides the view, ready for another
 * show().
 */
#include "sessionchart.h"

#include "chartrecipes.h"
#include "procedure/sessionsummary.h"

#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {

const QColor sessionThresholdColour(0x20, 0x9f, 0xdf);   // the trend's blue
const QColor meanColour(0xbf, 0x59, 0x3e);        // the trend's threshold red
const double capHalfWidth = 0.12;                 // runs, each side of a bar's end

const QString noThresholdText = QStringLiteral("No threshold yet: the session's saved runs ended early");

// The legend makes a series' markers when the series joins the chart, so this has an effect only
// after addSeries().
void hideLegendMarker(QChart *chart, QAbstractSeries *series)
{
    for (QLegendMarker *marker : chart->legend()->markers(series))
        marker->setVisible(false);
}

} // namespace

SessionChart::SessionChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles)
    : fontAxisLabels(axisLabels), fontAxisTitles(axisTitles), fontChartTitles(chartTitles)
{
}

// The last branch covers a chart that was never made: the three objects still have no owner then.
// The mean, the bars and the note are created only once there is a chart, which deletes them with
// itself.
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
        seriesSession->setName("threshold ± SD");
        seriesSession->setPointsVisible(true);
        seriesSession->setPen(QPen(sessionThresholdColour, 2.0));
    }
    if (!axisSessionRuns)
        axisSessionRuns = makeAxis("Run", fontAxisLabels, fontAxisTitles);
    if (!axisSessionThreshold)
        axisSessionThreshold = makeAxis("Threshold", fontAxisLabels, fontAxisTitles);
    if (!chartSession) {
        chartSession = makeChart(seriesSession, axisSessionRuns, axisSessionThreshold, "Session Thresholds",
                                 fontChartTitles, 400);
        seriesMean = new QLineSeries;
        seriesMean->setPen(QPen(meanColour, 1.5, Qt::DashLine));
        chartSession->addSeries(seriesMean);
        seriesMean->attachAxis(axisSessionRuns);
        seriesMean->attachAxis(axisSessionThreshold);
        QLegend *legend = chartSession->legend();
        legend->setFont(fontAxisLabels);
        legend->setAlignment(Qt::AlignRight);
        legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
        legend->show();
        // As a child of the chart, the note is deleted with it and is positioned in the chart's
        // own coordinates.
        labelNoThreshold = new QGraphicsSimpleTextItem(noThresholdText, chartSession);
        labelNoThreshold->setFont(fontAxisTitles);
        labelNoThreshold->setZValue(chartSession->zValue() + 100.0);
        labelNoThreshold->hide();
        // The plot area moves on a resize and when axis labels change width, so the note has to
        // follow it.
        connect(chartSession, SIGNAL(plotAreaChanged(QRectF)), this, SLOT(placeNote()));
    }
    if (!chartViewSession && grid)
        chartViewSession = makeView(chartSession, grid, 3, 0, 1, 2);
}

void SessionChart::show(const QVector<SessionRunRow> &rows, int sessionRuns, const QString &unit)
{
    axisSessionThreshold->setTitleText("Threshold (" + unit + ")");
    QVector<QPointF> points;
    QVector<double> values;   // everything drawn on the threshold axis
    QVector<QVector<QPointF>> bars;
    for (const SessionRunRow &row : rows) {
        if (row.endedEarly || !std::isfinite(row.threshold))
            continue;   // no threshold
        points << QPointF(row.run, row.threshold);
        values << row.threshold;
        if (row.hasThresholdSd && std::isfinite(row.thresholdSd) && row.thresholdSd > 0.0) {
            const double low = row.threshold - row.thresholdSd;
            const double high = row.threshold + row.thresholdSd;
            // Run 3 with threshold 10 and SD 2 gives caps from 2.88 to 3.12 at heights 8 and 12,
            // joined by an upright line at 3.
            const double x = row.run;
            // Cap, bar, cap, as one line (the bar's middle drawn twice).
            bars << QVector<QPointF>{{x - capHalfWidth, low}, {x + capHalfWidth, low}, {x, low},
                                     {x, high}, {x - capHalfWidth, high}, {x + capHalfWidth, high}};
            values << low << high;
        }
    }
    seriesSession->replace(points);
    // Bars are pooled: series are added only when there are too few, and spare ones are emptied
    // below. After 8 bars, a call with 5 refills the first five and blanks the other three.
    while (seriesSpread.size() < bars.size()) {
        auto *bar = new QLineSeries;
        bar->setPen(QPen(sessionThresholdColour, 1.5));
        chartSession->addSeries(bar);
        bar->attachAxis(axisSessionRuns);
        bar->attachAxis(axisSessionThreshold);
        hideLegendMarker(chartSession, bar);
        seriesSpread << bar;
    }
    for (int i = 0; i < seriesSpread.size(); ++i)
        seriesSpread[i]->replace(i < bars.size() ? bars[i] : QVector<QPointF>());

    // The last row's run is taken as the highest, so rows have to come in ascending order. With no
    // rows and sessionRuns at 0 this is 1, giving an axis from 0.5 to 1.5.
    const int runs = std::max(sessionRuns, rows.isEmpty() ? 1 : rows.last().run);
    // Half a run of room either side, ticks at whole runs only, as the trend's trials.
    setRoundRange(axisSessionRuns, 0.5, runs + 0.5, trialAxisTicks, 1.0);

    const SessionStatistics statistics = sessionStatistics(rows);
    const bool hasMean = statistics.hasMean && std::isfinite(statistics.mean);
    if (hasMean) {
        seriesMean->replace(QVector<QPointF>{{0.5, statistics.mean}, {runs + 0.5, statistics.mean}});
        seriesMean->setName("mean " + QString::asprintf("%g", statistics.mean) + " " + unit);
        values << statistics.mean;
    } else {
        seriesMean->clear();
        seriesMean->setName(QString());
    }
    for (QLegendMarker *marker : chartSession->legend()->markers(seriesMean))
        marker->setVisible(hasMean);
    for (QLegendMarker *marker : chartSession->legend()->markers(seriesSession))
        marker->setVisible(!points.isEmpty());

    if (points.isEmpty()) {
        // No threshold to scale the axis by: an empty plot of 0 to 1 without labels, and a word.
        setRoundRange(axisSessionThreshold, 0.0, 1.0, leftAxisTicks);
        axisSessionThreshold->setLabelsVisible(false);
        labelNoThreshold->show();
    } else {
        const QVector<double> range = finiteRange(values);
        // The axis starts at 0 unless a bar reaches below it, and a tenth of the span is left free
        // on top. Values from 4 to 12 ask for 0 to 13.2; values from -2 to 4 ask for -2 to 4.6.
        const double low = std::min(0.0, range[0]);
        setRoundRange(axisSessionThreshold, low, range[1] + 0.1 * (range[1] - low), leftAxisTicks);
        axisSessionThreshold->setLabelsVisible(true);
        labelNoThreshold->hide();
    }
    // A layout is otherwise recomputed later, from the event loop. Activating it now makes
    // plotArea() reflect the new labels and legend before the note is placed by it.
    if (chartSession->layout())
        chartSession->layout()->activate();
    placeNote();
    if (chartViewSession)
        chartViewSession->show();
}

// Subtracting the text's own centre puts its middle, not its corner, on the plot's centre: a plot
// centred at (200, 100) and a text centred at (60, 8) give position (140, 92).
void SessionChart::placeNote()
{
    if (!labelNoThreshold || !chartSession)
        return;
    const QRectF plot = chartSession->plotArea();
    const QRectF text = labelNoThreshold->boundingRect();
    labelNoThreshold->setPos(plot.center() - text.center());
}

// The null tests allow a call before setUp(). The bars stay in the pool, attached to their axes,
// so that the next show() can refill them.
void SessionChart::clear()
{
    if (seriesSession)
        seriesSession->clear();
    for (QLineSeries *bar : seriesSpread)
        bar->clear();
    if (seriesMean)
        seriesMean->clear();
    if (labelNoThreshold)
        labelNoThreshold->hide();
    if (chartViewSession)
        chartViewSession->hide();
}
