/*
 * Runs several staircases within one run and decides which plays each trial. A trial goes from
 * drawNext() through startCurrentTrack() to answer(), which records the response, counts the
 * reversal and steps the deviant. The list of draws is the shared thread: its last entry names the
 * current track, and trials() walks it to put the separate records back in order. While a track is
 * swapped in, its live record sits in the caller's staircase and settings, so code here reaches it
 * through staircaseOf() and parametersOf(). restore() repeats the same draws and steps from a
 * journal's trials.
 */
#include "interleavedtracks.h"

#include "procedure/experiment.h"
#include "procedure/journal.h"
#include "procedure/randomgenerator.h"
#include "procedure/runrecord.h"
#include "procedure/runsummary.h"
#include "procedure/testedquantity.h"
#include "procedure/trialrecord.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

std::uint32_t trackDrawSeed(std::uint32_t runSeed)
{
    // Any fixed bijection of the run's seed: another point of the generator's one cycle.
    return runSeed ^ 0x9E3779B9u;
}

void swapStaircaseRecords(StaircaseTrack &a, StaircaseTrack &b)
{
    // Exchanged member by member, not as whole objects, since each staircase was constructed on
    // the address of its own settings and has to go on stepping those.
    std::swap(a.trialCount, b.trialCount);
    std::swap(a.trials, b.trials);
    std::swap(a.reversalValues, b.reversalValues);
    std::swap(a.reversalCount, b.reversalCount);
    std::swap(a.stepDirection, b.stepDirection);
    std::swap(a.correctRun, b.correctRun);
    std::swap(a.steps, b.steps);
    std::swap(a.stimPosition, b.stimPosition);
    std::swap(a.threshold, b.threshold);
    std::swap(a.reactionTime, b.reactionTime);
}

StaircaseTrack &InterleavedTracks::staircaseOf(int index)
{
    return index == swapped ? *working : *track(index).staircase;
}

const StaircaseTrack &InterleavedTracks::staircaseOf(int index) const
{
    return index == swapped ? *working : *track(index).staircase;
}

SessionParameters &InterleavedTracks::parametersOf(int index)
{
    return index == swapped ? *workingParameters : track(index).parameters;
}

const SessionParameters &InterleavedTracks::parametersOf(int index) const
{
    return index == swapped ? *workingParameters : track(index).parameters;
}

void InterleavedTracks::swapIn(int index, StaircaseTrack *track, SessionParameters *parameters)
{
    swapOut();
    // Checked after the swap out, so an index out of range still leaves no track swapped in.
    if (index < 0 || index >= count())
        return;
    swapped = index;
    working = track;
    workingParameters = parameters;
    // These go to the track itself, not through staircaseOf(), which by now already returns the
    // working staircase.
    swapStaircaseRecords(*working, *this->track(index).staircase);
    std::swap(*workingParameters, this->track(index).parameters);
}

void InterleavedTracks::swapOut()
{
    if (swapped < 0)
        return;
    // The same exchange made a second time undoes the first, giving both sides back their own
    // records with whatever the trial added.
    swapStaircaseRecords(*working, *track(swapped).staircase);
    std::swap(*workingParameters, track(swapped).parameters);
    swapped = -1;
    working = nullptr;
    workingParameters = nullptr;
}

void InterleavedTracks::removeTracks()
{
    // Done before the tracks are destroyed, else the caller's own record, parked in the track,
    // would go with them.
    swapOut();
    tracks.clear();
    draws.clear();
    drawState = 0;
}

void InterleavedTracks::addTrack(const QString &condition, const QJsonObject &panel,
                                 const SessionParameters &parameters, RandomGenerator *generator)
{
    auto track = std::make_unique<InterleavedTrack>();
    track->condition = condition;
    track->panel = panel;
    track->parameters = parameters;
    // The staircase gets the address of the settings inside the heap-held track, which stays the
    // same when the vector grows.
    track->staircase = std::make_unique<StaircaseTrack>(&track->parameters, generator);
    tracks.push_back(std::move(track));
}

void InterleavedTracks::start(std::uint32_t runSeed)
{
    // Puts the records back first, so that the resets below reach the tracks' records and not the
    // caller's parked one.
    swapOut();
    for (auto &track : tracks)
        track->staircase->reset();
    draws.clear();
    drawState = trackDrawSeed(runSeed);
}

QVector<int> InterleavedTracks::unfinished() const
{
    QVector<int> open;
    for (int i = 0; i < count(); ++i) {
        if (!staircaseOf(i).finished())
            open << i;
    }
    return open;
}

bool InterleavedTracks::allTracksFinished() const
{
    // With no tracks the unfinished list is empty too, hence the count.
    return count() > 0 && unfinished().isEmpty();
}

int InterleavedTracks::drawNext()
{
    const QVector<int> open = unfinished();
    if (open.isEmpty())
        return -1;
    // A local generator carries on from drawState, so drawing a track takes no number from the
    // run's generator.
    RandomGenerator generator;
    generator.restoreState(drawState);
    // A draw at or above the largest multiple of the open tracks' number is drawn again, so that
    // every open track is equally likely.
    const int span = open.size();
    // Were there ten values and three open tracks, the limit would be 9: a 9 is drawn again, and 0
    // to 8 give each track three chances.
    const int limit = (RandomGenerator::maxValue + 1) / span * span;
    int draw = generator.next();
    while (draw >= limit)
        draw = generator.next();
    drawState = generator.currentState();
    // The remainder picks a place in the open list, not a track number: with tracks 0 and 2 open,
    // a draw of 5 gives place 1, track 2.
    draws << open.at(draw % span);
    return draws.last();
}

bool InterleavedTracks::startCurrentTrack()
{
    return current() >= 0 && staircaseOf(current()).startTrial();
}

const TrialRecord *InterleavedTracks::answer(int response, double reactionMs)
{
    if (current() < 0)
        return nullptr;
    StaircaseTrack &staircase = staircaseOf(current());
    staircase.answer(response, reactionMs);
    // Draws count tracks from 0, records from 1, where 0 means a run of one track.
    staircase.trials.last().track = current() + 1;
    stepCurrentTrack();
    return &staircase.trials.last();
}

void InterleavedTracks::stepCurrentTrack()
{
    StaircaseTrack &staircase = staircaseOf(current());
    // Counted before finished() is asked, so the answer that makes the last reversal is not
    // followed by a step.
    staircase.countReversal();
    if (!staircase.finished())
        staircase.applyStep();
}

QVector<TrialRecord> InterleavedTracks::trials() const
{
    QVector<TrialRecord> all;
    QVector<int> taken(count(), 0);
    for (int track : draws) {
        const QVector<TrialRecord> &own = staircaseOf(track).trials;
        // The track just drawn may not be answered yet; its draw then has no trial to take and is
        // passed over.
        if (taken[track] < own.size())
            all << own.at(taken[track]++);
    }
    return all;
}

bool InterleavedTracks::restore(std::uint32_t runSeed, const QVector<TrialRecord> &answered, QVector<bool> *reversals)
{
    start(runSeed);
    if (reversals)
        reversals->clear();
    for (const TrialRecord &trial : answered) {
        // The draw depends on which tracks are still open, so each trial must be replayed in full
        // before the next draw.
        if (drawNext() != trial.track - 1)
            return false;
        StaircaseTrack &staircase = staircaseOf(current());
        staircase.trials.append(trial);
        staircase.trialCount = staircase.trials.size();
        // The deviant as the trial played it, then stepped as its answer says.
        SessionParameters &p = parametersOf(current());
        if (const TestedQuantity *tested = testedQuantity(p.mainParameter))
            setDeviantValue(*tested, p, trial.testedValue);
        const int before = staircase.reversalCount;
        stepCurrentTrack();
        if (reversals)
            *reversals << (staircase.reversalCount > before);
    }
    return true;
}

namespace {
QJsonValue finiteOrNull(double value)
{
    // JSON has no NaN or infinity; the null written instead is read back as NaN by
    // takeJournalTracks().
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}
} // namespace

QJsonArray journalTracks(const QVector<RunTrack> &tracks)
{
    // The order matters: takeJournalTracks() matches trials to entries by their place, the first
    // being track 1.
    QJsonArray array;
    for (const RunTrack &track : tracks) {
        QJsonObject entry;
        entry["condition"] = track.condition;
        entry["panel"] = track.panel;
        entry["cf_std_hz"] = track.cfStd;
        entry["number_of_reversals"] = track.nReversals;
        entry["reversals_to_calculate"] = track.nReversalsToCalc;
        entry["level_db_fs"] = track.level;
        entry["db_spl_at_0_db_fs"] = finiteOrNull(track.dbSplAtFullScale);
        entry["calibration_frequency_hz"] = finiteOrNull(track.calibrationFrequency);
        array.append(entry);
    }
    return array;
}

