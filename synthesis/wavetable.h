#pragma once

#include <QVector>

// Sine or cosine of (i × (frequency × 2π)) / samplingRate + phase (phaseOf) for i = 0 .. n − 1
// (frequency and rate in Hz, phase in rad), kept between calls and computed again only when n, the
// frequency, the phase or the rate change. The maths library is called twice per block of 256
// samples (and 512 times for the blocks' offsets), not per sample, but in a block that starts at or
// crosses phase 0 and in the last, shorter one; each value is the sine or cosine of the direct
// expression's own phase to within 1e-15 (full scale 1) at any phase, NaN where that is NaN.
class WaveTable
{
public:
    enum Function { Sine, Cosine };

    explicit WaveTable(Function function = Sine);

    // The n values for these inputs; valid until the next call.
    const double *values(int n, double frequency, double phase, double samplingRate);
    // True when the table holds the values for these inputs (values() would not compute them).
    bool holds(int n, double frequency, double phase, double samplingRate) const;
    // Takes other's values for these inputs, shared (not copied), when other is of the same function
    // and holds them and this table does not; a later computation of either leaves the other's as is.
    void shareFrom(const WaveTable &other, int n, double frequency, double phase, double samplingRate);

private:
    Function function;
    QVector<double> table;
    // The inputs the table holds the values of.
    int count = -1;
    double tableFrequency = 0.0;
    double tablePhase = 0.0;
    double tableRate = 0.0;
};
