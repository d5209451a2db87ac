#pragma once

#include <QVector>

struct TrialRecord;

// The last `count` of the first `nReversals` reversal values (fractions), in order: the values the
// threshold averages. Only entries that exist are taken; empty when count < 1.
QVector<double> reversalsUsed(const QVector<double> &reversalValues, int nReversals, int count);

// Mean of reversalsUsed() (a fraction, the unit of the tested value); 0.0 when it is empty.
double meanOfLastReversals(const QVector<double> &reversalValues, int nReversals, int count);

// Mean reaction time of the trials in ms; 0.0 when there are none.
double meanReactionTime(const QVector<TrialRecord> &trials);

// What a finished run reports, live or replayed from its journal: its threshold (meanOfLastReversals,
// a fraction) and the mean reaction time of its trials (ms).
void summarizeRun(const QVector<double> &reversalValues, int nReversals, int nReversalsToCalc,
                  const QVector<TrialRecord> &trials, double *threshold, double *reactionTime);
