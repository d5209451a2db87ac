#pragma once

#include <QVector>

struct TrialRecord;

// Mean of the last `count` of the first `nReversals` reversal values (a fraction, the unit of the
// tested value). Only entries that exist are read; 0.0 when no value is averaged (count < 1).
double meanOfLastReversals(const QVector<double> &reversalValues, int nReversals, int count);

// Mean reaction time of the trials in ms; 0.0 when there are none.
double meanReactionTime(const QVector<TrialRecord> &trials);
