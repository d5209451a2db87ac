/*
 * Describes the parameter panel's numeric fields as one static table and supplies the functions
 * that interpret a row of it. A typed text becomes a number in panel units, is judged against the
 * row's range, and only then is divided by the row's scale and stored in the session record;
 * writing back multiplies by the same scale. Two special numbers travel along this path: NaN
 * stands for "not given" or "no reset", and minus infinity for a text that could not be read. The
 * standard carrier has to stay the first row, because the range checks look it up by position and
 * the frequency differences are scaled by it.
 */
#include "panelfields.h"

#include "mainwindow.h"
#include "procedure/testedquantity.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace PanelFormats;

// The extern declarations in the header give these two external linkage; a namespace-scope const
// without them would be local to this source file.
const char *const standardColumn = "Standard";
const char *const deviantColumn = "Deviant";

// The table is a function-local static, built on the first call, so later calls return the same
// vector and references to its rows stay valid.
const QVector<PanelField> &panelFields()
{
    using S = SessionParameters;
    using W = MainWindow;
    // Together the ranges guarantee at least one sample per sound (1000 Hz × 1 ms) and an interval
    // period of at least 1 ms, and keep sample counts and frequency ratios finite and far inside int.
    const Range frequency{0.0, 1000000.0, true, false};        // Hz
    const Range carrierStd{0.0, 1000000.0, false, false};      // Hz; 0 would divide the differences by zero
    const Range depth{0.0, 100.0, true, false};                // %
    // The upper 0 is a placeholder: both rows that use this range set upToStandardCarrier, and
    // acceptedRange() then puts the carrier in its place.
    const Range difference{0.0, 0.0, true, false};             // Hz, up to the standard carrier
    const Range duration{1.0, 10000.0, true, false};           // ms
    // The last member, integral, also decides how a field is converted: readPanelValue() parses it
    // with toInt() and panelText() writes it without scaling or decimals.
    const Range reversals{1.0, 1000.0, true, true};            // the ones to calculate then limited to the number
    const Range silence{0.0, 60000.0, true, false};            // ms
    const Range rate{1000.0, 192000.0, true, false};           // Hz
    const Range runs{1.0, 100.0, true, true};                  // runs of a session
    const Range ramp{0.0, 5000.0, true, false};                // ms; both ramps must also fit in the shorter sound
    const Range level{-120.0, 0.0, true, false};               // dB FS (RMS); a sound that would clip is refused
    const Range calibration{0.0, 200.0, true, false};          // dB SPL of a 0 dB FS sound; empty: uncalibrated
    const DeviantReset start{DeviantReset::Start};
    const DeviantReset lowerTone{DeviantReset::LowerTone};
    const QString carrier = "Carrier frequency (Hz)";
    const QString modFreq = "Modulation frequency (Hz)";
    const QString modDepth = "Modulation depth (%)";
    const QString freqDiff = "Frequency difference (Hz)";
    const QString length = "Duration (ms)";
    const QString stdCol = standardColumn;
    const QString devCol = deviantColumn;
    const PanelPlace above = PanelPlace::AboveButtons;
    const PanelPlace under = PanelPlace::UnderButtons;
    const PanelPlace session = PanelPlace::Session;
    using P = PanelScale;
// A field's line edit and its row's label, each with its member's name.
#define PANEL_WIDGETS(e, l) \
    .edit = &W::lineEdit##e, .editName = "lineEdit" #e, .label = &W::label##l, .labelName = "label" #l

    // Designated initializers must follow the order in which PanelField declares its members.
    // RecordMember has no default constructor, so a row that leaves out .member does not compile.
    // storeReading() walks the rows in this order and divides the differences by the carrier it
    // has just stored, so a difference row placed before the standard carrier would be scaled by
    // the previous run's carrier.
    static const QVector<PanelField> fields{
        {PANEL_WIDGETS(CarrierFreqStd, CarrierFreq),
         .caption = carrier, .column = stdCol, .place = above,
         .key = "carrier_frequency_standard_hz", .member = {&S::carrierFreq, 0},
         .scale = P::One, .decimals = 2, .range = carrierStd},
        {PANEL_WIDGETS(ModFreqStd, ModFreq),
         .caption = modFreq, .column = stdCol, .place = above,
         .key = "modulation_frequency_standard_hz", .member = {&S::modFreq, 0},
         .scale = P::One, .decimals = 2, .range = frequency},
        {PANEL_WIDGETS(ModDepthStd, ModDepth),
         .caption = modDepth, .column = stdCol, .place = above,
         .key = "modulation_depth_standard_percent", .member = {&S::modDepth, 0},
         .scale = P::Hundred, .decimals = 4, .range = depth},
        {PANEL_WIDGETS(FreqDiffStd, FreqDiff),
         .caption = freqDiff, .column = stdCol, .place = above,
         .key = "frequency_difference_standard_hz", .member = {&S::freqDiff, 0},
         .scale = P::StandardCarrier, .decimals = 4, .range = difference, .upToStandardCarrier = true},
        {PANEL_WIDGETS(DurationStd, Duration),
         .caption = length, .column = stdCol, .place = above,
         .key = "duration_standard_ms", .member = {&S::duration, 0},
         .scale = P::Thousand, .decimals = 2, .range = duration},
        {PANEL_WIDGETS(CarrierFreqDev, CarrierFreq),
         .caption = carrier, .column = devCol, .place = above,
         .key = "carrier_frequency_deviant_hz", .member = {&S::carrierFreq, 1},
         .scale = P::One, .decimals = 2, .range = frequency, .reset = lowerTone},
        {PANEL_WIDGETS(ModFreqDev, ModFreq),
         .caption = modFreq, .column = devCol, .place = above,
         .key = "modulation_frequency_deviant_hz", .member = {&S::modFreq, 1},
         .scale = P::One, .decimals = 2, .range = frequency},
        {PANEL_WIDGETS(ModDepthDev, ModDepth),
         .caption = modDepth, .column = devCol, .place = above,
         .key = "modulation_depth_deviant_percent", .member = {&S::modDepth, 1},
         .scale = P::Hundred, .decimals = 4, .range = depth, .reset = start},
        {PANEL_WIDGETS(FreqDiffDev, FreqDiff),
         .caption = freqDiff, .column = devCol, .place = above,
         .key = "frequency_difference_deviant_hz", .member = {&S::freqDiff, 1},
         .scale = P::StandardCarrier, .decimals = 4, .range = difference, .upToStandardCarrier = true,
         .reset = start},
        {PANEL_WIDGETS(DurationDev, Duration),
         .caption = length, .column = devCol, .place = above,
         .key = "duration_deviant_ms", .member = {&S::duration, 1},
         .scale = P::Thousand, .decimals = 2, .range = duration},
        {PANEL_WIDGETS(NumReversals, NumReversals),
         .caption = "Number of reversals", .place = above, .key = "number_of_reversals",
         .member = {&S::nReversals}, .scale = P::One, .decimals = 0, .range = reversals},
        {PANEL_WIDGETS(ReversalsToCalc, ReversalsToCalc),
         .caption = "Reversals to calculate", .place = above, .key = "reversals_to_calculate",
         .member = {&S::nReversalsToCalc}, .scale = P::One, .decimals = 0, .range = reversals},
        {PANEL_WIDGETS(SilentInterval, SilentInterval),
         .caption = "Silent interval (ms)", .place = above, .key = "silent_interval_ms",
         .member = {&S::silentInterval}, .scale = P::Thousand, .decimals = 2, .range = silence},
        {PANEL_WIDGETS(Ramp, Ramp),
         .caption = "Ramp (ms)", .place = above, .key = "ramp_ms",
         .member = {&S::rampDuration}, .scale = P::Thousand, .decimals = 2, .range = ramp},
        {PANEL_WIDGETS(Level, Level),
         .caption = "Level (dB FS)", .place = above, .key = "level_db_fs",
         .member = {&S::level}, .scale = P::One, .decimals = 2, .range = level},
        {PANEL_WIDGETS(Calibration, Calibration),
         .caption = "dB SPL at 0 dB FS", .place = above, .key = "db_spl_at_0_db_fs",
         .member = {&S::calibration}, .scale = P::One, .decimals = 2, .range = calibration, .optional = true},
        {PANEL_WIDGETS(SamplingRate, SamplingRate),
         .caption = "Sampling rate", .place = under, .key = "sampling_rate_hz",
         .member = {&S::samplingRate}, .scale = P::One, .decimals = -1, .range = rate},
        {PANEL_WIDGETS(RunsInSession, RunsInSession),
         .caption = "Runs in session", .place = session, .key = "runs_in_session",
         .member = {&S::runsInSession}, .scale = P::One, .decimals = 0, .range = runs},
    };
#undef PANEL_WIDGETS
    return fields;
}

// Rows are found by comparing member pointers, so no MainWindow object is needed.
// PanelReading::fieldValue() hands the result to QVector::value(), which turns the -1 of an
// unknown widget into 0.0.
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
    // at() needs an index inside the vector, so max() turns the -1 of an unknown widget into 0.
    return panelFields().at(std::max(0, panelFieldIndex(edit)));
}

QString fieldName(const PanelField &field)
{
    return field.column.isEmpty() ? field.caption : field.caption + ", " + field.column;
}

// Multiply by the factor to go from record to panel, divide to go back: a depth of 0.5 is shown as
// 50, and a difference of 0.02 at a 1000 Hz standard as 20 Hz. With StandardCarrier the factor is
// the carrier itself, so it must not be 0 when dividing; the standard carrier's range excludes 0
// for that reason.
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
    if (field.optional) {
        // Empty: not given. A text that is not a finite number is outside every range.
        if (text.trimmed().isEmpty())
            return std::numeric_limits<double>::quiet_NaN();
        bool parsed = false;
        const double value = text.trimmed().toDouble(&parsed);
        return parsed && std::isfinite(value) ? value : -std::numeric_limits<double>::infinity();
    }
    // A text that is not a number (empty, "12,5", letters) is outside every range too: refused,
    // never read as a silent 0.
    const QString trimmed = text.trimmed();
    bool parsed = false;
    // toInt() refuses "3.5", "1e2" and numbers too large for int, so a whole-number field that
    // parses holds an exact int, and the cast in setRecordValue() loses nothing.
    const double value = field.range.integral ? double(trimmed.toInt(&parsed, 10)) : trimmed.toDouble(&parsed);
    return parsed ? value : -std::numeric_limits<double>::infinity();
}

bool isStaircaseStart(const PanelField &field, int mainParameter)
{
    const TestedQuantity *tested = testedQuantity(mainParameter);
    // The standard's and the deviant's rows share the same pair member, so the index is what keeps
    // the standard's field from counting as the start.
    return tested && field.member.pair == tested->values && field.member.index == 1;
}

namespace {
bool carrierAccepted(double carrierFreqStd)
{
    return inRange(carrierFreqStd, panelFields().first().range);
}
} // namespace

Range acceptedRange(const PanelField &field, double carrierFreqStd, int mainParameter)
{
    // These rows do not depend on the carrier, so a caller may pass any value for it, as
    // soundsFitRate() passes 0 for the sampling rate.
    if (!field.upToStandardCarrier && !isStaircaseStart(field, mainParameter))
        return field.range;
    // Against a standard carrier that is itself refused, the widest range the carrier allows.
    const double carrier = carrierAccepted(carrierFreqStd) ? carrierFreqStd : panelFields().first().range.high;
    Range range = field.range;
    if (field.upToStandardCarrier)
        range.high = carrier;
    // This comes after the carrier limit and overrides it for the deviant's difference: with a
    // 1000 Hz standard and a cap of 99.99 %, the range runs from above 0 to 999.9 Hz.
    // isStaircaseStart() is true only if testedQuantity() found the test, so the pointer
    // dereferenced below is not null.
    if (isStaircaseStart(field, mainParameter)) {
        range.low = 0.0;
        range.lowIncluded = false;
        const TestedQuantity &tested = *testedQuantity(mainParameter);
        range.high = tested.cap * displayScale(tested, carrier);
    }
    return range;
}

QString rangeRefusal(const PanelField &field, double value, double carrierFreqStd, int mainParameter)
{
    const Range range = acceptedRange(field, carrierFreqStd, mainParameter);
    // NaN means "not given" only for an optional field, so it is let through here instead of being
    // compared with the range.
    if (inRange(value, range) || (field.optional && std::isnan(value)))
        return QString();
    QString accepted = describe(range);
    if (field.optional)
        accepted = "empty (not given) or " + accepted;
    // A cap that does not depend on the carrier is named in the quantity's own unit, otherwise as
    // a percentage of the carrier. If the carrier itself is refused, the computed limit rests on
    // the widest carrier allowed, a figure that would mislead the user, so the text is replaced by
    // one without it.
    if (isStaircaseStart(field, mainParameter)) {
        const TestedQuantity &tested = *testedQuantity(mainParameter);
        if (!tested.perStandardCarrier)
            accepted += QString(" (the staircase's start: never 0, at most its cap of %1 %2)")
                            .arg(tested.cap * tested.scale)
                            .arg(tested.unit);
        else if (carrierAccepted(carrierFreqStd))
            accepted += QString(" (the staircase's start: never 0, at most its cap of %1 % of the standard "
                                "carrier frequency)")
                            .arg(100.0 * tested.cap);
        else
            accepted = QString("more than 0, at most %1 % of the standard carrier frequency").arg(100.0 * tested.cap);
    } else if (field.upToStandardCarrier) {
        // Here too the number is shown only if the carrier it comes from is accepted.
        accepted = carrierAccepted(carrierFreqStd) ? accepted + " (the standard carrier frequency)"
                                                   : QString("from 0 to the standard carrier frequency");
    }
    return fieldName(field) + ": " + accepted;
}

// Each RecordMember constructor sets one of the three pointers, so the first one that is not null
// says where the value lives. A pair too short for the index reads as 0.0.
double recordValue(const PanelField &field, const SessionParameters &params)
{
    const RecordMember &m = field.member;
    if (m.pair)
        return (params.*m.pair).value(m.index);
    if (m.real)
        return params.*m.real;
    return params.*m.count;
}

// Takes record units, so panel values must be divided by scaleFactor() first. Unlike the reading
// side, operator[] requires the pair to have the element already.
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
    // The counterpart of readPanelValue(): NaN is written as an empty text, which is read back as
    // NaN.
    if (field.optional && std::isnan(value))
        return QString();
    if (field.range.integral)
        return integer(int(value));
    // A duration of 0.25 s is shown as 250 ms. The text is rounded to the row's decimals, so
    // reading it back can give a slightly different record value.
    const double shown = value * scaleFactor(field.scale, params.carrierFreq.value(0));
    return field.decimals < 0 ? shortest(shown) : fixed(shown, field.decimals);
}

// The result is in record units, and resetDeviantRecord() stores it without scaling. NaN tells
// that caller to leave the field as it is, which is how the standard's fields and the
// single-column ones keep their values.
double resetValue(const PanelField &field, int mainParameter, double carrierFreqStd)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (!testedQuantity(mainParameter))
        return none;
    switch (field.reset.kind) {
    case DeviantReset::Start:
        for (const TestedQuantity &quantity : testedQuantities()) {
            // The row belongs to the quantity whose values it stores; the index again limits this
            // to the deviant's element.
            if (field.member.pair == quantity.values && field.member.index == 1)
                return deviantReset(quantity, mainParameter);
        }
        return none;
    case DeviantReset::LowerTone:
        // The deviant is the lower tone by the starting deviant of the quantity that makes it so.
        for (const TestedQuantity &quantity : testedQuantities()) {
            // With a reset of 0.05 and a 1000 Hz standard the deviant's carrier becomes 950 Hz;
            // with a reset of 0 it equals the standard's.
            if (quantity.deviantIsLowerTone)
                return carrierFreqStd * (1.0 - deviantReset(quantity, mainParameter));
        }
        return none;
    case DeviantReset::None:
        break;
    }
    return none;
}
