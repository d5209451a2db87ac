#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "tools/listenerstudy.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLoggingCategory>

#include <cmath>

// A simulated listener answers complete runs; the weighted up-down rule (one step down after a correct
// answer, two up after a wrong one) must put the mean estimate near 2/3 correct on the listener's model.
class ListenerStudyTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        QLoggingCategory::setFilterRules("default.debug=false");   // two progress notes per trial
    }

    void modelAndPercentiles()
    {
        ListenerModel model{10.0, 0.5, 0.0};
        QCOMPARE(probabilityCorrect(model, 10.0), 0.75);
        QVERIFY(probabilityCorrect(model, -1e9) >= 0.5);
        QVERIFY(probabilityCorrect(model, 1e9) <= 1.0);
        model.lapse = 0.1;
        QCOMPARE(probabilityCorrect(model, 1e9), 0.95);
        QCOMPARE(percentile({3, 1, 2, 4, 5}, 50), 3.0);
        QCOMPARE(percentile({1, 2}, 50), 1.5);
        QCOMPARE(percentile({}, 50), 0.0);
        // The true threshold of every family: the value at which the model, lapse included, is right
        // with the rule's probability.
        for (ListenerFamily family : {LogisticOfValue, LogisticOfLog, Weibull}) {
            const ListenerModel listener{10.0, 3.0, 0.05, family};
            const double value = valueAtProbability(listener, 2.0 / 3.0);
            QVERIFY(value > 0.0);
            QVERIFY(std::fabs(probabilityCorrect(listener, value) - 2.0 / 3.0) < 1e-12);
            QCOMPARE(valueAtProbability(listener, 0.99), 0.0);   // above 1 - lapse / 2
        }
        QVERIFY(std::fabs(valueAtProbability({10.0, 3.0, 0.0, LogisticOfLog}, 0.75) - 10.0) < 1e-9);
        QVERIFY(std::fabs(valueAtProbability({10.0, 3.0, 0.0, Weibull}, 1.0 - 0.5 / std::exp(1.0)) - 10.0) < 1e-9);
    }

    // The study's fit of every run: each run counted once, fitted or not, and the interval holding
    // the true threshold in most runs (about 95 % at 1000 runs; docs/measurements.md).
    void fitsEveryRun()
    {
        MainWindow window;
        window.lineEditDurationStd->setText("50");
        window.lineEditDurationDev->setText("50");
        StudyConfig config;
        config.model = {10.0, 3.0, 0.0, LogisticOfLog};
        config.runs = 40;
        config.fit = true;
        const StudyResult result = runStudy(window, config);
        QCOMPARE(result.thresholds.size(), config.runs);
        QCOMPARE(result.fittedThresholds.size() + result.notFitted, config.runs);
        int reasons = 0;
        for (int count : result.reasons)
            reasons += count;
        QCOMPARE(reasons, result.notFitted);
        QVERIFY(std::fabs(result.trueThreshold - valueAtProbability(config.model, 2.0 / 3.0)) < 1e-12);
        QVERIFY(result.fittedThresholds.size() >= 30);
        QVERIFY2(result.covered >= 0.8 * result.fittedThresholds.size(), qPrintable(formatStudy(config, result)));
        QVERIFY(result.fitMilliseconds > 0.0);
    }

    void estimatesLandNearTwoThirds_data()
    {
        QTest::addColumn<int>("mainParameter");
        QTest::addColumn<double>("midpoint");
        QTest::addColumn<double>("slope");
        QTest::newRow("modulation depth, 10 %, slope 0.5") << 1 << 10.0 << 0.5;
        QTest::newRow("frequency difference, 10 Hz, slope 0.3") << 0 << 10.0 << 0.3;
    }
    void estimatesLandNearTwoThirds()
    {
        QFETCH(int, mainParameter);
        QFETCH(double, midpoint);
        QFETCH(double, slope);
        MainWindow window;
        if (mainParameter == 0)
            window.comboBoxSoundType->setCurrentIndex(0);
        window.lineEditDurationStd->setText("50");
        window.lineEditDurationDev->setText("50");
        StudyConfig config;
        config.mainParameter = mainParameter;
        config.model = {midpoint, slope, 0.0};
        config.runs = 100;
        const StudyResult result = runStudy(window, config);
        QCOMPARE(result.thresholds.size(), config.runs);
        qInfo("mean %.3f, sd %.3f, %.1f trials per run, %.1f %% correct at the mean", result.mean, result.sd,
              result.meanTrials, result.percentCorrectAtMean);
        QVERIFY(result.percentCorrectAtMean >= 60.0);
        QVERIFY(result.percentCorrectAtMean <= 75.0);
        // Every run ends on its 14th reversal, so it has at least 15 answered trials.
        for (int trials : result.trialsPerRun)
            QVERIFY(trials >= 15);
    }
};

PELMORA_TEST_MAIN(ListenerStudyTest)
#include "tst_listenerstudy.moc"
