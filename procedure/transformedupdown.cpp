/*
 * Fits the shared staircase functions to the TrackRule interface for the rule index given at
 * construction, building the StaircaseRule anew for each step.
 */
#include "transformedupdown.h"

#include "procedure/sessionparameters.h"
#include "runsummary.h"

TransformedUpDown::TransformedUpDown(const SessionParameters *record, int rule) : settings(record), choice(rule) {}

StaircaseState TransformedUpDown::next(const StaircaseState &before, bool correct) const
{
    return nextStaircaseState(staircaseRule(*settings, choice), before, correct);
}

double TransformedUpDown::stepped(double value, int direction, int reversals) const
{
    return steppedValue(staircaseRule(*settings, choice), value, direction, reversals);
}

bool TransformedUpDown::isReversal(const StaircaseState &before, bool correct) const
{
    // A change of correctness is not enough here: with 2 down, a right answer after a wrong one
    // does not step yet. The answer is therefore tried with next(), and a reversal is a list of
    // reversal values that grew.
    return !before.finished && next(before, correct).reversalValues.size() > before.reversalValues.size();
}

bool TransformedUpDown::isFinished(const StaircaseState &state) const
{
    return state.finished || state.reversalValues.size() >= settings->nReversals;
}

double TransformedUpDown::threshold(const QVector<double> &reversalValues) const
{
    return meanOfLastReversals(reversalValues, settings->nReversals, settings->nReversalsToCalc);
}
