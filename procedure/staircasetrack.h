#pragma once

#include "procedure/runrecord.h"
#include "procedure/staircasestep.h"
#include "procedure/trialrecord.h"

#include <QVector>

#include <memory>
#include <vector>

class RandomGenerator;
class TrackRule;
struct SessionParameters;

// One staircase track: its rule, its records and its generator, stepped answer by answer with no
// window. It reads its settings (the rule's steps and reversals, the tested quantity) from the run's
// record and writes there only the deviant's tested value, which the sounds are made from; its own
// records are the trials, reversals, failures, the next deviant interval and the results. The
// generator is the run's, shared with the noise of the sounds, so every draw stays in the order the
// run makes it.
class StaircaseTrack
{
public:
    // parameters and generator outlive the track; the rule is the one those settings choose (their
    // `rule`, read at each call: the weighted up-down for an index outside trackRules()).
    StaircaseTrack(SessionParameters *parameters, RandomGenerator *generator);
    ~StaircaseTrack();
    StaircaseTrack(const StaircaseTrack &) = delete;
    StaircaseTrack &operator=(const StaircaseTrack &) = delete;

    SessionParameters &settings() const { return *params; }
    RandomGenerator &generator() const { return *random; }
    const TrackRule &rule() const;

    // The records of a new run: no trials, reversals, failures, deviant interval or results.
    void reset();
    // The deviant's interval of the next trial, 2 or 3, drawn from the generator (one draw).
    int chooseStimPosition();
    // A trial starts: counted (a trial that fails is recorded under its own number); true when it
    // is to be played, false once the track is finished.
    bool startTrial();
    // The listener chose `response` (1 to 4) after reactionMs ms: the trial is recorded with the
    // value the deviant had (the value played) and its deviant interval.
    const TrialRecord &answer(int response, double reactionMs);
    // The last answer counted by the rule: its step direction when it made a step and, where the
    // track turned, its reversal.
    void countReversal();
    // True when the track has reached its last reversal.
    bool finished() const;
    // The deviant's tested value stepped as the last answer says (left as it is when that answer made
    // no step); false (nothing stepped) when the main parameter names no tested quantity.
    bool applyStep();
    // Threshold (fraction) and mean reaction time (ms) of the trials answered.
    void computeResults();
    // The value of each reversal reached, in order.
    QVector<double> reachedReversals() const;
    // Where the track stands before its next answer, as the rule sees it.
    StaircaseState stepState() const;
    // A trial whose sound failed: recorded unless the last failure is still undecided.
    void recordFailure(const TrialFailure &failure);
    // The last failure's outcome, once decided; false when there is none undecided.
    bool settleFailure(const QString &outcome);

    int trialCount = 0;                // trials started in the run, a failed one included
    QVector<TrialRecord> trials;       // the trials answered, in order
    QVector<double> reversalValues;    // fractions, one entry per reversal of the run (zero until reached)
    int reversalCount = 0;             // reversals reached
    int stepDirection = -1;            // the last step's signed count (the rule's step up or down)
    int correctRun = 0;                // correct answers since the last step (0: the last answer stepped)
    int steps = 0;                     // steps made (0: no direction yet, so no reversal)
    int stimPosition = 0;              // the deviant's interval (2 or 3) of the trial drawn last; 0 before
    double threshold = 0.0;            // fraction, once computed
    double reactionTime = 0.0;         // ms, the trials' mean, once computed
    QVector<TrialFailure> failures;    // the trials whose sound failed, in order; never scored

private:
    SessionParameters *params;
    RandomGenerator *random;
    std::vector<std::unique_ptr<TrackRule>> rules;   // one per rule of trackRules(), by its index
};
