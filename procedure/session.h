#pragma once

#include "procedure/sessionsummary.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

struct RunRecord;

// The seed a run starts with, and the parameters file it plays again (empty: a run of its own).
struct RunSeed
{
    std::uint32_t seed = 0;
    QString replayOf;
};

// A session of several runs: which run goes on or is offered next, the seed each run starts with,
// the saved runs' rows and their summary beside the runs' files (written anew after every saved
// run, from the runs' own files, so that whatever stops the session it holds the runs finished),
// and its end. A single run is no session (runs() is 0), but its seed is chosen here too.
// It opens no box: a write that fails says which file and why, and the caller tells the experimenter.
class Session
{
public:
    // entropy: a fresh seed for a run nobody asked a seed for (the system's, unless a test sets its own).
    explicit Session(std::function<std::uint32_t()> entropy = nullptr);

    // ---- Seeds ----
    // The next run starts with seed (a test, a replay) instead of a fresh one; a replay's file
    // asked before is kept with it.
    void askSeed(std::uint32_t seed);
    // The next run plays again the run of parameters file `of` (its name) with that run's seed.
    void askReplay(std::uint32_t seed, const QString &of);
    void forgetAskedSeed();   // new settings: no replay, a fresh seed at the next Go
    bool seedAsked() const { return asked; }
    // At a run's start: the seed asked for, else a fresh one; the ask is used up. Within a session
    // it is the seed of run(), in runSeeds().
    RunSeed drawRunSeed();
    // The run the last draw was for did not start: a seed it took from an ask is asked again.
    void restoreAskedSeed();
    // A fresh seed from the session's entropy, for a draw that is not a run's (an experiment's order).
    std::uint32_t freshSeed() { return entropy(); }
    // The seeds of the runs of the session begun (or rejoined) here, by run number from 1.
    const QMap<int, std::uint32_t> &runSeeds() const { return seeds; }

    // ---- Runs ----
    // A session of runsPlanned (>= 2) runs, its first going on, started with firstSeed; mainParameter
    // (0 frequency difference, 1 modulation depth) gives the thresholds' unit. Rows and summary start empty.
    void plan(int runsPlanned, int mainParameter, std::uint32_t firstSeed);
    // A run on its own: no session goes on (the last session's rows and summary are kept, as shown).
    void beginSingleRun();
    // The session planned is an experiment's (procedure/experiment.h): its record (experimentRecord())
    // goes into the summary, and each run's condition is its "run_conditions" entry.
    void setExperiment(const QJsonObject &record);
    QJsonObject experiment() const { return active ? experimentRec : QJsonObject(); }   // empty: none going on, or one panel
    // The condition of run() of an experiment; empty with none.
    QString runCondition() const;
    // The session of a run continued from its journal, as it stood when the program stopped: its
    // runs, the rows its summary records (read from the runs' files), its first run's panel, and its
    // experiment (in the journal's record).
    void rejoin(const RunRecord &run);
    // An experiment's session that ended before its last run, continued from its summary (summaryPath,
    // its .txt) at a later start: its runs planned, the rows it records, its session and experiment;
    // the run going on is the one after its last saved run, started with firstSeed. False, nothing
    // changed, when the summary cannot be read or no run is left.
    bool resume(const QString &summaryPath, std::uint32_t firstSeed);
    // After a run has ended (saved or not): the next run goes on. False, nothing changed, after the
    // last run or with no session.
    bool nextRun();
    int runs() const { return active ? planned : 0; }   // runs planned; 0: no session going on
    int run() const { return active ? current : 0; }    // the run going on or offered next, from 1; 0: none
    int runsPlanned() const { return planned; }         // of the last session, kept after its end
    bool ended() const { return over; }

    // ---- Summary ----
    // The run just saved as savedPath, run() of the session, becomes a row (the first gives the
    // session's panel); the summary is not written here.
    void recordRun(const RunRecord &run, const QString &savedPath);
    // The summary written anew from the runs' files (nothing to do, true, before a saved run). The
    // first write chooses its path beside the first saved run, named after sessionFilename (the
    // session's composed results name, without a run number), never over a summary already there.
    // False, with the file that failed and the system's reason, when it could not be written.
    bool writeSummary(const QString &sessionFilename, QString *failedPath, QString *reason);
    // The session's end: the summary written anew saying so (as writeSummary), and no session goes
    // on. True, nothing done, with no session going on.
    bool conclude(const QString &sessionFilename, QString *failedPath, QString *reason);
    const QVector<SessionRunRow> &rows() const { return summaryRows; }
    QString summaryPath() const { return path; }
    QJsonObject panel() const { return firstPanel; }   // the first saved run's, naming the session
    QString unit() const { return thresholdUnit; }     // "Hz" or "%"
    // What the status line says: the run going on and the runs saved, or the end and the summary;
    // with the mean and SD of the thresholds where there are some.
    QString statusText() const;

    // A run of a session saved from its journal rather than continued: its session goes no further,
    // so the run joins that session's summary (a new one beside savedPath, named after
    // sessionFilename, when it had none), which then says that the session has ended. Nothing, true,
    // for a single run; false, with the failed file and the reason, when it could not be written.
    // With needed and pending, a summary whose session fit is not in known is written with that fit
    // being made (*pending true, *needed the answers to fit), to be written again, at *summaryPath
    // (chosen by the first write when empty), with it; without them the fit is made here.
    static bool summarizeRecoveredRun(const RunRecord &run, const QString &savedPath, const QString &sessionFilename,
                                      QString *failedPath, QString *reason, QString *summaryPath = nullptr,
                                      const SessionFitMade *known = nullptr, SessionFitInput *needed = nullptr,
                                      bool *pending = nullptr);

    // ---- The session's own fit ----
    // A summary write whose pooled answers have no fit made yet writes it as being made: pending
    // then says so, and needed holds the answers to fit off the window's thread; setSessionFit gives
    // the fit made, and the next write (writeSummary, conclude) has it.
    bool sessionFitPending() const { return fitPending; }
    SessionFitInput sessionFitNeeded() const { return fitNeeded; }
    // The answers to fit when the last write needs a fit not asked for yet (true, *input them, and
    // asked from now on); false when none is needed or it is being made already.
    bool sessionFitToMake(SessionFitInput *input);
    void setSessionFit(const SessionFitInput &input, const PsychometricFit &fit);

private:
    std::function<std::uint32_t()> entropy;
    bool asked = false;
    std::uint32_t askedSeed = 0;
    QString askedReplayOf;
    bool lastDrawAsked = false;
    RunSeed lastDraw;
    QMap<int, std::uint32_t> seeds;

    bool active = false;
    int planned = 0;
    int current = 0;
    bool over = false;
    QVector<SessionRunRow> summaryRows;
    QString path;
    QJsonObject firstPanel;
    QString thresholdUnit;
    QJsonObject experimentRec;
    SessionFitMade fitMade;
    SessionFitInput fitNeeded;
    bool fitPending = false;
    SessionFitInput fitAsked;
    bool fitAskedFor = false;
};
