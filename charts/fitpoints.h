#pragma once

#include <QPointF>
#include <QString>
#include <QVector>

struct PsychometricFit;
struct TrialRecord;

// What the fit chart draws after a run, in the tested value's shown unit (Hz or %): every number
// finite, every value above 0 (the value axis is logarithmic).
struct FitChartData
{
    QVector<QPointF> observed;   // (value, proportion correct 0..1) at each tested value, ascending
    QVector<int> trials;         // the trials behind each point, in the same order
    QVector<QPointF> curve;      // the fitted proportion correct at kFitCurvePoints values log-spaced
                                 // over [low, high]; empty without a fit
    bool hasFit = false;
    double threshold = 0.0;      // at targetP, with its 95 % interval [ciLow, ciHigh]; 0 without a fit
    double ciLow = 0.0;
    double ciHigh = 0.0;
    double targetP = 0.0;
    double low = 1.0;            // the value axis: the points, threshold and interval, a factor 1.25 wider
    double high = 10.0;          // each way; 1 to 10 when there is nothing to show
    QString title;               // the threshold and its interval, or why there is no fit
};

constexpr int kFitCurvePoints = 120;

// The chart's data of a run's trials (fractions, as recorded) and their fit (fractions), shown x scale
// (Hz or % per unit fraction, > 0) in unit ("Hz" or "%").
FitChartData fitChartData(const QVector<TrialRecord> &trials, const PsychometricFit &fit, double scale,
                          const QString &unit);

// Marker diameter in pixels of a point of `trials` trials: 6 + 3 sqrt(trials), at most 30.
double fitMarkerSize(int trials);
