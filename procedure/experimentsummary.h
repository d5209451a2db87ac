#pragma once

#include "procedure/experiment.h"
#include "procedure/psychometricfit.h"
#include "procedure/sessionsummary.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

// An experiment's summary: one row per condition, made from its runs' own files (results and
// parameters files), so that it can be made again from them alone. Thresholds are in the runs'
// unit (Hz or %, as the listener's window shows them).

// One threshold of a condition: a run of it (or, in an interleaved run, the run's track of it).
struct ExperimentRunThreshold
{
    int run = 0;                 // the session's run number, from 1
    QString file;                // the run's results file's name
    int track = 0;               // its track (1 to 8) in an interleaved run; 0 in a run of one condition
    bool hasThreshold = false;   // false: ended early (or the track did)
    double threshold = 0.0;
};

struct ExperimentConditionRow
{
    QString name;
    QJsonObject varied;          // the keys of the base the condition overrides, with their values
    QString variedKey;           // the chart's abscissa: see experimentVariedKey(); empty for none
    bool hasVariedValue = false; // variedKey's value is a number above 0
    double variedValue = 0.0;
    QVector<ExperimentRunThreshold> runs;   // in run order
    SessionStatistics statistics;           // over the runs with a threshold: n, mean, SD (n - 1)
    SessionFitInput fitInput;    // every answered trial of its runs (or tracks), by tested value; its rule's target
    PsychometricFit fit;         // their pooled fit
};

struct ExperimentSummary
{
    QString unit;                // "Hz" or "%"
    int runsPerCondition = 0;    // the threshold columns of the text file (more if a condition has more runs)
    QVector<ExperimentConditionRow> rows;   // the experiment's conditions, in its file's order
};

// A saved run of the session: its number and its results file's whole path.
struct ExperimentRunFile
{
    int run = 0;
    QString path;
};

// The chart's abscissa among the keys the conditions override: a key each condition sets to a
// number above 0 and not all to the same; of several, the first with "_standard_" in its name (the
// standard's value names the condition, the deviant's follows it), else the first by name. Empty
// when no key is such.
QString experimentVariedKey(const Experiment &experiment);

// The summary of the runs' files without its fits (each row's `fit` unset): each run's parameters
// file gives its condition and threshold (an interleaved run's `tracks` each track's), its results
// file the answers (an interleaved run's by its `track` column). A run whose files cannot be read,
// or of a condition the experiment has not, adds nothing.
ExperimentSummary experimentSummaryGathered(const Experiment &experiment, const QVector<ExperimentRunFile> &runs,
                                            const QString &unit);

// A condition's pooled fit of input: fitPsychometric(), or without any answer a no-fit saying so
// (made here, no fit to wait for).
PsychometricFit experimentConditionFit(const SessionFitInput &input);
bool experimentFitNeedsWorker(const SessionFitInput &input);   // has answers: fitting takes time

// The whole summary, every row's fit made here: what the files written after the runs say.
ExperimentSummary experimentSummaryFromFiles(const Experiment &experiment, const QVector<ExperimentRunFile> &runs,
                                             const QString &unit);

// Beside the session summary: its name with "_experiment" for its last "_summary"
// ("…_summary-2.txt" → "…_experiment-2.txt"), or "_experiment" added before the extension.
QString experimentSummaryPath(const QString &sessionSummaryPath);

// The tab-separated file: condition, varied (every overriding key "key = value", "; " between
// them), the varied key and its value, runs (the session's run numbers, space-separated), one
// threshold per run slot, mean, SD, n, then the pooled fit's threshold, its 95 % interval's low and
// high ends and its trials; empty cells for what a condition has not (an open end, no fit).
// Lines end in carriage return and line feed.
QByteArray experimentSummaryText(const ExperimentSummary &summary);

// Its JSON: the unit, the session summary's file name, and per condition its name, `varied`,
// `varied_key`, `varied_value`, `runs` (run, results file, track, threshold), `thresholds_averaged`,
// `threshold_mean`, `threshold_sd` (null where there are none, or fewer than two) and `fit`, keyed
// as a parameters file's.
QByteArray experimentSummaryJson(const ExperimentSummary &summary, const QString &sessionSummaryFile);

// The experiment a session summary's or journal's record holds ("content"), its panels not checked
// again (they were when it was loaded); false when it cannot be read.
bool experimentOfRecord(const QJsonObject &record, Experiment *experiment);

// The session summary at sessionSummaryPath (its .txt) as the experiment summary needs it: its
// experiment, unit and saved runs (from its files, as its next write would make them). False when it
// records no readable experiment.
bool experimentSessionOfSummary(const QString &sessionSummaryPath, Experiment *experiment,
                                QVector<ExperimentRunFile> *runs, QString *unit);
