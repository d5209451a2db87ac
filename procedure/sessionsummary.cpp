/*
 * Turns the runs of a session into rows of figures and writes them as a tab-separated text and a
 * JSON summary, and reads such summaries back. A row is made either from a run in memory or from
 * the run's saved files, and both ways end in the same display unit, so rows of either origin can
 * be mixed. For a rewrite, the rows an earlier summary recorded are merged with those in memory
 * and then refreshed from each run's own files. The merged rows feed the threshold statistics and
 * a pooled psychometric fit. Writer and reader depend on each other: column order, empty cells and
 * JSON nulls carry meaning when read back.
 */
#include "sessionsummary.h"

#include "procedure/version.h"
#include "parametersfile.h"
#include "psychometricfit.h"
#include "trackrules.h"
#include "trialrecord.h"
#include "runrecord.h"
#include "runsummary.h"
#include "testedquantity.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <cmath>

namespace {
// The files are read back as raw bytes and split at the line feed, so the carriage return stays on
// the last cell of a line and the readers trim it before using that cell.
const QString lineEnd = QStringLiteral("\r\n");
const QString separator = QStringLiteral("\t");

QString fixed6(double value)
{
    return QString::asprintf("%.6f", value);
}

// A file that cannot be opened gives the same empty array as an empty file. Callers need no
// separate check: parsed as JSON it yields an empty object, and split into lines it has no rows
// after the header.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

bool readSessionRunFiles(SessionRunRow *row)
{
    // The parameters file is checked before anything is assigned, so a failed read leaves every
    // recorded figure in place. A missing or malformed file gives an empty object, whose values
    // are neither a number nor a boolean, and so fails the test below.
    const QJsonObject parameters = QJsonDocument::fromJson(fileText(parametersPath(row->path))).object();
    const QJsonValue trials = parameters.value("number_of_trials");
    const QJsonValue endedEarly = parameters.value("ended_early");
    if (!trials.isDouble() || !endedEarly.isBool())
        return false;
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole path as the name.
    row->file = row->path.mid(row->path.lastIndexOf('/') + 1);
    row->trials = trials.toInt();
    row->condition = parameters.value("condition").toString();
    // A run without a numeric threshold counts as ended early even if its file says it finished;
    // this keeps it out of the session's mean.
    row->endedEarly = endedEarly.toBool() || !parameters.value("threshold").isDouble();
    row->threshold = row->endedEarly ? 0.0 : parameters.value("threshold").toDouble();
    QVector<double> used;
    for (const QJsonValue &value : parameters.value("reversal_values_used").toArray())
        used << value.toDouble();
    row->hasThresholdSd = !row->endedEarly && used.size() >= 2;
    row->thresholdSd = row->hasThresholdSd ? sampleSd(used) : 0.0;
    const QJsonObject fit = parameters.value("fit").toObject();
    // A missing interval gives an empty array. The size test comes first below, because null
    // inside a two-element array means an open end, whereas a missing array means no fit.
    const QJsonArray ci = fit.value("ci95").toArray();
    // A side of the interval that is null is open (the threshold has a fit all the same).
    row->hasFit = fit.value("threshold").isDouble() && ci.size() == 2 && (ci.at(0).isDouble() || ci.at(0).isNull()) &&
                  (ci.at(1).isDouble() || ci.at(1).isNull());
    row->fitThreshold = row->hasFit ? fit.value("threshold").toDouble() : 0.0;
    row->fitCiLowOpen = row->hasFit && ci.at(0).isNull();
    row->fitCiHighOpen = row->hasFit && ci.at(1).isNull();
    row->fitCiLow = row->hasFit ? ci.at(0).toDouble() : 0.0;
    row->fitCiHigh = row->hasFit ? ci.at(1).toDouble() : 0.0;
    // A file written before the fit was: the target of the rule it names, the weighted one by default.
    const TrackRuleInfo *rule = trackRuleInfo(panelTrackRule(parameters.value("panel").toObject()));
    row->targetP = fit.value("target_p").isDouble() ? fit.value("target_p").toDouble() : rule ? rule->target : 0.0;
    // The answers: the results file's tested value (column 1) and correctness (column 4).
    QVector<TrialRecord> answers;
    // Row 0 is the header, hence the start at 1. value() returns an empty cell where a line is too
    // short, so the conversions can run before the cell count is tested; the empty text after the
    // last line feed is dropped by that test.
    const QList<QByteArray> rows = fileText(row->path).split('\n');
    for (int i = 1; i < rows.size(); ++i) {
        const QList<QByteArray> cells = rows.at(i).trimmed().split('\t');
        bool valueOk = false, correctOk = false;
        TrialRecord answer;
        answer.testedValue = cells.value(0).toDouble(&valueOk);
        answer.correct = cells.value(3).toInt(&correctOk) == 1;
        if (cells.size() == 5 && valueOk && correctOk)
            answers.append(answer);
    }
    // Replaces the answers even when the results file gave none. The list is then empty, and
    // sessionFitInput() passes the row over.
    row->levels = stimulusLevels(answers);
    if (!row->endedEarly && parameters.value("mean_reaction_time_ms").isDouble()) {
        row->meanReactionTime = parameters.value("mean_reaction_time_ms").toDouble();
    } else {
        // Ended early: the parameters file has no mean; the results file's last column has every trial's.
        const QList<QByteArray> lines = fileText(row->path).split('\n');
        double sum = 0.0;
        int count = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> cells = lines.at(i).trimmed().split('\t');
            bool ok = false;
            const double reaction = cells.size() == 5 ? cells.at(4).toDouble(&ok) : 0.0;
            if (ok) {
                sum += reaction;
                ++count;
            }
        }
        // The mean is taken only when every trial the parameters file counts has a readable
        // reaction time. With 20 trials and 19 readable rows the earlier figure stays, rather than
        // a mean over part of the run.
        if (count > 0 && count == row->trials)
            row->meanReactionTime = sum / count;
    }
    return true;
}

QVector<SessionRunRow> recordedSessionRows(const QString &summaryPath)
{
    // Keyed by run number, which gives both the run order of the result and one row per run.
    QMap<int, SessionRunRow> rows;
    const QJsonObject json = QJsonDocument::fromJson(fileText(parametersPath(summaryPath))).object();
    for (const QJsonValue &value : json.value("runs").toArray()) {
        const QJsonObject r = value.toObject();
        SessionRunRow row;
        row.run = r.value("run").toInt();
        row.path = r.value("results_path").toString();
        // toInt() gives 0 for a missing number, so an entry without a run number is dropped here
        // along with one without a path.
        if (row.run < 1 || row.path.isEmpty())
            continue;
        row.file = r.value("results_file").toString();
        // summaryJson() writes null for the threshold of a run that has none, so a null reads back
        // as ended early.
        row.endedEarly = r.value("ended_early").toBool() || !r.value("threshold").isDouble();
        row.threshold = r.value("threshold").toDouble();
        row.hasThresholdSd = r.value("threshold_sd").isDouble();
        row.thresholdSd = r.value("threshold_sd").toDouble();
        row.trials = r.value("number_of_trials").toInt();
        row.meanReactionTime = r.value("mean_reaction_time_ms").toDouble();
        row.condition = r.value("condition").toString();
        const QJsonArray ci = r.value("fit_ci95").toArray();
        row.hasFit = r.value("fit_threshold").isDouble() && ci.size() == 2;
        row.fitThreshold = r.value("fit_threshold").toDouble();
        row.fitCiLowOpen = row.hasFit && ci.at(0).isNull();
        row.fitCiHighOpen = row.hasFit && ci.at(1).isNull();
        row.fitCiLow = ci.at(0).toDouble();
        row.fitCiHigh = ci.at(1).toDouble();
        rows.insert(row.run, row);
    }
    // The text file is written first: a row it has beyond the .json's is a later run's.
    const QString folder = QFileInfo(summaryPath).absolutePath();
    const QList<QByteArray> lines = fileText(summaryPath).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines.at(i).split('\t');
        bool ok = false;
        // The order of the tests below matters: the cell count is settled before at(1) is reached.
        // A run already taken from the JSON, or from an earlier line, is not replaced.
        const int run = cells.value(0).toInt(&ok);
        // 7 cells before the fit's three were added.
        if ((cells.size() != 7 && cells.size() != 10) || !ok || run < 1 || rows.contains(run) || cells.at(1).isEmpty())
            continue;
        SessionRunRow row;
        row.run = run;
        row.file = QString::fromUtf8(cells.at(1));
        row.path = folder + "/" + row.file;
        // In a row of 7 cells this is the last one and still carries the carriage return, so it is
        // trimmed before the comparison. Anything but "0" counts as ended early.
        row.endedEarly = cells.at(6).trimmed() != "0";
        row.threshold = cells.at(2).toDouble();
        row.hasThresholdSd = !cells.at(3).isEmpty();
        row.thresholdSd = cells.at(3).toDouble();
        row.trials = cells.at(4).toInt();
        row.meanReactionTime = cells.at(5).toDouble();
        // A fit threshold with an empty end: that side is open.
        row.hasFit = cells.size() == 10 && !cells.at(7).isEmpty();
        if (row.hasFit) {
            row.fitThreshold = cells.at(7).toDouble();
            row.fitCiLowOpen = cells.at(8).isEmpty();
            // The last of ten cells holds at least the carriage return; untrimmed, an open upper
            // end would not look empty.
            row.fitCiHighOpen = cells.at(9).trimmed().isEmpty();
            row.fitCiLow = cells.at(8).toDouble();
            row.fitCiHigh = cells.at(9).trimmed().toDouble();
        }
        rows.insert(run, row);
    }
    return rows.values().toVector();
}

QVector<SessionRunRow> sessionRowsFromFiles(const QVector<SessionRunRow> &known, const QString &summaryPath)
{
    // Recorded rows go in first and known rows second, since insert() replaces the value of an
    // existing key.
    QMap<int, SessionRunRow> rows;
    for (const SessionRunRow &row : recordedSessionRows(summaryPath))
        rows.insert(row.run, row);
    for (const SessionRunRow &row : known)
        rows.insert(row.run, row);
    QVector<SessionRunRow> made;
    // Taken by value, because the refresh changes the row. Rows from a summary carry no answers or
    // target proportion; these come only from the run's files, so a recorded run whose files are
    // gone keeps its threshold in the statistics but adds nothing to the session's fit.
    for (SessionRunRow row : rows) {
        readSessionRunFiles(&row);   // a run whose files are gone keeps the figures recorded
        made << row;
    }
    return made;
}

// For 2, 4 and 6 the mean is 4 and the squared deviations add up to 8; divided by n - 1 = 2 that
// is 4, so the result is 2.
double sampleSd(const QVector<double> &values)
{
    const int n = values.size();
    if (n < 2)
        return 0.0;
    double sum = 0.0;
    for (double v : values)
        sum += v;
    const double mean = sum / n;
    double squares = 0.0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / (n - 1));
}

SessionRunRow sessionRunRow(const RunRecord &run, int runNumber, const QString &path)
{
    // A main parameter that names no quantity is shown as the last one is, as in the parameters file.
    const TestedQuantity *tested = testedQuantity(run.mainParameter);
    // One factor takes the run's stored values to the display unit. Threshold, reversal values,
    // tested values and fit must all be multiplied by it, or the row would not match one read from
    // the files.
    const double scale = displayScale(tested ? *tested : testedQuantities().last(), run.cfStd);
    SessionRunRow row;
    row.run = runNumber;
    row.path = path;
    row.file = path.mid(path.lastIndexOf('/') + 1);
    // An interleaved run has no threshold of its own (each track's is in its parameters file), as
    // its parameters file read back says.
    row.endedEarly = !run.finished || !run.tracks.isEmpty();
    row.trials = run.trials.size();
    row.meanReactionTime = meanReactionTime(run.trials);
    row.condition = run.start.value("condition").toString();
    if (!row.endedEarly) {
        row.threshold = run.threshold * scale;
        // Scaled before the SD is taken, so the SD is in the threshold's unit.
        QVector<double> used;
        for (double value : reversalsUsed(run.reversalValues, run.nReversals, run.nReversalsToCalc))
            used << value * scale;
        row.hasThresholdSd = used.size() >= 2;
        row.thresholdSd = sampleSd(used);
    }
    // Fitted on the run's unscaled values; the threshold and the interval are scaled afterwards.
    const PsychometricFit fit = runFit(run);
    row.targetP = fit.targetP;
    // A copy, as the run itself must keep its stored values.
    QVector<TrialRecord> shown = run.trials;
    for (TrialRecord &trial : shown)
        trial.testedValue *= scale;
    row.levels = stimulusLevels(shown);
    row.hasFit = fit.fitted;
    if (fit.fitted) {
        row.fitThreshold = fit.threshold * scale;
        row.fitCiLowOpen = fit.ciLowOpen;
        row.fitCiHighOpen = fit.ciHighOpen;
        // An open end is stored as 0.0, the same as when the row is read from its file.
        row.fitCiLow = fit.ciLowOpen ? 0.0 : fit.ciLow * scale;
        row.fitCiHigh = fit.ciHighOpen ? 0.0 : fit.ciHigh * scale;
    }
    return row;
}

// With thresholds 4 and 6 and a third run ended early, count is 2, the mean 5 and the SD about
// 1.41.
SessionStatistics sessionStatistics(const QVector<SessionRunRow> &rows)
{
    QVector<double> thresholds;
    for (const SessionRunRow &row : rows) {
        if (!row.endedEarly)
            thresholds << row.threshold;
    }
    SessionStatistics s;
    s.count = thresholds.size();
    s.hasMean = s.count > 0;
    double sum = 0.0;
    for (double t : thresholds)
        sum += t;
    s.mean = s.hasMean ? sum / s.count : 0.0;
    s.hasSd = s.count >= 2;
    s.sd = sampleSd(thresholds);
    return s;
}

QString summaryFilename(const QString &sessionFilename)
{
    // Only the last dot counts, and a dot in first place belongs to the stem: "a.b.txt" becomes
    // "a.b_summary.txt", and "SUB001" without an extension becomes "SUB001_summary.txt".
    const int dot = sessionFilename.lastIndexOf('.');
    const QString stem = dot > 0 ? sessionFilename.left(dot) : sessionFilename;
    return stem + "_summary" + (dot > 0 ? sessionFilename.mid(dot) : QStringLiteral(".txt"));
}

QByteArray summaryText(const QVector<SessionRunRow> &rows, const QString &unit)
{
    QStringList header{"run", "file", "threshold (" + unit + ")", "threshold SD (" + unit + ")", "trials",
                       "mean reaction time (ms)", "ended early", "fit threshold (" + unit + ")",
                       "fit ci95 low (" + unit + ")", "fit ci95 high (" + unit + ")"};
    QString text = header.join(separator) + lineEnd;
    for (const SessionRunRow &row : rows) {
        // The cells must keep this order and number, because recordedSessionRows() picks them by
        // position and accepts only 7 or 10. An empty threshold SD, fit threshold or interval end
        // is read back as absent or open, so a 0 must not stand in for it.
        QStringList cells{QString::number(row.run), row.file, row.endedEarly ? QString() : fixed6(row.threshold),
                          row.hasThresholdSd ? fixed6(row.thresholdSd) : QString(), QString::number(row.trials),
                          row.trials > 0 ? QString::asprintf("%g", row.meanReactionTime) : QString(),
                          row.endedEarly ? "1" : "0", row.hasFit ? fixed6(row.fitThreshold) : QString(),
                          row.hasFit && !row.fitCiLowOpen ? fixed6(row.fitCiLow) : QString(),
                          row.hasFit && !row.fitCiHighOpen ? fixed6(row.fitCiHigh) : QString()};
        text += cells.join(separator) + lineEnd;
    }
    return text.toUtf8();
}

SessionFitInput sessionFitInput(const QVector<SessionRunRow> &rows)
{
    // Rows whose results file could not be read have no answers, and no say in the target.
    SessionFitInput input;
    for (const SessionRunRow &row : rows) {
        if (row.levels.isEmpty())
            continue;
        // Levels are appended, not merged: a value tested in two runs appears twice.
        input.levels += row.levels;
        // A negative target takes the row's as it is; after that a differing one sets it to 0,
        // which no later row can undo. Targets 0.75, 0.75 give 0.75; 0.75, 0.5, 0.5 give 0, since
        // 0.5 does not equal 0 either.
        input.targetP = input.targetP < 0.0 || row.targetP == input.targetP ? row.targetP : 0.0;
    }
    return input;
}

bool sameSessionFitInput(const SessionFitInput &a, const SessionFitInput &b)
{
    // Comparing sizes first keeps the loop's index valid for both lists. Values are compared
    // exactly and in order, so the same levels in another order count as different input.
    if (a.targetP != b.targetP || a.levels.size() != b.levels.size())
        return false;
    for (int i = 0; i < a.levels.size(); ++i)
        if (a.levels[i].value != b.levels[i].value || a.levels[i].trials != b.levels[i].trials ||
            a.levels[i].correct != b.levels[i].correct)
            return false;
    return true;
}

PsychometricFit sessionFit(const SessionFitInput &input)
{
    return fitPsychometric(input.levels, input.targetP);
}

PsychometricFit sessionFit(const QVector<SessionRunRow> &rows)
{
    return sessionFit(sessionFitInput(rows));
}

// Stands in the summary while the real fit is still to come: it carries the pooled number of
// trials and the target, but no threshold. A target that is negative, because no row had answers,
// is shown as 0.
PsychometricFit sessionFitBeingMade(const SessionFitInput &input)
{
    PsychometricFit fit;
    fit.reason = QStringLiteral("being made: the summary is written again with it");
    fit.targetP = input.targetP > 0.0 ? input.targetP : 0.0;
    for (const StimulusLevel &level : input.levels)
        fit.trials += level.trials;
    return fit;
}

QByteArray summaryJson(const QVector<SessionRunRow> &rows, const QString &unit, const QJsonObject &session,
                       int runsPlanned, bool ended, const QJsonObject &experiment,
                       const PsychometricFit *sessionFitMade)
{
    QJsonArray runs;
    for (const SessionRunRow &row : rows) {
        QJsonObject r;
        r["run"] = row.run;
        r["results_file"] = row.file;
        // recordedSessionRows() finds the run's files again by this path and drops an entry
        // without it.
        r["results_path"] = row.path;
        r["ended_early"] = row.endedEarly;
        // A default QJsonValue is null, so the key stays in the file with an explicit "no value"
        // instead of a 0 that could pass for a measurement.
        r["threshold"] = row.endedEarly ? QJsonValue() : QJsonValue(row.threshold);
        r["threshold_sd"] = row.hasThresholdSd ? QJsonValue(row.thresholdSd) : QJsonValue();
        r["number_of_trials"] = row.trials;
        r["mean_reaction_time_ms"] = row.trials > 0 ? QJsonValue(row.meanReactionTime) : QJsonValue();
        if (!row.condition.isEmpty())
            r["condition"] = row.condition;
        r["fit_threshold"] = row.hasFit ? QJsonValue(row.fitThreshold) : QJsonValue();
        // Null in place of the array means no fit; null inside it means that end is open. The
        // array has two elements even when both ends are open, which the reader requires.
        r["fit_ci95"] = row.hasFit ? QJsonValue(QJsonArray{row.fitCiLowOpen ? QJsonValue() : QJsonValue(row.fitCiLow),
                                                           row.fitCiHighOpen ? QJsonValue() : QJsonValue(row.fitCiHigh)})
                                   : QJsonValue();
        runs.append(r);
    }
    const SessionStatistics s = sessionStatistics(rows);
    QJsonObject object;
    // A fit handed in is written as it is, which spares fitting here; without one the rows are
    // fitted now. The scale is 1.0 because the rows are already in the display unit.
    object["fit"] = fitObject(sessionFitMade ? *sessionFitMade : sessionFit(rows), 1.0);
    object["program"] = QString::fromLatin1(Version::programName);
    object["version"] = QString::fromLatin1(Version::programVersion);
    object["session"] = session;
    object["runs_planned"] = runsPlanned;
    object["runs_saved"] = rows.size();
    object["session_ended"] = ended;
    object["threshold_unit"] = unit;
    object["runs"] = runs;
    object["thresholds_averaged"] = s.count;
    object["threshold_mean"] = s.hasMean ? QJsonValue(s.mean) : QJsonValue();
    object["threshold_sd"] = s.hasSd ? QJsonValue(s.sd) : QJsonValue();
    if (!experiment.isEmpty())
        object["experiment"] = experiment;
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
