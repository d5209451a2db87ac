#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

class MainWindow;

// A simulated listener for the four-interval task: a two-alternative choice between intervals 2 and 3
// with guess rate 0.5, a logistic psychometric function in the tested value as the panel shows it
// (Hz for frequency discrimination, % for modulation detection), and an optional lapse rate.
struct ListenerModel
{
    double midpoint = 10.0;   // tested value (Hz or %) at which the logistic is at its half-way point
    double slope = 0.5;       // logistic slope, per Hz or per %
    double lapse = 0.0;       // probability 0..0.5 of a random answer whatever the value
};

// Probability 0.5..1 of a correct answer at tested value x (Hz or %).
double probabilityCorrect(const ListenerModel &model, double x);

struct StudyConfig
{
    int mainParameter = 1;    // 0 frequency discrimination, 1 modulation detection
    ListenerModel model;
    int runs = 1000;
    std::uint64_t seed = 1;   // the listener's own random answers; the program's generator is untouched
};

struct StudyResult
{
    QVector<double> thresholds;      // one estimate per run, Hz or % as the listener window shows it
    QVector<int> trialsPerRun;
    double mean = 0.0;
    double sd = 0.0;                 // sample standard deviation (n - 1)
    double p5 = 0.0;
    double p50 = 0.0;
    double p95 = 0.0;
    double meanTrials = 0.0;
    double percentCorrectAtMean = 0.0;   // 100 x the model's probability correct at the mean estimate
};

// Percentile 0..100 of values by linear interpolation between order statistics; 0 for no values.
double percentile(QVector<double> values, double percent);

// Complete runs of the staircase rule the program runs by, from the record the experimenter window's
// "View" reads (the panel as it stands; only the main parameter is selected), one answer per trial by
// the model, no sound played; summarizes the threshold estimates. No runs when the panel is refused.
StudyResult runStudy(MainWindow &window, const StudyConfig &config);

// One line per figure, for printing.
QString formatStudy(const StudyConfig &config, const StudyResult &result);
