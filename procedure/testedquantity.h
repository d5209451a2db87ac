#pragma once

#include <QString>
#include <QVector>

struct SessionParameters;

// What a run measures (the session record's mainParameter): where the deviant's value lives in the
// record (a fraction), how people see it, and how the staircase starts, steps and caps it. Every
// place that stores, shows or steps the tested value reads its entry here; a new quantity is a new
// entry (and its synthesis).
struct TestedQuantity
{
    int mainParameter;                           // its MainParameter value (index of the panel's choice)
    QVector<double> SessionParameters::*values;  // standard/deviant pair; the deviant's (1) is tested
    bool perStandardCarrier;                     // shown as value × standard carrier (Hz), else × scale
    double scale;                                // shown per unit fraction when not per carrier (100: %)
    QString unit;                                // "Hz", "%"
    QString axisTitle;                           // the trend chart's value axis
    QString resultsHeader;                       // first column of the results file
    QString thresholdName;                       // the listener's window: "<name> = <value> <unit>"
    double start;                                // the deviant's value (fraction) at the start of a run
    double cap;                                  // the largest value a step may reach (fraction)
    bool deviantIsLowerTone;                     // the deviant's carrier = standard × (1 − value)
};

// Every quantity, in the order of the panel's "Main parameter" choices.
const QVector<TestedQuantity> &testedQuantities();

// The entry of a mainParameter value; nullptr for a value that names none.
const TestedQuantity *testedQuantity(int mainParameter);

// Shown units (Hz or %) per unit fraction, cfStd the standard carrier in Hz.
double displayScale(const TestedQuantity &quantity, double cfStd);

// A tested value (fraction) as people see it: value × displayScale().
double shownValue(const TestedQuantity &quantity, double value, double cfStd);
// A threshold (fraction) as the listener's window shows it, "<name> = <value> <unit>" (the value as
// %g, in Hz or %, cfStd the standard carrier in Hz); empty when mainParameter names no quantity.
QString thresholdText(int mainParameter, double threshold, double cfStd);

// The deviant's value (fraction) of the quantity in the record; 0 when the pair is short.
double deviantValue(const TestedQuantity &quantity, const SessionParameters &params);

// Stores the deviant's value (fraction), and the deviant's carrier (Hz) for a lower-tone quantity.
void setDeviantValue(const TestedQuantity &quantity, SessionParameters &params, double value);

// What a reset puts into this quantity's deviant (fraction) before a run testing mainParameter:
// its start when it is the one tested, 0 (no difference) otherwise.
double deviantReset(const TestedQuantity &quantity, int mainParameter);
