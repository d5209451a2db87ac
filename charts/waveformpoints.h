#pragma once

#include <QPointF>
#include <QString>
#include <QVector>

// Fills points, in place, with the line through (time[i] in ms, sound[i]) for i = 0 .. count − 1,
// count limited to 0 .. the samples that exist in both vectors, as a plot `columns` pixels wide
// draws it (fillColumnPoints: every sample, or each column's lowest and highest one, flat stretches
// within `flatness` as one stroke).
void fillWaveformPoints(QVector<QPointF> &points, const QVector<double> &time, const QVector<double> &sound,
                        int count, int columns, double flatness = 0.0);

// End in ms of the time axis of count displayed samples at samplingRate Hz: (count / samplingRate)
// × 1000, or 0 when that is not a finite number of at least 0 (a rate of 0 makes 0 / 0).
double timeAxisEnd(int count, double samplingRate);

// Title of a waveform's time axis with the span it shows: "Time (ms), first 50 ms of 600 ms" when
// the displayed samples are fewer than the sound's, "Time (ms), all 40 ms" when they are all of
// them, and "Time (ms)" alone for no samples or a rate that is no positive finite number. Spans
// in ms, to 0.1 ms (to 0.001 ms below 1 ms), trailing zeros dropped.
QString waveformTimeTitle(int displayed, int total, double samplingRate);
