#include "parametersfile.h"

#include "app/version.h"

#include "experimenter/sessionparameters.h"
#include "runrecord.h"
#include "runsummary.h"
#include "journal.h"
#include "resultsfile.h"
#include "testedquantity.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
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

namespace {

// One key of the JSON panel: how the record's value is written, and how a file's value is stored
// back. Numbers are in the panel's units (Hz, ms, %), as the keys say.
struct PanelKey
{
    QString key;
    std::function<QJsonValue(const SessionParameters &)> write;
    // Stores value into the record; empty, or what the key accepts ("a number") when it is refused.
    std::function<QString(SessionParameters &, const QJsonValue &)> read;
};

using S = SessionParameters;

PanelKey choiceKey(const QString &key, QStringList S::*names, int S::*index)
{
    return {key, [=](const S &p) { return QJsonValue((p.*names).value(p.*index)); },
            [=](S &p, const QJsonValue &v) {
                const int i = (p.*names).indexOf(v.toString());
                if (!v.isString() || i < 0)
                    return "one of \"" + (p.*names).join("\", \"") + "\"";
                p.*index = i;
                return QString();
            }};
}

// A number of a standard/deviant pair (or a plain one), times scale on the way out.
PanelKey numberKey(const QString &key, std::function<double &(S &)> member, std::function<double(const S &)> scale)
{
    return {key, [=](const S &p) { return QJsonValue(member(const_cast<S &>(p)) * scale(p)); },
            [=](S &p, const QJsonValue &v) {
                if (!v.isDouble())
                    return QString("a number");
                member(p) = v.toDouble() / scale(p);
                return QString();
            }};
}

PanelKey wholeKey(const QString &key, int S::*member)
{
    return {key, [=](const S &p) { return QJsonValue(p.*member); },
            [=](S &p, const QJsonValue &v) {
                const double d = v.toDouble();
                if (!v.isDouble() || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
                    d > std::numeric_limits<int>::max())
                    return QString("a whole number");
                p.*member = int(d);
                return QString();
            }};
}

PanelKey textKey(const QString &key, QString S::*member)
{
    return {key, [=](const S &p) { return QJsonValue(p.*member); },
            [=](S &p, const QJsonValue &v) {
                if (!v.isString())
                    return QString("a text");
                p.*member = v.toString();
                return QString();
            }};
}

PanelKey flagKey(const QString &key, bool S::*member)
{
    return {key, [=](const S &p) { return QJsonValue(p.*member); },
            [=](S &p, const QJsonValue &v) {
                if (!v.isBool())
                    return QString("true or false");
                p.*member = v.toBool();
                return QString();
            }};
}

// In this order when read: the differences are taken against the standard carrier read before them.
const QVector<PanelKey> &panelKeys()
{
    static const QVector<PanelKey> keys = [] {
        QVector<PanelKey> k;
        k << choiceKey("session_type", &S::sesTypeNames, &S::sesType)
          << choiceKey("sound_type", &S::soundTypeNames, &S::soundType)
          << choiceKey("main_parameter", &S::mainParameterNames, &S::mainParameter);
        auto one = [](const S &) { return 1.0; };
        auto hundred = [](const S &) { return 100.0; };
        auto thousand = [](const S &) { return 1000.0; };
        auto carrier = [](const S &p) { return p.carrierFreq.value(0); };
        const char *const sides[] = {"standard", "deviant"};
        for (int s = 0; s < 2; ++s) {
            const QString side = sides[s];
            auto pair = [s](QVector<double> S::*v) { return [v, s](S &p) -> double & { return (p.*v)[s]; }; };
            k << numberKey("carrier_frequency_" + side + "_hz", pair(&S::carrierFreq), one)
              << numberKey("modulation_frequency_" + side + "_hz", pair(&S::modFreq), one)
              << numberKey("modulation_depth_" + side + "_percent", pair(&S::modDepth), hundred)
              << numberKey("frequency_difference_" + side + "_hz", pair(&S::freqDiff), carrier)
              << numberKey("duration_" + side + "_ms", pair(&S::duration), thousand);
        }
        k << wholeKey("number_of_reversals", &S::nReversals)
          << wholeKey("reversals_to_calculate", &S::nReversalsToCalc)
          << numberKey("silent_interval_ms", [](S &p) -> double & { return p.silentInterval; }, thousand)
          << numberKey("sampling_rate_hz", [](S &p) -> double & { return p.samplingRate; }, one)
          << textKey("subject_code", &S::subCode) << wholeKey("session", &S::sesNum)
          << textKey("filepath", &S::filepath) << textKey("filename", &S::filename)
          << flagKey("save_data_to_file", &S::saveData) << flagKey("reset_md_fd", &S::resetMdFd)
          << wholeKey("runs_in_session", &S::runsInSession) << flagKey("feedback", &S::feedback);
        return k;
    }();
    return keys;
}

} // namespace

QJsonObject panelObject(const SessionParameters &p)
{
    QJsonObject panel;
    for (const PanelKey &key : panelKeys())
        panel[key.key] = key.write(p);
    return panel;
}

QStringList readPanelObject(const QJsonObject &panel, SessionParameters *params)
{
    SessionParameters read = *params;
    QStringList problems;
    for (const PanelKey &key : panelKeys()) {
        if (!panel.contains(key.key)) {
            problems << key.key + ": missing";
            continue;
        }
        const QString refused = key.read(read, panel.value(key.key));
        if (!refused.isEmpty())
            problems << key.key + ": " + refused;
    }
    for (const QString &name : panel.keys()) {
        if (std::none_of(panelKeys().begin(), panelKeys().end(), [&](const PanelKey &key) { return key.key == name; }))
            problems << name + ": not a setting of this program";
    }
    if (problems.isEmpty())
        *params = read;
    return problems;
}

QJsonObject runStartObject(const SessionParameters &params, const QDateTime &start, int outputRate,
                           const QString &outputDevice, int deviceRate)
{
    QJsonObject object;
    object["program"] = QString::fromLatin1(Version::programName);
    object["version"] = QString::fromLatin1(Version::programVersion);
    object["start_time"] = isoTimeWithOffset(start);
    object["panel"] = panelObject(params);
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
