#include "panelfields.h"

#include "mainwindow.h"

#include <algorithm>
#include <limits>

using namespace PanelFormats;

const char *const standardColumn = "Standard";
const char *const deviantColumn = "Deviant";

const QVector<PanelField> &panelFields()
{
    using S = SessionParameters;
    using W = MainWindow;
    // Together the ranges guarantee at least one sample per sound (1000 Hz × 1 ms) and an interval
    // period of at least 1 ms, and keep sample counts and frequency ratios finite and far inside int.
    const Range frequency{0.0, 1000000.0, true, false};        // Hz
    const Range carrierStd{0.0, 1000000.0, false, false};      // Hz; 0 would divide the differences by zero
    const Range depth{0.0, 100.0, true, false};                // %
    const Range difference{0.0, 0.0, true, false};             // Hz, up to the standard carrier
    const Range duration{1.0, 10000.0, true, false};           // ms
    const Range reversals{1.0, 1000.0, true, true};            // the ones to calculate then limited to the number
    const Range silence{0.0, 60000.0, true, false};            // ms
    const Range rate{1000.0, 192000.0, true, false};           // Hz
    const Range runs{1.0, 100.0, true, true};                  // runs of a session
    const DeviantReset none;
    const DeviantReset depthStart{DeviantReset::Start, 0.0, 0.5};
    const DeviantReset differenceStart{DeviantReset::Start, 0.05, 0.0};
    const DeviantReset lowerTone{DeviantReset::LowerTone, 0.0, 0.0};
    const QString carrier = "Carrier frequency (Hz)";
    const QString modFreq = "Modulation frequency (Hz)";
    const QString modDepth = "Modulation depth (%)";
    const QString freqDiff = "Frequency difference (Hz)";
    const QString length = "Duration (ms)";
    const QString stdCol = standardColumn;
    const QString devCol = deviantColumn;
    using P = PanelScale;

    static const QVector<PanelField> fields{
        {&W::lineEditCarrierFreqStd, carrier, stdCol, {&S::carrierFreq, 0}, P::One, 2, carrierStd, false, none},
        {&W::lineEditModFreqStd, modFreq, stdCol, {&S::modFreq, 0}, P::One, 2, frequency, false, none},
        {&W::lineEditModDepthStd, modDepth, stdCol, {&S::modDepth, 0}, P::Hundred, 4, depth, false, none},
        {&W::lineEditFreqDiffStd, freqDiff, stdCol, {&S::freqDiff, 0}, P::StandardCarrier, 4, difference, true, none},
        {&W::lineEditDurationStd, length, stdCol, {&S::duration, 0}, P::Thousand, 2, duration, false, none},
        {&W::lineEditCarrierFreqDev, carrier, devCol, {&S::carrierFreq, 1}, P::One, 2, frequency, false, lowerTone},
        {&W::lineEditModFreqDev, modFreq, devCol, {&S::modFreq, 1}, P::One, 2, frequency, false, none},
        {&W::lineEditModDepthDev, modDepth, devCol, {&S::modDepth, 1}, P::Hundred, 4, depth, false, depthStart},
        {&W::lineEditFreqDiffDev, freqDiff, devCol, {&S::freqDiff, 1}, P::StandardCarrier, 4, difference, true,
         differenceStart},
        {&W::lineEditDurationDev, length, devCol, {&S::duration, 1}, P::Thousand, 2, duration, false, none},
        {&W::lineEditNumReversals, "Number of reversals", "", {&S::nReversals}, P::One, 0, reversals, false, none},
        {&W::lineEditReversalsToCalc, "Reversals to calculate", "", {&S::nReversalsToCalc}, P::One, 0, reversals,
         false, none},
        {&W::lineEditSilentInterval, "Silent interval (ms)", "", {&S::silentInterval}, P::Thousand, 2, silence,
         false, none},
        {&W::lineEditSamplingRate, "Sampling rate", "", {&S::samplingRate}, P::One, -1, rate, false, none},
        {&W::lineEditRunsInSession, "Runs in session", "", {&S::runsInSession}, P::One, 0, runs, false, none},
    };
    return fields;
}

int panelFieldIndex(QLineEdit *MainWindow::*edit)
{
    const QVector<PanelField> &fields = panelFields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].edit == edit)
            return i;
    }
    return -1;
}

const PanelField &panelField(QLineEdit *MainWindow::*edit)
{
    return panelFields().at(std::max(0, panelFieldIndex(edit)));
}

QString fieldName(const PanelField &field)
{
    return field.column.isEmpty() ? field.caption : field.caption + ", " + field.column;
}

double scaleFactor(PanelScale scale, double carrierFreqStd)
{
    switch (scale) {
    case PanelScale::Thousand:
        return 1000.0;
    case PanelScale::Hundred:
        return 100.0;
    case PanelScale::StandardCarrier:
        return carrierFreqStd;
    case PanelScale::One:
        break;
    }
    return 1.0;
}

double readPanelValue(const PanelField &field, const QString &text)
{
    return field.range.integral ? double(wholeNumber(text)) : number(text);
}

Range acceptedRange(const PanelField &field, double carrierFreqStd)
{
    if (!field.upToStandardCarrier)
        return field.range;
    // Against a standard carrier that is itself refused, the widest range the carrier allows.
    const Range &carrier = panelFields().first().range;
    Range range = field.range;
    range.high = inRange(carrierFreqStd, carrier) ? carrierFreqStd : carrier.high;
    return range;
}

QString rangeRefusal(const PanelField &field, double value, double carrierFreqStd)
{
    const Range range = acceptedRange(field, carrierFreqStd);
    if (inRange(value, range))
        return QString();
    QString accepted = describe(range);
    if (field.upToStandardCarrier) {
        accepted = inRange(carrierFreqStd, panelFields().first().range)
                       ? accepted + " (the standard carrier frequency)"
                       : QString("from 0 to the standard carrier frequency");
    }
    return fieldName(field) + ": " + accepted;
}

double recordValue(const PanelField &field, const SessionParameters &params)
{
    const RecordMember &m = field.member;
    if (m.pair)
        return (params.*m.pair).value(m.index);
    if (m.real)
        return params.*m.real;
    return params.*m.count;
}

void setRecordValue(const PanelField &field, SessionParameters &params, double value)
{
    const RecordMember &m = field.member;
    if (m.pair)
        (params.*m.pair)[m.index] = value;
    else if (m.real)
        params.*m.real = value;
    else
        params.*m.count = int(value);
}

QString panelText(const PanelField &field, const SessionParameters &params)
{
    const double value = recordValue(field, params);
    if (field.range.integral)
        return integer(int(value));
    const double shown = value * scaleFactor(field.scale, params.carrierFreq.value(0));
    return field.decimals < 0 ? shortest(shown) : fixed(shown, field.decimals);
}

double resetValue(const PanelField &field, int mainParameter, double carrierFreqStd)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (mainParameter != FrequencyDifference && mainParameter != ModulationDepth)
        return none;
    switch (field.reset.kind) {
    case DeviantReset::Start:
        return mainParameter == FrequencyDifference ? field.reset.frequencyRun : field.reset.modulationRun;
    case DeviantReset::LowerTone:
        // The deviant is the lower tone by the deviant's starting difference.
        for (const PanelField &other : panelFields()) {
            if (other.reset.kind == DeviantReset::Start && other.scale == PanelScale::StandardCarrier)
                return carrierFreqStd * (1.0 - resetValue(other, mainParameter, carrierFreqStd));
        }
        return none;
    case DeviantReset::None:
        break;
    }
    return none;
}
