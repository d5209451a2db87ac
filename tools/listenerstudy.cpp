#include "listenerstudy.h"

#include "experimenter/mainwindow.h"
#include "procedure/runsummary.h"
#include "procedure/staircasestep.h"
#include "procedure/testedquantity.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <random>

double probabilityCorrect(const ListenerModel &model, double x)
{
    const double logistic = 1.0 / (1.0 + std::exp(-model.slope * (x - model.midpoint)));
    return model.lapse * 0.5 + (1.0 - model.lapse) * (0.5 + 0.5 * logistic);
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
    for (int run = 0; run < config.runs; ++run) {
        StaircaseState state;
        state.value = deviantValue(*tested, p);
        state.stepDirection = window.liveRun.track.stepDirection;
        while (!state.finished) {
            const bool correct =
                uniform(engine) < probabilityCorrect(config.model, shownValue(*tested, state.value, cfStd));
            state = nextStaircaseState(rule, state, correct);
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
    text += QString("model: midpoint %1 %2, slope %3 per %2, lapse %4\n")
                .arg(config.model.midpoint)
                .arg(unit)
                .arg(config.model.slope)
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
    return text;
}
