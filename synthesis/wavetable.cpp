/*
 * Fills a table of sines or cosines and hands out a pointer into it, keeping the inputs beside it
 * so that a repeated request returns without computing.
 */
#include "wavetable.h"

#include "sample.h"

#include <algorithm>
#include <cmath>

WaveTable::WaveTable(Function which)
    : function(which)
{
}

const double *WaveTable::values(int n, double frequency, double phase, double samplingRate)
{
    n = std::max(n, 0);
    // NaN inputs never compare equal, so they are simply computed every time.
    if (n == count && frequency == tableFrequency && phase == tablePhase
        && samplingRate == tableRate)
        return table.constData();

    table.resize(n);
    double *out = table.data();
    if (function == Sine) {
        for (int i = 0; i < n; ++i)
            out[i] = std::sin(phaseOf(i, frequency, phase, samplingRate));
    } else {
        for (int i = 0; i < n; ++i)
            out[i] = std::cos(phaseOf(i, frequency, phase, samplingRate));
    }
    // count starts at -1 and n is never below 0, so a first call cannot match.
    count = n;
    tableFrequency = frequency;
    tablePhase = phase;
    tableRate = samplingRate;
    return table.constData();
}
