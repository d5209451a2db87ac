#include "trendchart.h"

#include "chartrecipes.h"
#include "roundticks.h"
#include "procedure/testedquantity.h"
#include "trendvalue.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QPen>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {

// The trend's blue, and the marks' colours beside it: the reversals orange, the threshold dark red.
const QColor trendColour(0x20, 0x9f, 0xdf);
const QColor reversalColour(0xf6, 0xa6, 0x25);
const QColor thresholdColour(0xbf, 0x59, 0x3e);
const double pointSize = 8.0;   // pixels across an answer's point
const double ringSize = 15.0;   // and across a reversal's ring around it

// The linear axis's range before a run's points have moved it.
const double linearStartMin = 0.0;
const double linearStartMax = 100.0;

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

// The axis labelled at the given positions (axis units, ascending) with the given texts; left alone
// when it already is, since new labels lay the whole chart out again.
void setTicks(QCategoryAxis *axis, const QVector<double> &at, const QStringList &labels)
{
    QStringList shown = axis->categoriesLabels();
    bool same = shown == labels && (labels.isEmpty() || axis->startValue(labels.first()) < axis->min());
    for (int i = 0; same && i < labels.size(); ++i)
        same = axis->endValue(labels[i]) == at[i];
    if (same)
        return;
    for (const QString &label : shown)
        axis->remove(label);
    // The categories' start, whose line has no label, lies below the range, where it is not drawn;
    // each category is labelled at its end, a tick.
    const double span = axis->max() - axis->min();
    const double start = std::min(axis->min(), at.isEmpty() ? axis->min() : at.first()) - span - 1.0;
    axis->setStartValue(start);
    for (int i = 0; i < labels.size(); ++i)
        axis->append(labels[i], at[i]);
}

QScatterSeries *makePoints(const QString &name, double size, const QPen &pen, const QBrush &brush)
{
    auto *points = new QScatterSeries;
    points->setName(name);
    points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    points->setMarkerSize(size);
    points->setPen(pen);
    points->setBrush(brush);
    return points;
}

} // namespace

TrendChart::TrendChart(const QFont &axisLabels, const QFont &axisTitles, const QFont &chartTitles)
    : fontAxisLabels(axisLabels), fontAxisTitles(axisTitles), fontChartTitles(chartTitles)
{
}

TrendChart::~TrendChart()
{
    delete checkBoxLogarithmic;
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
        seriesTrend->setPen(QPen(trendColour, 2.0));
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
        axisTrendValue = new QCategoryAxis;
        axisTrendValue->setLabelsFont(fontAxisLabels);
        axisTrendValue->setTitleFont(fontAxisTitles);
        axisTrendValue->setTitleText(valueTitle.isEmpty() ? trendAxisTitle(1) : valueTitle);
        axisTrendValue->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        showValueAxis();
    }
    if (!chartTrend) {
        chartTrend =
            makeChart(seriesTrend, axisTrials, axisTrendValue, "Response Trend", fontChartTitles, 400);
        // The marks: added after the trend, so drawn over it, on the same two axes.
        seriesThreshold = new QLineSeries;
        seriesThreshold->setName("threshold");
        seriesThreshold->setPen(QPen(thresholdColour, 1.5, Qt::DashLine));
        seriesCorrect = makePoints("correct", pointSize, QPen(trendColour, 1.5), QBrush(trendColour));
        seriesWrong = makePoints("wrong", pointSize, QPen(trendColour, 1.5), QBrush(Qt::white));
        seriesReversals = makePoints("reversal", ringSize, QPen(reversalColour, 2.0), Qt::NoBrush);
        for (QAbstractSeries *mark : {static_cast<QAbstractSeries *>(seriesThreshold),
                                      static_cast<QAbstractSeries *>(seriesCorrect),
                                      static_cast<QAbstractSeries *>(seriesWrong),
                                      static_cast<QAbstractSeries *>(seriesReversals)})
            attachToAxes(mark);
        // What each mark means, beside the plot; the line itself needs no word.
        QLegend *legend = chartTrend->legend();
        legend->setFont(fontAxisLabels);
        legend->setAlignment(Qt::AlignRight);
        legend->setMarkerShape(QLegend::MarkerShapeFromSeries);
        for (QLegendMarker *marker : legend->markers(seriesTrend))
            marker->setVisible(false);
        legend->show();

        labelThresholdBack = new QGraphicsRectItem(chartTrend);
        labelThresholdBack->setPen(Qt::NoPen);
        labelThresholdBack->setBrush(QColor(255, 255, 255, 220));
        labelThresholdBack->setZValue(chartTrend->zValue() + 99.0);
        labelThresholdBack->hide();
        labelThreshold = new QGraphicsSimpleTextItem(chartTrend);
        QFont bold = fontAxisTitles;
        bold.setBold(true);
        labelThreshold->setFont(bold);
        labelThreshold->setBrush(thresholdColour);
        labelThreshold->setZValue(chartTrend->zValue() + 100.0);
        labelThreshold->hide();
        connect(chartTrend, SIGNAL(plotAreaChanged(QRectF)), this, SLOT(placeThresholdLabel()));
        connect(axisTrendValue, SIGNAL(rangeChanged(qreal, qreal)), this, SLOT(placeThresholdLabel()));
        connect(axisTrials, SIGNAL(rangeChanged(qreal, qreal)), this, SLOT(placeThresholdLabel()));
    }
    if (!chartViewTrend && grid)
        chartViewTrend = makeView(chartTrend, grid, 2, 0, 1, 2);
    if (!checkBoxLogarithmic && grid) {
        // Over the corner of the chart's title row, which its centred title leaves free.
        checkBoxLogarithmic = new QCheckBox("Log scale");
        checkBoxLogarithmic->setToolTip("The trend's value axis logarithmic, the staircase's steps equal in dB, "
                                        "or linear (a choice of this view, saved in no file)");
        checkBoxLogarithmic->setChecked(logarithmic);
        connect(checkBoxLogarithmic, SIGNAL(toggled(bool)), this, SLOT(setLogarithmic(bool)));
        grid->addWidget(checkBoxLogarithmic, 2, 1, Qt::AlignTop | Qt::AlignRight);
        checkBoxLogarithmic->raise();
    }
}

void TrendChart::attachToAxes(QAbstractSeries *series)
{
    if (!chartTrend || !series)
        return;
    chartTrend->addSeries(series);
    series->attachAxis(axisTrials);
    series->attachAxis(axisTrendValue);
}

double TrendChart::plotY(double value) const
{
    if (!logarithmic)
        return std::isfinite(value) ? value : 0.0;
    if (!std::isfinite(value) || !(value > 0.0))
        return std::log10(logMin);
    return std::log10(std::min(std::max(value, 1e-300), 1e300));
}

void TrendChart::addAnswer(int t, double y, bool correct, bool reversal, bool ended, double threshold, bool draw)
{
    // As trendValue() gives a value that is not a finite number: the series would leave such a
    // point out when appended and keep it when redrawn, and an axis cannot span it.
    if (!std::isfinite(y))
        y = 0.0;
    if (!std::isfinite(threshold))
        threshold = 0.0;
    trendX.append(t - 1);
    trendY.append(y);
    trendCorrect.append(correct);
    const bool moved = takeTrendValue(trendYMin, trendYMax, trendY.size(), y);
    if (reversal)
        trendReversals.append(trendY.size() - 1);
    if (ended) {
        trendEnded = true;
        trendThreshold = threshold;
    }
    if (!draw)
        return;

    bool replotted = false;
    if (logarithmic) {
        const double lowBefore = logMin;
        const double highBefore = logMax;
        logTrendBounds(spannedValues(), logMin, logMax);
        if (logMin != lowBefore || logMax != highBefore) {
            showValueAxis();
            // The points of 0 or below drawn so far stand at the lower end, which has moved.
            const bool lowPoints = std::any_of(trendY.constBegin(), trendY.constEnd() - 1, [](double v) { return !(v > 0.0); });
            if (logMin != lowBefore && lowPoints) {
                plotPoints();
                replotted = true;
            }
        }
    } else if (moved) {
        showValueAxis();
    }
    if (!replotted) {
        const QPointF point(t, plotY(y));
        if (seriesTrend)
            seriesTrend->append(point);
        if (QScatterSeries *points = correct ? seriesCorrect : seriesWrong)
            points->append(point);
        if (reversal && seriesReversals)
            seriesReversals->append(point);
    }
    showTrialAxis(axisTrials, t);
    if (trendEnded)
        showThreshold();
    // An axis whose tick labels now take another room is laid out at once, so that the chart is
    // repainted once for this answer rather than again after the event loop's layout.
    if (chartTrend && chartTrend->layout())
        chartTrend->layout()->activate();
}

void TrendChart::plotPoints()
{
    QVector<QPointF> line(trendX.size());
    QVector<QPointF> correct;
    QVector<QPointF> wrong;
    for (int i = 0; i < line.size(); ++i) {
        line[i] = QPointF(trendX[i] + 1.0, plotY(trendY[i]));
        (trendCorrect.value(i, true) ? correct : wrong).append(line[i]);
    }
    QVector<QPointF> rings;
    for (int i : trendReversals)
        if (i >= 0 && i < line.size())
            rings.append(line[i]);
    if (seriesTrend)
        seriesTrend->replace(line);
    if (seriesCorrect)
        seriesCorrect->replace(correct);
    if (seriesWrong)
        seriesWrong->replace(wrong);
    if (seriesReversals)
        seriesReversals->replace(rings);
    redrawTracks();
}

void TrendChart::plotInterval()
{
    if (!seriesInterval)
        return;
    if (!intervalShown || trendX.isEmpty() || !axisTrendValue) {
        seriesInterval->clear();
        return;
    }
    const double x = trendX.last() + 1.0;
    const double low = intervalLowOpen ? axisTrendValue->min() : plotY(intervalLow);
    const double high = intervalHighOpen ? axisTrendValue->max() : plotY(intervalHigh);
    seriesInterval->replace(QVector<QPointF>{{x, low}, {x, high}});
}

QVector<double> TrendChart::spannedValues() const
{
    QVector<double> values = trendY;
    if (trendEnded)
        values << trendThreshold;
    if (intervalShown && !intervalLowOpen)
        values << intervalLow;
    if (intervalShown && !intervalHighOpen)
        values << intervalHigh;
    return values;
}

void TrendChart::showInterval(bool shown, double low, double high, bool lowOpen, bool highOpen)
{
    intervalShown = shown && std::isfinite(low) && std::isfinite(high) && low < high && !trendX.isEmpty();
    // On the logarithmic axis a bound of 0 or below would stand at the axis's lower end, as a point
    // of such a value does: the bar then shows what the axis can.
    intervalLow = intervalShown ? low : 0.0;
    intervalHigh = intervalShown ? high : 0.0;
    intervalLowOpen = intervalShown && lowOpen;
    intervalHighOpen = intervalShown && highOpen;
    if (intervalShown && !seriesInterval && chartTrend) {
        seriesInterval = new QLineSeries;
        seriesInterval->setName("fit interval");
        seriesInterval->setPen(QPen(QColor(0xbf, 0x59, 0x3e), 4));   // the threshold's dark red, as a bar
        attachToAxes(seriesInterval);
    }
    redraw();
}

// The linear axis follows trendYMin and trendYMax once a point has moved them, that is once the
// run's points differ (the first point sets both without moving the axis); until then it keeps
// the range the run started with. The logarithmic one spans the points kept and the threshold.
void TrendChart::redraw()
{
    if (logarithmic)
        logTrendBounds(spannedValues(), logMin, logMax);
    plotPoints();
    if (!trendX.isEmpty())
        showTrialAxis(axisTrials, int(trendX.last()) + 1);
    showValueAxis();
    showThreshold();
    plotInterval();
}

void TrendChart::showValueAxis()
{
    if (!axisTrendValue)
        return;
    QVector<double> at;
    QStringList labels;
    if (logarithmic) {
        axisTrendValue->setRange(std::log10(logMin), std::log10(logMax));
        for (double tick : logRoundTicks(logMin, logMax, leftAxisTicks)) {
            at << std::log10(tick);
            labels << roundTickLabel(tick);
        }
    } else {
        const bool moved = !trendY.isEmpty() && trendYMin < trendYMax;
        double low = moved ? trendYMin : linearStartMin;
        double high = moved ? trendYMax : linearStartMax;
        if (intervalShown && !intervalLowOpen)
            low = std::min(low, intervalLow);
        if (intervalShown && !intervalHighOpen)
            high = std::max(high, intervalHigh);
        const QVector<double> range = safeRange(low, high);
        setRoundRange(axisTrendValue, range[0], range[1], leftAxisTicks);
        const RoundTicks ticks = roundTicks(range[0], range[1], leftAxisTicks);
        for (int i = 0; i < ticks.count; ++i) {
            const double tick = ticks.first + i * ticks.interval + 0.0;   // + 0.0: never "-0"
            at << tick;
            labels << QString::asprintf("%.*f", ticks.decimals, tick);
        }
    }
    setTicks(axisTrendValue, at, labels);
}

void TrendChart::setLogarithmic(bool on)
{
    if (checkBoxLogarithmic && checkBoxLogarithmic->isChecked() != on)
        checkBoxLogarithmic->setChecked(on);   // which calls here again, with nothing left to do
    if (on == logarithmic)
        return;
    logarithmic = on;
    redraw();
    if (chartTrend && chartTrend->layout())
        chartTrend->layout()->activate();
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
        labelThresholdBack->hide();
        return;
    }
    const double end = trialAxisEnd(int(trendX.last()) + 1);
    const double y = plotY(trendThreshold);
    seriesThreshold->replace(QVector<QPointF>{{0.0, y}, {end, y}});
    const TestedQuantity *tested = testedQuantity(mainParameter);
    const QString unit = " " + (tested ? *tested : testedQuantities().last()).unit;
    // As the listener's window shows it.
    labelThreshold->setText("Threshold " + QString::asprintf("%g", trendThreshold) + unit);
    labelThreshold->show();
    labelThresholdBack->show();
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
    const double markRadius = ringSize / 2.0;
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
    labelThresholdBack->setRect(QRectF(best, text.size()).adjusted(-2.0, 0.0, 2.0, 0.0));
}

void TrendChart::clearRun()
{
    trendX.clear();
    trendY.clear();
    trendCorrect.clear();
    trendReversals.clear();
    trendEnded = false;
    trendThreshold = 0.0;
    intervalShown = false;
    plotInterval();
    // Nothing of the previous run stays on the chart: no point, mark or threshold, and the axes as
    // at start-up.
    plotPoints();
    showThreshold();
    trendYMin = linearStartMin;
    trendYMax = linearStartMax;
    logTrendBounds({}, logMin, logMax);
    showValueAxis();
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
        attachToAxes(series);
        trackSeries.append(series);
    }
    if (seriesTrend)
        seriesTrend->setVisible(false);
    if (track < trackSeries.size()) {
        trackSeries[track]->setName(condition);
        if (draw)
            trackSeries[track]->append(trial, plotY(value));
    }
}

void TrendChart::redrawTracks()
{
    // On the scale chosen, as the trend's own points.
    for (int i = 0; i < trackSeries.size(); ++i) {
        QVector<QPointF> points = trackPoints.value(i);
        for (QPointF &p : points)
            p.setY(plotY(p.y()));
        trackSeries[i]->replace(points);
    }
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
