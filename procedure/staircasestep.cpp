#include "staircasestep.h"

#include "procedure/sessionparameters.h"
#include "testedquantity.h"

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
    return result <= cap ? result : cap;
}

StaircaseRule staircaseRule(const SessionParameters &p)
{
    const TestedQuantity *tested = testedQuantity(p.mainParameter);
    return StaircaseRule{p.stepSizes, p.stepUp, p.stepDown, tested ? tested->cap : 1.0, p.nReversals};
}

StaircaseState nextStaircaseState(const StaircaseRule &rule, const StaircaseState &state, bool correct)
{
    if (state.finished)
        return state;
    StaircaseState next = state;
    next.stepDirection = correct ? rule.stepDown : rule.stepUp;
    if (state.answered >= 1 && state.lastCorrect != correct)
        next.reversalValues.append(state.value);
    next.answered = state.answered + 1;
    next.lastCorrect = correct;
    if (next.reversalValues.size() >= rule.nReversals) {
        next.finished = true;
        return next;
    }
    next.value = steppedValue(rule, state.value, next.stepDirection, next.reversalValues.size());
    return next;
}

double steppedValue(const StaircaseRule &rule, double value, int direction, int reversals)
{
    return steppedValue(value, stepFactor(direction, stepSizeFor(rule.stepSizes, reversals)), rule.cap);
}
