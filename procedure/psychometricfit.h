#pragma once

#include <QString>
#include <QVector>

struct TrialRecord;

// The psychometric function fitted to a run's answers: proportion correct at tested value v (> 0,
// any unit; the threshold comes out in the same one) is
//   psi(v) = g + (1 - g - lapse) / (1 + exp(-slope * (ln v - m)))
// with the guess rate g = 0.5 (a choice between the two intervals that may hold the deviant), a
// logistic of the natural log of the value, the lapse rate bounded to 0..kFitLapseMax and fitted, and
// m placed so that psi(threshold) = targetP. slope: the logistic's rate per unit of ln v (a value e
// times larger adds slope to the logistic's argument), 1/ln-unit.
constexpr double kFitGuessRate = 0.5;
constexpr double kFitLapseMax = 0.06;
constexpr double kFitSlopeMin = 1.0;    // 1/ln-unit: 25 to 75 % of the rise over a factor 9 of the value;
                                        // flatter is no fit ("too flat")
constexpr double kFitSlopeMax = 10.0;   // 1/ln-unit: the same rise over 1.9 dB (a factor 1.25)
// The profile deviance 2 (LLmax - LLprofile) that bounds the 95 % interval. Over the 25 to 40 trials of
// a staircase run (and still over 180), with slope and lapse fitted beside the threshold, the deviance
// of the true threshold is not chi-square (1) distributed: its 95th percentile came out at 5.7 to 6.4
// in simulated runs (tools/study.cpp --fit) where the chi-square quantile 3.84 covered 85 to 89 %.
constexpr double kFitDevianceLimit = 6.0;
constexpr int kFitMinTrials = 10;

// The names the parameters file records: the fitted family and how the interval is found.
QString fitFunctionName();   // "logistic of ln value"
QString fitMethodName();     // "maximum likelihood, profile likelihood interval at deviance 6.0"

// The answers at one tested value.
struct StimulusLevel
{
    double value = 0.0;   // > 0, finite
    int trials = 0;       // >= 1
    int correct = 0;      // 0..trials
};

// The trials grouped by tested value (equal as stored), ascending; trials whose value is not a
// finite number above 0 are left out.
QVector<StimulusLevel> stimulusLevels(const QVector<TrialRecord> &trials);

// One psychometric function of the family above.
struct PsychometricCurve
{
    double threshold = 1.0;   // value at which psi = targetP, > 0
    double slope = 1.0;       // 1/ln-unit, > 0
    double lapse = 0.0;       // 0..kFitLapseMax
    double targetP = 2.0 / 3.0;   // (g, 1 - lapse)
};

// psi(value) of the curve, in (g, 1 - lapse]; g for a value that is not a number above 0.
double curveProportion(const PsychometricCurve &curve, double value);
// The value (> 0) at which psi = p; 0 when p lies outside (g, 1 - lapse).
double curveValueAt(const PsychometricCurve &curve, double p);

// A run's fit. Every number is finite: when fitted is false they are 0 and reason says why
// (too few trials, one value only, every answer correct or none, the threshold or its interval
// beyond what the tested values can tell, too flat).
struct PsychometricFit
{
    bool fitted = false;
    QString reason;
    double threshold = 0.0;     // value at targetP, the unit of the tested values
    double threshold75 = 0.0;   // value at 75 % correct
    double ciLow = 0.0;         // 95 % profile-likelihood interval of threshold
    double ciHigh = 0.0;
    double slope = 0.0;         // 1/ln-unit
    double lapse = 0.0;         // 0..kFitLapseMax
    double targetP = 0.0;
    int trials = 0;             // answered trials with a value above 0 (those fitted)
    double logLikelihood = 0.0; // at the estimate, natural log
};

// The maximum-likelihood fit at target proportion targetP (in (g, 1 - kFitLapseMax)) and its
// interval: the thresholds whose profile deviance 2 (LLmax - LLprofile) stays within kFitDevianceLimit.
PsychometricFit fitPsychometric(const QVector<StimulusLevel> &levels, double targetP);
PsychometricFit fitPsychometric(const QVector<TrialRecord> &trials, double targetP);

// The largest log likelihood over slope and lapse (within their bounds) with the threshold fixed
// at threshold (> 0): the profile whose deviance from the fit's maximum bounds the interval.
double profileLogLikelihood(const QVector<StimulusLevel> &levels, double targetP, double threshold);

// Log likelihood (natural log) of the answers under curve; finite for every curve of the family.
double curveLogLikelihood(const QVector<StimulusLevel> &levels, const PsychometricCurve &curve);
