#include "panelkeys.h"

#include "panelfields.h"
#include "procedure/sessionparameters.h"
#include "procedure/trackrules.h"

#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// One key of the JSON panel: how the record's value is written, and how a file's value is stored
// back. Numbers are in the panel's units (Hz, ms, %), as the keys say.
struct PanelKey
{
    QString key;
    std::function<QJsonValue(const SessionParameters &)> write;
    // Stores value into the record; empty, or what the key accepts ("a number") when it is refused.
    std::function<QString(SessionParameters &, const QJsonValue &)> read;
    // What a file from a version before this key meant by its absence (that version could do
    // nothing else); undefined: the key must be there.
    QJsonValue before = QJsonValue(QJsonValue::Undefined);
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

// The staircase's rule by its name in the rules' table.
PanelKey ruleKey(const QString &key)
{
    return {key, [](const S &p) {
                const TrackRuleInfo *info = trackRuleInfo(p.rule);
                return info ? QJsonValue(info->name) : QJsonValue();
            },
            [](S &p, const QJsonValue &v) {
                const int i = v.isString() ? trackRuleIndex(v.toString()) : -1;
                if (i < 0) {
                    QStringList names;
                    for (const TrackRuleInfo &info : trackRules())
                        names << info.name;
                    return "one of \"" + names.join("\", \"") + "\"";
                }
                p.rule = i;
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

// A number that may be left empty (NaN in the record, null in the file), in the panel's unit.
PanelKey optionalKey(const QString &key, double S::*member)
{
    return {key, [=](const S &p) { return std::isnan(p.*member) ? QJsonValue() : QJsonValue(p.*member); },
            [=](S &p, const QJsonValue &v) {
                if (v.isNull()) {
                    p.*member = std::numeric_limits<double>::quiet_NaN();
                    return QString();
                }
                if (!v.isDouble())
                    return QString("a number or null");
                p.*member = v.toDouble();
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

// A numeric field of the panel under its key: whole numbers as they are, the others in the panel's
// unit (the differences against the standard carrier read before them).
PanelKey fieldKey(const PanelField &field)
{
    if (field.member.count)
        return wholeKey(field.key, field.member.count);
    if (field.optional && field.member.real)
        return optionalKey(field.key, field.member.real);
    const RecordMember &m = field.member;
    return numberKey(
        field.key, [m](S &p) -> double & { return m.pair ? (p.*m.pair)[m.index] : p.*m.real; },
        [&field](const S &p) { return scaleFactor(field.scale, p.carrierFreq.value(0)); });
}

// In this order when read: the differences are taken against the standard carrier read before them.
const QVector<PanelKey> &panelKeys()
{
    static const QVector<PanelKey> keys = [] {
        QVector<PanelKey> k;
        k << choiceKey("session_type", &S::sesTypeNames, &S::sesType)
          << choiceKey("sound_type", &S::soundTypeNames, &S::soundType)
          << choiceKey("main_parameter", &S::mainParameterNames, &S::mainParameter)
          << choiceKey("noise", &S::noiseNames, &S::noise) << choiceKey("ear", &S::earNames, &S::ear)
          << ruleKey("rule");
        // The numeric fields from the panel's table, the session's after the other settings.
        auto numbers = [&k](bool sessionRows) {
            for (const PanelField &field : panelFields()) {
                if ((field.place == PanelPlace::Session) == sessionRows)
                    k << fieldKey(field);
            }
        };
        numbers(false);
        k << textKey("subject_code", &S::subCode) << wholeKey("session", &S::sesNum)
          << textKey("filepath", &S::filepath) << textKey("filename", &S::filename)
          << flagKey("save_data_to_file", &S::saveData) << flagKey("reset_md_fd", &S::resetMdFd);
        numbers(true);
        k << flagKey("feedback", &S::feedback);
        // Files from before sessions, feedback and the rule's choice: one run, no feedback, the
        // weighted up-down.
        for (PanelKey &key : k) {
            if (key.key == "runs_in_session")
                key.before = 1;
            else if (key.key == "feedback")
                key.before = false;
            else if (key.key == "rule")
                key.before = trackRules()[WeightedUpDownRule].name;
        }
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
        if (!panel.contains(key.key) && key.before.isUndefined()) {
            problems << key.key + ": missing";
            continue;
        }
        const QString refused = key.read(read, panel.contains(key.key) ? panel.value(key.key) : key.before);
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
