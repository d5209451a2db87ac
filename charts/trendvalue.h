#pragma once

#include <QString>
#include <QVector>

struct SessionParameters;

// The deviant's tested value as the trend plots it, as its tested quantity shows it (Hz or %); 0 for
// a main parameter that names no quantity or a product that is not a finite number.
double trendValue(const SessionParameters &params);

// The same for a tested value (fraction) of the given main parameter, cfStd the standard carrier in Hz.
double trendValue(int mainParameter, double testedValue, double cfStd);

// Takes the n-th value y of a run (n from 1) into the value axis bounds [min, max]: the first sets
// both to y; a later one raises max or lowers min when it lies strictly outside. Returns true when
// the bounds moved and the axis should now span them (never for the first value).
bool takeTrendValue(double &min, double &max, int n, double y);

// Title of the trend's value axis, its tested quantity's; empty for a main parameter that names none.
QString trendAxisTitle(int mainParameter);

// Bounds (Hz or %) of the trend's logarithmic value axis over the positive finite values among
// `values`: the round value (1, 2 or 5 x 10^n) at or below the smallest / logTrendMargin and the
// one at or above the largest x logTrendMargin, so that no point sits on the plot's edge; 1 to 100
// when no value is positive (the bounds a run starts with).
constexpr double logTrendMargin = 1.05;   // 0.42 dB
void logTrendBounds(const QVector<double> &values, double &min, double &max);
