#include "chartrecipes.h"

#include "columnpoints.h"
#include "roundticks.h"

#include <QFont>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

using namespace QtCharts;

QValueAxis *makeAxis(const QString &title, const QFont &labelFont, const QFont &titleFont)
{
    auto *axis = new QValueAxis;
    axis->setLabelsFont(labelFont);
    axis->setTitleFont(titleFont);
    axis->setTitleText(title);
    return axis;
}

QChart *makeChart(QLineSeries *series, QValueAxis *xAxis, QValueAxis *yAxis, const QString &title,
                  const QFont &titleFont, int minimumWidth)
{
    auto *chart = new QChart(nullptr, Qt::WindowFlags());
    chart->setTitleFont(titleFont);
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred));
    // Never narrower than its title: a title wider than the chart would be cut short with "...".
    const int titleRoom = QFontMetrics(titleFont).horizontalAdvance(title) + chartTitlePadding;
    chart->setMinimumWidth(std::max(minimumWidth, titleRoom));
    // The size settings above resize a chart that is in no view yet, and every resize lays it out
    // at once: the axes, whose tick labels are most of a layout's cost, go in after them, so that
    // the chart is laid out with its axes only where it is shown.
    chart->addSeries(series);
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);
    return chart;
}

QChartView *makeView(QChart *chart, QGridLayout *grid, int row, int column, int rowSpan, int columnSpan)
{
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing, true);
    // A changed chart is repainted in the one rectangle that holds all its changes: the same
    // pixels as repainting each change's own area, at about half the cost, as antialiased drawing
    // clipped to a region of many rectangles is slow.
    view->setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    // Never smaller than its title, tick labels and axis titles need: a window too small for every
    // chart scrolls rather than cutting them.
    view->setMinimumSize(int(std::ceil(chart->minimumWidth())), minimumChartHeight);
    grid->addWidget(view, row, column, rowSpan, columnSpan);
    // The rows share the height the window leaves them by stretch alone: a chart view's size hint
    // follows the size it last had, so rows laid out by their hints would depend on the charts'
    // past (a window shown late would lay them out otherwise than one shown all along).
    for (int r = row; r < row + rowSpan; ++r)
        grid->setRowStretch(r, 1);
    return view;
}

namespace {

// finiteRange one value at a time: of equal extremes (0 and -0) the first is kept.
QVector<double> finiteRangeInOrder(const double *v, int n)
{
    bool any = false;
    double lo = 0.0;
    double hi = 0.0;
    for (int i = 0; i < n; ++i) {
        const double x = v[i];
        if (!std::isfinite(x))
            continue;
        if (!any) {
            lo = hi = x;
            any = true;
        } else {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    return {lo, hi};
}

} // namespace

QVector<double> finiteRange(const QVector<double> &v)
{
#ifdef __SSE2__
    // Two values at a time (a whole sound's extremes are read at every answer); a value that is
    // not finite counts as an infinity that cannot be an extreme. Only a zero extreme, whose sign
    // depends on the order of 0 and -0, is looked for again one value at a time.
    const double infinity = std::numeric_limits<double>::infinity();
    const double *x = v.constData();
    const int n = v.size();
    const __m128d zero = _mm_setzero_pd();
    const __m128d up = _mm_set1_pd(infinity);
    const __m128d down = _mm_set1_pd(-infinity);
    __m128d lo = up;
    __m128d hi = down;
    int i = 0;
    for (; i + 1 < n; i += 2) {
        const __m128d a = _mm_loadu_pd(x + i);
        const __m128d finite = _mm_cmpeq_pd(_mm_sub_pd(a, a), zero);   // inf - inf and NaN are NaN
        lo = _mm_min_pd(lo, _mm_or_pd(_mm_and_pd(finite, a), _mm_andnot_pd(finite, up)));
        hi = _mm_max_pd(hi, _mm_or_pd(_mm_and_pd(finite, a), _mm_andnot_pd(finite, down)));
    }
    double lows[2];
    double highs[2];
    _mm_storeu_pd(lows, lo);
    _mm_storeu_pd(highs, hi);
    double min = std::min(lows[0], lows[1]);
    double max = std::max(highs[0], highs[1]);
    if (i < n && std::isfinite(x[i])) {
        min = std::min(min, x[i]);
        max = std::max(max, x[i]);
    }
    if (min == infinity)
        return {0.0, 0.0};
    if (min == 0.0 || max == 0.0)
        return finiteRangeInOrder(x, n);
    return {min, max};
#else
    return finiteRangeInOrder(v.constData(), v.size());
#endif
}

QVector<double> safeRange(double min, double max)
{
    const double limit = 1e300;   // keeps every width and every widened end finite
    auto held = [limit](double x) { return std::isfinite(x) ? std::min(std::max(x, -limit), limit) : 0.0; };
    min = held(min);
    max = held(max);
    if (min > max)
        std::swap(min, max);
    if (max - min <= 1e-12 * std::max(std::abs(min), std::abs(max))) {
        const double middle = min + (max - min) / 2.0;
        const double pad = std::max(1.0, std::abs(middle) / 2.0);
        min = middle - pad;
        max = middle + pad;
    }
    return {min, max};
}

void setSafeRange(QValueAxis *axis, double min, double max)
{
    if (!axis)
        return;
    const QVector<double> range = safeRange(min, max);
    axis->setRange(range[0], range[1]);
}

void setRoundRange(QValueAxis *axis, double min, double max, int maxTicks, double minStep)
{
    if (!axis)
        return;
    const QVector<double> range = safeRange(min, max);
    const RoundTicks ticks = roundTicks(range[0], range[1], maxTicks, minStep);
    if (ticks.count < 1) {
        axis->setTickType(QValueAxis::TicksFixed);
        axis->setTickCount(2);
        axis->setRange(range[0], range[1]);
        return;
    }
    // A first tick below the start by rounding alone (a start of 0.3 against three intervals of
    // 0.1) would be left out by the chart: the axis starts there instead.
    const double start = std::min(range[0], ticks.first);
    // Tick settings first: they only mark the axis for the next layout, whereas a new range lays it
    // out at once, so it is laid out once with the new ticks. The interval goes in before the tick
    // type, since dynamic ticks with the default interval of 0 would never end.
    axis->setTickInterval(ticks.interval);
    axis->setTickAnchor(ticks.first);
    axis->setTickType(QValueAxis::TicksDynamic);
    // The format, unlike the others, relays the whole chart out even when it does not change.
    const QString format = QString("%.%1f").arg(ticks.decimals);
    if (axis->labelFormat() != format)
        axis->setLabelFormat(format);
    axis->setRange(start, range[1]);
}

bool showsPoints(const QLineSeries *series, const QVector<QPointF> &points)
{
    if (!series)
        return false;
    const QVector<QPointF> shown = series->pointsVector();
    return shown.size() == points.size() &&
           std::equal(shown.constBegin(), shown.constEnd(), points.constBegin(),
                      [](const QPointF &a, const QPointF &b) { return a.x() == b.x() && a.y() == b.y(); });
}

namespace {
// A plot smaller than this (pixels) is taken as not laid out yet: a chart whose view has not been
// shown has a placeholder geometry.
const double leastLaidOut = 50.0;
}

int lineColumns(const QChart *chart)
{
    const QRectF plot = chart ? chart->plotArea() : QRectF();
    const bool laidOut = plot.width() >= leastLaidOut && plot.height() >= leastLaidOut;
    return plotColumns(laidOut ? plot.width() / 2.0 : 0.0, 512);
}

double lineFlatness(const QChart *chart, double min, double max)
{
    const QRectF plot = chart ? chart->plotArea() : QRectF();
    const double height = plot.height();
    if (!(height >= leastLaidOut) || !(plot.width() >= leastLaidOut) || !std::isfinite(height))
        return 0.0;
    const QVector<double> range = safeRange(min, max);
    const double flatness = 0.5 * (range[1] - range[0]) / height;
    return std::isfinite(flatness) ? flatness : 0.0;
}

namespace {
// The dynamic property of a chart that holds the plot (QRectF) its line was last fitted to.
const char fittedPlot[] = "pelmoraFittedPlot";
}

void showLine(QChart *chart, QLineSeries *series, QVector<QPointF> &points, const std::function<void()> &fill,
              const std::function<void()> &setRanges)
{
    fill();
    bool unchanged = showsPoints(series, points);
    const QRectF plot = chart ? chart->plotArea() : QRectF();
    // The chart outlines the whole line again (about 1 us a point) whenever its points or an axis
    // range change; emptied first, the series meets the new ranges with no points, so the line is
    // outlined once, when it is handed over.
    if (!unchanged && series && series->count() > 0)
        series->clear();
    setRanges();
    // A range whose tick labels take another width changes the plot: laid out now rather than
    // after the calls, so that the line is fitted to the plot it is drawn in.
    if (chart && chart->layout())
        chart->layout()->activate();
    if (chart && chart->plotArea() != plot) {
        fill();
        if (unchanged && !showsPoints(series, points)) {
            unchanged = false;
            if (series && series->count() > 0)
                series->clear();
        }
    }
    if (!unchanged && series)
        series->replace(points);
    if (chart)
        chart->setProperty(fittedPlot, chart->plotArea());
}

bool lineFitsPlot(const QChart *chart)
{
    return chart && chart->property(fittedPlot).toRectF() == chart->plotArea();
}
