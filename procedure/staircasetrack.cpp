#include "staircasetrack.h"

#include "procedure/sessionparameters.h"
#include "runsummary.h"
#include "procedure/randomgenerator.h"
#include "testedquantity.h"
#include "weightedupdown.h"

#include <QtGlobal>

StaircaseTrack::StaircaseTrack(SessionParameters *record, RandomGenerator *generator)
    : params(record), random(generator), trackRule(new WeightedUpDown(record))
{
}

StaircaseTrack::~StaircaseTrack() = default;

void StaircaseTrack::reset()
{
    SessionParameters &p = *params;
    p.trialCount = 0;
    p.reversalValues.fill(0.0);
    p.reversalCount = 0;
    p.trials.clear();
    p.stimPosition = 0;
    p.threshold = 0.0;
    p.reactionTime = 0.0;
}

int StaircaseTrack::chooseStimPosition()
{
    // 2 + a draw modulo 2: the interval 2 or 3, one value of the shared sequence.
    params->stimPosition = int(2 + random->next() % 2);
    return params->stimPosition;
}

bool StaircaseTrack::startTrial()
{
    ++params->trialCount;
    return !finished();
}

const TrialRecord &StaircaseTrack::answer(int response, double reactionTime)
{
    SessionParameters &p = *params;
    TrialRecord record;
    // Read before any step: the value that was played.
    const TestedQuantity *tested = testedQuantity(p.mainParameter);
    record.testedValue = tested ? deviantValue(*tested, p) : 0.0;
    record.stimPosition = p.stimPosition;
    record.response = response;
    record.correct = p.stimPosition == response;
    record.reactionTime = reactionTime;
    p.trials.append(record);
    return p.trials.last();
}

StaircaseState StaircaseTrack::stepState() const
{
    const SessionParameters &p = *params;
    StaircaseState s;
    const int answered = p.trials.size();
    const TestedQuantity *tested = testedQuantity(p.mainParameter);
    s.value = tested ? deviantValue(*tested, p) : 0.0;
    s.answered = answered;
    s.lastCorrect = answered > 0 && p.trials.last().correct;
    s.stepDirection = p.stepDirection;
    // One entry per reversal counted (an entry not stored counts as a reversal at 0).
    s.reversalValues = reversalValues();
    while (s.reversalValues.size() < p.reversalCount)
        s.reversalValues.append(0.0);
    return s;
}

void StaircaseTrack::countReversal()
{
    SessionParameters &p = *params;
    const int answered = p.trials.size();
    if (answered < 1)
        return;
    const TrialRecord &cur = p.trials.at(answered - 1);
    StaircaseState before;
    before.value = cur.testedValue;
    before.answered = answered - 1;
    before.lastCorrect = answered >= 2 && p.trials.at(answered - 2).correct;
    before.stepDirection = p.stepDirection;
    before.reversalValues = reversalValues();
    const StaircaseState next = trackRule->next(before, cur.correct);
    p.stepDirection = next.stepDirection;
    if (trackRule->isReversal(before, cur.correct) && next.reversalValues.size() > before.reversalValues.size()) {
        // One entry per reversal of the run; more if the count was lowered during a run.
        if (p.reversalCount >= p.reversalValues.size())
            p.reversalValues.resize(p.reversalCount + 1);
        p.reversalValues[p.reversalCount] = next.reversalValues.last();
        ++p.reversalCount;
    }
}

bool StaircaseTrack::finished() const
{
    return trackRule->isFinished(stepState());
}

bool StaircaseTrack::applyStep()
{
    SessionParameters &p = *params;
    const TestedQuantity *tested = testedQuantity(p.mainParameter);
    if (!tested)
        return false;
    setDeviantValue(*tested, p, trackRule->stepped(deviantValue(*tested, p), p.stepDirection, p.reversalCount));
    return true;
}

void StaircaseTrack::computeResults()
{
    params->threshold = trackRule->threshold(params->reversalValues);
    params->reactionTime = meanReactionTime(params->trials);
}

QVector<double> StaircaseTrack::reversalValues() const
{
    return params->reversalValues.mid(0, qBound(0, params->reversalCount, params->reversalValues.size()));
}

void StaircaseTrack::recordFailure(const TrialFailure &failure)
{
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
