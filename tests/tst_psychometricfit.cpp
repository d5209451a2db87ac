/*
 * Checks the psychometric fit against figures worked out by other means: a case solved by hand, a
 * grid search over a separately written likelihood, and a Python script taken from the README. The
 * helpers in the unnamed namespace build the data and compute that second likelihood, so the tests
 * and the fit share no formula. Further tests feed the fit hopeless, extreme and random data,
 * where a refusal must carry a reason and zeros instead of figures. The rest follow a fit
 * outwards, through the saved files, the worker and the chart data. No state is shared between the
 * tests, and the random engines have fixed seeds, so each run sees the same data.
 */
#include "coretestsupport.h"

#include "charts/fitpoints.h"
#include "procedure/parametersfile.h"
#include "procedure/psychometricfit.h"
#include "procedure/resultsfile.h"
#include "procedure/runfitworker.h"
#include "procedure/runrecord.h"
#include "procedure/runsummary.h"
#include "procedure/staircasestep.h"
#include "procedure/trialrecord.h"
#include "readmepath.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <random>

// The psychometric fit on its own: answers in, threshold, slope, lapse and interval out.
class PsychometricFitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void exactFitOfThreeValues();
    void noGridPointBeatsTheFit();
    // Qt Test pairs this slot with edgeCases by its name and runs that test once for each row
    // added here; the same holds for ruleTargets below.
    void edgeCases_data();
    void edgeCases();
    void randomDataGiveFiniteFigures();
    void trialsGroupedByValue();
    void ruleTargets_data();
    void ruleTargets();
    void readmeScriptRefitsASavedRun();
    void workerGivesTheFit();
    void chartData();
};

namespace {

// The loop counts over values, so trials and correct must be at least as long; entry i of all
// three makes one level.
QVector<StimulusLevel> levels(const QVector<double> &values, const QVector<int> &trials, const QVector<int> &correct)
{
    QVector<StimulusLevel> out;
    for (int i = 0; i < values.size(); ++i)
        out.append({values[i], trials[i], correct[i]});
    return out;
}

// Log likelihood written out from the formula, apart from the fit's own.
double handLogLikelihood(const QVector<StimulusLevel> &data, double threshold, double slope, double lapse,
                         double targetP)
{
    // The curve climbs from 0.5 (chance) to 1 - lapse, so a is its whole height above chance.
    const double a = 0.5 - lapse;
    // How far up that climb the target lies. It must fall strictly between 0 and 1 for the log
    // odds on the next line, so targetP has to lie above 0.5 and below 1 - lapse.
    const double q = (targetP - 0.5) / a;
    // Places the curve's midpoint, in log value, so that the curve passes through targetP exactly
    // at threshold. With targetP 2/3 and lapse 0, q is 1/3 and its log odds are -ln 2, so the
    // midpoint lies ln 2 / slope above ln(threshold).
    const double m = std::log(threshold) - std::log(q / (1 - q)) / slope;
    double sum = 0.0;
    for (const StimulusLevel &level : data) {
        const double p = 0.5 + a / (1.0 + std::exp(-slope * (std::log(level.value) - m)));
        // The binomial coefficients are left out: they depend on the data alone and so cancel in
        // each comparison of two curves. If p rounds to 1 at a level with no wrong answer, 0 times
        // minus infinity gives NaN; the grid searches below pass over it because a comparison with
        // NaN is false.
        sum += level.correct * std::log(p) + (level.trials - level.correct) * std::log(1.0 - p);
    }
    return sum;
}

// The largest log likelihood over a grid of slope and lapse at a fixed threshold.
double gridProfile(const QVector<StimulusLevel> &data, double threshold, double targetP)
{
    double best = -1e300;
    for (int i = 0; i <= 400; ++i) {
        // Slopes are spaced by equal ratios, from kFitSlopeMin at i = 0 to kFitSlopeMax at i =
        // 400. The divisor must stay a double, or integer division would give 0 for all but the
        // last step.
        const double slope = kFitSlopeMin * std::pow(kFitSlopeMax / kFitSlopeMin, i / 400.0);
        // Lapse runs from 0 to 0.06 in steps of 0.001. In std::max the running best has to stay
        // the first argument, since the first is what it returns when the second is NaN.
        for (int j = 0; j <= 60; ++j)
            best = std::max(best, handLogLikelihood(data, threshold, slope, 0.001 * j, targetP));
    }
    return best;
}

// Also used on results without a fit, which therefore have to hold plain numbers in these fields,
// not NaN.
bool allFinite(const PsychometricFit &fit)
{
    for (double x : {fit.threshold, fit.threshold75, fit.ciLow, fit.ciHigh, fit.slope, fit.lapse, fit.targetP,
                     fit.logLikelihood})
        if (!std::isfinite(x))
            return false;
    return true;
}

} // namespace

// Three values, 12/20, 16/20 and 19/20 correct at 0.05, 0.1 and 0.2: with no lapse the proportions
// above chance, 0.2, 0.6 and 0.9 of the way to 1, have log odds ln(1/4), ln(3/2) and ln 9, which rise
// by ln 6 per doubling. The curve with lapse 0 and slope ln 6 / ln 2 passes through all three, the
// saturated model's likelihood, so it is the maximum. At 2/3 correct (1/3 of the way, log odds
// -ln 2) the threshold is 0.1 x exp(-(ln 2 + ln 1.5) / slope) = 0.1 x 3^(-ln 2 / ln 6); at 75 %
// (half way) 0.1 x 1.5^(-ln 2 / ln 6).
void PsychometricFitTest::exactFitOfThreeValues()
{
    const QVector<StimulusLevel> data = levels({0.05, 0.1, 0.2}, {20, 20, 20}, {12, 16, 19});
    const double targetP = 2.0 / 3.0;
    const PsychometricFit fit = fitPsychometric(data, targetP);
    QVERIFY2(fit.fitted, qPrintable(fit.reason));
    // About 2.585.
    const double slope = std::log(6.0) / std::log(2.0);
    QVERIFY2(std::fabs(fit.slope - slope) < 1e-3 * slope, qPrintable(QString::number(fit.slope)));
    // The best lapse sits on the edge of its range, at 0, so a tiny positive value is accepted
    // too.
    QVERIFY2(fit.lapse < 1e-5, qPrintable(QString::number(fit.lapse)));
    // About 0.0654, between the two lowest tested values; the 75 % point below comes to about
    // 0.0855.
    const double threshold = 0.1 * std::pow(3.0, -std::log(2.0) / std::log(6.0));
    QVERIFY2(std::fabs(fit.threshold / threshold - 1) < 1e-5, qPrintable(QString::number(fit.threshold, 'g', 10)));
    const double threshold75 = 0.1 * std::pow(1.5, -std::log(2.0) / std::log(6.0));
    QVERIFY2(std::fabs(fit.threshold75 / threshold75 - 1) < 1e-5, qPrintable(QString::number(fit.threshold75)));
    QCOMPARE(fit.trials, 60);
    QCOMPARE(fit.targetP, targetP);
    // Each value contributes correct x ln(proportion) + wrong x ln(1 - proportion), with the
    // proportions 0.6, 0.8 and 0.95; the single wrong answer at 0.2 gives the last term. There are
    // no binomial coefficients here, so the fit's logLikelihood has to leave them out as well.
    const double saturated = 12 * std::log(0.6) + 8 * std::log(0.4) + 16 * std::log(0.8) + 4 * std::log(0.2)
                             + 19 * std::log(0.95) + std::log(0.05);
    QVERIFY(std::fabs(fit.logLikelihood - saturated) < 1e-8);

    // The interval's bounds: where a grid over slope and lapse, independent of the fit, finds the
    // profile deviance at the limit; inside both, around the threshold.
    QVERIFY(fit.ciLow < fit.threshold && fit.threshold < fit.ciHigh);
    for (double bound : {fit.ciLow, fit.ciHigh}) {
        // The deviance is twice the drop in log likelihood from the maximum when the threshold is
        // held at the bound and slope and lapse are free. The grid only comes near the best slope
        // and lapse, which is why the match is to 0.03 and no closer.
        const double deviance = 2.0 * (saturated - gridProfile(data, bound, targetP));
        QVERIFY2(std::fabs(deviance - kFitDevianceLimit) < 0.03, qPrintable(QString::number(deviance)));
    }
    // The geometric mean is the point halfway between the lower bound and the threshold on a log
    // scale. The deviance there must be clearly under the limit, which shows that the bound is a
    // crossing and not a point on a plateau.
    const double inside = 2.0 * (saturated - gridProfile(data, std::sqrt(fit.ciLow * fit.threshold), targetP));
    QVERIFY(inside < kFitDevianceLimit - 0.1);
}

// A staircase-like run with a lapse: an independent grid over threshold, slope and lapse finds no
// curve more likely than the fit, and its best point lies by the fit's.
void PsychometricFitTest::noGridPointBeatsTheFit()
{
    // 58 trials, 41 correct. The proportions rise to 5/6 at 0.126 and then drop to 2/3 at 0.2, a
    // miss well above the threshold that a lapse can account for.
    const QVector<StimulusLevel> data = levels({0.04, 0.05, 0.063, 0.079, 0.1, 0.126, 0.2, 0.5},
                                               {3, 8, 12, 14, 10, 6, 3, 2}, {1, 4, 7, 11, 9, 5, 2, 2});
    // The cube root of 0.5 to four places, the target of the 3-down 1-up rule in ruleTargets_data.
    const double targetP = 0.7937;
    const PsychometricFit fit = fitPsychometric(data, targetP);
    QVERIFY2(fit.fitted, qPrintable(fit.reason));
    QVERIFY(allFinite(fit));
    QVERIFY(fit.lapse >= 0.0 && fit.lapse <= kFitLapseMax);
    double best = -1e300, bestThreshold = 0.0;
    for (int k = 0; k <= 120; ++k) {
        // Thresholds from 0.03 to about 0.475, each about 2.3 % above the last.
        const double threshold = 0.03 * std::pow(10.0, k / 100.0);
        for (int i = 0; i <= 150; ++i) {
            const double slope = kFitSlopeMin * std::pow(kFitSlopeMax / kFitSlopeMin, i / 150.0);
            for (int j = 0; j <= 12; ++j) {
                const double ll = handLogLikelihood(data, threshold, slope, 0.005 * j, targetP);
                // The strict comparison keeps the first of equally good points and skips a NaN.
                if (ll > best) {
                    best = ll;
                    bestThreshold = threshold;
                }
            }
        }
    }
    // The slack of 1e-9 covers rounding only; a grid point that is truly better means the fit
    // stopped short of the maximum.
    QVERIFY2(fit.logLikelihood >= best - 1e-9, qPrintable(QString("%1 %2").arg(fit.logLikelihood).arg(best)));
    // One grid step is ln(10) / 100, about 0.023 in log threshold, so 0.03 allows the best grid
    // point to be little more than a step away.
    QVERIFY2(std::fabs(std::log(bestThreshold / fit.threshold)) < 0.03,
             qPrintable(QString("%1 %2").arg(bestThreshold).arg(fit.threshold)));
    // Ties the reported figures together: the likelihood has to be that of the reported threshold,
    // slope and lapse, not of some other point visited in the search.
    QVERIFY(std::fabs(fit.logLikelihood - handLogLikelihood(data, fit.threshold, fit.slope, fit.lapse, targetP))
            < 1e-9);
    QVERIFY(fit.ciLow < fit.threshold && fit.threshold < fit.ciHigh);
}

void PsychometricFitTest::edgeCases_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QVector<int>>("trials");
    QTest::addColumn<QVector<int>>("correct");
    QTest::addColumn<bool>("fitted");
    QTest::addColumn<QString>("reason");   // the start of the reason when not fitted

    QTest::newRow("no trials") << QVector<double>{} << QVector<int>{} << QVector<int>{} << false
                               << "fewer than 10";
    // Nine trials, one short of the ten the fit asks for.
    QTest::newRow("a few trials") << QVector<double>{0.1, 0.2, 0.4} << QVector<int>{3, 3, 3}
                                  << QVector<int>{1, 2, 3} << false << "fewer than 10";
    QTest::newRow("all correct") << QVector<double>{0.05, 0.1, 0.2} << QVector<int>{10, 10, 10}
                                 << QVector<int>{10, 10, 10} << false << "every answer correct";
    QTest::newRow("all wrong") << QVector<double>{0.05, 0.1, 0.2} << QVector<int>{10, 10, 10}
                               << QVector<int>{0, 0, 0} << false << "no answer correct";
    // 40 trials are plenty, but one value says nothing about how the proportion changes, so no
    // slope can be found.
    QTest::newRow("one value only") << QVector<double>{0.1} << QVector<int>{40} << QVector<int>{30} << false
                                    << "one tested value only";
    // The proportions fall from 0.95 through 0.8 and 0.6 to 0.5, which a rising curve can follow
    // no better than by being flat.
    QTest::newRow("falling with the value")
        << QVector<double>{0.05, 0.1, 0.2, 0.4} << QVector<int>{20, 20, 20, 20} << QVector<int>{19, 16, 12, 10}
        << false << "too flat";
    // 42 of 80 correct, close to chance at all four values, so two thirds correct is not reached
    // among them.
    QTest::newRow("flat at chance") << QVector<double>{0.05, 0.1, 0.2, 0.4} << QVector<int>{20, 20, 20, 20}
                                    << QVector<int>{10, 11, 10, 11} << false << "the threshold lies beyond";
    // Already 18 of 20 correct at the lowest value, above the 2/3 target. The threshold would lie
    // under 0.1, and the fit has to refuse instead of extrapolating.
    QTest::newRow("threshold below the values")
        << QVector<double>{0.1, 0.2, 0.4} << QVector<int>{20, 20, 20} << QVector<int>{18, 19, 20} << false << "the threshold lies beyond";
    // The curve works on the logarithm of the value, which zero, negative, NaN and infinite values
    // cannot give. Their 200 wrong answers must not count; what remains is the data of
    // exactFitOfThreeValues.
    QTest::newRow("values not above 0 left out")
        << QVector<double>{0.0, -0.1, qQNaN(), qInf(), 0.05, 0.1, 0.2} << QVector<int>{50, 50, 50, 50, 20, 20, 20}
        << QVector<int>{0, 0, 0, 0, 12, 16, 19} << true << "";
    // The rise is steep although the values are far apart: 7 of 12 at 0.01 and 14 of 15 at 0.03.
    // The next row spans the same range but climbs gradually, 0.5, 0.58, 0.73, 0.92, 1, and is
    // refused as too flat.
    QTest::newRow("values spanning decades")
        << QVector<double>{1e-4, 1e-3, 1e-2, 3e-2, 1.0} << QVector<int>{10, 10, 12, 15, 10}
        << QVector<int>{5, 5, 7, 14, 10} << true << "";
    QTest::newRow("a slow rise over decades")
        << QVector<double>{1e-4, 1e-3, 1e-2, 1e-1, 1.0} << QVector<int>{10, 12, 15, 12, 10}
        << QVector<int>{5, 7, 11, 11, 10} << false << "too flat";
    // The values of exactFitOfThreeValues times 1e-5. On a log scale this only shifts the curve,
    // so a fixed absolute step or tolerance in the fit would show up here.
    QTest::newRow("values of a millionth")
        << QVector<double>{0.5e-6, 1e-6, 2e-6} << QVector<int>{20, 20, 20} << QVector<int>{12, 16, 19} << true << "";
    // 5 of 10 at the two lower values and 10 of 10 at the two upper ones. An ever steeper curve
    // fits this ever better, so the slope has no maximum of its own and must be held at or below
    // kFitSlopeMax, with the interval still finite.
    QTest::newRow("a step from wrong to right")
        << QVector<double>{0.05, 0.1, 0.2, 0.4} << QVector<int>{10, 10, 10, 10} << QVector<int>{5, 5, 10, 10}
        << true << "";
}

void PsychometricFitTest::edgeCases()
{
    QFETCH(QVector<double>, values);
    QFETCH(QVector<int>, trials);
    QFETCH(QVector<int>, correct);
    QFETCH(bool, fitted);
    QFETCH(QString, reason);
    const PsychometricFit fit = fitPsychometric(levels(values, trials, correct), 2.0 / 3.0);
    QVERIFY(allFinite(fit));
    QCOMPARE(fit.fitted, fitted);
    if (fitted) {
        QVERIFY(fit.reason.isEmpty());
        QVERIFY(fit.ciLow > 0.0 && fit.ciLow < fit.threshold && fit.threshold < fit.ciHigh);
        QVERIFY(fit.slope >= kFitSlopeMin && fit.slope <= kFitSlopeMax);
        QVERIFY(fit.lapse >= 0.0 && fit.lapse <= kFitLapseMax);
    } else {
        // Only the start of the reason is compared, so the rest of its wording may change freely.
        QVERIFY2(fit.reason.startsWith(reason) && !fit.reason.isEmpty(), qPrintable(fit.reason));
        QCOMPARE(fit.threshold, 0.0);
        QCOMPARE(fit.ciHigh, 0.0);
    }
    // Picks the row by its name, so renaming the row in edgeCases_data would silently drop this
    // check. 60 is the 260 trials given less the 200 at unusable values.
    if (QByteArray(QTest::currentDataTag()) == "values not above 0 left out")
        QCOMPARE(fit.trials, 60);
}

// Data sets of any shape: 1 to 8 values over five decades, 1 to 12 trials at each, any answers.
void PsychometricFitTest::randomDataGiveFiniteFigures()
{
    // The engine's numbers are taken directly with %, not through a standard distribution, whose
    // results may differ between libraries; mt19937 itself gives the same sequence everywhere.
    std::mt19937 engine(11);
    int fitted = 0;
    for (int set = 0; set < 60; ++set) {
        QVector<StimulusLevel> data;
        const int count = 1 + int(engine() % 8);
        for (int i = 0; i < count; ++i) {
            const int trials = 1 + int(engine() % 12);
            // The value is 10 to a power from -5 to just under 0; a draw of 500, for example,
            // gives 10^-2.5, about 0.0032. The correct answers run from 0 to trials inclusive,
            // hence the + 1. The same value may come up twice and is then passed as two levels.
            data.append({std::pow(10.0, -5.0 + 5.0 * (engine() % 1000) / 1000.0), trials, int(engine() % (trials + 1))});
        }
        // Odd sets use the weighted rule's target, even ones that of 3-down 1-up.
        const PsychometricFit fit = fitPsychometric(data, set % 2 ? 2.0 / 3.0 : 0.7937);
        QVERIFY(allFinite(fit));
        if (!fit.fitted) {
            QVERIFY(!fit.reason.isEmpty());
            QVERIFY(fit.threshold == 0.0 && fit.ciLow == 0.0 && fit.ciHigh == 0.0 && fit.slope == 0.0);
            continue;
        }
        ++fitted;
        double low = 1e300, high = 0.0;
        for (const StimulusLevel &level : data) {
            low = std::min(low, level.value);
            high = std::max(high, level.value);
        }
        // A fitted threshold has to lie within the tested values; the tiny margin allows for
        // rounding on the way through the logarithm and back. threshold75 is held only to being
        // positive, as it may fall outside them.
        QVERIFY(fit.threshold >= low * (1 - 1e-12) && fit.threshold <= high * (1 + 1e-12));
        QVERIFY(fit.ciLow > 0.0 && fit.ciLow < fit.threshold && fit.threshold < fit.ciHigh);
        QVERIFY(fit.slope >= kFitSlopeMin && fit.slope <= kFitSlopeMax);
        QVERIFY(fit.lapse >= 0.0 && fit.lapse <= kFitLapseMax);
        QVERIFY(fit.threshold75 > 0.0);
    }
    QVERIFY(fitted > 0);   // some of them fit
}

void PsychometricFitTest::trialsGroupedByValue()
{
    QVector<TrialRecord> trials;
    for (double value : {0.2, 0.1, 0.2, 0.0, 0.1, 0.2}) {
        TrialRecord trial;
        trial.testedValue = value;
        // The size before the append is the trial's index from 0, so the answers alternate,
        // starting with correct. That gives 0.2 two correct out of three and 0.1 one out of two.
        trial.correct = trials.size() % 2 == 0;
        trials.append(trial);
    }
    // Two groups from three different values: the trial at 0.0 is dropped. The groups come out in
    // rising order although 0.2 was tested first.
    const QVector<StimulusLevel> grouped = stimulusLevels(trials);
    QCOMPARE(grouped.size(), 2);
    QCOMPARE(grouped[0].value, 0.1);
    QCOMPARE(grouped[0].trials, 2);
    QCOMPARE(grouped[0].correct, 1);   // trials 2 (wrong) and 5 (correct)
    QCOMPARE(grouped[1].value, 0.2);
    QCOMPARE(grouped[1].trials, 3);
    QCOMPARE(grouped[1].correct, 2);

    PsychometricCurve curve;
    curve.threshold = 0.08;
    curve.slope = 4.0;
    curve.lapse = 0.03;
    curve.targetP = 0.7071;
    // By definition the curve passes through targetP at its threshold, whatever the slope and
    // lapse; the next line checks that curveValueAt undoes curveProportion.
    QVERIFY(std::fabs(curveProportion(curve, 0.08) - 0.7071) < 1e-12);
    QVERIFY(std::fabs(curveProportion(curve, curveValueAt(curve, 0.9)) - 0.9) < 1e-12);
    // The curve only approaches 0.97 and 0.5 and never reaches them, so a proportion at or beyond
    // either end has no value, and 0 says so.
    QCOMPARE(curveValueAt(curve, 0.98), 0.0);   // above 1 - lapse
    QCOMPARE(curveValueAt(curve, 0.5), 0.0);
}

void PsychometricFitTest::ruleTargets_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<double>("target");
    QTest::newRow("weighted") << R"({"rule": "weighted up-down"})" << 2.0 / 3.0;
    QTest::newRow("none named") << "{}" << 2.0 / 3.0;
    // An n-down 1-up track settles where n correct answers in a row are as likely as not, p^n =
    // 0.5, which gives about 0.7071 for n = 2 and 0.7937 for n = 3.
    QTest::newRow("2-down") << R"({"rule": "2-down 1-up"})" << std::pow(0.5, 1.0 / 2.0);
    QTest::newRow("3-down") << R"({"rule": "3-down 1-up"})" << std::pow(0.5, 1.0 / 3.0);
    // A rule that is not recognised gives 0, which is no possible target, instead of falling back
    // to 2/3 as a panel without a rule does.
    QTest::newRow("unknown") << R"({"rule": "PEST"})" << 0.0;
}

// A run is fitted at the target of the rule its panel names, as its parameters file and journal hold it.
void PsychometricFitTest::ruleTargets()
{
    QFETCH(QString, panel);
    QFETCH(double, target);
    RunRecord run;
    run.start["panel"] = QJsonDocument::fromJson(panel.toUtf8()).object();
    QVERIFY(std::fabs(runTargetProportion(run) - target) < 1e-15);
}

// A staircase run of the weighted rule answered by a simulated listener, saved by the program's own
// writers; the README's Python script, fitting its results file, finds the parameters file's threshold.
void PsychometricFitTest::readmeScriptRefitsASavedRun()
{
    PsychometricCurve listener;
    listener.threshold = 0.08;
    listener.slope = 3.0;
    listener.lapse = 0.02;
    listener.targetP = 2.0 / 3.0;
    const StaircaseRule rule{{2, 2, 1, 1}, 2, -1, 1.0, 14};
    RunRecord run;
    std::mt19937 engine(5);
    // The engine is not seeded again, so each attempt carries on from the last one's draws and
    // gets different answers.
    for (int attempt = 0; attempt < 20; ++attempt) {   // the first seed whose run has a fit
        StaircaseState state;
        state.value = 0.5;
        QVector<TrialRecord> trials;
        while (!state.finished) {
            TrialRecord trial;
            trial.testedValue = state.value;
            trial.stimPosition = 2;
            // Dropping the low 8 of 32 bits leaves 24, and dividing by 2^24 = 16777216 gives a
            // number from 0 up to but not including 1. It falls below the curve's proportion with
            // just that probability.
            trial.correct = (engine() >> 8) / 16777216.0 < curveProportion(listener, state.value);
            trial.response = trial.correct ? 2 : 3;
            trial.reactionTime = 500.0;
            trials.append(trial);
            // The next value depends on the answer just given, so the trial is recorded with the
            // old value before the state moves on.
            state = nextStaircaseState(rule, state, trial.correct);
        }
        // Copied on each attempt, so after the break the run holds the trials and reversals of the
        // attempt that has a fit.
        run.trials = trials;
        run.reversalValues = state.reversalValues;
        if (fitPsychometric(trials, 2.0 / 3.0).fitted)
            break;
    }
    run.mainParameter = 1;
    run.cfStd = 1000.0;
    run.nReversals = 14;
    run.nReversalsToCalc = 8;
    run.finished = true;
    // Fills in the run's threshold and reaction time, so it has to come before parametersText
    // reads the run.
    summarizeRun(run.reversalValues, run.nReversals, run.nReversalsToCalc, run.trials, &run.threshold,
                 &run.reactionTime);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString results = folder.filePath("SUB001_test001_noise_modulation depth.txt");
    const QByteArray parameters = parametersText(run, results);
    for (const auto &file : {qMakePair(results, resultsText(run.trials, run.mainParameter, run.cfStd)),
                             qMakePair(parametersPath(results), parameters)}) {
        // The file is closed, and its contents flushed, when it goes out of scope at the end of
        // each pass, before Python opens it.
        QFile out(file.first);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file.second), qint64(file.second.size()));
    }
    const QJsonObject fit = QJsonDocument::fromJson(parameters).object().value("fit").toObject();
    // Without a fit there is no number here to compare with, so the test stops and shows the whole
    // parameters text.
    QVERIFY2(fit.value("threshold").isDouble(), parameters.constData());
    QCOMPARE(fit.value("trials").toInt(), run.trials.size());

    QFile readme(PELMORA_README);
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const int marker = text.indexOf("<!-- fit script:");
    QVERIFY(marker >= 0);
    // The opening fence with its line break is 10 characters long, so start is the first character
    // of the script. If the fence is missing, indexOf gives -1 and start becomes 9, which the
    // check below catches.
    const int start = text.indexOf("```python\n", marker) + 10;
    const int end = text.indexOf("\n```", start);
    QVERIFY(start >= 10 && end > start);
    const QString script = folder.filePath("refit.py");
    QFile out(script);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The + 1 keeps the line break that ends the script's last line.
    out.write(text.mid(start, end - start + 1).toUtf8());
    out.close();

    // Debian's Python, which has the packages' SciPy (a pyenv one earlier on the PATH may not).
    QProcess python;
    python.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {script, results});
    QVERIFY2(python.waitForFinished(120000), "python3 did not finish");
    const QString printed = QString::fromUtf8(python.readAllStandardOutput());
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             qPrintable(printed + QString::fromUtf8(python.readAllStandardError())));
    // The script's first line has to begin with the word threshold and the number, separated by
    // one space.
    const QStringList words = printed.section('\n', 0, 0).split(' ');
    QVERIFY2(words.size() >= 2 && words[0] == "threshold", qPrintable(printed));
    const double refitted = words[1].toDouble();
    const double saved = fit.value("threshold").toDouble();
    qInfo("saved %.6g %%, refitted %.6g %%", saved, refitted);
    QVERIFY2(std::fabs(refitted / saved - 1.0) < 0.01, qPrintable(printed));
}

// The fit made on the worker's thread is the fit made here, taken once.
void PsychometricFitTest::workerGivesTheFit()
{
    QVector<TrialRecord> trials;
    for (const StimulusLevel &level : levels({0.05, 0.1, 0.2}, {20, 20, 20}, {12, 16, 19}))
        for (int i = 0; i < level.trials; ++i) {
            TrialRecord trial;
            trial.testedValue = level.value;
            // The first level.correct trials of each value are the correct ones. The order does
            // not matter to the fit, which only sees the counts per value.
            trial.correct = i < level.correct;
            trials.append(trial);
        }
    RunFitWorker worker;
    QVERIFY(!worker.pending());
    // Taking before anything was started must return at once with an empty result, not wait.
    QVERIFY(!worker.take().fitted);
    worker.start(trials, 2.0 / 3.0);
    trials.clear();   // the worker fits its own copy
    // Holds even if the thread has already finished: a fit stays pending until it is taken.
    QVERIFY(worker.pending());
    // Called straight after start, so take has to wait for the thread to finish and then hand over
    // its result.
    const PsychometricFit fit = worker.take();
    QVERIFY(!worker.pending());
    // This fit is given grouped levels while the worker was given single trials, so the comparison
    // also covers the grouping.
    const PsychometricFit here = fitPsychometric(levels({0.05, 0.1, 0.2}, {20, 20, 20}, {12, 16, 19}), 2.0 / 3.0);
    QVERIFY(fit.fitted);
    QCOMPARE(fit.threshold, here.threshold);
    QCOMPARE(fit.ciLow, here.ciLow);
    QCOMPARE(fit.ciHigh, here.ciHigh);
    QCOMPARE(fit.trials, 60);
}

// What the fit chart draws, in the shown unit: the points and their trials, the curve through the
// threshold at the target, an axis holding all of it; with no fit, the points and the reason.
void PsychometricFitTest::chartData()
{
    QVector<TrialRecord> trials;
    for (const StimulusLevel &level : levels({0.05, 0.1, 0.2}, {20, 20, 20}, {12, 16, 19}))
        for (int i = 0; i < level.trials; ++i) {
            TrialRecord trial;
            trial.testedValue = level.value;
            trial.correct = i < level.correct;
            trials.append(trial);
        }
    const PsychometricFit fit = fitPsychometric(trials, 2.0 / 3.0);
    // The factor 100 turns the tested proportions into the shown percentages, so 0.05 is drawn at
    // 5.0; the proportions correct on the other axis are not scaled.
    const FitChartData data = fitChartData(trials, fit, 100.0, "%");
    QCOMPARE(data.observed, (QVector<QPointF>{{5.0, 0.6}, {10.0, 0.8}, {20.0, 0.95}}));
    QCOMPARE(data.trials, (QVector<int>{20, 20, 20}));
    QVERIFY(data.hasFit);
    QVERIFY(std::fabs(data.threshold / (100.0 * fit.threshold) - 1.0) < 1e-12);
    QCOMPARE(data.curve.size(), kFitCurvePoints);
    // The axis must reach past both the outermost points and the interval's ends, so that neither
    // touches the edge, and its lower end must stay above 0.
    QVERIFY(data.low > 0.0 && data.low < std::min(5.0, data.ciLow) && data.high > std::max(20.0, data.ciHigh));
    for (const QPointF &point : data.curve)
        QVERIFY(std::isfinite(point.y()) && point.y() > 0.5 && point.y() <= 1.0 && point.x() >= data.low * 0.999999);
    QVERIFY(data.title.startsWith("Fit: "));
    QVERIFY(data.title.contains("%"));
    QCOMPARE(fitMarkerSize(0), 6.0);
    // The marker grows with the number of trials, but slowly: 1000 trials give only two and a half
    // times the size of 4.
    QCOMPARE(fitMarkerSize(4), 12.0);
    QCOMPARE(fitMarkerSize(1000), 30.0);

    // The first five trials are all correct answers at 0.05, so three refusals would apply: too
    // few trials, one value, every answer correct. The title shows that the trial count is tested
    // first.
    const QVector<TrialRecord> few = trials.mid(0, 5);
    const FitChartData none = fitChartData(few, fitPsychometric(few, 2.0 / 3.0), 100.0, "%");
    QVERIFY(!none.hasFit);
    QVERIFY(none.curve.isEmpty());
    QCOMPARE(none.observed.size(), 1);
    QVERIFY(none.title.startsWith("No fit: fewer than"));
    // With nothing to draw and even a factor of 0, the axis falls back to 1 to 10 instead of an
    // empty or zero range.
    const FitChartData empty = fitChartData({}, PsychometricFit(), 0.0, "%");
    QVERIFY(empty.observed.isEmpty() && empty.low == 1.0 && empty.high == 10.0);
}

// Runs without a GUI application, so no display is needed. The class is declared in a .cpp file,
// which is why moc's output has to be included after it.
QTEST_GUILESS_MAIN(PsychometricFitTest)
#include "tst_psychometricfit.moc"
