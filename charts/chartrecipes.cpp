#include "chartrecipes.h"

#include <QFont>
#include <QGridLayout>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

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

void setSafeRange(QValueAxis *axis, double min, double max)
{
    if (!std::isfinite(min))
        min = 0.0;
    if (!std::isfinite(max))
        max = 0.0;
    if (min > max)
        std::swap(min, max);
    if (min == max) {
        min -= 1.0;
        max += 1.0;
    }
    axis->setRange(min, max);
}
