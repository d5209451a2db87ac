#include "listenerstudy.h"

#include "experimenter/mainwindow.h"
#include "procedure/psychometricfit.h"
#include "procedure/trackrules.h"
#include "procedure/runsummary.h"
#include "procedure/staircasestep.h"
#include "procedure/testedquantity.h"
#include "procedure/trialrecord.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

double probabilityCorrect(const ListenerModel &model, double x)
{
    double shape = 0.0;
    switch (model.family) {
    case LogisticOfValue:
        shape = 1.0 / (1.0 + std::exp(-model.slope * (x - model.midpoint)));
        break;
    case LogisticOfLog:
        shape = x > 0.0 ? 1.0 / (1.0 + std::exp(-model.slope * std::log(x / model.midpoint))) : 0.0;
        break;
    case Weibull:
        shape = x > 0.0 ? 1.0 - std::exp(-std::pow(x / model.midpoint, model.slope)) : 0.0;
        break;
    }
    return model.lapse * 0.5 + (1.0 - model.lapse) * (0.5 + 0.5 * shape);
}

double valueAtProbability(const ListenerModel &model, double p)
{
    // Every family rises with x: bisection on ln x over twelve decades around the midpoint.
    double low = model.midpoint * 1e-6, high = model.midpoint * 1e6;
    if (model.family == LogisticOfValue)
        low = -high;
    if (!(p > probabilityCorrect(model, low) && p < probabilityCorrect(model, high)))
        return 0.0;
    for (int i = 0; i < 200; ++i) {
        const double middle = model.family == LogisticOfValue ? 0.5 * (low + high) : std::sqrt(low * high);
        (probabilityCorrect(model, middle) < p ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

double percentile(QVector<double> values, double percent)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const double position = percent / 100.0 * (values.size() - 1);
    const int below = int(std::floor(position));
    const int above = std::min(below + 1, int(values.size()) - 1);
    const double fraction = position - below;
    return values[below] + fraction * (values[above] - values[below]);
}

StudyResult runStudy(MainWindow &window, const StudyConfig &config)
{
    StudyResult result;
    const TestedQuantity *tested = testedQuantity(config.mainParameter);
    if (!tested)
        return result;
    std::mt19937_64 engine(config.seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);

    window.comboBoxMainParameter->setCurrentIndex(config.mainParameter);
    window.pushButtonView->click();
    if (!window.pushButtonGo->isEnabled())
        return result;   // the panel was refused
    // The runs follow the live run's own rule from the deviant "View" left, without the window: the
    // listener's answers depend on the tested value alone, not on the interval that held it.
    const SessionParameters &p = window.params;
    const StaircaseRule rule = staircaseRule(p);
    const double cfStd = p.carrierFreq.value(0);
    const double scale = displayScale(*tested, cfStd);
    const TrackRuleInfo *ruleInfo = trackRuleInfo(p.rule);
    result.targetP = ruleInfo ? ruleInfo->target : 0.0;
    result.trueThreshold = valueAtProbability(config.model, result.targetP);
    double fitSeconds = 0.0, logCiRatio = 0.0;
    for (int run = 0; run < config.runs; ++run) {
        StaircaseState state;
        state.value = deviantValue(*tested, p);
        state.stepDirection = window.liveRun.track.stepDirection;
        QVector<TrialRecord> trials;
        while (!state.finished) {
            TrialRecord trial;
            trial.testedValue = state.value;
            trial.correct =
                uniform(engine) < probabilityCorrect(config.model, shownValue(*tested, state.value, cfStd));
            trials.append(trial);
            state = nextStaircaseState(rule, state, trial.correct);
        }
        if (config.fit) {
            const auto start = std::chrono::steady_clock::now();
            const PsychometricFit fit = fitPsychometric(trials, result.targetP);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            fitSeconds += seconds;
            result.fitMillisecondsMax = std::max(result.fitMillisecondsMax, 1000.0 * seconds);
            if (fit.fitted) {
                result.fittedThresholds.append(fit.threshold * scale);
                if (fit.ciLow * scale <= result.trueThreshold && result.trueThreshold <= fit.ciHigh * scale)
                    ++result.covered;
                else if (result.trueThreshold < fit.ciLow * scale)
                    ++result.belowInterval;
                logCiRatio += std::log(fit.ciHigh / fit.ciLow);
                result.ciRatios.append(fit.ciHigh / fit.ciLow);
                result.trueDeviances.append(
                    2.0 * (fit.logLikelihood
                           - profileLogLikelihood(stimulusLevels(trials), result.targetP, result.trueThreshold / scale)));
            } else {
                ++result.notFitted;
                ++result.reasons[fit.reason];
            }
        }
        double threshold = 0.0;
        double reactionTime = 0.0;
        summarizeRun(state.reversalValues, p.nReversals, p.nReversalsToCalc, {}, &threshold, &reactionTime);
        result.thresholds.append(shownValue(*tested, threshold, cfStd));
        result.trialsPerRun.append(state.answered);
    }

    const int n = result.thresholds.size();
    if (n > 0) {
        double sum = 0.0;
        for (double t : result.thresholds)
            sum += t;
        result.mean = sum / n;
        double squares = 0.0;
        for (double t : result.thresholds)
            squares += (t - result.mean) * (t - result.mean);
        result.sd = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
        result.p5 = percentile(result.thresholds, 5);
        result.p50 = percentile(result.thresholds, 50);
        result.p95 = percentile(result.thresholds, 95);
        double trials = 0.0;
        for (int t : result.trialsPerRun)
            trials += t;
        result.meanTrials = trials / n;
        result.percentCorrectAtMean = 100.0 * probabilityCorrect(config.model, result.mean);
        result.fitMilliseconds = 1000.0 * fitSeconds / n;
        if (!result.fittedThresholds.isEmpty())
            result.meanCiRatio = std::exp(logCiRatio / result.fittedThresholds.size());
    }
    return result;
}

QString formatStudy(const StudyConfig &config, const StudyResult &result)
{
    const TestedQuantity *tested = testedQuantity(config.mainParameter);
    const QString unit = (tested ? *tested : testedQuantities().last()).unit;
    QString text;
    text += QString("test: %1\n")
                .arg(config.mainParameter == FrequencyDifference ? "frequency discrimination" : "modulation detection");
    const QString family = config.model.family == LogisticOfLog ? "logistic of ln value"
                           : config.model.family == Weibull  ? "Weibull"
                                                             : "logistic of the value";
    const QString slopeUnit = config.model.family == LogisticOfLog ? "per ln-unit"
                              : config.model.family == Weibull     ? "(shape)"
                                                                   : "per " + unit;
    text += QString("model: %1, midpoint %2 %3, slope %4 %5, lapse %6\n")
                .arg(family)
                .arg(config.model.midpoint)
                .arg(unit)
                .arg(config.model.slope)
                .arg(slopeUnit)
                .arg(config.model.lapse);
    text += QString("runs: %1\n").arg(result.thresholds.size());
    text += QString("threshold mean: %1 %2\n").arg(result.mean, 0, 'f', 4).arg(unit);
    text += QString("threshold sd: %1 %2\n").arg(result.sd, 0, 'f', 4).arg(unit);
    text += QString("threshold p5 / p50 / p95: %1 / %2 / %3 %4\n")
                .arg(result.p5, 0, 'f', 4)
                .arg(result.p50, 0, 'f', 4)
                .arg(result.p95, 0, 'f', 4)
                .arg(unit);
    text += QString("trials per run (mean): %1\n").arg(result.meanTrials, 0, 'f', 1);
    text += QString("percent correct on the model at the mean estimate: %1 %\n")
                .arg(result.percentCorrectAtMean, 0, 'f', 2);
    if (!config.fit)
        return text;
    const double truth = result.trueThreshold;
    text += QString("true threshold at %1 %: %2 %3\n").arg(100.0 * result.targetP, 0, 'f', 1).arg(truth, 0, 'f', 4).arg(unit);
    const int fitted = result.fittedThresholds.size();
    text += QString("fitted runs: %1 (no fit: %2)\n").arg(fitted).arg(result.notFitted);
    for (auto reason = result.reasons.cbegin(); reason != result.reasons.cend(); ++reason)
        text += QString("  no fit, %1: %2\n").arg(reason.key()).arg(reason.value());
    if (fitted > 0) {
        double sum = 0.0;
        for (double t : result.fittedThresholds)
            sum += t;
        const double mean = sum / fitted;
        double squares = 0.0;
        for (double t : result.fittedThresholds)
            squares += (t - mean) * (t - mean);
        const double sd = fitted > 1 ? std::sqrt(squares / (fitted - 1)) : 0.0;
        text += QString("ci95 coverage of the true threshold: %1 % of fitted runs (%2 % of all runs)\n")
                    .arg(100.0 * result.covered / fitted, 0, 'f', 1)
                    .arg(100.0 * result.covered / std::max(1, int(result.thresholds.size())), 0, 'f', 1);
        text += QString("  missed: true threshold below the interval %1, above it %2\n")
                    .arg(result.belowInterval)
                    .arg(fitted - result.covered - result.belowInterval);
        text += QString("  profile deviance of the true threshold, 90 / 95 / 97.5 %: %1 / %2 / %3 (chi-square 1: "
                        "2.71 / 3.84 / 5.02)\n")
                    .arg(percentile(result.trueDeviances, 90), 0, 'f', 2)
                    .arg(percentile(result.trueDeviances, 95), 0, 'f', 2)
                    .arg(percentile(result.trueDeviances, 97.5), 0, 'f', 2);
        text += QString("ci95 high / low: geometric mean %1, median %2\n")
                    .arg(result.meanCiRatio, 0, 'f', 3)
                    .arg(percentile(result.ciRatios, 50), 0, 'f', 3);
        text += QString("fitted threshold: bias %1 %2 (%3 %), sd %4 %2, p50 %5 %2\n")
                    .arg(mean - truth, 0, 'f', 4)
                    .arg(unit)
                    .arg(100.0 * (mean - truth) / truth, 0, 'f', 1)
                    .arg(sd, 0, 'f', 4)
                    .arg(percentile(result.fittedThresholds, 50), 0, 'f', 4);
    }
    text += QString("reversal mean: bias %1 %2 (%3 %), sd %4 %2\n")
                .arg(result.mean - truth, 0, 'f', 4)
                .arg(unit)
                .arg(100.0 * (result.mean - truth) / truth, 0, 'f', 1)
                .arg(result.sd, 0, 'f', 4);
    text += QString("time of one fit: mean %1 ms, max %2 ms\n")
                .arg(result.fitMilliseconds, 0, 'f', 2)
                .arg(result.fitMillisecondsMax, 0, 'f', 2);
    return text;
}
