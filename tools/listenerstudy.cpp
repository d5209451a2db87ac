#include "listenerstudy.h"

#include "experimenter/mainwindow.h"
#include "experimenter/dialogs.h"
#include "procedure/parametersfile.h"
#include "procedure/psychometricfit.h"
#include "procedure/session.h"
#include "procedure/staircaseoracle.h"
#include "procedure/trackrules.h"
#include "procedure/runsummary.h"
#include "procedure/staircasestep.h"
#include "procedure/testedquantity.h"
#include "procedure/trialrecord.h"
#include "audio/trialsequence.h"
#include "subject/subjectwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

// Probability of a correct answer at x, in the unit the panel shows. Shape rises from 0 to 1 and
// is mapped onto 0.5 to 1, because a guess between two intervals is right half the time; a lapsed
// trial is such a guess whatever x is. With a logistic family, x at the midpoint and lapse 0.02,
// shape is 0.5 and the result is 0.01 + 0.98 * 0.75 = 0.745.
double probabilityCorrect(const ListenerModel &model, double x)
{
    double shape = 0.0;
    switch (model.family) {
    case LogisticOfValue:
        shape = 1.0 / (1.0 + std::exp(-model.slope * (x - model.midpoint)));
        break;
    case LogisticOfLog:
        // Zero and negative values have no logarithm; they count as no cue at all, which leaves
        // the listener at chance. The Weibull case does the same, since a power of a negative
        // number is mostly undefined.
        shape = x > 0.0 ? 1.0 / (1.0 + std::exp(-model.slope * std::log(x / model.midpoint))) : 0.0;
        break;
    case Weibull:
        // At the midpoint the shape is 1 - 1/e, about 0.632, whatever the slope: without lapses
        // 81.6 % correct, not the 75 % the logistic families give there.
        shape = x > 0.0 ? 1.0 - std::exp(-std::pow(x / model.midpoint, model.slope)) : 0.0;
        break;
    }
    return model.lapse * 0.5 + (1.0 - model.lapse) * (0.5 + 0.5 * shape);
}

// Inverse of probabilityCorrect. It returns 0 when p is not reached inside the search range: at or
// below chance, or above what lapses allow (0.99 for lapse 0.02). Without lapses, p = 0.75 gives
// the midpoint for either logistic family.
double valueAtProbability(const ListenerModel &model, double p)
{
    // Every family rises with x: bisection on ln x over twelve decades around the midpoint.
    double low = model.midpoint * 1e-6, high = model.midpoint * 1e6;
    // This family is defined for negative values too, and its probability at a small positive x
    // can already lie above p, so the search has to start below zero.
    if (model.family == LogisticOfValue)
        low = -high;
    // Written as a negation so that a NaN probability is turned away here as well, before the
    // bisection.
    if (!(p > probabilityCorrect(model, low) && p < probabilityCorrect(model, high)))
        return 0.0;
    for (int i = 0; i < 200; ++i) {
        // The geometric mean halves the range on the log axis, which suits bounds many decades
        // apart. With a negative low bound its square root would be NaN, hence the arithmetic mean
        // for the logistic of the value.
        const double middle = model.family == LogisticOfValue ? 0.5 * (low + high) : std::sqrt(low * high);
        (probabilityCorrect(model, middle) < p ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

// Percentile by linear interpolation between the sorted values. For four values, percent 50 gives
// position 1.5, halfway between the second and the third. Percent must lie within 0 to 100, as the
// indices follow from it directly. The vector is taken by value, so sorting leaves the caller's
// order alone.
double percentile(QVector<double> values, double percent)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const double position = percent / 100.0 * (values.size() - 1);
    const int below = int(std::floor(position));
    // At percent 100 the lower index is already the last one; the limit keeps the upper one inside
    // the vector.
    const int above = std::min(below + 1, int(values.size()) - 1);
    const double fraction = position - below;
    return values[below] + fraction * (values[above] - values[below]);
}

// Repeats one condition config.runs times and gathers thresholds, trial counts and, with
// config.fit, how the fits' confidence intervals sit around the true threshold. Both ways of
// running draw answers from the same model; they differ in who keeps the track, the window or a
// local StaircaseState. An unknown quantity or a refused panel returns the result before any run.
StudyResult runStudy(MainWindow &window, const StudyConfig &config)
{
    StudyResult result;
    const TestedQuantity *tested = testedQuantity(config.mainParameter);
    if (!tested)
        return result;
    // One engine serves all runs: the runs differ from each other, while the same seed gives the
    // same series of draws again.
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
    // The model and the reported thresholds are in the shown unit, while trials and fits hold the
    // run's own unit. Fitted values are multiplied by scale, and the true threshold is divided by
    // it where it goes back into the fit's likelihood.
    const double scale = displayScale(*tested, cfStd);
    const TrackRuleInfo *ruleInfo = trackRuleInfo(p.rule);
    // An unknown rule gives target 0, which lies below chance, so the true threshold then becomes
    // 0 too.
    result.targetP = ruleInfo ? ruleInfo->target : 0.0;
    result.trueThreshold = valueAtProbability(config.model, result.targetP);
    double fitSeconds = 0.0, logCiRatio = 0.0;
    if (config.windowLoop)
        window.checkBoxSaveData->setChecked(false);
    // Start value and direction are read once, before any run, so that every run of the bare rule
    // starts from the same state.
    const double startValue = deviantValue(*tested, p);
    const int startDirection = window.liveRun.track.stepDirection;
    double loopSeconds = 0.0;
    for (int run = 0; run < config.runs; ++run) {
        StaircaseState state;
        state.value = startValue;
        state.stepDirection = startDirection;
        QVector<TrialRecord> trials;
        if (config.windowLoop) {
            const auto begun = std::chrono::steady_clock::now();
            // The last run's result given back as the experimenter does ("Done"), the panel read again.
            if (window.subjectWindow && window.subjectWindow->pushButtonDone->isVisible())
                window.subjectWindow->pushButtonDone->click();
            // The first run uses the View clicked before the loop.
            if (run > 0)
                window.pushButtonView->click();
            window.pushButtonGo->click();
            // A run that did not start ends the series; the statistics below then cover the runs
            // completed so far.
            if (!window.liveRun.inProgress || !window.subjectWindow)
                break;
            window.subjectWindow->pushButtonIAmReady->click();
            // Each answer as soon as its trial is placed, as a listener answering before the sounds'
            // end does: the window takes it, records it, steps and places the next trial.
            while (window.liveRun.inProgress) {
                // The next trial is placed from the event loop, so events have to be handled
                // between answers. They can also end the run, which is why its state is looked at
                // again right after.
                QCoreApplication::processEvents();
                if (!window.liveRun.inProgress || !window.sequence->sequenceRunning)
                    continue;
                // The trial is answered before its sounds have run their course, so its timers are
                // stopped first; otherwise they could still fire for a trial already answered.
                window.sequence->sequenceStartTimer->stop();
                if (window.sequence->intervalTimer)
                    window.sequence->intervalTimer->stop();
                // The deviant is in interval 2 or 3, and 5 - position names the other one: 5 - 2 =
                // 3 and 5 - 3 = 2. A wrong answer is given that way.
                const int position = window.liveRun.track.stimPosition == 3 ? 3 : 2;
                const double value = window.liveRun.track.stepState().value;
                const bool correct = uniform(engine) < probabilityCorrect(config.model, shownValue(*tested, value, cfStd));
                window.sequence->reactionTimer->start();
                window.updateMainwindow(correct ? position : 5 - position);
            }
            // Copied out of the window so that the fit and the trial count below work alike for
            // both ways of running.
            trials = window.liveRun.track.trials;
            state.reversalValues = window.liveRun.track.reversalValues;
            state.answered = trials.size();
            loopSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        } else {
            while (!state.finished) {
                TrialRecord trial;
                // The value is recorded before the rule steps: the answer belongs to the value
                // presented, not to the one the step leads to.
                trial.testedValue = state.value;
                trial.correct =
                    uniform(engine) < probabilityCorrect(config.model, shownValue(*tested, state.value, cfStd));
                trials.append(trial);
                state = nextStaircaseState(rule, state, trial.correct);
            }
        }
        if (config.fit) {
            const auto start = std::chrono::steady_clock::now();
            // Through the window: what is left of its worker's fit when the run has ended (what its
            // save would wait for); else one fit made here.
            const PsychometricFit fit = !config.windowLoop          ? fitPsychometric(trials, result.targetP)
                                        : window.runFitWorker.pending() ? window.runFitWorker.take()
                                                                        : window.runFitWorker.last();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            fitSeconds += seconds;
            result.fitMillisecondsMax = std::max(result.fitMillisecondsMax, 1000.0 * seconds);
            if (fit.fitted) {
                // Kept in the shown unit, so that it can be compared with the true threshold and
                // the reversal means.
                result.fittedThresholds.append(fit.threshold * scale);
                // An open side bounds nothing: [low, infinity) or (0, high].
                const bool aboveLow = fit.ciLowOpen || fit.ciLow * scale <= result.trueThreshold;
                const bool belowHigh = fit.ciHighOpen || result.trueThreshold <= fit.ciHigh * scale;
                // Each fitted run is covered, missed with the truth below its interval, or missed
                // with the truth above it. Only the first two are counted; formatStudy gets the
                // third by subtraction. With an interval from 2 to 5, a truth of 1.8 counts as
                // below.
                if (aboveLow && belowHigh)
                    ++result.covered;
                else if (!aboveLow)
                    ++result.belowInterval;
                if (fit.ciLowOpen || fit.ciHighOpen) {
                    ++result.open;
                    if (aboveLow && belowHigh)
                        ++result.openCovered;
                    // The map starts a side it has not met at 0, so only the kinds of open
                    // interval that occurred are listed.
                    ++result.openSides[fit.ciLowOpen && fit.ciHighOpen ? "below and above"
                                       : fit.ciLowOpen                 ? "below"
                                                                       : "above"];
                } else {
                    // Only closed intervals have a finite ratio of their ends. The logs are summed
                    // for a geometric mean: ratios 2 and 8 give 4, not 5. Sum and list grow
                    // together, as the list's size is the divisor later.
                    logCiRatio += std::log(fit.ciHigh / fit.ciLow);
                    result.ciRatios.append(fit.ciHigh / fit.ciLow);
                }
                // Twice the log likelihood lost by holding the threshold at its true value instead
                // of the best one. If the fit's intervals are right, these follow a chi-square
                // distribution with one degree of freedom: a loss of 1.92 gives 3.84, its 95 %
                // point.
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
        // The window has already worked out its run's threshold; for the bare rule summarizeRun
        // does it from the reversals. The reaction time is an output that is not used here.
        if (config.windowLoop)
            threshold = window.liveRun.track.threshold;
        else
            summarizeRun(state.reversalValues, p.nReversals, p.nReversalsToCalc, {}, &threshold, &reactionTime);
        result.thresholds.append(shownValue(*tested, threshold, cfStd));
        result.trialsPerRun.append(state.answered);
    }

    // The runs completed, which can be fewer than config.runs. With none, the statistics keep
    // their initial values and nothing is divided by zero.
    const int n = result.thresholds.size();
    if (n > 0) {
        double sum = 0.0;
        for (double t : result.thresholds)
            sum += t;
        result.mean = sum / n;
        double squares = 0.0;
        for (double t : result.thresholds)
            squares += (t - result.mean) * (t - result.mean);
        // Sample standard deviation, with n - 1; a single run has no spread to estimate and
        // reports 0.
        result.sd = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
        result.p5 = percentile(result.thresholds, 5);
        result.p50 = percentile(result.thresholds, 50);
        result.p95 = percentile(result.thresholds, 95);
        double trials = 0.0;
        for (int t : result.trialsPerRun)
            trials += t;
        result.meanTrials = trials / n;
        result.percentCorrectAtMean = 100.0 * probabilityCorrect(config.model, result.mean);
        // Divided by all runs, not only the fitted ones, because the time of a fit that failed is
        // in the sum too.
        result.fitMilliseconds = 1000.0 * fitSeconds / n;
        result.runMilliseconds = 1000.0 * loopSeconds / n;
        if (!result.ciRatios.isEmpty())
            result.meanCiRatio = std::exp(logCiRatio / result.ciRatios.size());
    }
    return result;
}

// Text of a study, in the tested quantity's unit. The distribution of the thresholds is always
// printed; the comparison with the true threshold only for studies with fits.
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
    // The bias of the reversal mean and the loop's time stand further down, so they too are
    // printed only with config.fit.
    if (!config.fit)
        return text;
    const double truth = result.trueThreshold;
    text += QString("true threshold at %1 %: %2 %3\n").arg(100.0 * result.targetP, 0, 'f', 1).arg(truth, 0, 'f', 4).arg(unit);
    const int fitted = result.fittedThresholds.size();
    text += QString("fitted runs: %1 (no fit: %2)\n").arg(fitted).arg(result.notFitted);
    for (auto reason = result.reasons.cbegin(); reason != result.reasons.cend(); ++reason)
        text += QString("  no fit, %1: %2\n").arg(reason.key()).arg(reason.value());
    // The percentages and means below divide by the number of fitted runs.
    if (fitted > 0) {
        double sum = 0.0;
        for (double t : result.fittedThresholds)
            sum += t;
        const double mean = sum / fitted;
        double squares = 0.0;
        for (double t : result.fittedThresholds)
            squares += (t - mean) * (t - mean);
        const double sd = fitted > 1 ? std::sqrt(squares / (fitted - 1)) : 0.0;
        // Two shares, since a run without a fit has no interval that could cover anything: 190
        // covered of 200 fitted in 250 runs prints 95.0 % and 76.0 %.
        text += QString("ci95 coverage of the true threshold: %1 % of fitted runs (%2 % of all runs)\n")
                    .arg(100.0 * result.covered / fitted, 0, 'f', 1)
                    .arg(100.0 * result.covered / std::max(1, int(result.thresholds.size())), 0, 'f', 1);
        // Above the interval is what remains: with 200 fitted, 190 covered and 4 below, it is 6.
        text += QString("  missed: true threshold below the interval %1, above it %2\n")
                    .arg(result.belowInterval)
                    .arg(fitted - result.covered - result.belowInterval);
        // Values well above the chi-square figures mean that the intervals are too narrow, values
        // well below them that they are too wide.
        text += QString("  profile deviance of the true threshold, 90 / 95 / 97.5 %: %1 / %2 / %3 (chi-square 1: "
                        "2.71 / 3.84 / 5.02)\n")
                    .arg(percentile(result.trueDeviances, 90), 0, 'f', 2)
                    .arg(percentile(result.trueDeviances, 95), 0, 'f', 2)
                    .arg(percentile(result.trueDeviances, 97.5), 0, 'f', 2);
        text += QString("open intervals: %1, of which covered %2\n").arg(result.open).arg(result.openCovered);
        for (auto side = result.openSides.cbegin(); side != result.openSides.cend(); ++side)
            text += QString("  open %1: %2\n").arg(side.key()).arg(side.value());
        text += QString("ci95 high / low of the closed intervals: geometric mean %1, median %2\n")
                    .arg(result.meanCiRatio, 0, 'f', 3)
                    .arg(percentile(result.ciRatios, 50), 0, 'f', 3);
        // Each arg replaces every occurrence of its marker, so the unit is given once and printed
        // three times. A mean of 2.2 against a truth of 2.0 prints a bias of 0.2000 and 10.0 %.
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
    if (config.windowLoop)
        text += QString("time of one run through the window's trial loop: mean %1 ms\n").arg(result.runMilliseconds, 0, 'f', 1);
    // Both texts take the same two figures, but they mean different things: through the window
    // only the time still spent waiting for the worker is measured, not the whole fit.
    text += QString(config.windowLoop ? "wait for the worker's fit after the run's end: mean %1 ms, max %2 ms\n"
                                      : "time of one fit: mean %1 ms, max %2 ms\n")
                .arg(result.fitMilliseconds, 0, 'f', 2)
                .arg(result.fitMillisecondsMax, 0, 'f', 2);
    return text;
}

double conditionMidpoint(const ExperimentListener &listener, const QString &condition, double fm)
{
    if (listener.midpoints.contains(condition))
        return listener.midpoints.value(condition);
    // Without a corner or a modulation frequency the ratio is 0 and the midpoint stays the model's
    // own.
    const double ratio = listener.cornerHz > 0.0 && fm > 0.0 ? fm / listener.cornerHz : 0.0;
    return listener.model.midpoint * std::pow(1.0 + ratio * ratio, 0.25);
}

namespace {

// The condition and the modulation frequency (Hz) of the trial being placed: an interleaved run's
// track swapped in, else the session's run.
QString playingCondition(const MainWindow &window)
{
    const InterleavedTracks &tracks = window.liveRun.interleaved;
    if (tracks.active() && tracks.swappedIn() >= 0)
        return tracks.track(tracks.swappedIn()).condition;
    return window.session.runCondition();
}

} // namespace

// Plays an experiment file from loading to the session's end, then collects thresholds and checks
// for each condition. A failure before the first trial returns early with the reason in refused.
// The window serves only to play the trials; the judgement comes from the files on disk.
ExperimentStudyResult runExperimentStudy(MainWindow &window, const ExperimentStudyConfig &config)
{
    ExperimentStudyResult result;
    // Every box the window puts up is answered by its escape button and recorded: a tool waits for no one.
    QStringList boxes;
    Dialogs::setUnanswered([&boxes](const Dialogs::Shown &shown) { boxes << shown.title + ": " + shown.text; });
    QString path = config.file;
    QDir().mkpath(config.folder);
    if (!config.order.isEmpty()) {
        // The same experiment in another order: a copy beside the runs with only "order" changed.
        QFile in(config.file);
        QJsonObject file;
        if (in.open(QIODevice::ReadOnly))
            file = QJsonDocument::fromJson(in.readAll()).object();
        file["order"] = config.order;
        // The order becomes part of the name, so copies for different orders stand side by side:
        // exp.json with order blocked becomes exp-blocked.json.
        path = QDir(config.folder).filePath(QFileInfo(config.file).completeBaseName() + "-" + config.order + ".json");
        // The file is closed at the end of this block, so the copy is complete before
        // loadExperiment opens it.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(file).toJson()) < 0) {
            result.refused = path + ": " + out.errorString();
            return result;
        }
    }
    if (!window.loadExperiment(path)) {
        result.refused = boxes.join("\n");
        return result;
    }
    window.lineEditFilepath->setText(config.folder);
    // Saving has to be on, because thresholds and checks are read back from the saved files below.
    window.checkBoxSaveData->setChecked(true);
    window.lineEditSesNum->setText(QString::number(config.session));
    window.pushButtonView->click();
    if (!window.pushButtonGo->isEnabled()) {
        result.refused = "View refused the panel: " + boxes.join("\n");
        return result;
    }
    // A run seed of 0 leaves the window's own seeding alone.
    if (config.runSeed != 0) {
        window.setNextRunSeed(config.runSeed);
        window.experimentOrderSeed = config.runSeed;   // a blocked order drawn again from the same seed
    }
    const TestedQuantity *tested = testedQuantity(window.params.mainParameter);
    // Draws the answers only. It is separate from the run seed, so the listener can be varied
    // while the sounds and the order stay the same.
    std::mt19937_64 engine(config.seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto begun = std::chrono::steady_clock::now();
    window.pushButtonGo->click();
    if (!window.subjectWindow || window.session.runs() == 0) {
        result.refused = "Go started no session: " + boxes.join("\n");
        return result;
    }
    // A copy taken at the start of the session; the conditions are listed from it after the last
    // run.
    const QJsonObject experiment = window.session.experiment();
    SubjectWindow *subject = window.subjectWindow;
    while (!subject->pushButtonDone->isVisible()) {
        QCoreApplication::processEvents();
        // A click on a button in a disabled window does nothing, so the window must be enabled as
        // well.
        if (subject->pushButtonIAmReady->isVisible() && subject->isEnabled()) {
            subject->pushButtonIAmReady->click();   // the first run, a break, the session's next run
            continue;
        }
        if (!window.liveRun.inProgress || !window.sequence->sequenceRunning)
            continue;
        // Each answer as soon as its trial is placed, by the listener of the trial's condition.
        window.sequence->sequenceStartTimer->stop();
        if (window.sequence->intervalTimer)
            window.sequence->intervalTimer->stop();
        // Made anew for each trial, since interleaved tracks can change the condition from one
        // trial to the next.
        ListenerModel model = config.listener.model;
        model.midpoint = conditionMidpoint(config.listener, playingCondition(window), window.params.modFreq.value(0));
        const int position = window.liveRun.track.stimPosition == 3 ? 3 : 2;
        const double value = shownValue(*tested, window.liveRun.track.stepState().value, window.params.carrierFreq.value(0));
        const bool correct = uniform(engine) < probabilityCorrect(model, value);
        window.sequence->reactionTimer->start();
        window.updateMainwindow(correct ? position : 5 - position);
        ++result.trials;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    Dialogs::setUnanswered(nullptr);

    // The runs as the session's summary (the folder's newest) lists them, each checked from its files alone.
    QString summary;
    const QFileInfoList summaries = QDir(config.folder).entryInfoList({"*_summary.json"}, QDir::Files, QDir::Time);
    if (!summaries.isEmpty())
        summary = summaries.first().absoluteFilePath();
    // Stays empty when no summary can be read; order, files and thresholds then come out empty as
    // well.
    QJsonObject summaryFile;
    {
        QFile in(summary);
        if (in.open(QIODevice::ReadOnly))
            summaryFile = QJsonDocument::fromJson(in.readAll()).object();
    }
    const QJsonObject recorded = summaryFile.value("experiment").toObject();
    result.order = recorded.value("order").toString();
    for (const QJsonValue &name : recorded.value("condition_order").toArray())
        result.conditionOrder << name.toString();
    // Taken from the experiment itself, not from the runs, so a condition that was never played
    // still has its entry, with no thresholds.
    const QJsonArray conditions = experiment.value("content").toObject().value("conditions").toArray();
    QMap<QString, int> place;
    for (const QJsonValue &c : conditions) {
        ExperimentConditionStudy study;
        study.name = c.toObject().value("name").toString();
        const QJsonObject changes = c.toObject().value("panel").toObject();
        const QJsonObject base = experiment.value("content").toObject().value("base").toObject();
        // The condition's own modulation frequency, else the base panel's: with a base of 8 Hz, a
        // condition that sets 64 gets 64 and one that sets nothing gets 8. This must match what
        // was played, or the midpoint reported is not the one the answers used.
        const double fm = changes.value("modulation_frequency_standard_hz")
                              .toDouble(base.value("modulation_frequency_standard_hz").toDouble());
        study.midpoint = conditionMidpoint(config.listener, study.name, fm);
        place[study.name] = result.conditions.size();
        result.conditions.append(study);
    }
    // Not a return: the runs that were saved are still collected, and the text shows both.
    if (!boxes.isEmpty())
        result.refused = "boxes during the experiment: " + boxes.join("\n");
    for (const QJsonValue &run : summaryFile.value("runs").toArray()) {
        const QString resultsPath = run.toObject().value("results_path").toString();
        result.files << resultsPath;
        const QStringList problems = staircaseFileProblems(resultsPath);
        result.problems[resultsPath] = problems;
        QFile in(parametersPath(resultsPath));
        const QJsonObject parameters =
            in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll()).object() : QJsonObject();
        // A file without a list of tracks is a single run; the whole object then stands in as its
        // only entry, so one loop serves both kinds.
        QJsonArray entries = parameters.value("tracks").toArray();
        if (entries.isEmpty())
            entries.append(parameters);
        for (const QJsonValue &entry : entries) {
            const QString condition = entry.toObject().value("condition").toString();
            if (!place.contains(condition))
                continue;
            ExperimentConditionStudy &study = result.conditions[place.value(condition)];
            // A missing threshold becomes NaN and carries into the mean, where a 0 would pass for
            // a real value.
            study.thresholds.append(entry.toObject().value("threshold").toDouble(std::nan("")));
            // A run of tracks passes per track: none of the file's problems names it.
            const QString track = QString("track %1: ").arg(entry.toObject().value("track").toInt());
            bool passed = true;
            // In a file with one entry any problem fails it. With several, a problem that names
            // another track is passed over, while one naming this track or no track fails it:
            // "track 2: ..." fails track 2 only, a problem of the whole file fails them all. The
            // colon in the prefix keeps track 1 apart from track 10.
            for (const QString &problem : problems)
                passed = passed && entries.size() > 1 && !problem.startsWith(track) && problem.startsWith("track ");
            study.passed.append(passed);
        }
    }
    for (ExperimentConditionStudy &study : result.conditions) {
        double sum = 0.0;
        for (double t : study.thresholds)
            sum += t;
        // NaN rather than 0 for a condition without runs.
        study.mean = study.thresholds.isEmpty() ? std::nan("") : sum / study.thresholds.size();
    }
    return result;
}

QString formatExperimentStudy(const ExperimentStudyConfig &config, const ExperimentStudyResult &result)
{
    QString text;
    // Both texts go into one arg call, which fills the markers at once, so a percent sign and
    // digit in a file name are not taken for a marker.
    text += QString("experiment: %1%2\n").arg(config.file, config.order.isEmpty() ? QString() : ", order " + config.order);
    if (!result.refused.isEmpty())
        text += "refused: " + result.refused + "\n";
    const ListenerModel &m = config.listener.model;
    text += QString("listener: %1, slope %2, lapse %3; midpoint %4 below %5 Hz, rising 3 dB per octave above "
                    "(or the table's)\n")
                .arg(m.family == LogisticOfLog ? "logistic of ln value" : m.family == Weibull ? "Weibull" : "logistic of the value")
                .arg(m.slope)
                .arg(m.lapse)
                .arg(m.midpoint)
                .arg(config.listener.cornerHz);
    text += QString("order: %1%2\n")
                .arg(result.order, result.conditionOrder.isEmpty() ? QString() : " (" + result.conditionOrder.join(", ") + ")");
    int runs = 0, passed = 0;
    for (const ExperimentConditionStudy &study : result.conditions) {
        QStringList thresholds, oracle;
        // Thresholds and verdicts were appended in pairs, so one index serves both lists.
        for (int i = 0; i < study.thresholds.size(); ++i) {
            thresholds << QString::number(study.thresholds[i], 'f', 3);
            oracle << (study.passed.value(i) ? "pass" : "FAIL");
            // Counts tracks, not files: a file of three interleaved tracks adds three here and one
            // to the number of files below.
            ++runs;
            passed += study.passed.value(i) ? 1 : 0;
        }
        text += QString("%1: midpoint %2, runs %3, thresholds %4, mean %5, oracle %6\n")
                    .arg(study.name)
                    .arg(study.midpoint, 0, 'f', 3)
                    .arg(study.thresholds.size())
                    .arg(thresholds.join(" "))
                    .arg(study.mean, 0, 'f', 3)
                    .arg(oracle.join(" "));
    }
    // Files without problems print nothing.
    for (auto file = result.problems.cbegin(); file != result.problems.cend(); ++file) {
        for (const QString &problem : file.value())
            text += QString("  %1: %2\n").arg(QFileInfo(file.key()).fileName(), problem);
    }
    text += QString("files: %1, tracks passing the oracle: %2 of %3, trials: %4, time: %5 s\n")
                .arg(result.files.size())
                .arg(passed)
                .arg(runs)
                .arg(result.trials)
                .arg(result.seconds, 0, 'f', 1);
    return text;
}
