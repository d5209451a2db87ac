/*
 * Turns a sound's samples into the points of a plotted line and puts the time axis into numbers
 * and words. Nothing is kept between calls, and both spans in the title come from timeAxisEnd.
 */
#include "waveformpoints.h"

#include "columnpoints.h"

#include <algorithm>
#include <cmath>

void fillWaveformPoints(QVector<QPointF> &points, const QVector<double> &time, const QVector<double> &sound,
                        int count, int columns, double flatness)
{
    // The outer max turns a negative count into 0, so no index can run outside either vector.
    const int n = std::max(0, std::min({count, int(time.size()), int(sound.size())}));
    fillColumnPoints(points, time.constData(), sound.constData(), n, columns, flatness);
}

double timeAxisEnd(int count, double samplingRate)
{
    // 2205 samples at 44100 Hz end at 50 ms.
    const double end = (double(count) / samplingRate) * 1000.0;
    return std::isfinite(end) && end >= 0.0 ? end : 0.0;
}

namespace {
QString milliseconds(double ms)
{
    QString text = QString::number(ms, 'f', ms < 1.0 ? 3 : 1);
    if (text.contains('.')) {
        // Stops at the point: "600.0" becomes "600." and then "600", its own zeros kept.
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text + " ms";
}
} // namespace

QString waveformTimeTitle(int displayed, int total, double samplingRate)
{
    const QString plain = QStringLiteral("Time (ms)");
    // Written as a negation so that a NaN rate is caught too.
    if (!(samplingRate > 0.0) || !std::isfinite(samplingRate) || total <= 0 || displayed <= 0)
        return plain;
    const double shown = timeAxisEnd(std::min(displayed, total), samplingRate);
    const double whole = timeAxisEnd(total, samplingRate);
    if (displayed >= total)
        return plain + ", all " + milliseconds(whole);
    return plain + ", first " + milliseconds(shown) + " of " + milliseconds(whole);
}
