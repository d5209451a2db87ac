/*
 * Builds a session's summary, as a tab-separated table and as JSON, from one row per saved run.
 * sessionRunRow() converts a run's fractions to the displayed unit once, so the code after it
 * works on rows and never scales again. sessionStatistics() then averages the finished runs'
 * thresholds. Values a run lacks are marked by flags in the row, and both writers turn these into
 * an empty cell or a null instead of a misleading zero.
 */
#include "sessionsummary.h"

#include "app/version.h"
#include "runrecord.h"
#include "runsummary.h"
#include "testedquantity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace {
const QString lineEnd = QStringLiteral("\r\n");
const QString separator = QStringLiteral("\t");

QString fixed6(double value)
{
    return QString::asprintf("%.6f", value);
}
} // namespace

double sampleSd(const QVector<double> &values)
{
    // Two values are the least that n - 1 can divide. For 10 and 30 the mean is 20 and the squares
    // add up to 200, so the result is the root of 200, about 14.14.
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
    // One factor serves both the threshold and its SD, because scaling every value scales their SD
    // alike.
    const double scale = displayScale(tested ? *tested : testedQuantities().last(), run.cfStd);
    SessionRunRow row;
    row.run = runNumber;
    row.path = path;
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole path as the name.
    row.file = path.mid(path.lastIndexOf('/') + 1);
    row.endedEarly = !run.finished;
    row.trials = run.trials.size();
    row.meanReactionTime = meanReactionTime(run.trials);
    // A run that ended early keeps the row's defaults: its threshold stays 0 and must be read
    // together with endedEarly.
    if (run.finished) {
        row.threshold = run.threshold * scale;
        QVector<double> used;
        for (double value : reversalsUsed(run.reversalValues, run.nReversals, run.nReversalsToCalc))
            used << value * scale;
        // The flag tells an SD of 0 from equal reversals apart from the 0 that sampleSd() returns
        // for too few values.
        row.hasThresholdSd = used.size() >= 2;
        row.thresholdSd = sampleSd(used);
    }
    return row;
}

SessionStatistics sessionStatistics(const QVector<SessionRunRow> &rows)
{
    QVector<double> thresholds;
    // Runs that ended early are left out, as their 0 would pull the mean down: 10, 14 and one such
    // run give a mean of 12 over a count of 2.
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
    // A dot in first place does not count as the start of an extension. "s1.txt" becomes
    // "s1_summary.txt", and "s1" gets the same name through the default extension.
    const int dot = sessionFilename.lastIndexOf('.');
    const QString stem = dot > 0 ? sessionFilename.left(dot) : sessionFilename;
    return stem + "_summary" + (dot > 0 ? sessionFilename.mid(dot) : QStringLiteral(".txt"));
}

QByteArray summaryText(const QVector<SessionRunRow> &rows, const QString &unit)
{
    QStringList header{"run", "file", "threshold (" + unit + ")", "threshold SD (" + unit + ")", "trials",
                       "mean reaction time (ms)", "ended early"};
    QString text = header.join(separator) + lineEnd;
    for (const SessionRunRow &row : rows) {
        // Every row has the header's seven cells; a missing value leaves its cell empty, so the
        // later columns do not shift.
        QStringList cells{QString::number(row.run), row.file, row.endedEarly ? QString() : fixed6(row.threshold),
                          row.hasThresholdSd ? fixed6(row.thresholdSd) : QString(), QString::number(row.trials),
                          row.trials > 0 ? QString::asprintf("%g", row.meanReactionTime) : QString(),
                          row.endedEarly ? "1" : "0"};
        text += cells.join(separator) + lineEnd;
    }
    return text.toUtf8();
}

QByteArray summaryJson(const QVector<SessionRunRow> &rows, const QString &unit, const QJsonObject &session,
                       int runsPlanned, bool ended)
{
    QJsonArray runs;
    for (const SessionRunRow &row : rows) {
        QJsonObject r;
        r["run"] = row.run;
        r["results_file"] = row.file;
        r["results_path"] = row.path;
        r["ended_early"] = row.endedEarly;
        // A default QJsonValue is null, so the key stays in the object and every run has the same
        // set of keys.
        r["threshold"] = row.endedEarly ? QJsonValue() : QJsonValue(row.threshold);
        r["threshold_sd"] = row.hasThresholdSd ? QJsonValue(row.thresholdSd) : QJsonValue();
        r["number_of_trials"] = row.trials;
        r["mean_reaction_time_ms"] = row.trials > 0 ? QJsonValue(row.meanReactionTime) : QJsonValue();
        runs.append(r);
    }
    const SessionStatistics s = sessionStatistics(rows);
    QJsonObject object;
    object["program"] = QString::fromLatin1(Version::programName);
    object["version"] = QString::fromLatin1(Version::programVersion);
    object["session"] = session;
    object["runs_planned"] = runsPlanned;
    // Counts the early-ended runs too, so it can exceed thresholds_averaged below.
    object["runs_saved"] = rows.size();
    object["session_ended"] = ended;
    object["threshold_unit"] = unit;
    object["runs"] = runs;
    object["thresholds_averaged"] = s.count;
    object["threshold_mean"] = s.hasMean ? QJsonValue(s.mean) : QJsonValue();
    object["threshold_sd"] = s.hasSd ? QJsonValue(s.sd) : QJsonValue();
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
