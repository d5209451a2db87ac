/*
 * Turns tested values into the numbers the trend plots and finds the bounds of its value axis: the
 * linear ones grow point by point, the logarithmic ones are computed afresh from all the values
 * given.
 */
#include "trendvalue.h"

#include "procedure/sessionparameters.h"
#include "procedure/testedquantity.h"
#include "roundticks.h"

#include <algorithm>
#include <cmath>

double trendValue(const SessionParameters &params)
{
    const TestedQuantity *tested = testedQuantity(params.mainParameter);
    return tested ? trendValue(params.mainParameter, deviantValue(*tested, params), params.carrierFreq.value(0)) : 0.0;
}

double trendValue(int mainParameter, double testedValue, double cfStd)
{
    const TestedQuantity *tested = testedQuantity(mainParameter);
    const double y = tested ? shownValue(*tested, testedValue, cfStd) : 0.0;
    return std::isfinite(y) ? y : 0.0;
}

bool takeTrendValue(double &min, double &max, int n, double y)
{
    if (n <= 1) {
        // Overwrites whatever bounds an earlier run left; min equals max here, a span of no width.
        min = max = y;
        return false;
    }
    bool moved = false;
    if (y > max) {
        max = y;
        moved = true;
    }
    if (min > y) {
        min = y;
        moved = true;
    }
    return moved;
}

QString trendAxisTitle(int mainParameter)
{
    const TestedQuantity *tested = testedQuantity(mainParameter);
    return tested ? tested->axisTitle : QString();
}

void logTrendBounds(const QVector<double> &values, double &min, double &max)
{
    double low = 0.0;
    double high = 0.0;
    for (double y : values) {
        if (!std::isfinite(y) || !(y > 0.0))
            continue;
        y = std::min(std::max(y, 1e-300), 1e300);   // every bound and its logarithm finite
        // 0 means no value taken yet; it cannot be mistaken for one, as those are at least 1e-300
        // by now.
        if (low == 0.0) {
            low = high = y;
        } else {
            low = std::min(low, y);
            high = std::max(high, y);
        }
    }
    if (low == 0.0) {
        min = 1.0;
        max = 100.0;
        return;
    }
    // A lone value of 100 gives 95.2 and 105, hence bounds of 50 and 200, so even one point gets
    // an axis of some width.
    min = roundValueAtOrBelow(low / logTrendMargin);
    max = roundValueAtOrAbove(high * logTrendMargin);
}
