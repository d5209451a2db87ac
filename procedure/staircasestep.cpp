/*
 * Holds the arithmetic of the up-down staircase as functions without state of their own.
 * staircaseRule gathers a run's settings into a StaircaseRule, and nextStaircaseState takes a
 * state and an answer to the state after it. The step size is looked up by the count of reversals,
 * turned into a linear factor and applied under the cap.
 */
#include "staircasestep.h"

#include "procedure/sessionparameters.h"
#include "testedquantity.h"
#include "trackrules.h"

#include <cmath>

int stepSizeFor(const QVector<int> &stepSizes, int reversalCount)
{
    if (stepSizes.isEmpty())
        return 0;
    if (reversalCount < 0)
        return stepSizes.first();
    if (reversalCount >= stepSizes.size())
        return stepSizes.last();
    return stepSizes.at(reversalCount);
}

double stepFactor(int direction, int stepSize)
{
    const int w = direction * stepSize;   // whole dB
    return std::pow(10.0, w / 20.0);
}

double steppedValue(double value, double factor, double cap)
{
    const double result = value * factor;
    // Any comparison with NaN is false, so the test must be written this way round for NaN to end
    // at the cap.
    return result <= cap ? result : cap;
}

StaircaseRule withTrackRule(StaircaseRule rule, int trackRule)
{
    const TrackRuleInfo *info = trackRuleInfo(trackRule);
    if (!info)
        info = trackRuleInfo(WeightedUpDownRule);
    rule.down = info->down;
    if (!info->weighted) {
        rule.stepUp = 1;
        rule.stepDown = -1;
    }
    return rule;
}

StaircaseRule staircaseRule(const SessionParameters &p, int trackRule)
{
    const TestedQuantity *tested = testedQuantity(p.mainParameter);
    return withTrackRule(StaircaseRule{p.stepSizes, p.stepUp, p.stepDown, tested ? tested->cap : 1.0, p.nReversals},
                         trackRule);
}

StaircaseRule staircaseRule(const SessionParameters &p)
{
    return staircaseRule(p, p.rule);
}

StaircaseState nextStaircaseState(const StaircaseRule &rule, const StaircaseState &state, bool correct)
{
    if (state.finished)
        return state;
    StaircaseState next = state;
    next.answered = state.answered + 1;
    next.lastCorrect = correct;
    next.correctRun = correct ? state.correctRun + 1 : 0;
    // A wrong answer steps at once; a correct one only when it completes the run.
    const int step = !correct ? rule.stepUp : next.correctRun >= rule.down ? rule.stepDown : 0;
    if (step != 0) {
        // The track turns: a reversal at the value played (the first step turns nothing).
        if (state.steps > 0 && (step > 0) != (state.stepDirection > 0))
            next.reversalValues.append(state.value);
        next.stepDirection = step;
        next.steps = state.steps + 1;
        next.correctRun = 0;
    }
    // Checked before stepping, so a finished state keeps the value last played.
    if (next.reversalValues.size() >= rule.nReversals) {
        next.finished = true;
        return next;
    }
    // The count includes a reversal made by this very answer, so with sizes 2, 2, 1 the second
    // reversal is already followed by the 1 dB step.
    if (step != 0)
        next.value = steppedValue(rule, state.value, step, next.reversalValues.size());
    return next;
}

double steppedValue(const StaircaseRule &rule, double value, int direction, int reversals)
{
    return steppedValue(value, stepFactor(direction, stepSizeFor(rule.stepSizes, reversals)), rule.cap);
}
