#include "ruletarget.h"

namespace {

struct RuleTarget
{
    const char *name;
    double proportion;   // 0.5..1
};

// The weighted rule's p solves p x stepDown = (1 - p) x stepUp with steps 1 and 2; a k-down 1-up
// rule's solves p^k = 1/2 (Levitt 1971).
const RuleTarget kRuleTargets[] = {
    {"weighted up-down", 2.0 / 3.0},
    {"2-down 1-up", 0.70710678118654752},   // 2^(-1/2)
    {"3-down 1-up", 0.79370052598409974},   // 2^(-1/3)
};

} // namespace

QString defaultRuleName()
{
    return QString::fromLatin1(kRuleTargets[0].name);
}

double ruleTargetProportion(const QString &rule)
{
    const QString name = rule.isEmpty() ? defaultRuleName() : rule;
    for (const RuleTarget &entry : kRuleTargets)
        if (name == QLatin1String(entry.name))
            return entry.proportion;
    return 0.0;
}
