#pragma once

#include <QString>

// The proportion correct 0.5..1 a staircase rule converges on, by the rule's name as the parameters
// file records it: "weighted up-down" (1 step down after a correct answer, 2 up after a wrong one:
// p x 1 = (1 - p) x 2, p = 2/3), "2-down 1-up" (p^2 = 1/2, 0.7071) and "3-down 1-up" (p^3 = 1/2,
// 0.7937). An empty name is the weighted rule (files written before the rule was a choice); 0 for
// a name this program does not know. A new rule is a new row of the table in ruletarget.cpp.
double ruleTargetProportion(const QString &rule);

// The name of the rule every run uses when the record names none.
QString defaultRuleName();
