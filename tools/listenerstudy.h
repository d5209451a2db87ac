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
    // Each run through the window's own trial loop (Go, "I am ready", each answer given to the window
    // as soon as its trial is placed, no sound heard out; "Save data to file" unticked) and the fit
    // the window's worker made of it; else the rule functions alone.
    bool windowLoop = false;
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
    int belowInterval = 0;               // the true threshold below the interval (the fit too high)
    QVector<double> trueDeviances;       // profile deviance of the true threshold, per fitted run
    int notFitted = 0;
    QMap<QString, int> reasons;          // runs with no fit, by the reason given
    double fitMilliseconds = 0.0;        // mean wall time of one fit, ms
    double fitMillisecondsMax = 0.0;
    double runMilliseconds = 0.0;        // with windowLoop: mean wall time of one run through the window
    int open = 0;                        // fitted runs whose interval is open on a side
    int openCovered = 0;                 // of those, the runs whose open interval holds the true threshold
    QMap<QString, int> openSides;        // open runs by side: "below", "above", "below and above"
    double meanCiRatio = 0.0;            // geometric mean of high / low over the closed intervals
    QVector<double> ciRatios;            // high / low of each fitted run with a closed interval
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

// A simulated listener of an experiment whose psychometric function depends on the condition: the
// model's family, slope and lapse, with its midpoint (Hz or %) the condition's entry of `midpoints`
// (by name) or else a temporal modulation transfer function of the condition's modulation frequency
// fm (Hz): midpoint x (1 + (fm / cornerHz)^2)^(1/4), flat below the corner and rising 3 dB per octave
// above it (a threshold in % of depth; a frequency run's carrier is unmodulated in most files, its
// fm then low and the midpoint the model's).
struct ExperimentListener
{
    ListenerModel model;
    double cornerHz = 64.0;            // Hz, above which the midpoint rises
    QMap<QString, double> midpoints;   // condition name -> midpoint (Hz or %)
};

// The listener's midpoint (Hz or %) for a condition of name `condition` at modulation frequency fm (Hz).
double conditionMidpoint(const ExperimentListener &listener, const QString &condition, double fm);

struct ExperimentStudyConfig
{
    QString file;               // the experiment file
    QString order;              // "blocked", "latin" or "interleaved" in place of the file's; empty: the file's
    QString folder;             // where the runs are saved (and the file with another order is written)
    int session = 1;            // the panel's Session (the Latin square's row)
    ExperimentListener listener;
    std::uint64_t seed = 1;     // the listener's own random answers
    std::uint32_t runSeed = 0;  // the first run's seed and a blocked order's (the program's); 0: the program's own
};

// One condition's runs of an experiment study, in the order they were saved.
struct ExperimentConditionStudy
{
    QString name;
    double midpoint = 0.0;             // the listener's (Hz or %)
    QVector<double> thresholds;        // Hz or %, one per saved run (or track) of the condition
    QVector<bool> passed;              // each run's (or track's) file passed the staircase oracle
    double mean = 0.0;
};

struct ExperimentStudyResult
{
    QString refused;                          // why nothing ran; empty when the experiment ran
    QString order;                            // as the session's summary records it
    QStringList conditionOrder;               // the conditions' order drawn (blocked, latin)
    QVector<ExperimentConditionStudy> conditions;   // in the file's order
    QStringList files;                        // every saved results file, in the run's order
    QMap<QString, QStringList> problems;      // results file -> the oracle's problems (none: passed)
    int trials = 0;                           // answered trials over all runs
    double seconds = 0.0;                     // wall time from Go to the session's end
};

// Loads the experiment file through the window's own "Load experiment…" (MainWindow::loadExperiment;
// a refused file is named in `refused`, its warning box answered), then runs the whole experiment
// through the window's trial loop as runStudy's window loop does (Go, every "I am ready", each answer
// by the listener of the trial's condition as soon as its trial is placed), every run saved into
// config.folder, and checks each saved results file with staircaseFileProblems.
ExperimentStudyResult runExperimentStudy(MainWindow &window, const ExperimentStudyConfig &config);

// One line per condition (runs, thresholds, mean, oracle), then the totals, for printing.
QString formatExperimentStudy(const ExperimentStudyConfig &config, const ExperimentStudyResult &result);
