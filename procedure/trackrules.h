#pragma once

#include <QString>
#include <QVector>

class QJsonObject;

// The staircase rules a run may follow, by the index the record (SessionParameters::rule) and the
// panel's choice keep.
enum TrackRuleChoice { WeightedUpDownRule = 0, TwoDownOneUpRule = 1, ThreeDownOneUpRule = 2 };

// One rule of the table: its names, the probability correct it aims at and how it steps.
struct TrackRuleInfo
{
    QString name;     // as the files write it: the panel's "rule"
    QString label;    // as the panel's choice shows it: the name and the target in %
    double target;    // probability correct (0 to 1) at which steps up and down balance
    int down;         // correct answers in a row for one step down (1 to 3); one wrong answer steps up
    bool weighted;    // steps of the record's stepUp and stepDown (2 and -1); else +1 and -1, equal in dB
};

// Every rule, by its index: the weighted up-down (1 down, 2 up: target 2/3), Levitt's 2-down 1-up
// (target 1/sqrt(2)) and 3-down 1-up (target 1/cbrt(2)).
const QVector<TrackRuleInfo> &trackRules();

// The rule of index `rule`; nullptr for none.
const TrackRuleInfo *trackRuleInfo(int rule);

// The index of the rule that files name `name`; -1 for none.
int trackRuleIndex(const QString &name);

// The rule a run's panel (as a parameters file or a journal holds it) names: the weighted up-down
// when it has no "rule" (a file from before the choice), -1 when its "rule" is no rule of the table.
int panelTrackRule(const QJsonObject &panel);
