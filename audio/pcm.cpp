#include "pcm.h"

#include <QtEndian>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

QByteArray float32LittleEndian(const QVector<double> &samples, int count)
{
    const int n = count < 0 ? 0 : (count > samples.size() ? samples.size() : count);
    QByteArray bytes(4 * n, Qt::Uninitialized);
    uchar *out = reinterpret_cast<uchar *>(bytes.data());
    for (int i = 0; i < n; ++i) {
        const double x = samples[i];
        // The double-to-float conversion is only defined inside the float range.
        const float f = (std::isfinite(x) && std::fabs(x) <= double(FLT_MAX)) ? float(x) : 0.0f;
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        qToLittleEndian(bits, out + 4 * i);
    }
    return bytes;
}

int playbackSampleRate(double samplingRate)
{
    if (!(samplingRate >= 1.0 && samplingRate <= double(INT_MAX)))
        return 0;
    return int(samplingRate);
}

int soundDurationMs(qint64 sampleCount, int sampleRate)
{
    if (sampleCount <= 0 || sampleRate <= 0)
        return 0;
    const qint64 ms = (sampleCount * 1000 + sampleRate - 1) / sampleRate;
    return ms > INT_MAX ? INT_MAX : int(ms);
}
