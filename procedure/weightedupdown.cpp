/*
 * Fits the shared staircase functions to the TrackRule interface with the weighted rule fixed, and
 * tells a reversal from the previous answer alone.
 */
#include "weightedupdown.h"

#include "procedure/sessionparameters.h"
#include "runsummary.h"
#include "trackrules.h"

WeightedUpDown::WeightedUpDown(const SessionParameters *record) : settings(record) {}

StaircaseState WeightedUpDown::next(const StaircaseState &before, bool correct) const
{
    return nextStaircaseState(staircaseRule(*settings, WeightedUpDownRule), before, correct);
}

double WeightedUpDown::stepped(double value, int direction, int reversals) const
{
    return steppedValue(staircaseRule(*settings, WeightedUpDownRule), value, direction, reversals);
}

bool WeightedUpDown::isReversal(const StaircaseState &before, bool correct) const
{
    // One right answer is enough to step down, so right then wrong, or wrong then right, turns the
    // track. The first answer has none before it and is no reversal.
    return !before.finished && before.answered >= 1 && before.lastCorrect != correct;
}

bool WeightedUpDown::isFinished(const StaircaseState &state) const
{
    return state.finished || state.reversalValues.size() >= settings->nReversals;
}

double WeightedUpDown::threshold(const QVector<double> &reversalValues) const
{
    return meanOfLastReversals(reversalValues, settings->nReversals, settings->nReversalsToCalc);
}
