#pragma once

#include <QMap>
#include <QString>
#include <QVector>

#include <cstdint>

class MainWindow;

// The shape F (0..1) of a simulated listener's psychometric function of the tested value x (Hz or %):
// a logistic of x (slope per Hz or %), a logistic of ln x (slope per ln-unit) or a Weibull
// 1 - exp(-(x / midpoint)^slope) (its "midpoint" the scale, where F = 1 - 1/e).
enum ListenerFamily { LogisticOfValue, LogisticOfLog, Weibull };

// A simulated listener for the four-interval task: a two-alternative choice between intervals 2 and 3
// with guess rate 0.5, a psychometric function of the tested value as the panel shows it (Hz for
// frequency discrimination, % for modulation detection), and an optional lapse rate.
struct ListenerModel
{
    double midpoint = 10.0;   // tested value (Hz or %) at which the logistic is at its half-way point
    double slope = 0.5;       // logistic slope, per Hz or per % (per ln-unit, or the Weibull's shape)
    double lapse = 0.0;       // probability 0..0.5 of a random answer whatever the value
    ListenerFamily family = LogisticOfValue;
};

// Probability 0.5..1 of a correct answer at tested value x (Hz or %).
double probabilityCorrect(const ListenerModel &model, double x);

// The tested value (Hz or %) at which the model is correct with probability p, its lapse included;
// 0 when p is not between 0.5 and the model's highest probability.
double valueAtProbability(const ListenerModel &model, double p);

struct StudyConfig
{
    int mainParameter = 1;    // 0 frequency discrimination, 1 modulation detection
    ListenerModel model;
    int runs = 1000;
    std::uint64_t seed = 1;   // the listener's own random answers; the program's generator is untouched
    bool fit = false;         // fit the psychometric function to each run's trials as the program does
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
    // With fit: the listener's true threshold at the rule's target, the fitted thresholds of the runs
    // that had a fit, how many of their 95 % intervals held the true threshold, and the fit's time.
    double targetP = 0.0;
    double trueThreshold = 0.0;          // Hz or %
    QVector<double> fittedThresholds;    // Hz or %
    int covered = 0;
    int belowInterval = 0;
    QVector<double> trueDeviances;       // profile deviance of the true threshold, per fitted run               // the true threshold below the interval (the fit too high)
    int notFitted = 0;
    QMap<QString, int> reasons;          // runs with no fit, by the reason given
    double fitMilliseconds = 0.0;        // mean wall time of one fit, ms
    double fitMillisecondsMax = 0.0;
    double meanCiRatio = 0.0;            // geometric mean of high / low over the fitted runs
    QVector<double> ciRatios;            // high / low of each fitted run
};

// Percentile 0..100 of values by linear interpolation between order statistics; 0 for no values.
double percentile(QVector<double> values, double percent);

// Complete runs of the staircase rule the program runs by, from the record the experimenter window's
// "View" reads (the panel as it stands; only the main parameter is selected), one answer per trial by
// the model, no sound played; summarizes the threshold estimates and, with config.fit, each run's
// psychometric fit (fitPsychometric at the weighted rule's target, timed). No runs when the panel is
// refused.
StudyResult runStudy(MainWindow &window, const StudyConfig &config);

// One line per figure, for printing.
QString formatStudy(const StudyConfig &config, const StudyResult &result);
