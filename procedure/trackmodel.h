#pragma once

#include "procedure/staircasestep.h"

#include <QMap>

#include <functional>

// An exact model of a staircase track for a listener who answers each trial correctly with a known
// probability p(value): the probability of every state the track can be in after each trial. It is
// written from the rules' description alone (step counts, runs of correct answers, reversals where
// the track turns, sizes by reversal count, the cap, the end), not from the track's code, so that
// the two may be checked against each other.

// Where a track may stand between two trials. The value is kept as whole dB from the start, or from
// the cap once a step reached the cap (the two lattices meet only there): every step is a whole
// number of dB, so the value is exact however it was reached.
struct TrackModelState
{
    bool fromCap = false;   // the value is the cap stepped by `db`, else the start stepped by `db`
    int db = 0;             // whole dB from the start (any sign) or from the cap (0 or less)
    int reversals = 0;      // reversals reached (at most nReversals; endless: at most the step sizes' count)
    int correctRun = 0;     // correct answers since the last step (below the rule's down)
    int direction = 0;      // sign of the last step: +1 up, -1 down, 0 before the first step
    bool finished = false;  // the last reversal was reached: no more trials, the value is the last played

    bool operator<(const TrackModelState &other) const;
    bool operator==(const TrackModelState &other) const;
};

class TrackModel
{
public:
    // rule: its step sizes (dB, by reversals so far, the last for any count beyond), step counts
    // (stepUp > 0 > stepDown), down (correct answers in a row for one step down), cap (fraction) and
    // nReversals (the end); start: the first trial's value (fraction, more than 0, at most cap);
    // pCorrect: the probability (0 to 1) of a correct answer at a value (fraction). With
    // `endless`, the track never ends, reversals are counted only as far as the step sizes change,
    // and a state whose probability falls below endlessFloor is dropped (its probability added to
    // lost()): the states then stay few however many trials are modelled. Without it, nothing is dropped.
    TrackModel(const StaircaseRule &rule, double start, std::function<double(double)> pCorrect, bool endless = false);

    // The value (fraction) a state stands for.
    double value(const TrackModelState &state) const;
    // The value's level in dB re the start.
    double levelDb(const TrackModelState &state) const;

    // One more trial: every unfinished state answered right with p(value), wrong with 1 − p(value).
    void step();
    // The probability of every state after the trials modelled so far (all in one state before the first).
    const QMap<TrackModelState, double> &distribution() const { return states; }
    int trials() const { return trialCount; }
    // The probability of the states dropped so far (0 unless endless).
    double lost() const { return lostMass; }
    static constexpr double endlessFloor = 1e-16;

    // For each value's level (dB re the start), the probability that the next trial is played there
    // and that its answer is a reversal (that value then being a reversal value); unfinished states only.
    QMap<double, double> playedLevels() const;
    QMap<double, double> reversalLevels() const;

private:
    // The states after one answer from `from`, and whether that answer was a reversal.
    TrackModelState after(const TrackModelState &from, bool correct, bool *reversal) const;

    StaircaseRule rule;
    double start;
    std::function<double(double)> pCorrect;
    bool endless;
    QMap<TrackModelState, double> states;
    int trialCount = 0;
    double lostMass = 0.0;
};
