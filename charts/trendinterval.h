#pragma once

namespace QtCharts {
class QChart;
}

// The fit's 95 % interval of the threshold beside the trend's own threshold: a vertical bar from low
// to high (the value axis's unit, Hz or %) at trial axis position x, drawn on the trend's chart as a
// series of its own ("fit interval", added at the first call). With show false, or bounds that are
// not finite numbers with low < high, the bar is removed. Nothing happens without a chart.
void showTrendInterval(QtCharts::QChart *trend, bool show, double x, double low, double high);
