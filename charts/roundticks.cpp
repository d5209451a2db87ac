#include "roundticks.h"

#include <algorithm>
#include <cmath>

namespace {

// Index of the first and the last multiple of step in [min, max], a multiple counting as inside
// when it misses an end by rounding only (0.3 / 0.1 is 2.9999999999999996).
void multiplesWithin(double min, double max, double step, double &firstIndex, double &lastIndex)
{
    const double slack = 1e-9;
    firstIndex = std::ceil(min / step - slack);
    lastIndex = std::floor(max / step + slack);
}

} // namespace

RoundTicks roundTicks(double min, double max, int maxTicks, double minStep)
{
    RoundTicks ticks;
    const double span = max - min;
    if (!std::isfinite(min) || !std::isfinite(max) || !(span > 0.0) || !std::isfinite(span))
        return ticks;
    maxTicks = std::max(2, maxTicks);

    // Start one decade below the step that would divide the span evenly and go up through 1, 2, 5.
    const double even = span / (maxTicks - 1);
    int exponent = int(std::floor(std::log10(even))) - 1;
    if (minStep > 0.0 && std::isfinite(minStep))
        exponent = std::max(exponent, int(std::floor(std::log10(minStep))) - 1);
    const int mantissas[] = {1, 2, 5};
    for (;; ++exponent) {
        for (int m : mantissas) {
            // m / 10^-e for negative e: 0.1 as 1 / 10, the double nearest to a tenth.
            const double step = exponent < 0 ? m / std::pow(10.0, -exponent) : m * std::pow(10.0, exponent);
            if (step < minStep * (1.0 - 1e-12))
                continue;
            double firstIndex, lastIndex;
            multiplesWithin(min, max, step, firstIndex, lastIndex);
            const double count = lastIndex - firstIndex + 1.0;
            if (count > maxTicks)
                continue;
            ticks.step = step;
            // 40 fraction bits below the step's leading bit: relative error below 2^-40.
            const int scale = std::ilogb(step) - 40;
            ticks.interval = std::ldexp(std::round(std::ldexp(step, -scale)), scale);
            ticks.first = firstIndex * ticks.interval;
            ticks.count = int(std::max(0.0, count));
            ticks.decimals = std::max(0, -exponent);
            return ticks;
        }
    }
}
