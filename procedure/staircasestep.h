#pragma once

#include <QVector>

// Step size in dB for the given reversal count: the entry at that index, the last entry for any
// count beyond the end (so a run may have any number of reversals), 0 when there are no entries.
int stepSizeFor(const QVector<int> &stepSizes, int reversalCount);

// Linear factor of a step of direction x size dB: 10^(direction * size / 20).
double stepFactor(int direction, int stepSize);

// value x factor, limited to at most cap; a result that is not a number also becomes cap.
double steppedValue(double value, double factor, double cap);
