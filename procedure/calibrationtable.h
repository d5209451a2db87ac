#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>

class QJsonObject;
class QJsonValue;

// A calibration by frequency and ear: what a 0 dB FS sinusoid measures in dB SPL at the listener's
// ear, read from the sound level meter with the calibration tone at each chosen frequency.

// One figure: the tone at frequencyHz (more than 0, at most 1,000,000) played to `ear` (the panel's
// Ear: BothEars, LeftEar or RightEar of procedure/sessionchoices.h) measured dbSplAt0DbFs (0 to 200).
struct CalibrationEntry
{
    double frequencyHz = 1000.0;
    int ear = 0;
    double dbSplAt0DbFs = 0.0;
};

// At most one entry per frequency and ear (withCalibrationEntry() keeps it so), ordered by ear,
// then frequency. Empty: no table (the panel's single "dB SPL at 0 dB FS" calibrates every sound).
using CalibrationTable = QVector<CalibrationEntry>;

// The frequency (Hz) a noise carrier's run takes its figure at: 1 kHz, the frequency sound level
// meters are referenced to (a noise's level over the headphones' whole band is no tone's figure).
constexpr double noiseCalibrationHz = 1000.0;

// The frequency (Hz) a run's figure is taken at: its standard's carrier frequency for a sinusoid
// (soundType SinusoidCarrier), noiseCalibrationHz for a noise carrier.
double calibrationFrequencyOf(int soundType, double standardCarrierHz);

// What the table gives at a frequency and ear: the figure (dB SPL at 0 dB FS), or NaN and the
// reason it gives none (refusal not empty).
struct CalibrationFigure
{
    double dbSplAt0DbFs = std::numeric_limits<double>::quiet_NaN();
    QString refusal;
};

// The table's figure for `ear` at frequencyHz: an entry's own figure at its frequency, between two
// entries of that ear linear in dB over log frequency (the nearest below and above), never beyond:
// a frequency outside the ear's entries (lowest to highest), an ear without entries, or a frequency
// that is not more than 0 is refused, the refusal naming the frequency, the ear and the table's range.
CalibrationFigure calibrationAt(const CalibrationTable &table, double frequencyHz, int ear);

// The table with `entry` in it, replacing an entry of the same frequency and ear; ordered.
CalibrationTable withCalibrationEntry(CalibrationTable table, const CalibrationEntry &entry);

// The ear's name as the panel and the files write it ("both", "left", "right"); empty for another.
QString calibrationEarName(int ear);

// The table as settings and parameters files hold it: one {"frequency_hz", "ear", "db_spl_at_0_db_fs"}
// per entry, in the table's order.
QJsonArray calibrationTableJson(const CalibrationTable &table);

// The inverse: the entries of a file's array into *table (ordered). Nothing is stored when any entry
// is not an object of those three keys, a value is outside its range, or two entries share a
// frequency and an ear; the lines name each such entry (1 for the first) and what it accepts.
QStringList readCalibrationTable(const QJsonValue &value, CalibrationTable *table);

// The table as the panel shows it, one line per ear ("left: 250 Hz 88.40, 1000 Hz 90.00 dB SPL");
// "none" for an empty table.
QString calibrationTableText(const CalibrationTable &table);

// A run's parameters file with the table its figure came from: "calibration_table" (as
// calibrationTableJson()) and "calibration_frequency_hz", the frequency (Hz) the figure was taken at
// (its panel's "db_spl_at_0_db_fs"). Nothing is added for an empty table, whose run the single
// figure calibrated.
void recordCalibrationTable(QJsonObject *parameters, const CalibrationTable &table, double frequencyHz);
