#include "parametersfile.h"

#include "app/version.h"

#include "experimenter/sessionparameters.h"
#include "runrecord.h"
#include "runsummary.h"
#include "journal.h"
#include "resultsfile.h"

#include <QJsonArray>
#include <QJsonDocument>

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

QJsonObject panelObject(const SessionParameters &p)
{
    QJsonObject panel;
    panel["session_type"] = p.sesTypeNames.value(p.sesType);
    panel["sound_type"] = p.soundTypeNames.value(p.soundType);
    panel["main_parameter"] = p.mainParameterNames.value(p.mainParameter);
    const char *const sides[] = {"standard", "deviant"};
    for (int k = 0; k < 2; ++k) {
        const QString side = sides[k];
        panel["carrier_frequency_" + side + "_hz"] = p.carrierFreq.value(k);
        panel["modulation_frequency_" + side + "_hz"] = p.modFreq.value(k);
        panel["modulation_depth_" + side + "_percent"] = 100.0 * p.modDepth.value(k);
        panel["frequency_difference_" + side + "_hz"] = p.freqDiff.value(k) * p.carrierFreq.value(0);
        panel["duration_" + side + "_ms"] = 1000.0 * p.duration.value(k);
    }
    panel["number_of_reversals"] = p.nReversals;
    panel["reversals_to_calculate"] = p.nReversalsToCalc;
    panel["silent_interval_ms"] = 1000.0 * p.silentInterval;
    panel["sampling_rate_hz"] = p.samplingRate;
    panel["subject_code"] = p.subCode;
    panel["session"] = p.sesNum;
    panel["filepath"] = p.filepath;
    panel["filename"] = p.filename;
    panel["save_data_to_file"] = p.saveData;
    panel["reset_md_fd"] = p.resetMdFd;
    return panel;
}

QJsonObject runStartObject(const SessionParameters &params, const QDateTime &start, int outputRate,
                           const QString &outputDevice)
{
    QJsonObject object;
    object["program"] = QString::fromLatin1(Version::programName);
    object["version"] = QString::fromLatin1(Version::programVersion);
    object["start_time"] = isoTimeWithOffset(start);
    object["panel"] = panelObject(params);
    object["output_sampling_rate_hz"] = outputRate;
    object["output_device"] = outputDevice;
    return object;
}

QByteArray parametersText(const RunRecord &run, const QString &resultsPath)
{
    QString folder;
    QString resultsFileName;
    splitResultsPath(resultsPath, &folder, &resultsFileName);
    const double scale = run.mainParameter == 0 ? run.cfStd : 100.0;
    const QString unit = run.mainParameter == 0 ? QStringLiteral("Hz") : QStringLiteral("%");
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
