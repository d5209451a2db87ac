#include "trackrules.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

const QVector<TrackRuleInfo> &trackRules()
{
    // The target p balances the expected steps: p × 1 = (1 − p) × 2 for the weighted rule, and
    // p^n = 1/2 for n correct answers in a row against one wrong answer.
    static const QVector<TrackRuleInfo> rules = [] {
        QVector<TrackRuleInfo> r{{"weighted up-down", QString(), 2.0 / 3.0, 1, true},
                                 {"2-down 1-up", QString(), std::sqrt(0.5), 2, false},
                                 {"3-down 1-up", QString(), std::cbrt(0.5), 3, false}};
        for (TrackRuleInfo &info : r)
            info.label = info.name + QString(" (%1 %)").arg(info.target * 100.0, 0, 'f', 1);
        return r;
    }();
    return rules;
}

const TrackRuleInfo *trackRuleInfo(int rule)
{
    return rule >= 0 && rule < trackRules().size() ? &trackRules()[rule] : nullptr;
}

int trackRuleIndex(const QString &name)
{
    for (int i = 0; i < trackRules().size(); ++i)
        if (trackRules()[i].name == name)
            return i;
    return -1;
}

int panelTrackRule(const QJsonObject &panel)
{
    const QJsonValue rule = panel.value("rule");
    if (rule.isUndefined())
        return WeightedUpDownRule;
    return rule.isString() ? trackRuleIndex(rule.toString()) : -1;
}
