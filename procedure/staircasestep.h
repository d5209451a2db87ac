#pragma once

#include <QVector>

struct SessionParameters;

// Step size in dB for the given reversal count: the entry at that index, the last entry for any
// count beyond the end (so a run may have any number of reversals), 0 when there are no entries.
int stepSizeFor(const QVector<int> &stepSizes, int reversalCount);

// Linear factor of a step of direction x size dB: 10^(direction * size / 20).
double stepFactor(int direction, int stepSize);

// value x factor, limited to at most cap; a result that is not a number also becomes cap.
double steppedValue(double value, double factor, double cap);

// The up-down rule of a run: after `down` correct answers in a row the tested value goes down
// (stepDown, a signed step count), after a wrong answer up (stepUp); a step in the other direction
// than the step before is a reversal, and the run ends at nReversals of them. With down = 1 (the
// weighted up-down: one step down, two up) every answer steps, so every change of correctness is a
// reversal.
struct StaircaseRule
{
    QVector<int> stepSizes;   // dB per step, indexed by the number of reversals so far (stepSizeFor)
    int stepUp = 2;
    int stepDown = -1;
    double cap = 1.0;         // the largest value a step may reach (fraction)
    int nReversals = 0;
    int down = 1;             // correct answers in a row for one step down (1 or more)
};

// Where a run stands between two answers.
struct StaircaseState
{
    double value = 0.0;              // tested value (fraction) of the trial being answered
    int answered = 0;                // answers so far
    bool lastCorrect = false;        // the last answer's correctness (meaningful when answered > 0)
    int stepDirection = -1;          // the last step's signed count (stepUp or stepDown)
    QVector<double> reversalValues;  // the tested value of every reversal so far, in order
    bool finished = false;           // the last answer made the set number of reversals: no more trials
    int correctRun = 0;              // correct answers since the last step (below the rule's down)
    int steps = 0;                   // steps made so far (0: the track has no direction yet)
};

// The step counts and run of correct answers of `trackRule` (TrackRuleChoice, trackrules.h; an index
// outside the table is the weighted up-down) on `rule`: the weighted rule keeps rule's stepUp and
// stepDown, the transformed rules step +1 and -1 (equal steps in dB).
StaircaseRule withTrackRule(StaircaseRule rule, int trackRule);

// The rule `trackRule` on the record's steps and reversals, with the cap of its tested quantity (1
// for a main parameter that names none, whose deviant is never stepped).
StaircaseRule staircaseRule(const SessionParameters &params, int trackRule);

// The run's own rule, the one the record chooses (its `rule`).
StaircaseRule staircaseRule(const SessionParameters &params);

// The value (fraction) after a step of direction (stepUp or stepDown) with reversals so far:
// stepFactor of stepSizeFor, then steppedValue with the rule's cap.
double steppedValue(const StaircaseRule &rule, double value, int direction, int reversals);

// The state after one answer: the answer counted, a step when the rule makes one, a reversal recorded
// (the value that was played), and unless the run is now over, value stepped for the next trial (it
// stays when the answer made no step). A finished state stays as it is.
StaircaseState nextStaircaseState(const StaircaseRule &rule, const StaircaseState &state, bool correct);
