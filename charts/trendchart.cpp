#include "trendchart.h"

#include "chartrecipes.h"
#include "roundticks.h"
#include "procedure/testedquantity.h"
#include "trendvalue.h"

#include <QBrush>
#include <QColor>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QPen>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {

// The marks' colours beside the trend's own blue: the reversals orange, the threshold dark red.
const QColor reversalColour(0xf6, 0xa6, 0x25);
const QColor thresholdColour(0xbf, 0x59, 0x3e);

// Trial n (from 1) is plotted at x = n; the trial axis spans 0 to at least one trial beyond the last,
// its end the next multiple of 10 trials (of 100 beyond 100 trials, of 1000 beyond 1000, ...), so
// that a run changes it once every ten answers, not with every answer (each change lays the whole
// chart out and repaints it), and the line still spans most of the chart; ticked at whole trials.
double trialAxisEnd(int answered)
{
    const qint64 end = qint64(std::max(answered, 0)) + 1;
    qint64 growth = 10;
    while (growth * 10 < end)
        growth *= 10;
    return double((end + growth - 1) / growth * growth);
}

void showTrialAxis(QValueAxis *axis, int answered)
{
    setRoundRange(axis, 0.0, trialAxisEnd(answered), trialAxisTicks, 1.0);
}

QPointF trendPoint(const TrendChart &c, int i)
{
    return QPointF(c.trendX[i] + 1.0, c.trendY[i]);
}

} // namespace

TrendChart::TrendChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles)
    : fontAxisLabels(axisLabels), fontAxisTitles(axisTitles), fontChartTitles(chartTitles)
{
}

TrendChart::~TrendChart()
{
    // The view owns the chart, the chart its series, axes and label.
    if (chartViewTrend)
        delete chartViewTrend;
    else if (chartTrend)
        delete chartTrend;
    else {
        delete seriesTrend;
        delete axisTrials;
        delete axisTrendValue;
    }
}

void TrendChart::setUp(int mainParameterNow, QGridLayout *grid)
{
    mainParameter = mainParameterNow;
    if (!seriesTrend) {
        seriesTrend = new QLineSeries;
        seriesTrend->setName("trend");
        seriesTrend->setPointsVisible(true);
    }
    if (!axisTrials) {
        axisTrials = makeAxis("Number of Trials", fontAxisLabels, fontAxisTitles);
        showTrialAxis(axisTrials, 0);
    }
    const QString valueTitle = trendAxisTitle(mainParameter);
    if (axisTrendValue) {
        if (!valueTitle.isEmpty())
            axisTrendValue->setTitleText(valueTitle);
    } else {
        axisTrendValue = makeAxis(valueTitle.isEmpty() ? trendAxisTitle(1) : valueTitle, fontAxisLabels,
                                  fontAxisTitles);
        setRoundRange(axisTrendValue, trendYMin, trendYMax, leftAxisTicks);
    }
    if (!chartTrend) {
        chartTrend =
            makeChart(seriesTrend, axisTrials, axisTrendValue, "Response Trend", fontChartTitles, 400);
        // The marks: added after the trend, so drawn over it, on the same two axes.
        seriesThreshold = new QLineSeries;
        seriesThreshold->setName("threshold");
        seriesThreshold->setPen(QPen(thresholdColour, 1.5, Qt::DashLine));
        seriesReversals = new QScatterSeries;
        seriesReversals->setName("reversals");
        seriesReversals->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        seriesReversals->setMarkerSize(13.0);
        seriesReversals->setPen(QPen(reversalColour, 2.0));
        seriesReversals->setBrush(Qt::NoBrush);
        for (QAbstractSeries *mark : {static_cast<QAbstractSeries *>(seriesThreshold),
                                      static_cast<QAbstractSeries *>(seriesReversals)}) {
            chartTrend->addSeries(mark);
            mark->attachAxis(axisTrials);
            mark->attachAxis(axisTrendValue);
        }
        labelThreshold = new QGraphicsSimpleTextItem(chartTrend);
        labelThreshold->setFont(fontAxisLabels);
        labelThreshold->setBrush(thresholdColour);
        labelThreshold->setZValue(chartTrend->zValue() + 100.0);
        labelThreshold->hide();
        connect(chartTrend, SIGNAL(plotAreaChanged(QRectF)), this, SLOT(placeThresholdLabel()));
        connect(axisTrendValue, SIGNAL(rangeChanged(qreal, qreal)), this, SLOT(placeThresholdLabel()));
        connect(axisTrials, SIGNAL(rangeChanged(qreal, qreal)), this, SLOT(placeThresholdLabel()));
    }
    if (!chartViewTrend && grid)
        chartViewTrend = makeView(chartTrend, grid, 2, 0, 1, 2);
}

void TrendChart::addAnswer(int t, double y, bool reversal, bool ended, double threshold, bool draw)
{
    // As trendValue() gives a value that is not a finite number: the series would leave such a
    // point out when appended and keep it when redrawn, and an axis cannot span it.
    if (!std::isfinite(y))
        y = 0.0;
    if (!std::isfinite(threshold))
        threshold = 0.0;
    trendX.append(t - 1);
    trendY.append(y);
    const bool moved = takeTrendValue(trendYMin, trendYMax, trendY.size(), y);
    if (reversal)
        trendReversals.append(trendY.size() - 1);
    if (ended) {
        trendEnded = true;
        trendThreshold = threshold;
    }
    if (!draw)
        return;

    if (seriesTrend)
        seriesTrend->append(t, y);
    if (reversal && seriesReversals)
        seriesReversals->append(t, y);
    showTrialAxis(axisTrials, t);
    if (moved)
        setRoundRange(axisTrendValue, trendYMin, trendYMax, leftAxisTicks);
    if (trendEnded)
        showThreshold();
    // An axis whose tick labels now take another room is laid out at once, so that the chart is
    // repainted once for this answer rather than again after the event loop's layout.
    if (chartTrend && chartTrend->layout())
        chartTrend->layout()->activate();
}

// The value axis follows trendYMin and trendYMax once a point has moved them, that is once the
// run's points differ (the first point sets both without moving the axis); until then it keeps
// the range the run started with.
void TrendChart::redraw()
{
    if (seriesTrend) {
        QVector<QPointF> points(trendX.size());
        for (int i = 0; i < points.size(); ++i)
            points[i] = trendPoint(*this, i);
        seriesTrend->replace(points);
    }
    if (seriesReversals) {
        QVector<QPointF> marks;
        for (int i : trendReversals)
            if (i >= 0 && i < trendX.size())
                marks.append(trendPoint(*this, i));
        seriesReversals->replace(marks);
    }
    if (!trendX.isEmpty())
        showTrialAxis(axisTrials, int(trendX.last()) + 1);
    if (!trendY.isEmpty() && trendYMin < trendYMax)
        setRoundRange(axisTrendValue, trendYMin, trendYMax, leftAxisTicks);
    showThreshold();
}

// The threshold's line across the whole trial axis and its value, or neither while the run goes on.
void TrendChart::showThreshold()
{
    if (!seriesThreshold || !labelThreshold)
        return;
    if (!trendEnded || trendX.isEmpty()) {
        seriesThreshold->clear();
        labelThreshold->setText(QString());
        labelThreshold->hide();
        return;
    }
    const double end = trialAxisEnd(int(trendX.last()) + 1);
    seriesThreshold->replace(QVector<QPointF>{{0.0, trendThreshold}, {end, trendThreshold}});
    const TestedQuantity *tested = testedQuantity(mainParameter);
    const QString unit = " " + (tested ? *tested : testedQuantities().last()).unit;
    // As the listener's window shows it.
    labelThreshold->setText("Threshold " + QString::asprintf("%g", trendThreshold) + unit);
    labelThreshold->show();
    placeThresholdLabel();
}

void TrendChart::placeThresholdLabel()
{
    if (!labelThreshold || !chartTrend || !seriesThreshold || seriesThreshold->count() < 2)
        return;
    // Inside the plot, beside the line's right end: above it, or below where the line runs close to
    // the top. Where the run's last points would hide it, beside the left end instead, where a run
    // that starts well above its threshold leaves room.
    const QRectF plot = chartTrend->plotArea();
    const QRectF text = labelThreshold->boundingRect();
    const double lineY = chartTrend->mapToPosition(seriesThreshold->at(1), seriesThreshold).y();
    const double gap = 3.0;
    const double above = lineY - gap - text.height();
    const double below = lineY + gap;
    const double right = plot.right() - gap - text.width();
    const double left = plot.left() + gap;
    QVector<QPointF> points;
    if (seriesTrend)
        for (const QPointF &p : seriesTrend->pointsVector())
            points.append(chartTrend->mapToPosition(p, seriesTrend));
    const double markRadius = 7.0;   // a point's ring, in pixels
    int fewest = -1;
    QPointF best;
    for (const QPointF &place : {QPointF(right, above), QPointF(right, below), QPointF(left, above),
                                 QPointF(left, below)}) {
        const QRectF where(place, text.size());
        if (where.top() < plot.top() || where.bottom() > plot.bottom())
            continue;
        const QRectF covered = where.adjusted(-markRadius, -markRadius, markRadius, markRadius);
        int hidden = 0;
        for (const QPointF &p : points)
            hidden += covered.contains(p) ? 1 : 0;
        if (fewest < 0 || hidden < fewest) {
            fewest = hidden;
            best = place;
        }
        if (hidden == 0)
            break;
    }
    if (fewest < 0)   // a plot too low for the text: over the line's right end
        best = QPointF(right, lineY - text.height() / 2.0);
    labelThreshold->setPos(best);
}

void TrendChart::clearRun()
{
    trendX.clear();
    trendY.clear();
    trendReversals.clear();
    trendEnded = false;
    trendThreshold = 0.0;
    // Nothing of the previous run stays on the chart: no point, mark or threshold, and the axes as
    // at start-up.
    if (seriesTrend)
        seriesTrend->clear();
    if (seriesReversals)
        seriesReversals->clear();
    showThreshold();
    trendYMin = 0.0;
    trendYMax = 100.0;
    setRoundRange(axisTrendValue, trendYMin, trendYMax, leftAxisTicks);
    showTrialAxis(axisTrials, 0);
}

namespace {
// One colour per track, none of them the marks' orange or dark red.
const QColor trackColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
                               QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
                               QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
constexpr int trackColourCount = int(sizeof(trackColours) / sizeof(trackColours[0]));
} // namespace

void TrendChart::addTrackPoint(int track, const QString &condition, int trial, double value, bool draw)
{
    if (track < 0)
        return;
    if (!std::isfinite(value))
        value = 0.0;
    while (trackPoints.size() <= track)
        trackPoints.append(QVector<QPointF>());
    trackPoints[track].append(QPointF(trial, value));
    while (chartTrend && trackSeries.size() <= track) {
        auto *series = new QLineSeries;
        const int index = int(trackSeries.size());
        series->setPen(QPen(trackColours[std::min(index, trackColourCount - 1)], 2.0));
        series->setPointsVisible(true);
        chartTrend->addSeries(series);
        series->attachAxis(axisTrials);
        series->attachAxis(axisTrendValue);
        trackSeries.append(series);
    }
    if (seriesTrend)
        seriesTrend->setVisible(false);
    if (track < trackSeries.size()) {
        trackSeries[track]->setName(condition);
        if (draw)
            trackSeries[track]->append(trial, value);
    }
}

void TrendChart::redrawTracks()
{
    for (int i = 0; i < trackSeries.size(); ++i)
        trackSeries[i]->replace(trackPoints.value(i));
}

void TrendChart::clearTracks()
{
    trackPoints.clear();
    for (QLineSeries *series : trackSeries) {
        if (chartTrend)
            chartTrend->removeSeries(series);
        delete series;
    }
    trackSeries.clear();
    if (seriesTrend)
        seriesTrend->setVisible(true);
}
