#include "chartrecipes.h"

#include <QFont>
#include <QGridLayout>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <utility>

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
    chart->addSeries(series);
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);
    chart->setTitleFont(titleFont);
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred));
    chart->setMinimumWidth(minimumWidth);
    return chart;
}

QChartView *makeView(QChart *chart, QGridLayout *grid, int row, int column, int rowSpan, int columnSpan)
{
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing, true);
    grid->addWidget(view, row, column, rowSpan, columnSpan);
    return view;
}

QVector<double> finiteRange(const QVector<double> &v)
{
    bool any = false;
    double lo = 0.0;
    double hi = 0.0;
    for (double x : v) {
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
