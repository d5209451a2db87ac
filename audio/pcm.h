#pragma once

#include <QByteArray>
#include <QVector>

// Pure helpers of the playback path: the PCM bytes of a sound and the numbers of its format.

// The first `count` samples as 32-bit IEEE 754 floats, little-endian, no header: 4 bytes per
// sample, each the nearest single-precision value, no scaling or clipping. `count` is limited to
// 0..samples.size(), so nothing beyond the vector is read. A sample that is not a finite number
// within the float range (NaN, infinity, |x| > FLT_MAX) becomes 0, so it cannot reach the device.
QByteArray float32LittleEndian(const QVector<double> &samples, int count);

// The sample rate of the playback format: `samplingRate` (Hz) truncated toward zero to an int;
// 0 (an invalid format) when it is not a finite number from 1 to INT_MAX.
int playbackSampleRate(double samplingRate);

// Duration in whole milliseconds, rounded up, of `sampleCount` samples at `sampleRate` Hz;
// 0 when either is not positive.
int soundDurationMs(qint64 sampleCount, int sampleRate);
