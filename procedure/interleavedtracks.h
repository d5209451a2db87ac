#pragma once

#include "procedure/sessionparameters.h"
#include "procedure/staircasetrack.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

class RandomGenerator;
struct Experiment;
struct RunRecord;
struct RunTrack;
struct TrialRecord;

// The seed the tracks' draws start from: derived from the run's seed, so the run's own sequence
// (the deviant's intervals, the noise) stays as it is in a run of one track.
std::uint32_t trackDrawSeed(std::uint32_t runSeed);

// Exchanges the records of two staircases (trials, reversals, step, the correct answers since it, the
// steps made, deviant interval, results and the trial count; not the run's failures): a record a
// staircase adds belongs here too.
void swapStaircaseRecords(StaircaseTrack &a, StaircaseTrack &b);

// An interleaved run's tracks as its journal's head keeps them (one object each: "condition",
// "panel", "cf_std_hz", "number_of_reversals", "reversals_to_calculate", "level_db_fs",
// "db_spl_at_0_db_fs", "calibration_frequency_hz"), so that a run saved from its journal has them.
QJsonArray journalTracks(const QVector<RunTrack> &tracks);

// One track of an interleaved run: its condition, its own settings and its staircase on them.
struct InterleavedTrack
{
    QString condition;          // the experiment's condition name
    QJsonObject panel;          // the keys the condition changes of the base
    SessionParameters parameters;
    std::unique_ptr<StaircaseTrack> staircase;   // steps on parameters, draws from the run's generator
};

// The 2 to 8 tracks of an interleaved run and which plays next, with no window: each trial's track
// is drawn among the unfinished ones from a generator of its own (trackDrawSeed()), each track keeps
// its own staircase, and the run ends when every track has reached its last reversal.
class InterleavedTracks
{
public:
    InterleavedTracks() = default;
    InterleavedTracks(const InterleavedTracks &) = delete;
    InterleavedTracks &operator=(const InterleavedTracks &) = delete;

    // No tracks: a run of one track.
    void removeTracks();
    // A track added with its condition, its panel changes and its settings; its staircase draws
    // from generator (the run's), which outlives it.
    void addTrack(const QString &condition, const QJsonObject &panel, const SessionParameters &parameters,
                  RandomGenerator *generator);
    // A new run: every staircase reset, no draws, the draws seeded from the run's seed.
    void start(std::uint32_t runSeed);

    int count() const { return int(tracks.size()); }
    bool active() const { return count() >= 2; }
    InterleavedTrack &track(int index) { return *tracks.at(std::size_t(index)); }
    const InterleavedTrack &track(int index) const { return *tracks.at(std::size_t(index)); }
    // A track's staircase and settings where they are now: the working ones while it is swapped in.
    StaircaseTrack &staircaseOf(int index);
    const StaircaseTrack &staircaseOf(int index) const;
    SessionParameters &parametersOf(int index);
    const SessionParameters &parametersOf(int index) const;

    // The window plays one staircase and one record, the run's: the track of the trial going on is
    // swapped into them (its records and settings exchanged with theirs) and swapped out after its
    // answer, so that either holds again what it held. Both outlive the swap. One track at a time;
    // a swap of another first swaps the last one out.
    void swapIn(int index, StaircaseTrack *working, SessionParameters *workingParameters);
    void swapOut();
    int swappedIn() const { return swapped; }

    // The tracks not finished, in order (indices from 0).
    QVector<int> unfinished() const;
    // True when every track has reached its last reversal (and there is a track).
    bool allTracksFinished() const;
    // The next trial's track, drawn uniformly among the unfinished ones and recorded in draws;
    // -1 (nothing drawn) when all are finished.
    int drawNext();
    // The track of the trial going on (the last drawn), -1 before the first draw.
    int current() const { return draws.isEmpty() ? -1 : draws.last(); }

    // The trial's track (the last drawn) starts its trial: true when it is to be played.
    bool startCurrentTrack();
    // The listener chose `response` (1 to 4) after reactionMs ms in the trial of the track drawn last:
    // recorded with that track's number, its reversal counted, and its deviant stepped unless the
    // track has now reached its last reversal. Null (nothing recorded) before a draw.
    const TrialRecord *answer(int response, double reactionMs);
    // Every trial answered, in the order answered, each with its track.
    QVector<TrialRecord> trials() const;

    // A run continued from its journal: its trials, each with its track (1-based), fed to their
    // tracks in order as they were answered, every draw made again from the seed. False, with the
    // tracks as far as they agree, when a trial names no track or not the one drawn. With
    // reversals, whether each trial's answer was a reversal of its track.
    bool restore(std::uint32_t runSeed, const QVector<TrialRecord> &answered, QVector<bool> *reversals = nullptr);

    QVector<int> draws;   // the track (0-based) of each trial drawn, in order

private:
    // The trial just recorded as the last of the current track: its reversal, then its step.
    void stepCurrentTrack();

    std::vector<std::unique_ptr<InterleavedTrack>> tracks;
    std::uint32_t drawState = 0;
    int swapped = -1;                           // the track swapped in, -1 none
    StaircaseTrack *working = nullptr;          // where it is while swapped in
    SessionParameters *workingParameters = nullptr;   // the draws' generator (procedure/randomgenerator.h) state
};
