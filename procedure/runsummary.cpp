#include "runsummary.h"

#include "experimenter/trialrecord.h"

#include <algorithm>

double meanOfLastReversals(const QVector<double> &reversalValues, int nReversals, int count)
{
    const int end = std::min(nReversals, reversalValues.size());
    const int k = std::min(count, end);
    if (k < 1)
        return 0.0;
    double sum = 0.0;
    for (int i = end - k; i < end; ++i)
        sum += reversalValues.at(i);
    return sum / k;
}

double meanReactionTime(const QVector<TrialRecord> &trials)
{
    if (trials.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (const TrialRecord &trial : trials)
        sum += trial.reactionTime;
    return sum / trials.size();
}
