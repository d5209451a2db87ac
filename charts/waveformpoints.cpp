#include "waveformpoints.h"

#include <algorithm>
#include <cmath>

void fillWaveformPoints(QVector<QPointF> &points, const QVector<double> &time, const QVector<double> &sound,
                        int count)
{
    const int n = std::max(0, std::min({count, int(time.size()), int(sound.size())}));
    points.resize(n);
    if (n == 0)
        return;
    QPointF *out = points.data();
    const double *t = time.constData();
    const double *s = sound.constData();
    for (int i = 0; i < n; ++i)
        out[i] = QPointF(t[i], s[i]);
}

double timeAxisEnd(int count, double samplingRate)
{
    const double end = (double(count) / samplingRate) * 1000.0;
    return std::isfinite(end) && end >= 0.0 ? end : 0.0;
}
