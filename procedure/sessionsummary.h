#pragma once

#include "procedure/psychometricfit.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

struct RunRecord;

// One saved run of a session, in the threshold's unit (Hz or %, as the listener's window shows it).
struct SessionRunRow
{
    int run = 0;                   // 1 = the session's first run
    QString file;                  // the results file's name
    QString path;                  // its whole path
    bool endedEarly = false;
    double threshold = 0.0;        // meaningful unless endedEarly
    double thresholdSd = 0.0;      // SD (n - 1) of the reversal values the threshold averages
    bool hasThresholdSd = false;   // at least two values used and not ended early
    int trials = 0;
    double meanReactionTime = 0.0; // ms, over the run's trials; meaningful when trials > 0
    QString condition;             // an experiment's run: its condition's name (its parameters file's); else empty
    bool hasFit = false;           // the run's psychometric fit gave a threshold (the parameters file's "fit")
    double fitThreshold = 0.0;     // at the rule's target; meaningful when hasFit
    double fitCiLow = 0.0;         // its 95 % interval
    double fitCiHigh = 0.0;
    double targetP = 0.0;              // the rule's proportion correct the run was fitted at; 0 unknown
    QVector<StimulusLevel> levels;     // its answers by tested value (Hz or %), for the session's own fit
};

// The row of a run saved as path, the run-th of its session.
SessionRunRow sessionRunRow(const RunRecord &run, int runNumber, const QString &path);

// Makes the row's figures again from its run's saved files (row->path, its results file, and the
// parameters file beside it): ended early, threshold, its SD (of the reversal values used), the fit's
// threshold and interval (none when the file has no fitted "fit"), its target proportion, its answers
// by tested value (from the results file), trials,
// and the mean reaction time (the parameters file's for a finished run, the mean of the results
// file's rows for one ended early; left as it was when that file cannot be read). False, the row
// unchanged, when the parameters file cannot be read.
bool readSessionRunFiles(SessionRunRow *row);

// The runs a summary at summaryPath records: the rows of its .json, and any row of its text file
// that the .json lacks (a stop between the two writes), its path then in the summary's folder; in
// run order, none when neither can be read.
QVector<SessionRunRow> recordedSessionRows(const QString &summaryPath);

// The session's rows for a summary write: those the summary at summaryPath records and those known
// (the rows of this program's session, the run just saved among them; they win for the same run
// number), one per run number in run order, each made again from its files where they can be read.
QVector<SessionRunRow> sessionRowsFromFiles(const QVector<SessionRunRow> &known, const QString &summaryPath);

// Mean and SD (n - 1) of the thresholds of the rows not ended early; hasSd false below two such rows,
// hasMean false with none.
struct SessionStatistics
{
    int count = 0;
    bool hasMean = false;
    double mean = 0.0;
    bool hasSd = false;
    double sd = 0.0;
};
SessionStatistics sessionStatistics(const QVector<SessionRunRow> &rows);

// Sample standard deviation (n - 1) of values; 0 below two values.
double sampleSd(const QVector<double> &values);

// The psychometric fit of every answered trial of the rows together (Hz or %), at their common target
// proportion; no fit when they differ or none is known.
PsychometricFit sessionFit(const QVector<SessionRunRow> &rows);

// The summary's name beside the runs' files: the session's composed name ("….txt") with "_summary"
// before its extension.
QString summaryFilename(const QString &sessionFilename);

// The tab-separated summary: a header, then one row per run (run, file, threshold, its SD, trials,
// mean reaction time, ended early 1/0, then the fit's threshold and the low and high ends of its 95 %
// interval); numbers as the results file writes them, an empty cell for a value the run has not. unit is "Hz" or "%". Lines end in carriage return and line feed.
QByteArray summaryText(const QVector<SessionRunRow> &rows, const QString &unit);

// Its JSON: the session (from a run's parameters panel), runs planned and saved, whether the session
// has ended, each row (the fit's threshold and [low, high] as "fit_threshold" and "fit_ci95", null
// without a fit), "fit": the psychometric fit of every answered trial of the rows together
// (fitObject(); no fit when the rows were fitted at different target proportions or none is known),
// and the mean and SD of the thresholds (null where there are none). An experiment's session also
// has its experiment's record and each row its condition.
QByteArray summaryJson(const QVector<SessionRunRow> &rows, const QString &unit, const QJsonObject &session,
                       int runsPlanned, bool ended, const QJsonObject &experiment = QJsonObject());
