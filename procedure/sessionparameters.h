#pragma once

#include "procedure/calibrationtable.h"
#include "procedure/sessionchoices.h"
#include "procedure/trackrules.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <limits>

// Every test parameter of the experimenter's panel and the settings of its staircase.
// Two-element vectors: index 0 = standard sound, 1 = deviant sound.
// Units: seconds, Hz and fractions (the panel shows ms, Hz and percent).
struct SessionParameters
{
    double samplingRate = 40000.0;                        // Hz
    QVector<double> duration{0.6, 0.6};                   // s
    QVector<int> nSamples{int(std::floor(samplingRate * duration[0])),
                          int(std::floor(samplingRate * duration[1]))};
    QVector<double> displayDuration{0.05, 0.05};          // s shown in the waveform charts
    QVector<int> nDisplaySamples{int(std::floor(samplingRate * displayDuration[0])),
                                 int(std::floor(samplingRate * displayDuration[1]))};
    QVector<double> spectrumMaxFreq{2000.0, 2000.0};      // Hz
    QVector<int> nSpectrumBins{int(spectrumMaxFreq[0] * duration[0]),
                               int(spectrumMaxFreq[1] * duration[1])};
    QString filepath = QString("%1").arg(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    QString subCode = "SUB001";
    QString filename = subCode + ".txt";
    QStringList sesTypeNames{"practice", "test"};
    int sesType = 0;
    QStringList soundTypeNames{"sinusoid", "noise"};
    int soundType = 0;                                    // 0 sinusoid, 1 noise
    QStringList mainParameterNames{"carrier frequency", "modulation depth"};
    int mainParameter = 0;                                // 0 frequency difference, 1 modulation depth
    int sesNum = 1;
    QVector<double> amplitude{1.0, 1.0};                  // linear
    QVector<double> modFreq{40.0, 40.0};                  // Hz
    QVector<double> modDepth{0.0, 0.5};                   // fraction, 1.0 = 100 %
    QVector<double> freqDiff{0.0, 0.05};                  // fraction of carrierFreq[0]
    QVector<double> carrierFreq{1000.0, 1000.0};          // Hz
    QVector<double> carrierPhaseDeg{0.0, 0.0};            // degrees
    QVector<double> modPhaseDeg{180.0, 180.0};            // degrees
    QVector<double> carrierPhase{carrierPhaseDeg[0] * 0.017453292519943295,
                                 carrierPhaseDeg[1] * 0.017453292519943295};  // rad
    QVector<double> modPhase{modPhaseDeg[0] * 0.017453292519943295,
                             modPhaseDeg[1] * 0.017453292519943295};          // rad
    bool normaliseModulation = true;
    bool equaliseRms = true;                              // every sound set to the level below
    QStringList noiseNames{"running", "frozen"};
    int noise = RunningNoise;                             // noise carrier: a fresh token per interval, or one per run
    double rampDuration = 0.01;                           // s, each of the two cos² ramps inside every sound
    double level = -20.0;                                 // dB FS: the RMS of every sound re full scale
    double calibration = std::numeric_limits<double>::quiet_NaN();   // dB SPL at 0 dB FS; NaN: uncalibrated
    // The calibration table the run's figure was taken from (empty: the single figure), and the
    // frequency (Hz) it was taken at.
    CalibrationTable calibrationTable;
    double calibrationFrequency = std::numeric_limits<double>::quiet_NaN();
    QStringList earNames{"both", "left", "right"};
    int ear = BothEars;                                   // the same samples in both channels, or one alone
    int rule = WeightedUpDownRule;                        // the staircase's rule (trackRules())
    int nReversals = 14;
    int nReversalsToCalc = 8;
    double silentInterval = 1.0;                          // s
    int stepUp = 2;
    int stepDown = -1;
    QVector<int> stepSizes{2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // dB, indexed by reversalCount
    bool resetMdFd = true;
    bool saveData = false;
    int runsInSession = 1;                                // runs one after another, one file each
    bool feedback = false;                                // correct/wrong shown after each answer
};
