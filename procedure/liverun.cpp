/*
 * Holds the state of one run from Go to its end and turns it into run records and journal lines.
 * go() resets the state, answer() passes a response to the track, and record(), journalText() and
 * lastTrialLine() read what has gathered since. The journal has to be made by createJournal()
 * before lines can be appended, and closeJournal() releases it. Once its creation or an append
 * fails, journalFailed stops further lines until go() clears it.
 */
#include "liverun.h"

#include "journal.h"
#include "journalfile.h"
#include "procedure/sessionparameters.h"
#include "procedure/randomgenerator.h"
#include "procedure/runsummary.h"

#include <QtGlobal>

// The generator is declared before track, so it exists when track takes its address and is
// destroyed after it.
LiveRun::LiveRun(SessionParameters *parameters) : track(parameters, &generator) {}

LiveRun::~LiveRun()
{
    closeJournal(false);
}

// Only these fields are reset: track.trials, the devices, the seed and an open journal stay as
// they were.
void LiveRun::go(const QDateTime &now)
{
    inProgress = true;
    finished = false;
    startTime = now;
    endTime = QDateTime();
    start = QJsonObject();
    track.failures.clear();
    breaks.clear();
    journalFailed = false;
}

RunRecord LiveRun::record(const QJsonObject &startPart) const
{
    const SessionParameters &p = track.settings();
    RunRecord run;
    run.start = startPart;
    run.mainParameter = p.mainParameter;
    run.cfStd = p.carrierFreq.value(0);
    run.nReversals = p.nReversals;
    run.nReversalsToCalc = p.nReversalsToCalc;
    run.filepath = p.filepath;
    run.filename = p.filename;
    run.trials = runTrials();
    run.endTime = endTime.isValid() ? isoTimeWithOffset(endTime) : QString();
    run.finished = finished;
    run.threshold = track.threshold;
    run.reactionTime = track.reactionTime;
    run.failures = track.failures;
    run.outputDevices = devices;
    // run.breaks is a copy, so the end filled in below leaves the member breaks open and onBreak()
    // still true.
    run.breaks = breaks;
    // A break the run ended in (End run, End session) ended with it.
    if (onBreak() && endTime.isValid())
        run.breaks.last().end = isoTimeWithOffset(endTime);
    run.reversalValues = track.reachedReversals();
    // Has to come last: recordTracks() reads run.trials and replaces the threshold, reaction time
    // and reversals set above.
    if (interleaved.active())
        recordTracks(&run);
    return run;
}

const TrialRecord &LiveRun::answer(int response, double reactionMs)
{
    track.answer(response, reactionMs);
    // swappedIn() counts from 0 and the trial's number from 1: index 0 is stored as track 1, and a
    // negative index stores nothing.
    if (interleaved.active() && interleaved.swappedIn() >= 0)
        track.trials.last().track = interleaved.swappedIn() + 1;
    return track.trials.last();
}

QVector<TrialRecord> LiveRun::runTrials() const
{
    return interleaved.active() ? interleaved.trials() : track.trials;
}

void LiveRun::recordTracks(RunRecord *run) const
{
    // The run as a whole has no one threshold or reversals: each track has its own.
    run->reversalValues.clear();
    run->threshold = 0.0;
    run->reactionTime = meanReactionTime(run->trials);
    for (int i = 0; i < interleaved.count(); ++i) {
        const StaircaseTrack &own = interleaved.staircaseOf(i);
        const SessionParameters &p = own.settings();
        // Entries follow the track index, so entry i is the one tracksArray() numbers i + 1, as
        // answer() numbers its trials.
        RunTrack entry;
        entry.condition = interleaved.track(i).condition;
        entry.panel = interleaved.track(i).panel;
        entry.cfStd = p.carrierFreq.value(0);
        entry.nReversals = p.nReversals;
        entry.nReversalsToCalc = p.nReversalsToCalc;
        entry.rule = p.rule;
        entry.trials = own.trials.size();
        entry.finished = own.finished();
        entry.threshold = own.threshold;
        entry.reactionTime = meanReactionTime(own.trials);
        entry.reversalValues = own.reachedReversals();
        entry.level = p.level;
        entry.dbSplAtFullScale = p.calibration;
        entry.calibrationFrequency = p.calibrationFrequency;
        run->tracks << entry;
    }
}

QByteArray LiveRun::journalText(const RunRecord &head, const QDateTime &now) const
{
    const QVector<TrialRecord> trials = runTrials();
    QByteArray text = journalHeaderLine(head);
    for (const TrialFailure &failure : track.failures)
        if (!failure.outcome.isEmpty())
            text += journalFailureLine(failure);
    // Each break after the trial it followed.
    auto breaksAfter = [&](int answered) {
        for (const RunBreak &pause : breaks) {
            if (pause.afterTrial != answered)
                continue;
            text += journalBreakLine(pause);
            if (!pause.end.isEmpty())
                text += journalBreakEndLine(pause.end);
        }
    };
    // Breaks taken before the first answer have afterTrial 0. With breaks after 0 and 2 and three
    // trials, the order is break, 1, 2, break, 3.
    breaksAfter(0);
    for (int i = 0; i < trials.size(); ++i) {
        text += journalTrialLine(trials.at(i), now, track.generator().currentState(), i + 1);
        breaksAfter(i + 1);
    }
    return text;
}

QByteArray LiveRun::lastTrialLine(const QDateTime &now) const
{
    const QVector<TrialRecord> trials = runTrials();
    if (trials.isEmpty())
        return QByteArray();
    return journalTrialLine(trials.last(), now, track.generator().currentState(), trials.size());
}

bool LiveRun::createJournal(const QByteArray &text, const QDateTime &now, QString *error)
{
    closeJournal(false);
    journal = new JournalFile;
    const QDateTime named = startTime.isValid() ? startTime : now;
    // Milliseconds in UTC keep the name independent of the local time zone and its clock changes.
    if (journal->create(named.toUTC().toString("yyyyMMddTHHmmsszzz"), text, error))
        return true;
    // With the pointer null again, appending fails at once and endJournal(), syncJournal() and
    // closeJournal() have nothing to do.
    delete journal;
    journal = nullptr;
    journalFailed = true;
    return false;
}

bool LiveRun::appendToJournal(const QByteArray &line, QString *failure)
{
    failure->clear();
    // Only the append that fails gives a reason; later calls end here with failure empty.
    if (!journal || journalFailed)
        return false;
    if (journal->append(line))
        return true;
    // A line cut short (a full disk, a size limit) must not have the next one joined to it: the
    // journal is given up and the run's records stay in memory.
    journalFailed = true;
    *failure = journal->path() + ": " + journal->lastError();
    return false;
}

void LiveRun::endJournal(bool reachedEnd, const QDateTime &now)
{
    // A journal that failed may end in a line cut short: an end line after it would be lost with
    // it, and the journal does not hold the run anyway.
    if (!journal || journalFailed)
        return;
    // A break the run ended in ends with it.
    if (onBreak())
        journal->append(journalBreakEndLine(isoTimeWithOffset(endTime.isValid() ? endTime : now)));
    // The break's end line has to come before this one. The journal stays open until
    // closeJournal() decides about its file.
    journal->append(journalEndLine(endTime.isValid() ? endTime : now, reachedEnd));
    journal->sync();
}

bool LiveRun::syncJournal(QString *error)
{
    if (!journal || journal->sync())
        return true;
    *error = journal->path() + ": " + journal->lastError();
    return false;
}

void LiveRun::closeJournal(bool removeFile)
{
    if (!journal)
        return;
    if (removeFile)
        journal->remove();
    else
        journal->close();
    delete journal;
    journal = nullptr;
}
