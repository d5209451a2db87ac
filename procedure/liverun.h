#pragma once

#include "procedure/interleavedtracks.h"
#include "procedure/randomgenerator.h"
#include "procedure/runrecord.h"
#include "procedure/staircasetrack.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <cstdint>

class JournalFile;
struct SessionParameters;

// The run in progress: its one staircase track, its times, the parameters file's fixed part and
// its journal, with no window. The journal lines and the records the results and parameters files
// are made from are taken from here.
class LiveRun
{
public:
    // The run's settings outlive it; the track steps on them.
    explicit LiveRun(SessionParameters *parameters);
    ~LiveRun();   // a journal still open is let go (closed, its file kept for the next start)
    LiveRun(const LiveRun &) = delete;
    LiveRun &operator=(const LiveRun &) = delete;

    // "Go": in progress from `now`, no end, no fixed part yet, no failures, the journal not failed.
    void go(const QDateTime &now);
    // The record the files are made from, `startPart` as the parameters file's fixed part.
    RunRecord record(const QJsonObject &startPart) const;

    // The listener chose `response` (1 to 4) after reactionMs ms: the trial recorded by the track
    // playing (StaircaseTrack::answer()), with its number in an interleaved run.
    const TrialRecord &answer(int response, double reactionMs);
    // Every trial answered, in order: the track's, or all of an interleaved run's tracks'.
    QVector<TrialRecord> runTrials() const;

    // The journal's first text: head's line, the failures decided so far, then every trial answered
    // (each with the generator's state now and its number), all answered at `now`.
    QByteArray journalText(const RunRecord &head, const QDateTime &now) const;
    // The line of the last trial answered, at `now`.
    QByteArray lastTrialLine(const QDateTime &now) const;
    // Makes the journal with `text`, named by the run's start (`now` before one is set); false,
    // with the reason, when it could not be written (the journal is then given up).
    bool createJournal(const QByteArray &text, const QDateTime &now, QString *error);
    // Appends a line; false when there is no journal or it was given up, or when the append fails
    // now: the journal is then given up and failure says why (empty otherwise).
    bool appendToJournal(const QByteArray &line, QString *failure);
    // The end line (the end time, or `now` when none is set, and whether the run reached its last
    // reversal) and a flush; nothing once the journal was given up.
    void endJournal(bool reachedEnd, const QDateTime &now);
    // False, with the reason, when the journal could not be flushed to the disk.
    bool syncJournal(QString *error);
    // The journal closed, its file removed or kept (to be offered at the next start).
    void closeJournal(bool removeFile);

    RandomGenerator generator;         // the one 15-bit generator: noise carrier and deviant interval
    StaircaseTrack track;              // its records; draws from generator
    // An interleaved run's tracks (none for a run of one track): the one playing is swapped into
    // `track` and the run's settings (InterleavedTracks::swapIn()).
    InterleavedTracks interleaved;
    std::uint32_t seed = 0;            // the generator's seed of the run, drawn at Go
    QString replayOf;                  // the parameters file this run plays again; empty for a new run
    bool inProgress = false;           // from "Go" to the end of the run, whichever way it ends
    bool finished = false;             // the run reached its last reversal
    QDateTime startTime;               // "Go"
    QDateTime endTime;
    QJsonObject start;                 // the parameters file's fixed part, taken at the first answer
    JournalFile *journal = nullptr;    // open while the run's data are neither saved nor discarded
    QString journalError;              // why the journal could not be written
    bool journalFailed = false;        // the journal could not be written; reported once a run
    QVector<RunDevice> devices;        // every output device a trial of the run was sent to, in order
    QVector<RunBreak> breaks;          // the listener's breaks so far; the last without an end while it goes on
    bool onBreak() const { return !breaks.isEmpty() && breaks.last().end.isEmpty(); }

private:
    // An interleaved run's entry of each track (its condition, reversals, results) into *run.
    void recordTracks(RunRecord *run) const;
};
