#pragma once

#include "procedure/staircasestep.h"

#include <QVector>

// A staircase track's rule: from where the track stands and one answer, the value of the next
// trial, whether the answer was a reversal, whether the track is over, and its threshold. Values
// are fractions (the tested quantity's unit); direction is a signed step count.
class TrackRule
{
public:
    virtual ~TrackRule() = default;

    // The state after one answer: the answer counted, a reversal recorded (the value played), and
    // unless the track is now over, the value stepped for the next trial.
    virtual StaircaseState next(const StaircaseState &before, bool correct) const = 0;
    // The value after a step of `direction` from `value`, with `reversals` reversals so far.
    virtual double stepped(double value, int direction, int reversals) const = 0;
    // True when an answer of correctness `correct`, given after `before`, is a reversal.
    virtual bool isReversal(const StaircaseState &before, bool correct) const = 0;
    // True when the track plays no more trials.
    virtual bool isFinished(const StaircaseState &state) const = 0;
    // The track's threshold (fraction) from its reversal values as stored, in order.
    virtual double threshold(const QVector<double> &reversalValues) const = 0;
};
