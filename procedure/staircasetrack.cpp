/*
 * Runs one staircase track answer by answer, keeping its records here and the deviant's current
 * value in the shared settings. For each trial, chooseStimPosition draws the interval, answer
 * records the response, countReversal lets the rule judge it and applyStep moves the value. That
 * order matters: answer reads the value before it is stepped, and applyStep relies on the
 * direction, run and reversal count that countReversal leaves. The rule objects do the judging;
 * stepState shows them where the track stands.
 */
#include "staircasetrack.h"

#include "procedure/sessionparameters.h"
#include "runsummary.h"
#include "procedure/randomgenerator.h"
#include "testedquantity.h"
#include "trackrules.h"
#include "transformedupdown.h"
#include "weightedupdown.h"

#include <QtGlobal>

StaircaseTrack::StaircaseTrack(SessionParameters *parameters, RandomGenerator *generator)
    : reversalValues(qMax(0, parameters->nReversals), 0.0), params(parameters), random(generator)
{
    // Builds a rule object for each table entry in table order, because rule() uses the table
    // index to pick from this vector.
    for (int i = 0; i < trackRules().size(); ++i) {
        if (trackRules()[i].weighted)
            rules.emplace_back(new WeightedUpDown(parameters));
        else
            rules.emplace_back(new TransformedUpDown(parameters, i));
    }
}

const TrackRule &StaircaseTrack::rule() const
{
    return *rules[trackRuleInfo(params->rule) ? params->rule : WeightedUpDownRule];
}

StaircaseTrack::~StaircaseTrack() = default;

void StaircaseTrack::reset()
{
    trialCount = 0;
    // One entry per reversal of the run, as many as the settings ask for now.
    reversalValues = QVector<double>(qMax(0, params->nReversals), 0.0);
    reversalCount = 0;
    stepDirection = -1;
    correctRun = 0;
    steps = 0;
    trials.clear();
    stimPosition = 0;
    threshold = 0.0;
    reactionTime = 0.0;
}

int StaircaseTrack::chooseStimPosition()
{
    // 2 + a draw modulo 2: the interval 2 or 3, one value of the shared sequence.
    stimPosition = int(2 + random->next() % 2);
    return stimPosition;
}

bool StaircaseTrack::startTrial()
{
    ++trialCount;
    return !finished();
}

const TrialRecord &StaircaseTrack::answer(int response, double reactionMs)
{
    SessionParameters &p = *params;
    TrialRecord record;
    // Read before any step: the value that was played.
    const TestedQuantity *tested = testedQuantity(p.mainParameter);
    // Without a tested quantity there is no deviant to read, so the record holds 0.
    record.testedValue = tested ? deviantValue(*tested, p) : 0.0;
    record.stimPosition = stimPosition;
    record.response = response;
    record.correct = stimPosition == response;
    record.reactionTime = reactionMs;
    trials.append(record);
    return trials.last();
}

StaircaseState StaircaseTrack::stepState() const
{
    const SessionParameters &p = *params;
    StaircaseState s;
    // Taken from the answers recorded, not from trialCount, which also counts trials that failed.
    const int answered = trials.size();
    const TestedQuantity *tested = testedQuantity(p.mainParameter);
    s.value = tested ? deviantValue(*tested, p) : 0.0;
    s.answered = answered;
    s.lastCorrect = answered > 0 && trials.last().correct;
    s.stepDirection = stepDirection;
    s.correctRun = correctRun;
    s.steps = steps;
    // One entry per reversal counted (an entry not stored counts as a reversal at 0).
    s.reversalValues = reachedReversals();
    while (s.reversalValues.size() < reversalCount)
        s.reversalValues.append(0.0);
    return s;
}

// Call it once after each answer and before applyStep. It rebuilds the state as it stood before
// the last answer, has the rule advance it, and copies the outcome back to the fields.
void StaircaseTrack::countReversal()
{
    const int answered = trials.size();
    if (answered < 1)
        return;
    const TrialRecord &cur = trials.at(answered - 1);
    StaircaseState before;
    before.value = cur.testedValue;
    // The answer being judged is already in trials, so the state before it has one fewer, and its
    // lastCorrect comes from the trial before.
    before.answered = answered - 1;
    before.lastCorrect = answered >= 2 && trials.at(answered - 2).correct;
    before.stepDirection = stepDirection;
    before.correctRun = correctRun;
    before.steps = steps;
    before.reversalValues = reachedReversals();
    const TrackRule &trackRule = rule();
    const StaircaseState next = trackRule.next(before, cur.correct);
    stepDirection = next.stepDirection;
    correctRun = next.correctRun;
    steps = next.steps;
    // The list must also have grown, since the value stored below is its last entry.
    if (trackRule.isReversal(before, cur.correct) && next.reversalValues.size() > before.reversalValues.size()) {
        // One entry per reversal of the run; more if the count was lowered during a run.
        if (reversalCount >= reversalValues.size())
            reversalValues.resize(reversalCount + 1);
        reversalValues[reversalCount] = next.reversalValues.last();
        ++reversalCount;
    }
}

bool StaircaseTrack::finished() const
{
    return rule().isFinished(stepState());
}

bool StaircaseTrack::applyStep()
{
    SessionParameters &p = *params;
    const TestedQuantity *tested = testedQuantity(p.mainParameter);
    if (!tested)
        return false;
    // A correct answer short of the rule's run toward a step down leaves the value where it is.
    if (correctRun == 0)
        setDeviantValue(*tested, p, rule().stepped(deviantValue(*tested, p), stepDirection, reversalCount));
    return true;
}

void StaircaseTrack::computeResults()
{
    threshold = rule().threshold(reversalValues);
    reactionTime = meanReactionTime(trials);
}

QVector<double> StaircaseTrack::reachedReversals() const
{
    // reversalValues is filled with zeros in advance, so only the counted part is real; the bounds
    // keep the count within the vector.
    return reversalValues.mid(0, qBound(0, reversalCount, reversalValues.size()));
}

void StaircaseTrack::recordFailure(const TrialFailure &failure)
{
    // An empty outcome marks a failure as undecided. While one is open, another report is dropped,
    // so there is at most one for settleFailure to close.
    if (failures.isEmpty() || !failures.last().outcome.isEmpty())
        failures.append(failure);
}

bool StaircaseTrack::settleFailure(const QString &outcome)
{
    if (failures.isEmpty() || !failures.last().outcome.isEmpty())
        return false;
    failures.last().outcome = outcome;
    return true;
}
