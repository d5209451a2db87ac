/*
 * Computes a run's threshold, averaged over its last reversals, and its mean reaction time.
 * reversalsUsed alone picks the reversals; summarizeRun writes both figures through its pointers,
 * which must not be null.
 */
#include "runsummary.h"

#include "procedure/trialrecord.h"

#include <algorithm>

QVector<double> reversalsUsed(const QVector<double> &reversalValues, int nReversals, int count)
{
    // With 8 values, nReversals 6 and count 4, end is 6 and k is 4: the third to sixth values are
    // taken.
    const int end = std::max(0, std::min(nReversals, reversalValues.size()));
    const int k = std::min(count, end);
    if (k < 1)
        return QVector<double>();
    return reversalValues.mid(end - k, k);
}

double meanOfLastReversals(const QVector<double> &reversalValues, int nReversals, int count)
{
    const QVector<double> used = reversalsUsed(reversalValues, nReversals, count);
    if (used.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (double value : used)
        sum += value;
    return sum / used.size();
}

void summarizeRun(const QVector<double> &reversalValues, int nReversals, int nReversalsToCalc,
                  const QVector<TrialRecord> &trials, double *threshold, double *reactionTime)
{
    *threshold = meanOfLastReversals(reversalValues, nReversals, nReversalsToCalc);
    *reactionTime = meanReactionTime(trials);
}

double meanReactionTime(const QVector<TrialRecord> &trials)
{
    // Without this, no trials would divide 0.0 by 0 and give NaN.
    if (trials.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (const TrialRecord &trial : trials)
        sum += trial.reactionTime;
    return sum / trials.size();
}
