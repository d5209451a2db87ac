#pragma once

#include "procedure/trackrule.h"

struct SessionParameters;

// The weighted up-down rule (staircaseRule(), nextStaircaseState()): one step down after a correct
// answer, two up after a wrong one, a reversal at each change of correctness, the end at the set
// number of reversals, the threshold the mean of the last reversals to calculate. It reads the
// run's settings as they are at each call (the record outlives the rule).
class WeightedUpDown : public TrackRule
{
public:
    explicit WeightedUpDown(const SessionParameters *record);

    StaircaseState next(const StaircaseState &before, bool correct) const override;
    double stepped(double value, int direction, int reversals) const override;
    bool isReversal(const StaircaseState &before, bool correct) const override;
    bool isFinished(const StaircaseState &state) const override;
    double threshold(const QVector<double> &reversalValues) const override;

private:
    const SessionParameters *settings;
};
