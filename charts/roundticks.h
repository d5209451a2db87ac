#pragma once

#include <QString>
#include <QVector>

// Ticks of a value axis at round values: a step of 1, 2 or 5 x 10^n and every multiple of it
// within the axis range.
struct RoundTicks
{
    double step = 1.0;       // the round step, 1, 2 or 5 x 10^n (the nearest double)
    double interval = 1.0;   // step to within 2^-40 of itself in 41 significant bits, so that small
                             // multiples of it and their sums are exact: a tick reached by adding
                             // intervals (as the chart does) lands on 0 exactly, never on -1e-17
    double first = 0.0;      // first tick, a whole multiple of interval, not below the range's start
    int count = 0;           // ticks from first to the range's end
    int decimals = 0;        // digits after the point the step needs: 0 for steps of 1 and more
};

// Round ticks for the range [min, max]: the smallest step of at least minStep that puts no more
// than maxTicks (held to 2 at least) ticks into the range. A range that is empty, reversed or not
// finite gets no ticks (count 0), with step and interval 1.
RoundTicks roundTicks(double min, double max, int maxTicks, double minStep = 0.0);

// Round values of a logarithmic axis, m x 10^n for m in 1, 2, 5 (the nearest double): the largest
// at or below x, and the smallest at or above it (x positive and finite; 1 for any other x).
double roundValueAtOrBelow(double x);
double roundValueAtOrAbove(double x);

// Ticks of a logarithmic axis over [min, max] (0 < min < max, both finite), ascending: the values
// m x 10^n within the range for the densest set of mantissas m, from {1, 1.5, 2, 3, 4, 5, 6, 8} through
// {1, 2, 3, 5}, {1, 2, 5} and {1, 3} to {1}, that puts no more than maxTicks (held to 2 at least)
// into it; above that, every 2nd, 5th, 10th, ... power of ten. None for any other range.
QVector<double> logRoundTicks(double min, double max, int maxTicks);

// A round tick's label in as few decimals as tell it exactly ("0.05", "1.5", "2", "1000"); powers of
// ten below 10^-9 or from 10^15 in exponent form ("1e-12").
QString roundTickLabel(double value);
