#include "staircasestep.h"

#include <cmath>

int stepSizeFor(const QVector<int> &stepSizes, int reversalCount)
{
    if (stepSizes.isEmpty())
        return 0;
    if (reversalCount < 0)
        return stepSizes.first();
    if (reversalCount >= stepSizes.size())
        return stepSizes.last();
    return stepSizes.at(reversalCount);
}

double stepFactor(int direction, int stepSize)
{
    const int w = direction * stepSize;   // whole dB
    return std::pow(10.0, w / 20.0);
}

double steppedValue(double value, double factor, double cap)
{
    const double result = value * factor;
    return result <= cap ? result : cap;
}
