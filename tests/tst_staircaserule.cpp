#include "coretestsupport.h"

#include "procedure/trialrecord.h"
#include "procedure/journal.h"
#include "procedure/staircasestep.h"

#include <cmath>

// The staircase rule on its own, without a window: a state and an answer give the next state.
class StaircaseRuleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }
    void stepsReversesAndEnds();
    void capsAndStaysFinished();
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

void StaircaseRuleTest::replayCountsAsTheRunDid_data()
{
    QTest::addColumn<QString>("answers");   // c correct, w wrong
    QTest::addColumn<int>("nReversals");
    QTest::addColumn<QVector<double>>("reversals");   // the tested values (trial index / 10) reversed at

    QTest::newRow("none") << "" << 3 << QVector<double>{};
    QTest::newRow("no change of answer") << "cccc" << 3 << QVector<double>{};
    QTest::newRow("every answer changes") << "cwcw" << 8 << QVector<double>{0.1, 0.2, 0.3};
    QTest::newRow("stops at the set number") << "cwcwcw" << 2 << QVector<double>{0.1, 0.2};
    QTest::newRow("no reversals asked") << "cwcw" << 0 << QVector<double>{};
}

// The journal's replay gives the reversals the rule gives, trial by trial, and stops where it stops.
void StaircaseRuleTest::replayCountsAsTheRunDid()
{
    QFETCH(QString, answers);
    QFETCH(int, nReversals);
    QFETCH(QVector<double>, reversals);

    QVector<TrialRecord> trials;
    for (int i = 0; i < answers.size(); ++i) {
        TrialRecord t;
        t.testedValue = i / 10.0;
        t.correct = answers[i] == 'c';
        trials << t;
    }
    QCOMPARE(reversalValuesOf(trials, nReversals), reversals);
}

PELMORA_CORE_TEST_MAIN(StaircaseRuleTest)
#include "tst_staircaserule.moc"
