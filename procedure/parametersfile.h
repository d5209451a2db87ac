#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

struct PsychometricFit;
struct RunDevice;
struct RunRecord;

// Path of the parameters file beside a results file: the file name's extension replaced by ".json"
// ("a/run.txt" -> "a/run.json", "a/run" -> "a/run.json"); a results file that itself ends in ".json"
// gets ".json" added, so the two never share a name.
QString parametersPath(const QString &resultsPath);

// The presentation level in dB SPL: the level (dB FS) plus the calibration (dB SPL of a 0 dB FS
// sound); null when uncalibrated (NaN).
QJsonValue presentationLevelSpl(double levelDbFs, double dbSplAtFullScale);

// The fixed part of a run's parameters file: program name and version, start time (ISO 8601 with
// the UTC offset), the panel (every setting under its key), the generator's seed, the rate (Hz) of
// the stream the program played, the output device's name and the rate (Hz) the device itself runs
// at, whether the server converted between the two ("converted": the rates differ), and the target
// probability correct of the panel's staircase rule ("target_p").
QJsonObject runStartObject(const QJsonObject &panel, std::uint32_t seed, const QDateTime &start, int outputRate,
                           const QString &outputDevice, int deviceRate);

// Every top-level key of a parameters file, in the order written: what runStartObject() and
// parametersText() write, and so what this program knows when it loads one (a settings file holds
// "program", "version" and "panel" of them). A key added to those writers belongs here too.
const QStringList &parametersFileKeys();

// A version as this program writes it, "major.minor" (two whole numbers, Version::programVersion);
// false, and nothing stored, for any other text.
bool readVersion(const QString &text, int *major, int *minor);
// True when version a is later than version b, both "major.minor", compared as numbers: "9.99" is
// later than "1.4", "1.10" later than "1.9", "0.7" earlier than "0.62". False if either is unreadable.
bool laterVersion(const QString &a, const QString &b);

// Why a settings or parameters file may not be loaded by this program, one line per key: its
// "version" missing, unreadable or later than this program's, or a top-level key not in
// parametersFileKeys() (a newer program's). Empty when there is nothing of the kind.
QStringList newerProgramProblems(const QJsonObject &file);

// Every output device the run played on, in order; a run recorded without that list (an older
// journal) gives its first device alone.
QVector<RunDevice> outputDevicesOf(const RunRecord &run);

// The proportion correct (0.5..1) the run's rule converges on (trackRules()): by the rule its start
// part's panel names ("rule"), the weighted rule when it names none; 0 for a rule of no table row.
double runTargetProportion(const RunRecord &run);

// The psychometric fit of the run's trials at runTargetProportion(): run.fit when it has one.
PsychometricFit runFit(const RunRecord &run);

// The parameters file's "fit": the function, threshold, threshold_75 and ci95 [low, high] (tested
// values x scale: Hz or %), slope (1/ln-unit), lapse (those five to 7 significant digits), target_p,
// method, trials fitted, and reason (null when fitted; when not, the reason and the numbers null).
QJsonObject fitObject(const PsychometricFit &fit, double scale);

// The parameters file (UTF-8 JSON, indented) of a run saved as resultsPath: its start part, the
// end time, trials, reversal values, the failed trials (each with the device it failed on), every
// output device the run played on ({"name", "sampling_rate_hz"}, in order), the journal's unreadable
// lines and missing trials (when saved from a damaged journal), and threshold and mean reaction time as the
// listener's window shows them (Hz or %, ms); those two and the reversal values used are null when
// the run ended early. "fit" (fitObject) is the psychometric fit of every answered trial, ended early or not.
// Its panel's filepath and filename are those the results file was saved under.
QByteArray parametersText(const RunRecord &run, const QString &resultsPath);
