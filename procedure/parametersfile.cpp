#include "parametersfile.h"

#include "procedure/version.h"

#include "psychometricfit.h"
#include "runrecord.h"
#include "runsummary.h"
#include "journal.h"
#include "resultsfile.h"
#include "testedquantity.h"
#include "trackrules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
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

const QStringList &parametersFileKeys()
{
    static const QStringList keys{
        // runStartObject()
        "program", "version", "start_time", "panel", "seed", "level_db_spl", "output_sampling_rate_hz",
        "output_device", "device_sampling_rate_hz", "converted", "target_p",
        // MainWindow::runStartRecord(), and a settings file's table (recordCalibrationTable())
        "replay_of", "condition", "calibration_table", "calibration_frequency_hz", "experiment_base",
        // parametersText()
        "output_devices", "journal_unreadable_lines", "missing_trials", "end_time", "ended_early", "results_file", "number_of_trials", "threshold_unit", "reversal_values",
        "failed_trials", "breaks", "reversal_values_used", "threshold", "mean_reaction_time_ms", "fit",
        // tracksArray(), an interleaved run's
        "tracks"};
    return keys;
}

bool readVersion(const QString &text, int *major, int *minor)
{
    // At most 9 digits each, so that both fit in an int.
    static const QRegularExpression form("^([0-9]{1,9})\\.([0-9]{1,9})$");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    *major = match.captured(1).toInt();
    *minor = match.captured(2).toInt();
    return true;
}

bool laterVersion(const QString &a, const QString &b)
{
    int aMajor = 0, aMinor = 0, bMajor = 0, bMinor = 0;
    if (!readVersion(a, &aMajor, &aMinor) || !readVersion(b, &bMajor, &bMinor))
        return false;
    return aMajor != bMajor ? aMajor > bMajor : aMinor > bMinor;
}

QStringList newerProgramProblems(const QJsonObject &file)
{
    QStringList problems;
    const QString own = QString::fromLatin1(Version::programVersion);
    const QJsonValue version = file.value("version");
    int major = 0, minor = 0;
    if (version.isUndefined())
        problems << "version: missing";
    else if (!version.isString())
        problems << "version: not a text (major.minor, as \"" + own + "\")";
    else if (!readVersion(version.toString(), &major, &minor))
        problems << "version: \"" + version.toString().left(40) +
                        "\" is not a version of this program (major.minor, as \"" + own + "\")";
    else if (laterVersion(version.toString(), own))
        problems << "version: " + version.toString() + ", of a newer program than this one (" + own +
                        "), whose settings this program may not know";
    for (auto key = file.begin(); key != file.end(); ++key) {
        if (!parametersFileKeys().contains(key.key()))
            problems << key.key() + ": not a key of this program's settings or parameters files (a newer "
                                    "program's?)";
    }
    return problems;
}

QVector<RunDevice> outputDevicesOf(const RunRecord &run)
{
    QVector<RunDevice> devices = run.outputDevices;
    // A journal from before devices were listed names the first alone.
    const QString first = run.start.value("output_device").toString();
    if (devices.isEmpty() && !first.isEmpty())
        devices.append({first, run.start.value("device_sampling_rate_hz").toInt()});
    return devices;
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
    // The server converted the stream to the device's rate (the experimenter confirmed it at Go).
    object["converted"] = outputRate != deviceRate;
    // The probability correct the panel's staircase rule aims at (null for a rule it does not name).
    const TrackRuleInfo *rule = trackRuleInfo(panelTrackRule(panel));
    object["target_p"] = rule ? QJsonValue(rule->target) : QJsonValue();
    return object;
}

double runTargetProportion(const RunRecord &run)
{
    const TrackRuleInfo *rule = trackRuleInfo(panelTrackRule(run.start.value("panel").toObject()));
    return rule ? rule->target : 0.0;
}

PsychometricFit runFit(const RunRecord &run)
{
    return run.hasFit ? run.fit : fitPsychometric(run.trials, runTargetProportion(run));
}

namespace {
// The fit's figures to 7 significant digits: far finer than its interval, and the same file from
// the same answers whatever the last bits of the optimizer's arithmetic.
double significant7(double value)
{
    return QString::number(value, 'g', 7).toDouble();
}
} // namespace

QJsonObject fitObject(const PsychometricFit &fit, double scale)
{
    QJsonObject object;
    object["function"] = fitFunctionName();
    object["method"] = fitMethodName();
    object["target_p"] = fit.targetP;
    object["trials"] = fit.trials;
    if (fit.fitted) {
        object["threshold"] = significant7(fit.threshold * scale);
        object["threshold_75"] = significant7(fit.threshold75 * scale);
        // An open side is null; the reason says which side, and why.
        object["ci95"] = QJsonArray{fit.ciLowOpen ? QJsonValue() : QJsonValue(significant7(fit.ciLow * scale)),
                                    fit.ciHighOpen ? QJsonValue() : QJsonValue(significant7(fit.ciHigh * scale))};
        object["slope"] = significant7(fit.slope);
        object["lapse"] = significant7(fit.lapse);
        const QString note = fitOpenNote(fit);
        object["reason"] = note.isEmpty() ? QJsonValue() : QJsonValue(note);
    } else {
        for (const char *key : {"threshold", "threshold_75", "ci95", "slope", "lapse"})
            object[key] = QJsonValue();
        object["reason"] = fit.reason;
    }
    return object;
}

namespace {
// An interleaved run's tracks, one entry each: its number, condition and panel changes, its trials,
// reversals and results as the run's own are written (in Hz by its own carrier, or %).
QJsonArray tracksArray(const RunRecord &run, const TestedQuantity &quantity)
{
    QJsonArray tracks;
    for (int i = 0; i < run.tracks.size(); ++i) {
        const RunTrack &track = run.tracks.at(i);
        const double scale = displayScale(quantity, track.cfStd);
        QJsonObject entry;
        entry["track"] = i + 1;
        entry["condition"] = track.condition;
        entry["panel"] = track.panel;
        // The rule it stepped by, whether its condition or the experiment's base set it.
        const TrackRuleInfo *rule = trackRuleInfo(track.rule);
        entry["rule"] = rule ? QJsonValue(rule->name) : QJsonValue();
        entry["target_p"] = rule ? QJsonValue(rule->target) : QJsonValue();
        entry["number_of_trials"] = track.trials;
        entry["ended_early"] = !track.finished;
        entry["threshold_unit"] = quantity.unit;
        QJsonArray reversals;
        for (double value : track.reversalValues)
            reversals.append(value * scale);
        entry["reversal_values"] = reversals;
        if (track.finished) {
            QJsonArray used;
            for (double value : reversalsUsed(track.reversalValues, track.nReversals, track.nReversalsToCalc))
                used.append(value * scale);
            entry["reversal_values_used"] = used;
            entry["threshold"] = track.threshold * scale;
        } else {
            entry["reversal_values_used"] = QJsonValue();
            entry["threshold"] = QJsonValue();
        }
        entry["mean_reaction_time_ms"] = track.trials > 0 ? QJsonValue(track.reactionTime) : QJsonValue();
        // Its carrier's calibration: the level in dB SPL each track was presented at.
        entry["db_spl_at_0_db_fs"] = std::isfinite(track.dbSplAtFullScale) ? QJsonValue(track.dbSplAtFullScale) : QJsonValue();
        entry["calibration_frequency_hz"] =
            std::isfinite(track.calibrationFrequency) ? QJsonValue(track.calibrationFrequency) : QJsonValue();
        entry["level_db_spl"] = presentationLevelSpl(track.level, track.dbSplAtFullScale);
        tracks.append(entry);
    }
    return tracks;
}
} // namespace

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
        const bool device = !failure.device.name.isEmpty();
        entry["output_device"] = device ? QJsonValue(failure.device.name) : QJsonValue();
        entry["device_sampling_rate_hz"] = device ? QJsonValue(failure.device.samplingRate) : QJsonValue();
        failures.append(entry);
    }
    object["failed_trials"] = failures;
    // The listener's breaks, only in a run that had any: a run without stays as it always was.
    if (!run.breaks.isEmpty()) {
        QJsonArray breaks;
        for (const RunBreak &pause : run.breaks)
            breaks.append(QJsonObject{{"after_trial", pause.afterTrial},
                                      {"start", pause.start},
                                      {"end", pause.end.isEmpty() ? QJsonValue() : QJsonValue(pause.end)}});
        object["breaks"] = breaks;
    }
    QJsonArray devices;
    // A later device at another rate than the stream's converted what it played, confirmed at Retry.
    bool converted = object.value("converted").toBool();
    const int outputRate = object.value("output_sampling_rate_hz").toInt();
    for (const RunDevice &device : outputDevicesOf(run)) {
        QJsonObject entry;
        entry["name"] = device.name;
        entry["sampling_rate_hz"] = device.samplingRate;
        devices.append(entry);
        converted = converted || (outputRate > 0 && device.samplingRate > 0 && device.samplingRate != outputRate);
    }
    object["output_devices"] = devices;
    if (object.contains("converted"))
        object["converted"] = converted;
    // What the journal a run was saved from could not give back (0 and none for a whole journal or a
    // run saved as it ended): its lines that could not be read, and the numbers of the scored trials
    // that are therefore not in the results file.
    object["journal_unreadable_lines"] = run.unreadLines;
    QJsonArray missing;
    for (int number : run.missingTrials)
        missing.append(number);
    object["missing_trials"] = missing;
    // An interleaved run's trials are of several tracks: its one fit would mix them.
    object["fit"] = run.tracks.isEmpty() ? fitObject(runFit(run), scale) : QJsonValue();
    if (run.finished && !run.tracks.isEmpty()) {
        // An interleaved run: each track's threshold is in its entry; the run has none of its own.
        object["reversal_values_used"] = QJsonValue();
        object["threshold"] = QJsonValue();
        object["mean_reaction_time_ms"] = run.reactionTime;
    } else if (run.finished) {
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
    if (!run.tracks.isEmpty())
        object["tracks"] = tracksArray(run, quantity);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
