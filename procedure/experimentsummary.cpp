/*
 * Builds an experiment's summary, one row per condition, from the results and parameters files of
 * its runs, and formats it as tab-separated text or JSON. experimentSessionOfSummary() recovers
 * the experiment, its run files and the unit from a saved session. experimentSummaryGathered()
 * then matches runs to conditions by name, pools their answers and averages their thresholds, but
 * leaves the fit undone. experimentConditionFit() computes that from a row's fitInput, and
 * experimentSummaryFromFiles() does both steps in turn. The two writers expect rows whose fit is
 * already set.
 */
#include "experimentsummary.h"

#include "procedure/version.h"
#include "parametersfile.h"
#include "trackrules.h"
#include "trialrecord.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QStringList>

#include <cmath>

namespace {
const QString rowEnd = QStringLiteral("\r\n");
const QString cellSeparator = QStringLiteral("\t");

QString sixDecimals(double value)
{
    return QString::asprintf("%.6f", value);
}

QByteArray bytesOfFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened looks like an empty one. The callers take either as no data: no
    // answers, or an empty JSON object.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A panel value as the text file shows it: a number as printf %g, a text as it is.
QString valueText(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::asprintf("%g", value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isString())
        return value.toString();
    // QJsonDocument writes arrays and objects, not bare values, so the value is wrapped in a list
    // and the outer brackets are cut off again: the list [1,2] is written as [[1,2]] and comes out
    // as [1,2]; null comes out as null.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// The answers of a results file by track: key 0 for a run of one track (5 cells a row), the track's
// number for an interleaved run's rows (6 cells, the last the track).
QMap<int, QVector<TrialRecord>> answersByTrack(const QString &resultsPath)
{
    QMap<int, QVector<TrialRecord>> answers;
    const QList<QByteArray> lines = bytesOfFile(resultsPath).split('\n');
    // Starts at 1 to pass over the heading line.
    for (int i = 1; i < lines.size(); ++i) {
        // trimmed() also removes the carriage return that splitting at the newline leaves on the
        // last cell.
        const QList<QByteArray> cells = lines.at(i).trimmed().split('\t');
        if (cells.size() != 5 && cells.size() != 6)
            continue;
        // trackOk starts true because a row of 5 cells has no track to convert and must not fail
        // for it.
        bool valueOk = false, correctOk = false, trackOk = true;
        TrialRecord answer;
        answer.testedValue = cells.at(0).toDouble(&valueOk);
        answer.correct = cells.at(3).toInt(&correctOk) == 1;
        const int track = cells.size() == 6 ? cells.at(5).toInt(&trackOk) : 0;
        // A row with a cell that does not convert is left out whole, so a damaged line costs one
        // answer and not the file.
        if (valueOk && correctOk && trackOk)
            answers[track].append(answer);
    }
    return answers;
}

// Levels of one fit, added to those before (the same value's answers counted together).
void addLevels(QVector<StimulusLevel> *into, const QVector<TrialRecord> &answers)
{
    // stimulusLevels() takes single answers, so the counts are turned back into answers first: a
    // level of 5 trials with 3 correct becomes 5 records, the first 3 correct. The order of the
    // trials is lost, but the counts per value are kept, and answers of several runs at one value
    // end up in one level.
    QVector<TrialRecord> all;
    for (const StimulusLevel &level : *into)
        for (int k = 0; k < level.trials; ++k) {
            TrialRecord trial;
            trial.testedValue = level.value;
            trial.correct = k < level.correct;
            all.append(trial);
        }
    all += answers;
    *into = stimulusLevels(all);
}

// A condition's target: the first run's, or 0 when its runs differ.
void addTarget(SessionFitInput *input, double targetP)
{
    // A negative target means no run so far. Targets 0.75 and 0.75 leave 0.75; a third of 0.5
    // gives 0, and 0 then stays, since a later target either differs from it or is 0 itself. The
    // comparison is exact, so the targets must come from the same source to agree.
    input->targetP = input->targetP < 0.0 || input->targetP == targetP ? targetP : 0.0;
}

QJsonValue thresholdValue(const QJsonValue &threshold)
{
    // Anything but a finite number becomes null, so the callers need no more than isDouble() to
    // know whether there is a threshold.
    return threshold.isDouble() && std::isfinite(threshold.toDouble()) ? threshold : QJsonValue();
}
} // namespace

QString experimentVariedKey(const Experiment &experiment)
{
    if (experiment.conditions.isEmpty())
        return QString();
    // A key qualifies when every condition sets it to a finite number above 0 and at least one
    // value differs from the first condition's. Looking through the first condition's keys is
    // enough, as a key missing there cannot be in every condition.
    QStringList candidates;
    for (const QString &key : experiment.conditions.first().panel.keys()) {
        bool numeric = true, differs = false;
        const double first = experiment.conditions.first().panel.value(key).toDouble();
        for (const ExperimentCondition &condition : experiment.conditions) {
            // A condition without the key gives an undefined value, which is not a number and so
            // rules the key out.
            const QJsonValue value = condition.panel.value(key);
            numeric = numeric && value.isDouble() && value.toDouble() > 0.0 && std::isfinite(value.toDouble());
            differs = differs || value.toDouble() != first;
        }
        // A single condition varies nothing, but its number is still where its threshold stands.
        if (numeric && (differs || experiment.conditions.size() == 1))
            candidates << key;
    }
    // With duration_deviant_ms at 110 and 220 and duration_standard_ms at 100 and 200 both keys
    // qualify. The deviant comes first in the object's sorted keys, but the standard is chosen.
    for (const QString &key : candidates)
        if (key.contains("_standard_"))
            return key;
    // The first candidate in key order, or an empty text when there is none, which the rows take
    // as having no varied value.
    return candidates.value(0);
}

ExperimentSummary experimentSummaryGathered(const Experiment &experiment, const QVector<ExperimentRunFile> &runs,
                                            const QString &unit)
{
    ExperimentSummary summary;
    summary.unit = unit;
    summary.runsPerCondition = experiment.runsPerCondition;
    const QString key = experimentVariedKey(experiment);
    // From a condition's name to its row. The rows are laid out before any file is read, so a
    // condition without runs still has its row, and the order is the experiment's and not that of
    // the files.
    QMap<QString, int> index;
    for (int i = 0; i < experiment.conditions.size(); ++i) {
        const ExperimentCondition &condition = experiment.conditions.at(i);
        ExperimentConditionRow row;
        row.name = condition.name;
        row.varied = condition.panel;
        row.variedKey = key;
        row.hasVariedValue = !key.isEmpty();
        row.variedValue = condition.panel.value(key).toDouble();
        summary.rows << row;
        index.insert(condition.name, i);
    }
    for (const ExperimentRunFile &run : runs) {
        const QJsonObject parameters = QJsonDocument::fromJson(bytesOfFile(parametersPath(run.path))).object();
        // A run whose parameters file is missing, unreadable or not a JSON object is passed over;
        // the others still count.
        if (parameters.isEmpty())
            continue;
        // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole path.
        const QString file = run.path.mid(run.path.lastIndexOf('/') + 1);
        const QMap<int, QVector<TrialRecord>> answers = answersByTrack(run.path);
        const QJsonArray tracks = parameters.value("tracks").toArray();
        // No list of tracks means the run belongs to a single condition, named at the top of its
        // parameters.
        if (tracks.isEmpty()) {
            const auto found = index.find(parameters.value("condition").toString());
            // A run of a condition this experiment does not have is left out.
            if (found == index.end())
                continue;
            ExperimentConditionRow &row = summary.rows[*found];
            ExperimentRunThreshold threshold;
            threshold.run = run.run;
            threshold.file = file;
            const QJsonValue value = thresholdValue(parameters.value("threshold"));
            // A missing "ended_early" counts as ended early, so a threshold enters the mean only
            // when the file says outright that the run was completed.
            threshold.hasThreshold = !parameters.value("ended_early").toBool(true) && value.isDouble();
            threshold.threshold = threshold.hasThreshold ? value.toDouble() : 0.0;
            row.runs << threshold;
            // The answers are pooled even when the run has no threshold: a run that ended early
            // still adds its trials to the condition's fit. Key 0 holds the rows without a track
            // cell.
            addLevels(&row.fitInput.levels, answers.value(0));
            // The fit's own target, else the rule the run's panel names (as the session's summary reads it).
            const QJsonValue target = parameters.value("fit").toObject().value("target_p");
            const TrackRuleInfo *rule = trackRuleInfo(panelTrackRule(parameters.value("panel").toObject()));
            // The conditional operators group from the right: the fit's number, else the target of
            // the panel's rule, else 0 when that rule is unknown.
            addTarget(&row.fitInput, target.isDouble() ? target.toDouble() : rule ? rule->target : 0.0);
            continue;
        }
        // Each track is entered in its own condition's row with the run's number and file, so one
        // interleaved run can appear in several rows.
        for (const QJsonValue &entry : tracks) {
            const QJsonObject track = entry.toObject();
            const auto found = index.find(track.value("condition").toString());
            if (found == index.end())
                continue;
            ExperimentConditionRow &row = summary.rows[*found];
            ExperimentRunThreshold threshold;
            threshold.run = run.run;
            threshold.file = file;
            threshold.track = track.value("track").toInt();
            const QJsonValue value = thresholdValue(track.value("threshold"));
            threshold.hasThreshold = !track.value("ended_early").toBool(true) && value.isDouble();
            threshold.threshold = threshold.hasThreshold ? value.toDouble() : 0.0;
            row.runs << threshold;
            // Track numbers start at 1. A missing number reads as 0, the key of rows without a
            // track cell, so nothing is looked up for it.
            if (threshold.track > 0)
                addLevels(&row.fitInput.levels, answers.value(threshold.track));
            // A track's rule is its condition's (the base's unless the condition sets one).
            const TrackRuleInfo *rule = trackRuleInfo(panelTrackRule(experiment.conditionPanel(*found)));
            // Compared with the targets of the condition's earlier tracks, so a condition that
            // always uses one rule keeps that rule's target.
            addTarget(&row.fitInput, rule ? rule->target : 0.0);
        }
    }
    // Needs all the runs gathered, so it follows the loop over the files.
    for (ExperimentConditionRow &row : summary.rows) {
        QVector<SessionRunRow> thresholds;
        for (const ExperimentRunThreshold &run : row.runs) {
            SessionRunRow r;
            // Set for a run without a usable threshold whatever the reason, be it an early end or
            // a missing number; the 0 stored as its threshold is a filler and no measurement.
            r.endedEarly = !run.hasThreshold;
            r.threshold = run.threshold;
            thresholds << r;
        }
        row.statistics = sessionStatistics(thresholds);
        if (row.fitInput.targetP < 0.0)
            row.fitInput.targetP = 0.0;   // no run yet
        // Widens the table when a condition has more runs than planned: with 3 planned and 4
        // found, the text gets 4 threshold columns for every condition. Fewer runs than planned do
        // not narrow it.
        summary.runsPerCondition = qMax(summary.runsPerCondition, row.runs.size());
    }
    return summary;
}

bool experimentFitNeedsWorker(const SessionFitInput &input)
{
    // True when there are answers to fit; otherwise experimentConditionFit() returns at once with
    // its reason and no computation.
    return !input.levels.isEmpty();
}

PsychometricFit experimentConditionFit(const SessionFitInput &input)
{
    // Uses the same test as the caller can, so what it announces as needing no worker is exactly
    // what skips fitPsychometric() here.
    if (experimentFitNeedsWorker(input))
        return fitPsychometric(input.levels, input.targetP);
    PsychometricFit none;
    none.reason = QStringLiteral("no answered trials yet");
    none.targetP = input.targetP;
    return none;
}

ExperimentSummary experimentSummaryFromFiles(const Experiment &experiment, const QVector<ExperimentRunFile> &runs,
                                             const QString &unit)
{
    ExperimentSummary summary = experimentSummaryGathered(experiment, runs, unit);
    // The fits run one after another in the calling thread, so the call returns once the last is
    // done.
    for (ExperimentConditionRow &row : summary.rows)
        row.fit = experimentConditionFit(row.fitInput);
    return summary;
}

QString experimentSummaryPath(const QString &sessionSummaryPath)
{
    const int slash = sessionSummaryPath.lastIndexOf('/');
    const int at = sessionSummaryPath.lastIndexOf("_summary");
    // "data/s1_summary.txt" becomes "data/s1_experiment.txt". The match must lie after the last
    // slash, so a folder named "x_summary" is not renamed. Without a match and without a slash
    // both positions are -1, and the test fails as it should.
    if (at > slash)
        return sessionSummaryPath.left(at) + "_experiment" + sessionSummaryPath.mid(at + int(strlen("_summary")));
    const int dot = sessionSummaryPath.lastIndexOf('.');
    // The dot must come after the name's first character to count as an extension: "data/s1.txt"
    // gives "data/s1_experiment.txt", while "data/.s1" gives "data/.s1_experiment.txt".
    return dot > slash + 1 ? sessionSummaryPath.left(dot) + "_experiment" + sessionSummaryPath.mid(dot)
                           : sessionSummaryPath + "_experiment.txt";
}

QByteArray experimentSummaryText(const ExperimentSummary &summary)
{
    const QString unit = " (" + summary.unit + ")";
    // Five columns, then the thresholds, then seven more: 15 in all for 3 runs. The cells below
    // are appended in this same order, and a column added in one place must be added in the other.
    QStringList header{"condition", "varied", "varied key", "varied value", "runs"};
    for (int k = 1; k <= summary.runsPerCondition; ++k)
        header << "threshold " + QString::number(k) + unit;
    header << "mean" + unit << "SD" + unit << "n" << "fit threshold" + unit << "fit ci95 low" + unit
           << "fit ci95 high" + unit << "fit trials";
    QString text = header.join(cellSeparator) + rowEnd;
    for (const ExperimentConditionRow &row : summary.rows) {
        QStringList varied, runs;
        for (auto it = row.varied.begin(); it != row.varied.end(); ++it)
            varied << it.key() + " = " + valueText(it.value());
        for (const ExperimentRunThreshold &run : row.runs)
            runs << QString::number(run.run);
        QStringList cells{row.name, varied.join("; "), row.variedKey,
                          row.hasVariedValue ? QString::asprintf("%g", row.variedValue) : QString(), runs.join(' ')};
        // Column k is the k-th run gathered for the condition and not run number k; the numbers
        // stand in the "runs" cell in the same order. A missing threshold leaves an empty cell,
        // which keeps the later columns in place.
        for (int k = 0; k < summary.runsPerCondition; ++k) {
            const bool has = k < row.runs.size() && row.runs.at(k).hasThreshold;
            cells << (has ? sixDecimals(row.runs.at(k).threshold) : QString());
        }
        // A limit marked open has no value to show, so its cell stays empty, as do the threshold
        // and both limits when the fit failed. The number of trials is written in either case.
        const PsychometricFit &fit = row.fit;
        cells << (row.statistics.hasMean ? sixDecimals(row.statistics.mean) : QString())
              << (row.statistics.hasSd ? sixDecimals(row.statistics.sd) : QString()) << QString::number(row.statistics.count)
              << (fit.fitted ? sixDecimals(fit.threshold) : QString())
              << (fit.fitted && !fit.ciLowOpen ? sixDecimals(fit.ciLow) : QString())
              << (fit.fitted && !fit.ciHighOpen ? sixDecimals(fit.ciHigh) : QString()) << QString::number(fit.trials);
        text += cells.join(cellSeparator) + rowEnd;
    }
    return text.toUtf8();
}

// Holds the rows' values as numbers, without the text's rounding to six decimals, and writes null
// where a value is missing, so that a reader cannot take an absent threshold for 0.
QByteArray experimentSummaryJson(const ExperimentSummary &summary, const QString &sessionSummaryFile)
{
    QJsonArray conditions;
    for (const ExperimentConditionRow &row : summary.rows) {
        QJsonObject c;
        c["condition"] = row.name;
        c["varied"] = row.varied;
        c["varied_key"] = row.variedKey.isEmpty() ? QJsonValue() : QJsonValue(row.variedKey);
        c["varied_value"] = row.hasVariedValue ? QJsonValue(row.variedValue) : QJsonValue();
        QJsonArray runs;
        for (const ExperimentRunThreshold &run : row.runs) {
            QJsonObject r;
            r["run"] = run.run;
            r["results_file"] = run.file;
            // Null for a run of one condition, whose track number stayed at 0.
            r["track"] = run.track > 0 ? QJsonValue(run.track) : QJsonValue();
            r["threshold"] = run.hasThreshold ? QJsonValue(run.threshold) : QJsonValue();
            runs.append(r);
        }
        c["runs"] = runs;
        c["thresholds_averaged"] = row.statistics.count;
        c["threshold_mean"] = row.statistics.hasMean ? QJsonValue(row.statistics.mean) : QJsonValue();
        c["threshold_sd"] = row.statistics.hasSd ? QJsonValue(row.statistics.sd) : QJsonValue();
        c["fit"] = fitObject(row.fit, 1.0);
        conditions.append(c);
    }
    QJsonObject object;
    object["program"] = QString::fromLatin1(Version::programName);
    object["version"] = QString::fromLatin1(Version::programVersion);
    object["session_summary"] = sessionSummaryFile;
    object["threshold_unit"] = summary.unit;
    object["runs_per_condition"] = summary.runsPerCondition;
    object["conditions"] = conditions;
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool experimentOfRecord(const QJsonObject &record, Experiment *experiment)
{
    // Accepts every panel, so readExperiment() tests only the structure here: the keys, names,
    // order and counts. A recorded experiment can thus be read without the window's own check of
    // its settings.
    const PanelCheck checked = [](const QJsonObject &) { return QStringList(); };
    // The empty record, as from a session without an experiment, is turned away first. On false
    // *experiment is unchanged.
    return !record.isEmpty() && readExperiment(record.value("content").toObject(), checked, experiment).isEmpty();
}

bool experimentSessionOfSummary(const QString &sessionSummaryPath, Experiment *experiment,
                                QVector<ExperimentRunFile> *runs, QString *unit)
{
    // A missing or unreadable file ends as an empty object, which experimentOfRecord() refuses, so
    // the function returns false with all three outputs untouched.
    const QJsonObject json = QJsonDocument::fromJson(bytesOfFile(parametersPath(sessionSummaryPath))).object();
    if (!experimentOfRecord(json.value("experiment").toObject(), experiment))
        return false;
    *unit = json.value("threshold_unit").toString();
    // Cleared once the experiment has been read, so the list holds this session's runs alone, in
    // the order recordedSessionRows() gives them.
    runs->clear();
    for (const SessionRunRow &row : recordedSessionRows(sessionSummaryPath))
        *runs << ExperimentRunFile{row.run, row.path};
    return true;
}
