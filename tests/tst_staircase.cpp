#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "procedure/journal.h"
#include "procedure/liverun.h"
#include "procedure/parametersfile.h"
#include "procedure/resultsfile.h"
#include "procedure/staircasestep.h"
#include "procedure/testedquantity.h"
#include "procedure/trackrules.h"
#include "subject/listenerprotocol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>

using ListenerProtocol::ReadyResponse;

// The answer handling and the adaptive staircase, driven through the window's answer slot exactly as
// the listener's window calls it, with the deviant's interval set where a trial would have drawn it.
class StaircaseTest : public QObject
{
    Q_OBJECT

private:
    // A modulation-depth run from 50 % (or a frequency run from 5 % of a 1000 Hz standard), short
    // sounds so that the re-synthesis after every answer stays quick.
    static void prepareRun(MainWindow &window, int mainParameter, int nReversals = 14)
    {
        SessionParameters &p = window.params;
        p.mainParameter = mainParameter;
        p.soundType = 0;
        p.duration = {0.02, 0.02};
        p.nSamples = {int(p.samplingRate * 0.02), int(p.samplingRate * 0.02)};
        p.carrierFreq = {1000.0, mainParameter == 0 ? 950.0 : 1000.0};
        p.modDepth = {0.0, mainParameter == 1 ? 0.5 : 0.0};
        p.freqDiff = {0.0, mainParameter == 0 ? 0.05 : 0.0};
        p.nReversals = nReversals;
        p.nReversalsToCalc = std::min(8, nReversals);
        p.saveData = false;
        window.liveRun.track.reset();
        if (!window.sequence->reactionTimer)
            window.sequence->reactionTimer = new QElapsedTimer;   // released by the window
    }

    // One answer of the listener, right or wrong, to the trial now waiting.
    static void answer(MainWindow &window, bool correct) { TestSupport::answerNow(window, correct); }

    static double tested(const MainWindow &window)
    {
        const TestedQuantity *quantity = testedQuantity(window.params.mainParameter);
        return quantity ? deviantValue(*quantity, window.params) : 0.0;
    }

    static bool near(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b)); }

private slots:
    void initTestCase() { TestSupport::failOnConnectWarnings(); }

    void stepRule_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("factor");
        QTest::newRow("correct, before the 2nd reversal") << -1 << 0 << 0.7943282347242815;
        QTest::newRow("correct, after 1 reversal") << -1 << 1 << 0.7943282347242815;
        QTest::newRow("correct, after 2 reversals") << -1 << 2 << 0.8912509381337456;
        QTest::newRow("wrong, before the 2nd reversal") << 2 << 1 << 1.5848931924611136;
        QTest::newRow("wrong, after 13 reversals") << 2 << 13 << 1.2589254117941673;
        QTest::newRow("wrong, after 15 reversals: last size repeated") << 2 << 15 << 1.2589254117941673;
        QTest::newRow("correct, after 40 reversals") << -1 << 40 << 0.8912509381337456;
    }
    void stepRule()
    {
        QFETCH(int, direction);
        QFETCH(int, index);
        QFETCH(double, factor);
        const SessionParameters p;
        QVERIFY(near(stepFactor(direction, stepSizeFor(p.stepSizes, index)), factor));
        QCOMPARE(stepSizeFor({}, 3), 0);
        QCOMPARE(stepFactor(2, stepSizeFor({}, 3)), 1.0);
        QCOMPARE(steppedValue(0.9, 1.5848931924611136, 1.0), 1.0);
        QCOMPARE(steppedValue(std::nan(""), 1.0, 0.9999), 0.9999);
    }

    // Every answer is recorded with the value that was played and its reaction time; the first one
    // is never a reversal and steps 2 dB down from 50 %: the panel shows 39.7164.
    void firstCorrectAnswer()
    {
        MainWindow window;
        prepareRun(window, 1);
        window.liveRun.track.stimPosition = 3;
        window.sequence->reactionTimer->start();
        QTest::qWait(40);
        window.updateMainwindow(3);
        if (window.sequence->intervalTimer)
            window.sequence->intervalTimer->stop();

        QCOMPARE(window.liveRun.track.trials.size(), 1);
        const TrialRecord &r = window.liveRun.track.trials.first();
        QCOMPARE(r.testedValue, 0.5);
        QCOMPARE(r.stimPosition, 3);
        QCOMPARE(r.response, 3);
        QCOMPARE(r.correct, true);
        QVERIFY(r.reactionTime >= 40.0);
        QCOMPARE(r.reactionTime, std::floor(r.reactionTime));   // whole milliseconds
        QCOMPARE(window.liveRun.track.reversalCount, 0);
        QCOMPARE(window.liveRun.track.stepDirection, -1);
        QVERIFY(near(window.params.modDepth[1], 0.5 * std::pow(10.0, -2.0 / 20.0)));
        QCOMPARE(window.lineEditModDepthDev->text(), QString("39.7164"));

        // A wrong answer to a trial in interval 2 records correctness false and steps 4 dB up.
        window.liveRun.track.stimPosition = 2;
        window.updateMainwindow(3);
        QCOMPARE(window.liveRun.track.trials.last().correct, false);
        QCOMPARE(window.liveRun.track.trials.last().response, 3);
        QCOMPARE(window.liveRun.track.trials.last().testedValue, 0.5 * std::pow(10.0, -2.0 / 20.0));
    }

    // Correct, correct, wrong: the one reversal is at the third trial, holds its value, and the step
    // after it is +2 x 2 dB (the reversal count is 1 when the step is applied). The next change of
    // correctness, the second reversal, is already stepped with 1 dB.
    void reversalsAndStepSizes()
    {
        MainWindow window;
        prepareRun(window, 1);
        answer(window, true);
        answer(window, true);
        const double third = tested(window);
        answer(window, false);
        QCOMPARE(window.liveRun.track.reversalCount, 1);
        QCOMPARE(window.liveRun.track.reversalValues[0], third);
        QCOMPARE(window.liveRun.track.reversalValues[1], 0.0);
        QVERIFY(near(tested(window), third * std::pow(10.0, 4.0 / 20.0)));

        const double fourth = tested(window);
        answer(window, true);
        QCOMPARE(window.liveRun.track.reversalCount, 2);
        QCOMPARE(window.liveRun.track.reversalValues[1], fourth);
        QVERIFY(near(tested(window), fourth * std::pow(10.0, -1.0 / 20.0)));
        QCOMPARE(window.lineEditModDepthDev->text(), QString::number(100.0 * tested(window), 'f', 4));

        // Equal correctness twice is no reversal.
        answer(window, true);
        QCOMPARE(window.liveRun.track.reversalCount, 2);
        QVERIFY(near(tested(window), fourth * std::pow(10.0, -2.0 / 20.0)));
    }

    // The run ends on the answer that makes the set number of reversals: that trial's value is the
    // last reversal value, nothing is stepped or started after it, the result goes out once. Any
    // number of reversals works, beyond the 14 values and 15 step sizes the record starts with.
    // The live run steps, reverses and ends exactly as the rule alone does, trial by trial, and the
    // journal's replay of its trials finds the same reversals.
    void liveRunIsTheRule_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("mainParameter");
        QTest::addColumn<QString>("answers");   // c correct, w wrong, repeated until the run ends
        const int weighted = WeightedUpDownRule;
        QTest::newRow("modulation depth") << weighted << 1 << "ccwcwwcccwcw";
        QTest::newRow("frequency") << weighted << 0 << "cwwccccwcwwc";
        QTest::newRow("up to the cap") << weighted << 1 << "wwwwwwc";
        QTest::newRow("2-down 1-up, modulation depth") << int(TwoDownOneUpRule) << 1 << "ccwcwwcccwcw";
        QTest::newRow("2-down 1-up, up to the cap") << int(TwoDownOneUpRule) << 1 << "wwwwwwwcc";
        QTest::newRow("3-down 1-up, frequency") << int(ThreeDownOneUpRule) << 0 << "cccwccwcccw";
    }
    void liveRunIsTheRule()
    {
        QFETCH(int, rule);
        QFETCH(int, mainParameter);
        QFETCH(QString, answers);
        MainWindow window;
        prepareRun(window, mainParameter, 6);
        window.params.rule = rule;
        const StaircaseRule steps = staircaseRule(window.params);
        StaircaseState state;
        state.value = tested(window);
        for (int n = 0; !state.finished; ++n) {
            QVERIFY2(n < 500, "the run does not end");
            const bool correct = answers[n % answers.size()] == 'c';
            state = nextStaircaseState(steps, state, correct);
            answer(window, correct);
            QCOMPARE(tested(window), state.value);
            QCOMPARE(window.liveRun.track.stepDirection, state.stepDirection);
            QCOMPARE(window.liveRun.track.correctRun, state.correctRun);
            QCOMPARE(window.liveRun.track.reversalValues.mid(0, window.liveRun.track.reversalCount), state.reversalValues);
        }
        QCOMPARE(window.liveRun.track.trials.size(), state.answered);
        QCOMPARE(reversalValuesOf(window.liveRun.track.trials, window.params.nReversals, rule), state.reversalValues);
    }

    // A track with no window, given the window's record and generator and the same answers, holds
    // the same trials, reversals and result: its results file, parameters file and journal text are
    // byte for byte those of the window's run.
    void trackWritesWhatTheWindowWrites_data()
    {
        QTest::addColumn<int>("mainParameter");
        QTest::addColumn<QString>("answers");   // c correct, w wrong, repeated until the run ends
        QTest::newRow("modulation depth") << 1 << "ccwcww";
        QTest::newRow("frequency") << 0 << "cwcccw";
    }
    void trackWritesWhatTheWindowWrites()
    {
        QFETCH(int, mainParameter);
        QFETCH(QString, answers);
        MainWindow window;
        prepareRun(window, mainParameter, 5);
        window.liveRun.generator.seed(31);
        SessionParameters record = window.params;
        int n = 0;
        for (; !window.liveRun.finished; ++n) {
            QVERIFY2(n < 200, "the run does not end");
            answer(window, answers[n % answers.size()] == 'c');
        }
        QVERIFY(window.liveRun.finished);

        LiveRun alone(&record);
        RandomGenerator &generator = alone.generator;
        generator.seed(31);
        StaircaseTrack &track = alone.track;
        track.stimPosition = 2;   // the first trial's, as answerNow() sets it
        for (int i = 0; i < n; ++i) {
            const TrialRecord &played = window.liveRun.track.trials.at(i);
            QCOMPARE(track.stimPosition, played.stimPosition);
            track.answer(played.response, played.reactionTime);
            track.countReversal();
            if (track.finished())
                break;
            track.applyStep();
            track.chooseStimPosition();
            track.startTrial();
        }
        QVERIFY(track.finished());
        track.computeResults();
        alone.finished = true;
        alone.endTime = window.liveRun.endTime;

        const RunRecord shown = window.currentRunRecord();
        alone.devices = shown.outputDevices;
        const RunRecord made = alone.record(shown.start);
        QCOMPARE(made.trials.size(), shown.trials.size());
        QCOMPARE(made.reversalValues, shown.reversalValues);
        QCOMPARE(made.threshold, shown.threshold);
        QCOMPARE(resultsText(made.trials, made.mainParameter, made.cfStd),
                 resultsText(shown.trials, shown.mainParameter, shown.cfStd));
        QCOMPARE(parametersText(made, "/data/run.txt"), parametersText(shown, "/data/run.txt"));
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(alone.journalText(made, now), window.liveRun.journalText(shown, now));
        QCOMPARE(generator.currentState(), window.liveRun.generator.currentState());
        QCOMPARE(track.trialCount, window.liveRun.track.trialCount);
    }

    void runEnds_data()
    {
        QTest::addColumn<int>("mainParameter");
        QTest::addColumn<int>("nReversals");
        QTest::newRow("modulation depth, 14 reversals") << 1 << 14;
        QTest::newRow("frequency, 14 reversals") << 0 << 14;
        QTest::newRow("one reversal") << 1 << 1;
        QTest::newRow("25 reversals") << 1 << 25;
    }
    void runEnds()
    {
        QFETCH(int, mainParameter);
        QFETCH(int, nReversals);
        MainWindow window;
        prepareRun(window, mainParameter, nReversals);
        QSignalSpy done(&window, SIGNAL(doneDataCollection(qreal, qreal, qint32, qreal)));
        QVERIFY(done.isValid());

        // Correct twice, then alternate: every answer from the third on is a reversal.
        answer(window, true);
        QVector<double> expected;
        bool correct = true;
        for (int trial = 2; window.liveRun.track.reversalCount < nReversals; ++trial) {
            QVERIFY2(trial < 200, "the run does not end");
            QCOMPARE(done.count(), 0);
            correct = trial == 2 ? true : !correct;
            if (trial > 2)
                expected.append(tested(window));
            const double before = tested(window);
            const int index = window.liveRun.track.reversalCount + (trial > 2 ? 1 : 0);
            answer(window, correct);
            if (window.liveRun.track.reversalCount < nReversals) {
                // Stepped by the size of the reversal count after the test; the deviant stays
                // below the standard and the panel shows the new value.
                const int size = window.params.stepSizes[std::min(index, 14)];
                const double cap = mainParameter == 0 ? 0.9999 : 1.0;
                QVERIFY(near(tested(window), std::min(cap, before * std::pow(10.0, (correct ? -1 : 2) * size / 20.0))));
                if (mainParameter == 0) {
                    QVERIFY(near(window.params.carrierFreq[1], 1000.0 * (1.0 - tested(window))));
                    QCOMPARE(window.lineEditFreqDiffDev->text(), QString::number(1000.0 * tested(window), 'f', 4));
                    QCOMPARE(window.lineEditCarrierFreqDev->text(),
                             QString::number(window.params.carrierFreq[1], 'f', 2));
                } else {
                    QCOMPARE(window.lineEditModDepthDev->text(), QString::number(100.0 * tested(window), 'f', 4));
                }
            } else {
                QCOMPARE(tested(window), before);   // no step after the last answer
            }
        }
        QCOMPARE(window.liveRun.track.reversalCount, nReversals);
        QCOMPARE(window.liveRun.track.trials.size(), nReversals + 2);
        QVERIFY(window.liveRun.track.reversalValues.size() >= nReversals);
        for (int i = 0; i < nReversals; ++i)
            QCOMPARE(window.liveRun.track.reversalValues[i], expected[i]);
        QCOMPARE(window.liveRun.track.reversalValues[nReversals - 1], window.liveRun.track.trials.last().testedValue);
        if (window.sequence->intervalTimer)
            QVERIFY(!window.sequence->intervalTimer->isActive());

        QCOMPARE(done.count(), 1);
        const int k = window.params.nReversalsToCalc;
        double sum = 0.0;
        for (int i = nReversals - k; i < nReversals; ++i)
            sum += expected[i];
        QVERIFY(near(done.first().at(0).toDouble(), sum / k));
        QCOMPARE(done.first().at(0).toDouble(), window.liveRun.track.threshold);
        QCOMPARE(done.first().at(2).toInt(), mainParameter);
        QCOMPARE(done.first().at(3).toDouble(), 1000.0);
    }

    // The caps: a modulation depth never above 1.0, a frequency difference never above 0.9999, so
    // the deviant's carrier stays above zero.
    void caps_data()
    {
        QTest::addColumn<int>("mainParameter");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("capped");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("carrierPanel");
        QTest::newRow("modulation depth 90 %") << 1 << 0.9 << 1.0 << "100.0000" << "";
        QTest::newRow("frequency difference 900 Hz") << 0 << 0.9 << 0.9999 << "999.9000" << "0.10";
        QTest::newRow("frequency difference 600 Hz, below the cap") << 0 << 0.6 << 0.6 * std::pow(10.0, 0.2)
                                                                    << "950.9359" << "49.06";
    }
    void caps()
    {
        QFETCH(int, mainParameter);
        QFETCH(double, start);
        QFETCH(double, capped);
        QFETCH(QString, panel);
        QFETCH(QString, carrierPanel);
        MainWindow window;
        prepareRun(window, mainParameter);
        (mainParameter == 0 ? window.params.freqDiff[1] : window.params.modDepth[1]) = start;
        answer(window, false);
        QVERIFY(near(tested(window), capped));
        if (mainParameter == 0) {
            QCOMPARE(window.lineEditFreqDiffDev->text(), panel);
            QCOMPARE(window.lineEditCarrierFreqDev->text(), carrierPanel);
            QVERIFY(window.params.carrierFreq[1] > 0.0);
            QVERIFY(window.params.carrierFreq[1] < window.params.carrierFreq[0]);
        } else {
            QCOMPARE(window.lineEditModDepthDev->text(), panel);
        }
        answer(window, false);
        QVERIFY(tested(window) <= (mainParameter == 0 ? 0.9999 : 1.0));
    }

    // A code outside 0 to 4 is refused with a warning; the records, the staircase, the deviant and the
    // panel stay as they were.
    void invalidResponse_data()
    {
        QTest::addColumn<int>("response");
        QTest::newRow("7") << 7;
        QTest::newRow("5") << 5;
        QTest::newRow("-1") << -1;
    }
    void invalidResponse()
    {
        QFETCH(int, response);
        MainWindow window;
        prepareRun(window, 1);
        answer(window, true);
        answer(window, false);
        const SessionParameters before = window.params;
        const StaircaseTrack &track = window.liveRun.track;
        const QVector<TrialRecord> trialsBefore = track.trials;
        const QVector<double> reversalsBefore = track.reversalValues;
        const int trialCountBefore = track.trialCount, reversalCountBefore = track.reversalCount,
                  directionBefore = track.stepDirection;
        const QString panel = window.lineEditModDepthDev->text();
        QSignalSpy done(&window, SIGNAL(doneDataCollection(qreal, qreal, qint32, qreal)));

        TestSupport::ModalAnswerer answerer;
        answerer.answerBox(QMessageBox::Ok);
        window.sequence->intervalIndex = 3;
        window.updateMainwindow(response);
        QCOMPARE(answerer.seen.size(), 1);
        QCOMPARE(answerer.seen[0].title, QString("Warning"));
        QCOMPARE(answerer.seen[0].text, QString("Invalid response"));
        QCOMPARE(answerer.unexpected, 0);

        QCOMPARE(window.sequence->intervalIndex, 0);
        QCOMPARE(track.trials.size(), trialsBefore.size());
        QCOMPARE(track.trialCount, trialCountBefore);
        QCOMPARE(track.reversalCount, reversalCountBefore);
        QCOMPARE(track.reversalValues, reversalsBefore);
        QCOMPARE(track.stepDirection, directionBefore);
        QCOMPARE(window.params.modDepth, before.modDepth);
        QCOMPARE(window.lineEditModDepthDev->text(), panel);
        QCOMPARE(done.count(), 0);
        if (window.sequence->intervalTimer)
            QVERIFY(!window.sequence->intervalTimer->isActive());
    }

    // "I am ready" starts the first trial: a deviant in interval 2 or 3 and the interval timer with the
    // period of the longer sound plus the silence.
    void firstTrialTimer_data()
    {
        QTest::addColumn<double>("durationStd");
        QTest::addColumn<double>("durationDev");
        QTest::addColumn<double>("silence");
        QTest::addColumn<int>("period");
        QTest::newRow("defaults") << 0.6 << 0.6 << 1.0 << 1600;
        QTest::newRow("0.6 s and 0.8 s") << 0.6 << 0.8 << 1.0 << 1800;
        QTest::newRow("0.8 s and 0.6 s") << 0.8 << 0.6 << 1.0 << 1800;
        QTest::newRow("20 ms each") << 0.02 << 0.02 << 0.02 << 40;
    }
    void firstTrialTimer()
    {
        QFETCH(double, durationStd);
        QFETCH(double, durationDev);
        QFETCH(double, silence);
        QFETCH(int, period);
        MainWindow window;
        prepareRun(window, 1);
        QVERIFY(window.sequence->intervalTimer);
        window.params.duration = {durationStd, durationDev};
        window.params.silentInterval = silence;
        window.updateMainwindow(ReadyResponse);
        window.sequence->intervalTimer->stop();
        QCOMPARE(window.liveRun.track.trialCount, 1);
        QCOMPARE(window.liveRun.track.trials.size(), 0);
        QVERIFY(window.liveRun.track.stimPosition == 2 || window.liveRun.track.stimPosition == 3);
        QCOMPARE(window.sequence->intervalTimer->interval(), period);
        QVERIFY(!window.sequence->intervalTimer->isSingleShot());
    }
};

PELMORA_TEST_MAIN(StaircaseTest)
#include "tst_staircase.moc"
