#include "parametersfile.h"

#include "app/version.h"

#include "runrecord.h"
#include "runsummary.h"
#include "journal.h"
#include "resultsfile.h"
#include "testedquantity.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <limits>

QString parametersPath(const QString &resultsPath)
{
    const int slash = resultsPath.lastIndexOf('/');
    const int dot = resultsPath.lastIndexOf('.');
    // A dot that begins the name (a hidden file) or sits in a folder name is no extension.
    const bool hasExtension = dot > slash + 1;
    if (!hasExtension || resultsPath.mid(dot).compare(".json", Qt::CaseInsensitive) == 0)
        return resultsPath + ".json";
    return resultsPath.left(dot) + ".json";
}

QJsonValue presentationLevelSpl(double levelDbFs, double dbSplAtFullScale)
{
    const double spl = levelDbFs + dbSplAtFullScale;
    return std::isfinite(spl) ? QJsonValue(spl) : QJsonValue();
}

QJsonObject runStartObject(const QJsonObject &panel, std::uint32_t seed, const QDateTime &start, int outputRate,
                           const QString &outputDevice, int deviceRate)
{
    QJsonObject object;
    object["program"] = QString::fromLatin1(Version::programName);
    object["version"] = QString::fromLatin1(Version::programVersion);
    object["start_time"] = isoTimeWithOffset(start);
    object["panel"] = panel;
    // The generator's seed: with it and the same answers the run's intervals and noise are made again.
    object["seed"] = double(seed);
    // What the methods section states: the level in dB SPL, by the lab's calibration (null without).
    const double none = std::numeric_limits<double>::quiet_NaN();
    object["level_db_spl"] =
        presentationLevelSpl(panel.value("level_db_fs").toDouble(none), panel.value("db_spl_at_0_db_fs").toDouble(none));
    object["output_sampling_rate_hz"] = outputRate;
    object["output_device"] = outputDevice;
    object["device_sampling_rate_hz"] = deviceRate;
    return object;
}

QByteArray parametersText(const RunRecord &run, const QString &resultsPath)
{
    QString folder;
    QString resultsFileName;
    splitResultsPath(resultsPath, &folder, &resultsFileName);
    // A main parameter that names no quantity (a damaged journal) is written as the last one is.
    const TestedQuantity *tested = testedQuantity(run.mainParameter);
    const TestedQuantity &quantity = tested ? *tested : testedQuantities().last();
    const double scale = displayScale(quantity, run.cfStd);
    const QString unit = quantity.unit;
    QJsonArray reversals;
    for (double value : run.reversalValues)
        reversals.append(value * scale);

    QJsonObject object = run.start;
    object["end_time"] = run.endTime.isEmpty() ? QJsonValue() : QJsonValue(run.endTime);
    object["ended_early"] = !run.finished;
    object["results_file"] = resultsFileName;
    // The name the run was saved under, not the one the panel proposed: loaded as settings, the
    // file says where its run went.
    QJsonObject panel = object["panel"].toObject();
    if (!panel.isEmpty()) {
        panel["filepath"] = folder;
        panel["filename"] = resultsFileName;
        object["panel"] = panel;
    }
    object["number_of_trials"] = run.trials.size();
    object["threshold_unit"] = unit;
    object["reversal_values"] = reversals;
    // Trials whose sound did not play in full: not scored, so in no row of the results file.
    QJsonArray failures;
    for (const TrialFailure &failure : run.failures) {
        QJsonObject entry;
        entry["trial"] = failure.trial;
        entry["failure"] = failure.what;
        entry["time"] = failure.time;
        entry["outcome"] = failure.outcome.isEmpty() ? QJsonValue() : QJsonValue(failure.outcome);
        failures.append(entry);
    }
    object["failed_trials"] = failures;
    // What the journal a run was saved from could not give back (0 and none for a whole journal or a
    // run saved as it ended): its lines that could not be read, and the numbers of the scored trials
    // that are therefore not in the results file.
    object["journal_unreadable_lines"] = run.unreadLines;
    QJsonArray missing;
    for (int number : run.missingTrials)
        missing.append(number);
    object["missing_trials"] = missing;
    if (run.finished) {
        QJsonArray used;
        for (double value : reversalsUsed(run.reversalValues, run.nReversals, run.nReversalsToCalc))
            used.append(value * scale);
        object["reversal_values_used"] = used;
        object["threshold"] = run.threshold * scale;
        object["mean_reaction_time_ms"] = run.reactionTime;
    } else {
        object["reversal_values_used"] = QJsonValue();
        object["threshold"] = QJsonValue();
        object["mean_reaction_time_ms"] = QJsonValue();
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
