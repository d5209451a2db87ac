/*
 * Works out, trial by trial, how likely each state of a staircase track is when the chance of a
 * right answer depends only on the value played. step() sends every unfinished state through
 * after() once per possible answer, weights the results with pCorrect and adds up those that meet
 * in one map key. playedLevels() and reversalLevels() read that distribution without advancing it,
 * so they describe the trial the next step() will model.
 */
#include "trackmodel.h"

#include <cmath>
#include <tuple>

// Every field takes part: QMap merges keys of which neither comes first, so a field left out would
// join states that go on differently.
bool TrackModelState::operator<(const TrackModelState &o) const
{
    return std::tie(finished, fromCap, db, reversals, correctRun, direction) <
           std::tie(o.finished, o.fromCap, o.db, o.reversals, o.correctRun, o.direction);
}

bool TrackModelState::operator==(const TrackModelState &o) const
{
    return !(*this < o) && !(o < *this);
}

TrackModel::TrackModel(const StaircaseRule &r, double startValue, std::function<double(double)> p, bool noEnd)
    : rule(r), start(startValue), pCorrect(std::move(p)), endless(noEnd)
{
    states.insert(TrackModelState(), 1.0);
}

double TrackModel::value(const TrackModelState &s) const
{
    return (s.fromCap ? rule.cap : start) * std::pow(10.0, s.db / 20.0);
}

double TrackModel::levelDb(const TrackModelState &s) const
{
    return 20.0 * std::log10(value(s) / start);
}

TrackModelState TrackModel::after(const TrackModelState &from, bool correct, bool *reversal) const
{
    TrackModelState to = from;
    *reversal = false;
    int step = 0;   // in step counts
    if (!correct) {
        step = rule.stepUp;
        to.correctRun = 0;
    } else if (++to.correctRun >= rule.down) {
        step = rule.stepDown;
    }
    if (step == 0)
        return to;   // no step: nothing turns, nothing moves
    const int direction = step > 0 ? 1 : -1;
    to.correctRun = 0;
    if (from.direction != 0 && direction != from.direction) {
        *reversal = true;
        ++to.reversals;
    }
    to.direction = direction;
    // With sizes {4, 2}, every count from 1 on takes 2 dB, so an endless track need not tell
    // counts beyond 2 apart.
    const int kept = endless ? rule.stepSizes.size() : rule.nReversals;
    if (to.reversals > kept)
        to.reversals = kept;
    // The end comes before db moves, so a finished state keeps the value last played.
    if (!endless && to.reversals >= rule.nReversals) {
        to.finished = true;
        return to;
    }
    // The size of this step: the entry for the reversals reached with this answer.
    int size = 0;
    if (!rule.stepSizes.isEmpty())
        size = rule.stepSizes.at(qMin(to.reversals, rule.stepSizes.size() - 1));
    // A wrong answer with stepUp 2 and size 2 moves the value 2 × 2 = 4 dB up.
    to.db += step * size;
    // Beyond the cap the value is the cap; a step from the cap counts from there.
    if ((to.fromCap && to.db > 0) || (!to.fromCap && start * std::pow(10.0, to.db / 20.0) > rule.cap)) {
        to.fromCap = true;
        // From 4 dB below the cap, a step of +6 would give +2 and is held at 0, the cap itself.
        to.db = 0;
    }
    return to;
}

void TrackModel::step()
{
    QMap<TrackModelState, double> next;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (it.key().finished) {
            next[it.key()] += it.value();
            continue;
        }
        const double p = pCorrect(value(it.key()));
        bool reversal = false;
        if (p > 0.0)
            next[after(it.key(), true, &reversal)] += it.value() * p;
        if (p < 1.0)
            next[after(it.key(), false, &reversal)] += it.value() * (1.0 - p);
    }
    states.clear();
    // Dropping waits until every parent state has added its share, so a state is judged by its
    // whole probability.
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        if (endless && it.value() < endlessFloor)
            lostMass += it.value();
        else
            states.insert(it.key(), it.value());
    }
    ++trialCount;
}

QMap<double, double> TrackModel::playedLevels() const
{
    QMap<double, double> levels;
    for (auto it = states.cbegin(); it != states.cend(); ++it)
        if (!it.key().finished)
            levels[levelDb(it.key())] += it.value();
    return levels;
}

QMap<double, double> TrackModel::reversalLevels() const
{
    QMap<double, double> levels;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (it.key().finished)
            continue;
        const double p = pCorrect(value(it.key()));
        bool reversal = false;
        after(it.key(), true, &reversal);
        if (reversal)
            levels[levelDb(it.key())] += it.value() * p;
        // after() clears the flag first, so the right answer's result does not carry over to the
        // wrong one.
        after(it.key(), false, &reversal);
        if (reversal)
            levels[levelDb(it.key())] += it.value() * (1.0 - p);
    }
    return levels;
}
