/*
 * Writes a run's journal as lines of JSON and rebuilds the run from them. The builders each return
 * one line: a header first, then trials, failures, devices, breaks, ends and continuations as they
 * happen. parseJournal() checks the header, sorts the other lines by the keys they hold and counts
 * those it cannot use. Reversals and thresholds are not stored but worked out again by replaying
 * the answers through the staircase rule. For an interleaved run takeJournalTracks() then repeats
 * that for each track and replaces the results of the run as a whole.
 */
#include "journal.h"


#include "runrecord.h"
#include "runsummary.h"
#include "staircasestep.h"
#include "trackrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QtGlobal>

#include <limits>

namespace {
// parseJournal() refuses a text whose first line lacks this mark or the format number below, so
// changing either shuts out the journals already written.
const QString journalMark = QStringLiteral("Pelmora run journal");
const int journalFormat = 1;

QByteArray line(const QJsonObject &object)
{
    // Compact JSON holds no raw line feed, as one inside a string is escaped, so the line feed
    // added here can only mean the end of a record.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject deviceObject(const RunDevice &device)
{
    QJsonObject object;
    object["name"] = device.name;
    object["sampling_rate_hz"] = device.samplingRate;
    return object;
}

// A device as deviceObject() wrote it, or false.
bool readDevice(const QJsonObject &object, RunDevice *device)
{
    // Both fields are checked before either is stored: on false the caller's device keeps what it
    // held.
    if (!object.value("name").isString() || !object.value("sampling_rate_hz").isDouble())
        return false;
    device->name = object.value("name").toString();
    device->samplingRate = object.value("sampling_rate_hz").toInt();
    return true;
}
} // namespace

QString isoTimeWithOffset(const QDateTime &time)
{
    // Qt writes a local time without its offset and an offset of zero as "Z"; this is always +hh:mm.
    const int offset = time.offsetFromUtc();
    // The sign is written apart, so the parts are taken from the absolute value: an offset of
    // -12600 s is 210 minutes, written as -03:30.
    const int minutes = qAbs(offset) / 60;
    return time.toString("yyyy-MM-ddTHH:mm:ss.zzz") + (offset < 0 ? "-" : "+") +
           QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

QByteArray journalHeaderLine(const RunRecord &run)
{
    QJsonObject header;
    header["journal"] = journalMark;
    header["format"] = journalFormat;
    header["start"] = run.start;
    header["main_parameter"] = run.mainParameter;
    header["cf_std_hz"] = run.cfStd;
    header["number_of_reversals"] = run.nReversals;
    header["reversals_to_calculate"] = run.nReversalsToCalc;
    header["filepath"] = run.filepath;
    header["filename"] = run.filename;
    if (!run.record.isEmpty())
        header["record"] = run.record;
    // A negative state means unknown and is left out; the reader puts -1 back for a missing key.
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53.
    if (run.standardGeneratorState >= 0)
        header["generator_state_standard"] = double(run.standardGeneratorState);
    QJsonArray devices;
    for (const RunDevice &device : run.outputDevices)
        devices.append(deviceObject(device));
    header["output_devices"] = devices;
    // Outside a session these keys are absent, and the reader then takes both numbers as 0 and the
    // summary as empty.
    if (run.sessionRuns > 0) {
        header["session_run"] = run.sessionRun;
        header["session_runs"] = run.sessionRuns;
        header["session_summary"] = run.sessionSummary;
    }
    return line(header);
}

QByteArray journalTrialLine(const TrialRecord &trial, const QDateTime &answered, qint64 generatorState, int number)
{
    QJsonObject object;
    // Numbers let the reader find trials whose lines were lost; a line without one is counted as
    // following the line before it.
    if (number > 0)
        object["trial"] = number;
    object["tested_value"] = trial.testedValue;
    object["stim_position"] = trial.stimPosition;
    object["response"] = trial.response;
    object["correct"] = trial.correct;
    object["reaction_time_ms"] = trial.reactionTime;
    object["answered"] = isoTimeWithOffset(answered);
    if (generatorState >= 0)
        object["generator_state"] = double(generatorState);
    // Only an interleaved run's trials name their track: a run of one track's lines stay as they were.
    if (trial.track > 0)
        object["track"] = trial.track;
    return line(object);
}

QByteArray journalFailureLine(const TrialFailure &failure)
{
    // The reader knows a failure line by its numeric "failed_trial" key, which it tests before it
    // tries the line as a trial.
    QJsonObject object;
    object["failed_trial"] = failure.trial;
    object["failure"] = failure.what;
    object["time"] = failure.time;
    object["outcome"] = failure.outcome;
    if (!failure.device.name.isEmpty())
        object["device"] = deviceObject(failure.device);
    return line(object);
}

QByteArray journalDeviceLine(const RunDevice &device)
{
    QJsonObject object;
    object["output_device"] = deviceObject(device);
    return line(object);
}

QByteArray journalBreakLine(const RunBreak &pause)
{
    // A break takes two lines, its end coming later by journalBreakEndLine(), so a journal that
    // stops during a pause still tells when the pause began.
    QJsonObject object;
    object["break_after_trial"] = pause.afterTrial;
    object["break_start"] = pause.start;
    return line(object);
}

QByteArray journalBreakEndLine(const QString &end)
{
    QJsonObject object;
    object["break_end"] = end;
    return line(object);
}

QByteArray journalEndLine(const QDateTime &end, bool finished)
{
    // After this line the reader takes no more trials unless a line from journalContinuedLine()
    // comes between.
    QJsonObject object;
    object["end_time"] = isoTimeWithOffset(end);
    object["finished"] = finished;
    return line(object);
}

namespace {
// A trial line with every field of its kind, or false.
bool readTrialLine(const QJsonObject &object, TrialRecord *trial)
{
    // All five required fields are checked for type before the trial is touched. The track is
    // optional and reads as 0 where the line names none.
    const QJsonValue tested = object.value("tested_value");
    const QJsonValue stim = object.value("stim_position");
    const QJsonValue response = object.value("response");
    const QJsonValue correct = object.value("correct");
    const QJsonValue reaction = object.value("reaction_time_ms");
    if (!tested.isDouble() || !stim.isDouble() || !response.isDouble() || !correct.isBool() || !reaction.isDouble())
        return false;
    trial->testedValue = tested.toDouble();
    trial->stimPosition = stim.toInt();
    trial->response = response.toInt();
    trial->correct = correct.toBool();
    trial->reactionTime = reaction.toDouble();
    trial->track = object.value("track").toInt(0);
    return true;
}
} // namespace

QByteArray journalContinuedLine(const QDateTime &when)
{
    // Only the key's presence counts for the reader, which then forgets the end read so far and
    // accepts trials again; the time itself is not taken into the record.
    QJsonObject object;
    object["continued"] = isoTimeWithOffset(when);
    return line(object);
}

bool parseJournal(const QByteArray &text, RunRecord *run)
{
    *run = RunRecord();
    // Text ending in a line feed splits into its lines and one empty piece; even an empty text
    // gives one piece, so last() has something to read. A piece left after the last line feed is
    // counted as unread and dropped, even if it would parse.
    QList<QByteArray> lines = text.split('\n');
    // After the last line feed: empty, or a line cut short.
    if (!lines.last().isEmpty())
        ++run->unreadLines;
    lines.removeLast();
    if (lines.isEmpty()) {
        run->unreadLines = 0;
        return false;
    }
    const QJsonObject header = QJsonDocument::fromJson(lines.first()).object();
    // A text that is no journal of this format reports no unread lines: the count has meaning only
    // for a journal.
    if (header.value("journal").toString() != journalMark || header.value("format").toInt() != journalFormat) {
        run->unreadLines = 0;
        return false;
    }
    run->start = header.value("start").toObject();
    // A rule this program does not know could not be replayed: no run is offered from it.
    const int rule = panelTrackRule(run->start.value("panel").toObject());
    // The start object is already stored by now, so the record is emptied again before returning
    // false.
    if (rule < 0) {
        *run = RunRecord();
        return false;
    }
    run->mainParameter = header.value("main_parameter").toInt();
    run->cfStd = header.value("cf_std_hz").toDouble();
    run->nReversals = header.value("number_of_reversals").toInt();
    run->nReversalsToCalc = header.value("reversals_to_calculate").toInt();
    run->filepath = header.value("filepath").toString();
    run->filename = header.value("filename").toString();
    run->record = header.value("record").toObject();
    run->standardGeneratorState = qint64(header.value("generator_state_standard").toDouble(-1));
    for (const QJsonValue &value : header.value("output_devices").toArray()) {
        RunDevice device;
        if (readDevice(value.toObject(), &device))
            run->outputDevices.append(device);
    }
    run->sessionRuns = qMax(0, header.value("session_runs").toInt());
    // Kept within 1 and the session's length: run 7 of 5 becomes 5, a missing number becomes 1,
    // and outside a session it is 0.
    run->sessionRun = run->sessionRuns > 0 ? qBound(1, header.value("session_run").toInt(1), run->sessionRuns) : 0;
    run->sessionSummary = run->sessionRuns > 0 ? header.value("session_summary").toString() : QString();

    QString lastAnswer;
    bool ended = false;
    int lastNumber = 0;
    QVector<int> numbers;   // of the valid trial lines
    // Starts after the header. The branches are tried in order, trials last, and a damaged line
    // costs only itself: it is counted and reading goes on.
    for (int i = 1; i < lines.size(); ++i) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(lines.at(i), &error);
        const QJsonObject object = document.object();
        TrialRecord trial;
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            ++run->unreadLines;
        } else if (object.contains("end_time") && object.value("finished").isBool()) {
            run->endTime = object.value("end_time").toString();
            run->finished = object.value("finished").toBool();
            ended = true;
        } else if (object.contains("continued")) {
            // The run went on after an end: its end is the later one.
            run->endTime.clear();
            run->finished = false;
            ended = false;
        } else if (object.value("failed_trial").isDouble()) {
            TrialFailure failure;
            failure.trial = object.value("failed_trial").toInt();
            failure.what = object.value("failure").toString();
            failure.time = object.value("time").toString();
            failure.outcome = object.value("outcome").toString();
            // The result is not needed: a failure line without a device leaves the failure's
            // device at its defaults.
            readDevice(object.value("device").toObject(), &failure.device);
            run->failures.append(failure);
        } else if (object.value("break_after_trial").isDouble() && object.value("break_start").isString()) {
            RunBreak pause;
            pause.afterTrial = qMax(0, object.value("break_after_trial").toInt());
            pause.start = object.value("break_start").toString();
            run->breaks.append(pause);
        } else if (object.value("break_end").isString() && !run->breaks.isEmpty() && run->breaks.last().end.isEmpty()) {
            // Closes the latest break, and only while that one is open, so a second end cannot
            // overwrite the first.
            run->breaks.last().end = object.value("break_end").toString();
        } else if (object.value("output_device").isObject()) {
            RunDevice device;
            if (readDevice(object.value("output_device").toObject(), &device))
                run->outputDevices.append(device);
            else
                ++run->unreadLines;
        } else if (!ended && readTrialLine(object, &trial)) {
            run->trials.append(trial);
            // An unnumbered line takes the number after the last one read: after trial 4 it counts
            // as 5.
            lastNumber = object.value("trial").isDouble() ? object.value("trial").toInt() : lastNumber + 1;
            numbers.append(lastNumber);
            lastAnswer = object.value("answered").toString();
            // Each trial overwrites the state, so the run keeps that of its last trial, or -1 if
            // that line has none.
            run->generatorState = qint64(object.value("generator_state").toDouble(-1));
        } else {
            ++run->unreadLines;
        }
    }
    // A journal without an end line, or continued after its last one, ends at the last answer;
    // with no trials the time is empty.
    if (!ended)
        run->endTime = lastAnswer;
    run->missingTrials = missingTrialNumbers(numbers);
    run->reversalValues = reversalValuesOf(run->trials, run->nReversals, rule);
    // Enough reversals make the run finished even where the end line is missing or says otherwise,
    // as when the program stopped just after the last answer.
    if (run->nReversals > 0 && run->reversalValues.size() >= run->nReversals)
        run->finished = true;
    if (run->finished)
        summarizeRun(run->reversalValues, run->nReversals, run->nReversalsToCalc, run->trials, &run->threshold,
                     &run->reactionTime);
    // Has to come last: the steps above treated the trials as one staircase, which means nothing
    // when tracks are mixed, and this call replaces their results.
    takeJournalTracks(run);
    return true;
}

QVector<int> missingTrialNumbers(const QVector<int> &numbers)
{
    // With 1, 2 and 4 the highest is 4 and the result is 3. Repeated numbers count once and those
    // below 1 are ignored; a trial lost after the highest number leaves no gap to find.
    int highest = 0;
    for (int n : numbers)
        highest = qMax(highest, n);
    // A damaged number beyond any run's length must not make a list of millions.
    highest = qMin(highest, numbers.size() + 100000);
    // One slot more than the highest number, so that a trial's number is its index; slot 0 stays
    // unused.
    QVector<bool> seen(highest + 1, false);
    for (int n : numbers)
        if (n >= 1 && n <= highest)
            seen[n] = true;
    QVector<int> missing;
    for (int n = 1; n <= highest; ++n)
        if (!seen[n])
            missing.append(n);
    return missing;
}

QVector<double> reversalValuesOf(const QVector<TrialRecord> &trials, int nReversals, int trackRule)
{
    // The run's own rule, replayed on the values it played; the step sizes are not needed.
    StaircaseRule plain;
    plain.nReversals = nReversals;
    const StaircaseRule rule = withTrackRule(plain, trackRule);
    StaircaseState state;
    for (const TrialRecord &trial : trials) {
        // The value the rule arrived at is replaced by the one the trial played, so only the
        // reversals and the course of answers carry over from trial to trial.
        state.value = trial.testedValue;
        state = nextStaircaseState(rule, state, trial.correct);
    }
    return state.reversalValues;
}

namespace {
double journalNumberOrNaN(const QJsonValue &value)
{
    // A null or missing number becomes NaN, so that an unknown calibration is not taken for a
    // value of 0.
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}
} // namespace

void takeJournalTracks(RunRecord *run)
{
    // A run of one track has no such list and leaves here with its results as parseJournal() made
    // them.
    const QJsonArray array = run->record.value("tracks").toArray();
    if (array.isEmpty())
        return;
    run->tracks.clear();
    // A missing level of this path gives an empty object, and the track's rule then rests on its
    // condition's keys alone.
    const QJsonObject base =
        run->record.value("experiment").toObject().value("content").toObject().value("base").toObject();
    // The list is not empty here, so this stays true only if at least one track was read and all
    // of them finished.
    bool allFinished = true;
    for (int k = 0; k < array.size(); ++k) {
        const QJsonObject entry = array.at(k).toObject();
        RunTrack track;
        track.condition = entry.value("condition").toString();
        track.panel = entry.value("panel").toObject();
        track.cfStd = entry.value("cf_std_hz").toDouble();
        track.nReversals = entry.value("number_of_reversals").toInt();
        track.nReversalsToCalc = entry.value("reversals_to_calculate").toInt();
        track.level = entry.value("level_db_fs").toDouble();
        track.dbSplAtFullScale = journalNumberOrNaN(entry.value("db_spl_at_0_db_fs"));
        track.calibrationFrequency = journalNumberOrNaN(entry.value("calibration_frequency_hz"));
        QVector<TrialRecord> own;
        for (const TrialRecord &trial : run->trials)
            if (trial.track == k + 1)
                own << trial;
        track.trials = own.size();
        // Each track's own rule: its condition's keys over the experiment's base panel.
        QJsonObject panel = base;
        // The condition's keys are laid over a copy of the base, so where both set a key the
        // condition's value decides the rule.
        for (auto key = track.panel.constBegin(); key != track.panel.constEnd(); ++key)
            panel[key.key()] = key.value();
        // A negative answer, which makes parseJournal() refuse a run, is taken here as rule 0.
        track.rule = qMax(panelTrackRule(panel), 0);
        track.reversalValues = reversalValuesOf(own, track.nReversals, track.rule);
        // An entry without a reversal number reads as 0 and counts as unfinished, which also keeps
        // the whole run unfinished.
        track.finished = track.nReversals > 0 && track.reversalValues.size() >= track.nReversals;
        // Set first for every track, so that one which ended early still has a mean reaction time
        // though it gets no threshold.
        track.reactionTime = meanReactionTime(own);
        if (track.finished)
            summarizeRun(track.reversalValues, track.nReversals, track.nReversalsToCalc, own, &track.threshold,
                         &track.reactionTime);
        allFinished = allFinished && track.finished;
        run->tracks << track;
    }
    // Overrides what the end line and the joint replay said: the run is finished only when all its
    // tracks are.
    run->finished = allFinished;
    run->reversalValues.clear();
    // Thresholds and reversals belong to the tracks, so the run's own are cleared rather than left
    // from the joint replay.
    run->threshold = 0.0;
    run->reactionTime = meanReactionTime(run->trials);
}

