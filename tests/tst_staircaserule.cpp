#include "coretestsupport.h"

#include "procedure/trialrecord.h"
#include "procedure/journal.h"
#include "procedure/sessionparameters.h"
#include "procedure/staircasestep.h"
#include "procedure/trackrules.h"

#include <QJsonObject>

#include <cmath>

// The staircase rule on its own, without a window: a state and an answer give the next state.
class StaircaseRuleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void stepsReversesAndEnds();
    void capsAndStaysFinished();
    void rulesTable();
    void transformedRules_data();
    void transformedRules();
    void replayCountsAsTheRunDid_data();
    void replayCountsAsTheRunDid();
};

namespace {

StaircaseRule modulationRule(int nReversals)
{
    return StaircaseRule{{2, 2, 1, 1}, 2, -1, 1.0, nReversals};
}

// value × 10^(steps × dB / 20), written out.
double step(double value, int steps, int dB)
{
    return value * std::pow(10.0, steps * dB / 20.0);
}

} // namespace

void StaircaseRuleTest::stepsReversesAndEnds()
{
    const StaircaseRule rule = modulationRule(3);
    StaircaseState s;
    s.value = 0.5;

    s = nextStaircaseState(rule, s, true);   // first answer: no reversal, one step down at 2 dB
    QCOMPARE(s.answered, 1);
    QCOMPARE(s.stepDirection, -1);
    QVERIFY(s.reversalValues.isEmpty());
    QCOMPARE(s.value, step(0.5, -1, 2));

    const double played = s.value;
    s = nextStaircaseState(rule, s, false);   // reversal at the value played; two up at 2 dB (1 reversal)
    QCOMPARE(s.reversalValues, QVector<double>{played});
    QCOMPARE(s.stepDirection, 2);
    QCOMPARE(s.value, step(played, 2, 2));

    const double second = s.value;
    s = nextStaircaseState(rule, s, false);   // same as before: no reversal, two up again
    QCOMPARE(s.reversalValues.size(), 1);
    QCOMPARE(s.value, step(second, 2, 2));

    const double third = s.value;
    s = nextStaircaseState(rule, s, true);   // second reversal; the step size is now the third entry, 1 dB
    QCOMPARE(s.reversalValues, (QVector<double>{played, third}));
    QCOMPARE(s.value, step(third, -1, 1));
    QVERIFY(!s.finished);

    const double last = s.value;
    s = nextStaircaseState(rule, s, false);   // third reversal ends the run: no step after it
    QVERIFY(s.finished);
    QCOMPARE(s.reversalValues, (QVector<double>{played, third, last}));
    QCOMPARE(s.value, last);
    QCOMPARE(s.answered, 5);
}

void StaircaseRuleTest::capsAndStaysFinished()
{
    StaircaseRule rule = modulationRule(100);
    rule.cap = 0.9999;
    StaircaseState s;
    s.value = 0.9;
    s = nextStaircaseState(rule, s, false);   // two up at 2 dB would pass the cap
    QCOMPARE(s.value, 0.9999);
    s.value = std::nan("");
    s = nextStaircaseState(rule, s, true);   // a value that is not a number becomes the cap
    QCOMPARE(s.value, 0.9999);

    StaircaseState done;
    done.finished = true;
    done.value = 0.25;
    done.answered = 7;
    const StaircaseState after = nextStaircaseState(rule, done, false);
    QCOMPARE(after.answered, 7);
    QCOMPARE(after.value, 0.25);
    QVERIFY(after.reversalValues.isEmpty());
}

// The table's targets are the probabilities at which each rule's expected steps balance, and its
// names and labels are those the files and the panel show.
void StaircaseRuleTest::rulesTable()
{
    const SessionParameters record;
    QCOMPARE(trackRules().size(), 3);
    const TrackRuleInfo &weighted = *trackRuleInfo(WeightedUpDownRule);
    QVERIFY(weighted.weighted);
    // p down steps of 1 against (1 - p) up steps of 2, the record's own step counts.
    QCOMPARE(weighted.target * -record.stepDown, (1.0 - weighted.target) * record.stepUp);
    for (int rule : {TwoDownOneUpRule, ThreeDownOneUpRule}) {
        const TrackRuleInfo &info = *trackRuleInfo(rule);
        QVERIFY(!info.weighted);
        // n correct answers in a row as likely as a wrong answer among them.
        QVERIFY(std::fabs(std::pow(info.target, info.down) - 0.5) < 1e-15);
    }
    QCOMPARE(weighted.label, QString("weighted up-down (66.7 %)"));
    QCOMPARE(trackRuleIndex("2-down 1-up"), int(TwoDownOneUpRule));
    QCOMPARE(trackRuleIndex("3-down 1-up"), int(ThreeDownOneUpRule));
    QCOMPARE(trackRuleIndex("2-Down 1-Up"), -1);
    QVERIFY(!trackRuleInfo(-1) && !trackRuleInfo(3));
    // A run's panel without the key is from before the choice: the weighted up-down.
    QCOMPARE(panelTrackRule(QJsonObject()), int(WeightedUpDownRule));
    QCOMPARE(panelTrackRule(QJsonObject{{"rule", "3-down 1-up"}}), int(ThreeDownOneUpRule));
    QCOMPARE(panelTrackRule(QJsonObject{{"rule", 1}}), -1);
    QCOMPARE(panelTrackRule(QJsonObject{{"rule", "pest"}}), -1);
}

void StaircaseRuleTest::transformedRules_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("answers");          // c correct, w wrong
    QTest::addColumn<int>("nReversals");
    QTest::addColumn<QVector<int>>("levels");       // dB re the start after each answer
    QTest::addColumn<QVector<int>>("reversals");    // reversals after each answer
    QTest::addColumn<QVector<int>>("runs");         // correct answers since the last step, after each

    // Steps of 2, 2, then 1 dB by reversals so far, one step each way; the last answer ends the run
    // without a step.
    QTest::newRow("2-down 1-up") << int(TwoDownOneUpRule) << "ccwccw" << 3 << QVector<int>{0, -2, 0, 0, -1, -1}
                                 << QVector<int>{0, 0, 1, 1, 2, 3} << QVector<int>{1, 0, 0, 1, 0, 0};
    // The first step is up: no reversal; a wrong answer resets the run.
    QTest::newRow("2-down 1-up, a wrong answer first") << int(TwoDownOneUpRule) << "wcwccc" << 8
                                                       << QVector<int>{2, 2, 4, 4, 2, 2}
                                                       << QVector<int>{0, 0, 0, 0, 1, 1} << QVector<int>{0, 1, 0, 1, 0, 1};
    QTest::newRow("3-down 1-up") << int(ThreeDownOneUpRule) << "cccwcccc" << 4
                                 << QVector<int>{0, 0, -2, 0, 0, 0, -1, -1} << QVector<int>{0, 0, 0, 1, 1, 1, 2, 2}
                                 << QVector<int>{1, 2, 0, 0, 1, 2, 0, 1};
}

// Levitt's rules: a step down after 2 or 3 correct answers in a row, a step up after a wrong one,
// equal in dB, the step size by the reversals reached; a reversal where the track turns.
void StaircaseRuleTest::transformedRules()
{
    QFETCH(int, rule);
    QFETCH(QString, answers);
    QFETCH(int, nReversals);
    QFETCH(QVector<int>, levels);
    QFETCH(QVector<int>, reversals);
    QFETCH(QVector<int>, runs);

    SessionParameters p;
    p.mainParameter = 1;
    p.stepSizes = {2, 2, 1, 1};
    p.nReversals = nReversals;
    p.rule = rule;
    const StaircaseRule steps = staircaseRule(p);
    QCOMPARE(steps.stepUp, 1);
    QCOMPARE(steps.stepDown, -1);
    QCOMPARE(steps.down, trackRuleInfo(rule)->down);
    StaircaseState s;
    s.value = 0.5;
    for (int i = 0; i < answers.size(); ++i) {
        const double played = s.value;
        const int before = s.reversalValues.size();
        s = nextStaircaseState(steps, s, answers[i] == 'c');
        const double expected = 0.5 * std::pow(10.0, levels[i] / 20.0);
        QVERIFY2(std::fabs(s.value / expected - 1.0) < 1e-12, qPrintable(QString("answer %1").arg(i + 1)));
        QCOMPARE(s.reversalValues.size(), reversals[i]);
        if (reversals[i] > before)
            QCOMPARE(s.reversalValues.last(), played);   // the value played turned the track
        QCOMPARE(s.correctRun, runs[i]);
        QCOMPARE(s.finished, reversals[i] >= nReversals);
    }
}

void StaircaseRuleTest::replayCountsAsTheRunDid_data()
{
    QTest::addColumn<QString>("answers");   // c correct, w wrong
    QTest::addColumn<int>("nReversals");
    QTest::addColumn<int>("rule");
    QTest::addColumn<QVector<double>>("reversals");   // the tested values (trial index / 10) reversed at

    const int weighted = WeightedUpDownRule, twoDown = TwoDownOneUpRule, threeDown = ThreeDownOneUpRule;
    QTest::newRow("none") << "" << 3 << weighted << QVector<double>{};
    QTest::newRow("no change of answer") << "cccc" << 3 << weighted << QVector<double>{};
    QTest::newRow("every answer changes") << "cwcw" << 8 << weighted << QVector<double>{0.1, 0.2, 0.3};
    QTest::newRow("stops at the set number") << "cwcwcw" << 2 << weighted << QVector<double>{0.1, 0.2};
    QTest::newRow("no reversals asked") << "cwcw" << 0 << weighted << QVector<double>{};
    // A lone correct answer makes no step, so nothing turns.
    QTest::newRow("2-down: every answer changes") << "cwcw" << 8 << twoDown << QVector<double>{};
    QTest::newRow("2-down: turns at a pair and at a wrong answer") << "wccwcc" << 8 << twoDown
                                                                   << QVector<double>{0.2, 0.3, 0.5};
    QTest::newRow("2-down: stops at the set number") << "wccwcc" << 2 << twoDown << QVector<double>{0.2, 0.3};
    QTest::newRow("3-down: turns at the third correct answer") << "ccwcccw" << 8 << threeDown
                                                               << QVector<double>{0.5, 0.6};
}

// The journal's replay gives the reversals the rule gives, trial by trial, and stops where it stops.
void StaircaseRuleTest::replayCountsAsTheRunDid()
{
    QFETCH(QString, answers);
    QFETCH(int, nReversals);
    QFETCH(int, rule);
    QFETCH(QVector<double>, reversals);

    QVector<TrialRecord> trials;
    for (int i = 0; i < answers.size(); ++i) {
        TrialRecord t;
        t.testedValue = i / 10.0;
        t.correct = answers[i] == 'c';
        trials << t;
    }
    QCOMPARE(reversalValuesOf(trials, nReversals, rule), reversals);
}

PELMORA_CORE_TEST_MAIN(StaircaseRuleTest)
#include "tst_staircaserule.moc"
