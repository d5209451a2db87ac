#include "trendvalue.h"

#include "experimenter/sessionparameters.h"

#include <cmath>

double trendValue(const SessionParameters &params)
{
    return trendValue(params.mainParameter,
                      params.mainParameter == FrequencyDifference ? params.freqDiff[1] : params.modDepth[1],
                      params.carrierFreq[0]);
}

double trendValue(int mainParameter, double testedValue, double cfStd)
{
    double y = 0.0;
    if (mainParameter == FrequencyDifference)
        y = testedValue * cfStd;
    else if (mainParameter == ModulationDepth)
        y = 100.0 * testedValue;
    return std::isfinite(y) ? y : 0.0;
}

bool takeTrendValue(double &min, double &max, int n, double y)
{
    if (n <= 1) {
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
    if (mainParameter == FrequencyDifference)
        return "Frequency difference (Hz)";
    if (mainParameter == ModulationDepth)
        return "Modulation Depth (%)";
    return QString();
}
