#include "experimenter/mainwindow.h"

#include "chartrecipes.h"
#include "procedure/runsummary.h"
#include "roundticks.h"
#include "procedure/testedquantity.h"
#include "trendvalue.h"

#include <QBrush>
#include <QColor>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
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

QPointF trendPoint(const MainWindow &w, int i)
{
    return QPointF(w.trendX[i] + 1.0, w.trendY[i]);
}

// The threshold's line across the whole trial axis and its value, or neither while the run goes on.
void showThreshold(MainWindow &w)
{
    if (!w.seriesThreshold || !w.labelThreshold)
        return;
    if (!w.trendEnded || w.trendX.isEmpty()) {
        w.seriesThreshold->clear();
        w.labelThreshold->setText(QString());
        w.labelThreshold->hide();
        return;
    }
    const double end = trialAxisEnd(int(w.trendX.last()) + 1);
    w.seriesThreshold->replace(QVector<QPointF>{{0.0, w.trendThreshold}, {end, w.trendThreshold}});
    const TestedQuantity *tested = testedQuantity(w.params.mainParameter);
    const QString unit = " " + (tested ? *tested : testedQuantities().last()).unit;
    // As the listener's window shows it.
    w.labelThreshold->setText("Threshold " + QString::asprintf("%g", w.trendThreshold) + unit);
    w.labelThreshold->show();
    w.placeThresholdLabel();
}

// The trend chart as the points of trendX and trendY, added one by one, would have left it. The
// value axis follows trendYMin and trendYMax once a point has moved them, that is once the run's
// points differ (the first point sets both without moving the axis); until then it keeps the
// range the run started with.
void redrawTrend(MainWindow &w)
{
    if (w.seriesTrend) {
        QVector<QPointF> points(w.trendX.size());
        for (int i = 0; i < points.size(); ++i)
            points[i] = trendPoint(w, i);
        w.seriesTrend->replace(points);
    }
    if (w.seriesReversals) {
        QVector<QPointF> marks;
        for (int i : w.trendReversals)
            if (i >= 0 && i < w.trendX.size())
                marks.append(trendPoint(w, i));
        w.seriesReversals->replace(marks);
    }
    if (!w.trendX.isEmpty())
        showTrialAxis(w.axisTrials, int(w.trendX.last()) + 1);
    if (!w.trendY.isEmpty() && w.trendYMin < w.trendYMax)
        setRoundRange(w.axisTrendValue, w.trendYMin, w.trendYMax, leftAxisTicks);
    showThreshold(w);
}

} // namespace

void MainWindow::setupTrendChart()
{
    if (!seriesTrend) {
        seriesTrend = new QLineSeries;
        seriesTrend->setName("trend");
        seriesTrend->setPointsVisible(true);
    }
    if (!axisTrials) {
        axisTrials = makeAxis("Number of Trials", fontAxisLabels, fontAxisTitles);
        showTrialAxis(axisTrials, 0);
    }
    const QString valueTitle = trendAxisTitle(params.mainParameter);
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
    if (!chartViewTrend)
        chartViewTrend = makeView(chartTrend, gridLayoutCharts, 2, 0, 1, 2);
}

void MainWindow::updateTrendChart()
{
    // The answered trial is the last record: its number and the value it was played at. (Right after
    // the answer these equal the trial count and the deviant's current value; reading the record lets
    // the point be added after the next trial has already started.) Without a record, the current
    // trial count (at least 1) and the deviant's current value serve.
    int t = std::max(params.trialCount, 1);
    double y = trendValue(params);
    if (!params.trials.isEmpty()) {
        t = params.trials.size();
        y = trendValue(params.mainParameter, params.trials.last().testedValue, params.carrierFreq[0]);
    }
    trendX.append(t - 1);
    trendY.append(y);
    const bool moved = takeTrendValue(trendYMin, trendYMax, trendY.size(), y);
    // The staircase has counted this answer's reversal, if it was one, before the trend is drawn.
    const bool reversal = params.reversalCount > trendReversals.size();
    if (reversal)
        trendReversals.append(trendY.size() - 1);
    // The answer that makes the last reversal ends the run: its threshold, the mean of the last
    // reversals the panel asks for, goes across the chart.
    if (params.nReversals > 0 && params.reversalCount >= params.nReversals) {
        trendEnded = true;
        trendThreshold = trendValue(params.mainParameter,
                                    meanOfLastReversals(params.reversalValues, params.nReversals,
                                                        params.nReversalsToCalc),
                                    params.carrierFreq[0]);
    }
    // Charts out of date are drawn afresh from the trend data when the window is shown.
    if (chartsOutOfDate)
        return;

    if (seriesTrend)
        seriesTrend->append(t, y);
    if (reversal && seriesReversals)
        seriesReversals->append(t, y);
    showTrialAxis(axisTrials, t);
    if (moved)
        setRoundRange(axisTrendValue, trendYMin, trendYMax, leftAxisTicks);
    if (trendEnded)
        showThreshold(*this);
    // An axis whose tick labels now take another room is laid out at once, so that the chart is
    // repainted once for this answer rather than again after the event loop's layout.
    if (chartTrend && chartTrend->layout())
        chartTrend->layout()->activate();
}

void MainWindow::placeThresholdLabel()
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

void MainWindow::refreshOutOfDateCharts()
{
    // The trials a window answered while hidden left their data, not their charts. The sound charts
    // depend on the latest sounds alone, the trend on its points, so one refresh shows exactly what
    // drawing after each trial would have shown.
    if (!chartsOutOfDate)
        return;
    chartsOutOfDate = false;
    redrawTrend(*this);
    refreshSoundCharts();
}

void MainWindow::clearTrendChart()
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
    showThreshold(*this);
    trendYMin = 0.0;
    trendYMax = 100.0;
    setRoundRange(axisTrendValue, trendYMin, trendYMax, leftAxisTicks);
    showTrialAxis(axisTrials, 0);
}
