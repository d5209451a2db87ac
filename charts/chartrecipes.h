#pragma once

#include <QPointF>
#include <QString>
#include <QVector>

#include <functional>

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

// Pixels beside a chart's title that the chart's own layout keeps free.
const int chartTitlePadding = 40;

// A chart holding one series, x axis at the bottom and y axis at the left, both attached; legend
// hidden, margins 0, size policy (Minimum, Preferred), the given minimum width in pixels, or
// more where the title needs it.
QtCharts::QChart *makeChart(QtCharts::QLineSeries *series, QtCharts::QValueAxis *xAxis,
                            QtCharts::QValueAxis *yAxis, const QString &title, const QFont &titleFont,
                            int minimumWidth);

// Pixels (logical) a chart needs at least to show its title, its plot, and each axis with its tick
// labels and title.
const int minimumChartHeight = 160;

// An antialiased view on the chart, placed in the grid at the given cell, at least as wide as the
// chart's minimum width and minimumChartHeight high.
QtCharts::QChartView *makeView(QtCharts::QChart *chart, QGridLayout *grid, int row, int column, int rowSpan = 1,
                               int columnSpan = 1);

// Smallest and largest finite value of v as {min, max}; {0, 0} when v holds no finite value.
QVector<double> finiteRange(const QVector<double> &v);

// Sets an axis range that is always finite and wide enough to draw in: non-finite bounds become 0,
// bounds are held within ±1e300, and a range too narrow for the chart to tell its ends apart (a
// flat signal, or two values equal but for rounding) is widened about its middle a by
// max(1, |a| / 2) each way, so the flat line sits mid-axis instead of not being drawn at all.
void setSafeRange(QtCharts::QValueAxis *axis, double min, double max);

// The range setSafeRange gives the axis for [min, max], as {min, max}.
QVector<double> safeRange(double min, double max);

// Most ticks an axis shows: the left (value) axes, the bottom axes of the four small charts, and the
// trend's trial axis, which is twice as wide.
constexpr int leftAxisTicks = 7;
constexpr int bottomAxisTicks = 6;
constexpr int trialAxisTicks = 11;

// setSafeRange, with ticks at round values (roundTicks): at most maxTicks of them, steps of at least
// minStep, labels with as many decimals as the step needs.
void setRoundRange(QtCharts::QValueAxis *axis, double min, double max, int maxTicks, double minStep = 0.0);

// Whether the series already holds exactly these points (a refresh that would change nothing).
bool showsPoints(const QtCharts::QLineSeries *series, const QVector<QPointF> &points);

// Pixel columns a chart's line is thinned for: one for every 2 pixels of its plot's width, the
// width of the line's pen, so that neighbouring columns' strokes meet; 512 before it is laid out
// (a plot under 50 pixels either way counts as not laid out).
int lineColumns(const QtCharts::QChart *chart);

// Half a pixel of the chart's plot in the units of a left axis spanning [min, max] (as setSafeRange
// gives it): how far a drawn line may stray from its samples unseen; 0 before the plot is laid out.
double lineFlatness(const QtCharts::QChart *chart, double min, double max);

// Brings a chart's line and axes up to date at once: fills `points` for the plot as it stands
// (fill, which reads lineColumns and lineFlatness), gives the axes their ranges (setRanges), lays
// the chart out at once where a range changed the room its tick labels take, fills the points
// again if that moved the plot, and hands them to the series only if they differ from what it
// shows. So the chart outlines its line once, is laid out once and repaints once, instead of
// being laid out after the event loop's next turn and fitted and repainted again after that.
void showLine(QtCharts::QChart *chart, QtCharts::QLineSeries *series, QVector<QPointF> &points,
              const std::function<void()> &fill, const std::function<void()> &setRanges);

// Whether the chart's line was last fitted (showLine) to the plot the chart has now.
bool lineFitsPlot(const QtCharts::QChart *chart);
