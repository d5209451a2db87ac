/*
 * Describes the quantities a run can test and converts their values between the stored fraction
 * and the shown Hz or %. Other code finds an entry by its main parameter and then reads or writes
 * the deviant through the entry's member pointer, so one function serves both quantities.
 */
#include "testedquantity.h"

#include "procedure/sessionchoices.h"
#include "procedure/sessionparameters.h"

const QVector<TestedQuantity> &testedQuantities()
{
    using S = SessionParameters;
    // Static, so pointers to its entries, as testedQuantity returns them, stay valid for the whole
    // program.
    static const QVector<TestedQuantity> quantities{
        {FrequencyDifference, &S::freqDiff, true, 1.0, "Hz", "Frequency difference (Hz)",
         "frequency difference (Hz)", "Frequency Difference", 0.05, 0.9999, true},
        {ModulationDepth, &S::modDepth, false, 100.0, "%", "Modulation Depth (%)", "modulation depth (%)",
         "Modulation Threshold", 0.5, 1.0, false},
    };
    return quantities;
}

const TestedQuantity *testedQuantity(int mainParameter)
{
    for (const TestedQuantity &quantity : testedQuantities()) {
        if (quantity.mainParameter == mainParameter)
            return &quantity;
    }
    return nullptr;
}

double displayScale(const TestedQuantity &quantity, double cfStd)
{
    return quantity.perStandardCarrier ? cfStd : quantity.scale;
}

double shownValue(const TestedQuantity &quantity, double value, double cfStd)
{
    return value * displayScale(quantity, cfStd);
}

QString thresholdText(int mainParameter, double threshold, double cfStd)
{
    const TestedQuantity *tested = testedQuantity(mainParameter);
    if (!tested)
        return QString();
    // %g gives up to six significant digits: 0.05 at 1000 Hz reads 50.
    return tested->thresholdName + " = " + QString::asprintf("%g", shownValue(*tested, threshold, cfStd)) + " " +
           tested->unit;
}

double deviantValue(const TestedQuantity &quantity, const SessionParameters &params)
{
    // value(1) gives 0 when the pair has no deviant entry yet.
    return (params.*quantity.values).value(1);
}

void setDeviantValue(const TestedQuantity &quantity, SessionParameters &params, double value)
{
    QVector<double> &pair = params.*quantity.values;
    if (pair.size() < 2)
        pair.resize(2);
    pair[1] = value;
    // The deviant's carrier follows its difference and must change with it: 0.05 under 1000 Hz
    // gives 950 Hz.
    if (quantity.deviantIsLowerTone && params.carrierFreq.size() >= 2)
        params.carrierFreq[1] = params.carrierFreq[0] * (1.0 - value);
}

double deviantReset(const TestedQuantity &quantity, int mainParameter)
{
    return quantity.mainParameter == mainParameter ? quantity.start : 0.0;
}
