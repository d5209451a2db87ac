/*
 * Prepares a waveform's line and the end of its time axis, leaving the thinning to
 * fillColumnPoints.
 */
#include "waveformpoints.h"

#include "columnpoints.h"

#include <algorithm>
#include <cmath>

void fillWaveformPoints(QVector<QPointF> &points, const QVector<double> &time, const QVector<double> &sound,
                        int count, int columns, double flatness)
{
    // A negative count becomes 0 and gives no samples.
    const int n = std::max(0, std::min({count, int(time.size()), int(sound.size())}));
    fillColumnPoints(points, time.constData(), sound.constData(), n, columns, flatness);
}

double timeAxisEnd(int count, double samplingRate)
{
    // 400 samples at 40000 Hz end at 10 ms; a negative rate yields 0.
    const double end = (double(count) / samplingRate) * 1000.0;
    return std::isfinite(end) && end >= 0.0 ? end : 0.0;
}
