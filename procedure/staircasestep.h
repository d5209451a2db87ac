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

// The weighted up-down rule of a run: after a correct answer the tested value goes down one step,
// after a wrong one two steps up (stepDown, stepUp: signed step counts); an answer whose correctness
// differs from the one before is a reversal, and the run ends at nReversals of them.
struct StaircaseRule
{
    QVector<int> stepSizes;   // dB per step, indexed by the number of reversals so far (stepSizeFor)
    int stepUp = 2;
    int stepDown = -1;
    double cap = 1.0;         // the largest value a step may reach (fraction)
    int nReversals = 0;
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
};

// The run's rule as the record sets it, with the cap of its tested quantity (1 for a main parameter
// that names none, whose deviant is never stepped).
StaircaseRule staircaseRule(const SessionParameters &params);

// The value (fraction) after a step of direction (stepUp or stepDown) with reversals so far:
// stepFactor of stepSizeFor, then steppedValue with the rule's cap.
double steppedValue(const StaircaseRule &rule, double value, int direction, int reversals);

// The state after one answer: the answer counted, a reversal recorded (the value that was played),
// and unless the run is now over, value stepped for the next trial. A finished state stays as it is.
StaircaseState nextStaircaseState(const StaircaseRule &rule, const StaircaseState &state, bool correct);
