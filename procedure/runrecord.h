#pragma once

#include "procedure/psychometricfit.h"
#include "procedure/runbreaks.h"
#include "procedure/trialrecord.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

#include <limits>

// An output device a run played on: the sound server's sink and the rate it ran at.
struct RunDevice
{
    QString name;
    int samplingRate = 0;   // Hz
};

// A trial whose sound did not play in full: it was not scored.
struct TrialFailure
{
    int trial = 0;         // the trial's number in the run, 1 for the first
    QString what;          // what failed, as the experimenter was told
    QString time;          // when, ISO 8601 with the UTC offset
    QString outcome;       // "played again", "run ended" or "continued later" (the run set aside, the trial
                           // played when it goes on); empty while the experimenter has not decided
    RunDevice device;      // the device the trial was on when it failed (the one it was moved to);
                           // no name when none could be opened
};

// One track of an interleaved run as its parameters file gives it: the condition it is, the keys
// that condition changes, and its own staircase's reversals and results.
struct RunTrack
{
    QString condition;
    QJsonObject panel;             // the condition's keys, as the experiment file gives them
    double cfStd = 0.0;            // its standard carrier frequency, Hz
    int nReversals = 0;
    int nReversalsToCalc = 0;
    int rule = 0;                  // its staircase rule, an index of trackRules()
    int trials = 0;                // trials it answered
    bool finished = false;         // it reached its last reversal
    double threshold = 0.0;        // fraction; meaningful when finished
    double reactionTime = 0.0;     // ms, mean over its trials
    QVector<double> reversalValues;  // fractions, every reversal it reached, in order
    // Its level's calibration: the level (dB FS, shared by the tracks), the dB SPL of a 0 dB FS
    // sound at its carrier and the frequency (Hz) that figure was taken at; NaN when uncalibrated.
    double level = 0.0;
    double dbSplAtFullScale = std::numeric_limits<double>::quiet_NaN();
    double calibrationFrequency = std::numeric_limits<double>::quiet_NaN();
};

// Everything a run's results file and parameters file are made from: the live run's record at its
// end, or what the journal of an unfinished run holds.
struct RunRecord
{
    QJsonObject start;             // the parameters file's fixed part: program, version, start time, panel, output
    int mainParameter = 0;         // 0 frequency difference, 1 modulation depth
    double cfStd = 0.0;            // standard carrier frequency, Hz
    int nReversals = 0;
    int nReversalsToCalc = 0;
    QString filepath;              // results folder and file name as read from the panel
    QString filename;
    QVector<TrialRecord> trials;
    QString endTime;               // ISO 8601 with the UTC offset; empty when unknown
    bool finished = false;         // the run reached its last reversal
    double threshold = 0.0;        // fraction, the tested value's unit; meaningful when finished
    double reactionTime = 0.0;     // ms, mean over the trials; meaningful when finished
    QVector<double> reversalValues;  // fractions, every reversal the run reached, in order
    QVector<TrialFailure> failures;  // every trial whose sound failed, in order
    QVector<RunDevice> outputDevices;  // every device a trial of the run was sent to, in order
    QVector<RunBreak> breaks;      // the listener's breaks in the run, in order (an experiment's; none otherwise)
    int unreadLines = 0;           // journal lines that could not be read (damaged); skipped
    QVector<int> missingTrials;    // numbers of scored trials the journal's valid lines lack, in order
    // What a run needs to go on where it stood (empty or -1 in journals that lack it): the session
    // record's values exactly as the run read them, the generator's state when its standard was made
    // and after its last answer.
    QJsonObject record;
    qint64 standardGeneratorState = -1;
    qint64 generatorState = -1;
    // The session the run belongs to (0 and empty for a single run): its number in it, the runs
    // planned, and the summary's path (its .txt) once a run of it was saved.
    int sessionRun = 0;
    int sessionRuns = 0;
    QString sessionSummary;
    // The psychometric fit of the trials, when it was made as the run ended (off the window's
    // thread); without it (hasFit false) the parameters file is written with a fit made then.
    bool hasFit = false;
    PsychometricFit fit;
    // An interleaved run's tracks, in order (their number from 1 in each trial's track); none for a
    // run of one track.
    QVector<RunTrack> tracks;
};
