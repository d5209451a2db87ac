/*
 * Turns a list of levels (dB SPL at 0 dB FS, each for one ear and frequency) into a figure for a
 * frequency within the list's range, and converts the list to and from JSON and to readable text.
 * withCalibrationEntry() keeps a sorted table sorted by ear, then frequency, with one entry for
 * each pair; the JSON reader builds its table through it, and the text form relies on that
 * grouping. Lookup and reading report failure as text, in the figure's refusal or the returned
 * problems.
 */
#include "calibrationtable.h"

#include "sessionchoices.h"

#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

const double highestHz = 1000000.0;   // the panel's highest frequency
const double lowestFigure = 0.0;      // dB SPL at 0 dB FS, as the panel's single figure accepts
const double highestFigure = 200.0;

QString hz(double frequency)
{
    // Twelve significant digits write 1000000 in full; the default six would give 1e+06.
    return QString::number(frequency, 'g', 12) + " Hz";
}

bool before(const CalibrationEntry &a, const CalibrationEntry &b)
{
    return a.ear != b.ear ? a.ear < b.ear : a.frequencyHz < b.frequencyHz;
}

} // namespace

QString calibrationEarName(int ear)
{
    switch (ear) {
    case BothEars:
        return "both";
    case LeftEar:
        return "left";
    case RightEar:
        return "right";
    default:
        return QString();
    }
}

double calibrationFrequencyOf(int soundType, double standardCarrierHz)
{
    // Noise takes one fixed frequency for its lookup, whatever carrier is passed in.
    return soundType == NoiseCarrier ? noiseCalibrationHz : standardCarrierHz;
}

// Only entries of the same ear count; there is no fallback to another ear. The scan needs no
// sorted table. A caller must look at the refusal first, since the level is set only where the
// lookup succeeds.
CalibrationFigure calibrationAt(const CalibrationTable &table, double frequencyHz, int ear)
{
    CalibrationFigure figure;
    const QString earName = "the ear \"" + calibrationEarName(ear) + "\"";
    // Written as a negation so that NaN, which fails every comparison, is refused as well.
    if (!(frequencyHz > 0.0) || !std::isfinite(frequencyHz)) {
        figure.refusal = QString("%1 is not a frequency the calibration table can give a figure at").arg(frequencyHz);
        return figure;
    }
    // The ear's entries, nearest below and above (an entry at the frequency itself is both).
    const CalibrationEntry *below = nullptr;
    const CalibrationEntry *above = nullptr;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (const CalibrationEntry &entry : table) {
        if (entry.ear != ear)
            continue;
        lowest = std::min(lowest, entry.frequencyHz);
        highest = std::max(highest, entry.frequencyHz);
        if (entry.frequencyHz <= frequencyHz && (!below || entry.frequencyHz >= below->frequencyHz))
            below = &entry;
        if (entry.frequencyHz >= frequencyHz && (!above || entry.frequencyHz <= above->frequencyHz))
            above = &entry;
    }
    // The limits start reversed, at plus and minus infinity, and are still so only if no entry
    // matched the ear.
    if (lowest > highest) {
        QStringList ears;
        for (const CalibrationEntry &entry : table) {
            const QString name = "\"" + calibrationEarName(entry.ear) + "\"";
            if (!ears.contains(name))
                ears << name;
        }
        figure.refusal = QString("%1: the calibration table has no figure for %2 (it has figures for the ear %3)")
                             .arg(hz(frequencyHz), earName, ears.join(", "));
        return figure;
    }
    // The ear has entries, but all of them lie on one side of the frequency.
    if (!below || !above) {
        const QString range =
            lowest == highest ? hz(lowest) + " only" : QString::number(lowest, 'g', 12) + " to " + hz(highest);
        figure.refusal = QString("%1 is outside the calibration table's range for %2 (%3); its figures are not "
                                 "extrapolated")
                             .arg(hz(frequencyHz), earName, range);
        return figure;
    }
    // An exact hit, or a table with a single frequency; going on would divide zero by zero, as the
    // logarithm of 1 is 0.
    if (below->frequencyHz == above->frequencyHz) {
        figure.dbSplAt0DbFs = below->dbSplAt0DbFs;
        return figure;
    }
    // The level runs in a straight line over the logarithm of frequency: with 90 dB at 1000 Hz and
    // 100 dB at 4000 Hz, 2000 Hz gives t = 0.5 and 95 dB.
    const double t = std::log(frequencyHz / below->frequencyHz) / std::log(above->frequencyHz / below->frequencyHz);
    figure.dbSplAt0DbFs = below->dbSplAt0DbFs + t * (above->dbSplAt0DbFs - below->dbSplAt0DbFs);
    return figure;
}

// Works on its own copy and returns it. An entry for the same ear at exactly the same frequency is
// replaced; 1000 and 1000.5 Hz stay separate entries.
CalibrationTable withCalibrationEntry(CalibrationTable table, const CalibrationEntry &entry)
{
    table.erase(std::remove_if(table.begin(), table.end(),
                               [&](const CalibrationEntry &e) {
                                   return e.ear == entry.ear && e.frequencyHz == entry.frequencyHz;
                               }),
                table.end());
    // The binary search needs the table already sorted by before(); the removal above leaves the
    // order as it was.
    table.insert(std::upper_bound(table.begin(), table.end(), entry, before), entry);
    return table;
}

QJsonArray calibrationTableJson(const CalibrationTable &table)
{
    QJsonArray array;
    for (const CalibrationEntry &entry : table) {
        QJsonObject object;
        // These key names are the ones readCalibrationTable() demands, so the two must change
        // together.
        object["frequency_hz"] = entry.frequencyHz;
        object["ear"] = calibrationEarName(entry.ear);
        object["db_spl_at_0_db_fs"] = entry.dbSplAt0DbFs;
        array.append(object);
    }
    return array;
}

// Collects the problems of all entries instead of stopping at the first, and writes *table only if
// there are none, so a refused list leaves the caller's table alone. An empty array is accepted
// and empties the table.
QStringList readCalibrationTable(const QJsonValue &value, CalibrationTable *table)
{
    if (!value.isArray())
        return {"calibration_table: a list of {\"frequency_hz\", \"ear\", \"db_spl_at_0_db_fs\"}"};
    QStringList problems;
    CalibrationTable read;
    const QJsonArray array = value.toArray();
    for (int i = 0; i < array.size(); ++i) {
        const QString name = QString("calibration_table, entry %1").arg(i + 1);
        const QJsonObject object = array[i].toObject();
        // Three keys in all, with the three names present, leaves no room for an unknown one.
        if (!array[i].isObject() || object.size() != 3 || !object.contains("frequency_hz") ||
            !object.contains("ear") || !object.contains("db_spl_at_0_db_fs")) {
            problems << name + ": an object of the keys \"frequency_hz\", \"ear\" and \"db_spl_at_0_db_fs\" alone";
            continue;
        }
        CalibrationEntry entry;
        // Each field is checked even after another has failed, so one entry can report up to three
        // problems.
        bool good = true;
        const QJsonValue frequency = object.value("frequency_hz");
        entry.frequencyHz = frequency.toDouble();
        if (!frequency.isDouble() || !(entry.frequencyHz > 0.0 && entry.frequencyHz <= highestHz)) {
            problems << name + ": frequency_hz more than 0, at most 1000000";
            good = false;
        }
        const QString ear = object.value("ear").toString();
        entry.ear = -1;
        for (int e : {BothEars, LeftEar, RightEar}) {
            if (object.value("ear").isString() && ear == calibrationEarName(e))
                entry.ear = e;
        }
        if (entry.ear < 0) {
            problems << name + ": ear \"both\", \"left\" or \"right\"";
            good = false;
        }
        const QJsonValue figure = object.value("db_spl_at_0_db_fs");
        entry.dbSplAt0DbFs = figure.toDouble();
        if (!figure.isDouble() || !(entry.dbSplAt0DbFs >= lowestFigure && entry.dbSplAt0DbFs <= highestFigure)) {
            problems << name + ": db_spl_at_0_db_fs 0 to 200";
            good = false;
        }
        if (!good)
            continue;
        // Has to come before the insertion below, which would silently replace the earlier figure.
        for (const CalibrationEntry &other : read) {
            if (other.ear == entry.ear && other.frequencyHz == entry.frequencyHz)
                problems << name + ": a second figure at " + hz(entry.frequencyHz) + " for the ear \"" + ear +
                                "\" (one per frequency and ear)";
        }
        read = withCalibrationEntry(read, entry);
    }
    if (problems.isEmpty())
        *table = read;
    return problems;
}

QString calibrationTableText(const CalibrationTable &table)
{
    if (table.isEmpty())
        return "none";
    QStringList lines;
    int ear = -1;
    QStringList figures;
    for (const CalibrationEntry &entry : table) {
        // A change of ear closes the previous ear's line. The first entry differs from the
        // starting -1 too, but no figures are waiting then.
        if (entry.ear != ear && !figures.isEmpty()) {
            lines << calibrationEarName(ear) + ": " + figures.join(", ") + " dB SPL";
            figures.clear();
        }
        ear = entry.ear;
        figures << hz(entry.frequencyHz) + " " + QString::number(entry.dbSplAt0DbFs, 'f', 2);
    }
    // No change of ear follows the last group, so its line is closed here; the early return for an
    // empty table means there is one.
    lines << calibrationEarName(ear) + ": " + figures.join(", ") + " dB SPL";
    return lines.join("\n");
}

// An empty table adds neither key. A frequency that is not finite is stored as null, since JSON
// has no number for it.
void recordCalibrationTable(QJsonObject *parameters, const CalibrationTable &table, double frequencyHz)
{
    if (table.isEmpty())
        return;
    (*parameters)["calibration_table"] = calibrationTableJson(table);
    (*parameters)["calibration_frequency_hz"] = std::isfinite(frequencyHz) ? QJsonValue(frequencyHz) : QJsonValue();
}
