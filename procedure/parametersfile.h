#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>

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
// at (the server converts between the two).
QJsonObject runStartObject(const QJsonObject &panel, std::uint32_t seed, const QDateTime &start, int outputRate,
                           const QString &outputDevice, int deviceRate);

// The parameters file (UTF-8 JSON, indented) of a run saved as resultsPath: its start part, the
// end time, trials, reversal values, the failed trials, the journal's unreadable lines and missing
// trials (when saved from a damaged journal), and threshold and mean reaction time as the
// listener's window shows them (Hz or %, ms); those two and the reversal values used are null when
// the run ended early.
// Its panel's filepath and filename are those the results file was saved under.
QByteArray parametersText(const RunRecord &run, const QString &resultsPath);
