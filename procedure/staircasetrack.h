#pragma once

#include "procedure/runrecord.h"
#include "procedure/staircasestep.h"

#include <QVector>

#include <memory>

class RandomGenerator;
class TrackRule;
struct SessionParameters;
struct TrialRecord;

// One staircase track: its rule, its records and its generator, stepped answer by answer with no
// window. The records are the run's record (SessionParameters: trials, reversal values and count,
// step direction, deviant interval, trial count, threshold and mean reaction time) and the trials
// whose sound failed; the generator is the run's, shared with the noise of the sounds, so every
// draw stays in the order the run makes it.
class StaircaseTrack
{
public:
    // record and generator outlive the track; the rule is the weighted up-down on the record's settings.
    StaircaseTrack(SessionParameters *record, RandomGenerator *generator);
    ~StaircaseTrack();
    StaircaseTrack(const StaircaseTrack &) = delete;
    StaircaseTrack &operator=(const StaircaseTrack &) = delete;

    SessionParameters &record() const { return *params; }
    RandomGenerator &generator() const { return *random; }
    const TrackRule &rule() const { return *trackRule; }

    // The records of a new run: no trials, reversals, failures, deviant interval or results.
    void reset();
    // The deviant's interval of the next trial, 2 or 3, drawn from the generator (one draw).
    int chooseStimPosition();
    // A trial starts: counted (a trial that fails is recorded under its own number); true when it
    // is to be played, false once the track is finished.
    bool startTrial();
    // The listener chose `response` (1 to 4) after reactionTime ms: the trial is recorded with the
    // value the deviant had (the value played) and its deviant interval.
    const TrialRecord &answer(int response, double reactionTime);
    // The last answer's step direction and, on a change of correctness, its reversal.
    void countReversal();
    // True when the track has reached its last reversal.
    bool finished() const;
    // The deviant's tested value stepped as the last answer says; false (nothing stepped) when the
    // main parameter names no tested quantity.
    bool applyStep();
    // Threshold (fraction) and mean reaction time (ms) into the record.
    void computeResults();
    // The value of each reversal reached, in order.
    QVector<double> reversalValues() const;
    // Where the track stands before its next answer, as the rule sees it.
    StaircaseState stepState() const;
    // A trial whose sound failed: recorded unless the last failure is still undecided.
    void recordFailure(const TrialFailure &failure);
    // The last failure's outcome, once decided; false when there is none undecided.
    bool settleFailure(const QString &outcome);

    QVector<TrialFailure> failures;   // the trials whose sound failed, in order; never scored

private:
    SessionParameters *params;
    RandomGenerator *random;
    std::unique_ptr<TrackRule> trackRule;
};
