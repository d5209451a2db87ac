#pragma once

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
