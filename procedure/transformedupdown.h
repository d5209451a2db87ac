#pragma once

#include "procedure/trackrule.h"

struct SessionParameters;

// Levitt's transformed up-down rules (staircaseRule(), nextStaircaseState()): one step down after n
// correct answers in a row (2 or 3), one step up after a wrong answer, both of the same size in dB
// (the record's step sizes, by the reversals so far); a reversal where the track turns, the end at
// the set number of reversals, the threshold the mean of the last reversals to calculate. It reads
// the run's settings as they are at each call (the record outlives the rule).
class TransformedUpDown : public TrackRule
{
public:
    // rule: TwoDownOneUpRule or ThreeDownOneUpRule (trackrules.h).
    TransformedUpDown(const SessionParameters *record, int rule);

    StaircaseState next(const StaircaseState &before, bool correct) const override;
    double stepped(double value, int direction, int reversals) const override;
    bool isReversal(const StaircaseState &before, bool correct) const override;
    bool isFinished(const StaircaseState &state) const override;
    double threshold(const QVector<double> &reversalValues) const override;

private:
    const SessionParameters *settings;
    int choice;
};
