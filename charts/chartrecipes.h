#pragma once

#include <QString>
#include <QVector>

class QFont;
class QGridLayout;

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
}

// The shared construction of every chart in the experimenter window.

// A value axis without parent: tick labels in labelFont, title in titleFont.
QtCharts::QValueAxis *makeAxis(const QString &title, const QFont &labelFont, const QFont &titleFont);

// A chart holding one series, x axis at the bottom and y axis at the left, both attached; legend
// hidden, margins 0, size policy (Minimum, Preferred), the given minimum width in pixels.
QtCharts::QChart *makeChart(QtCharts::QLineSeries *series, QtCharts::QValueAxis *xAxis,
                            QtCharts::QValueAxis *yAxis, const QString &title, const QFont &titleFont,
                            int minimumWidth);

// An antialiased view on the chart, placed in the grid at the given cell.
QtCharts::QChartView *makeView(QtCharts::QChart *chart, QGridLayout *grid, int row, int column, int rowSpan = 1,
                               int columnSpan = 1);

// Smallest and largest finite value of v as {min, max}; {0, 0} when v holds no finite value.
QVector<double> finiteRange(const QVector<double> &v);

// Sets an axis range that is always finite and of non-zero width: non-finite bounds become 0,
// and a zero-width range [a, a] is widened to [a - 1, a + 1] (a flat signal sits mid-axis).
void setSafeRange(QtCharts::QValueAxis *axis, double min, double max);
