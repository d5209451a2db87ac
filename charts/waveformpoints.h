#pragma once

#include <QPointF>
#include <QVector>

// Fills points, in place, with (time[i] in ms, sound[i]) for i = 0 .. count − 1, count limited to
// 0 .. the samples that exist in both vectors.
void fillWaveformPoints(QVector<QPointF> &points, const QVector<double> &time, const QVector<double> &sound,
                        int count);

// End in ms of the time axis of count displayed samples at samplingRate Hz: (count / samplingRate)
// × 1000, or 0 when that is not a finite number of at least 0 (a rate of 0 makes 0 / 0).
double timeAxisEnd(int count, double samplingRate);
