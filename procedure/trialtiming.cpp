/*
 * Turns trial durations into whole milliseconds.
 */
#include "trialtiming.h"

#include <algorithm>

#include <climits>

int intervalPeriodMs(double silentInterval, double durationStd, double durationDev)
{
    const double longer = durationStd > durationDev ? durationStd : durationDev;
    const double period = 1000.0 * silentInterval + 1000.0 * longer;
    if (!(period > 0.0))
        return 0;
    // Tested before the cast, because converting an out-of-range double to int is undefined.
    if (period >= double(INT_MAX))
        return INT_MAX;
    return int(period);
}

int feedbackDurationMs(int periodMs)
{
    // A 560 ms period gives 460; 140 gives 40, so none.
    const int duration = std::min(500, periodMs - 100);
    return duration >= 50 ? duration : 0;
}
