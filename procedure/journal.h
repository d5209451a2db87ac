#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

struct RunBreak;
struct RunDevice;
struct RunRecord;
struct TrialFailure;
struct TrialRecord;

// The journal of a run: one line of compact JSON per record, each ended by a line feed, appended as
// the run goes. First line: the run (its parameters-file start part and what the results file needs);
// then one line per scored trial; last, once the run has ended, an end line. Numbers keep every bit
// of their double, so a results file made from the journal equals the one the run would write.

// A time as ISO 8601 with milliseconds and its UTC offset, always as +hh:mm, e.g.
// 2026-12-18T19:06:25.123+01:00.
QString isoTimeWithOffset(const QDateTime &time);

// First line: everything of the record except trials and end (the session's part only for a run of
// a session).
QByteArray journalHeaderLine(const RunRecord &run);

// One scored trial, the time it was answered, when not negative the generator's state then, and when
// above 0 its number in the run (1 for the first scored trial; a line without one is read as the
// number after the line before it).
QByteArray journalTrialLine(const TrialRecord &trial, const QDateTime &answered, qint64 generatorState = -1,
                            int number = 0);

// A trial whose sound failed, once the experimenter decided: played again or the run ended.
QByteArray journalFailureLine(const TrialFailure &failure);

// The run went on on another output device (the devices before it are in the header and earlier
// such lines).
QByteArray journalDeviceLine(const RunDevice &device);

// The listener's break began (after which answered trial, when), and when it ended.
QByteArray journalBreakLine(const RunBreak &pause);
QByteArray journalBreakEndLine(const QString &end);

// The run ended: when, and whether it reached its last reversal.
QByteArray journalEndLine(const QDateTime &end, bool finished);

// The run was taken up again after the program stopped (or after its end line): an end line before
// this one no longer counts.
QByteArray journalContinuedLine(const QDateTime &when);

// Rebuilds the record from a journal's text. A line that is not a complete journal record (damaged,
// or a write cut short, also a last line without its line feed) is skipped and counted in
// unreadLines; every valid line after it still counts. Scored trials whose numbers are missing
// among the valid lines (below the highest number read) go into missingTrials; an unread line after
// the last valid trial adds none, as it may as well have been a failure or end line. Without an end
// line the run ended at its last answer; it counts as finished when its trials reach the set number
// of reversals, and threshold and mean reaction time are then computed as the run would have. False
// when the first line is not a journal header, or its panel names a rule this program does not know.
bool parseJournal(const QByteArray &text, RunRecord *run);

// The numbers from 1 to the highest of numbers (trial numbers, 1 for the first) that are not among
// them, in order; none for an empty list.
QVector<int> missingTrialNumbers(const QVector<int> &numbers);

// Tested value (fraction) of every trial whose answer turned the track of rule `trackRule`
// (TrackRuleChoice; for the weighted up-down, every trial whose correctness differs from the trial
// before it), up to the run's end at nReversals of them (none for nReversals < 1), as the staircase
// rule counts them.
QVector<double> reversalValuesOf(const QVector<TrialRecord> &trials, int nReversals, int trackRule = 0);

// A run read from a journal whose record holds its tracks ("tracks"): each track's entry with its
// own trials' reversals and results (by the rule replayed on its values), the run finished when every
// track is, and no reversals or threshold of the run's own. Nothing changes for a run of one track.
void takeJournalTracks(RunRecord *run);
