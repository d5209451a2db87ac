#include "testsupport.h"

#include "experimenter/mainwindow.h"
#include "subject/subjectwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <climits>

// The start of a trial: the deviant's interval drawn from the shared generator, the flags of the
// four intervals, and the interval timer's period.
class TrialStartTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        TestSupport::requireAudioSink();   // "Go" opens the output
    }
    void randomIntDrawsFromTheSharedGenerator_data();
    void randomIntDrawsFromTheSharedGenerator();
    void randomIntWithMinAboveMax();
    void chooseStimPosition();
    void positionLoggedOnlyWithTheAnswer();
    void everyGoSeedsAfresh();
    void oneSeedReplaysTheRun();
    void periodOfTheIntervalTimer_data();
    void periodOfTheIntervalTimer();
};

void TrialStartTest::randomIntDrawsFromTheSharedGenerator_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<qint64>("span");

    QTest::newRow("the deviant's interval") << 2 << 3 << qint64(2);
    QTest::newRow("the generator's own range") << 0 << 32767 << qint64(32768);
    QTest::newRow("around 0") << -5 << 5 << qint64(11);
    QTest::newRow("one value") << 7 << 7 << qint64(1);
    QTest::newRow("the whole int range, no overflow") << INT_MIN << INT_MAX << (qint64(1) << 32);
}

// Two windows built alike hold generators in the same state: what one window's randomInt returns
// is min + (the other's next value mod the span), draw for draw.
void TrialStartTest::randomIntDrawsFromTheSharedGenerator()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(qint64, span);

    MainWindow drawing;
    MainWindow reference;
    for (int i = 0; i < 50; ++i) {
        const int value = drawing.randomInt(min, max);
        QCOMPARE(value, int(min + reference.liveRun.generator.next() % span));
        QVERIFY(value >= min && value <= max);
    }
}

void TrialStartTest::randomIntWithMinAboveMax()
{
    MainWindow drawing;
    MainWindow reference;
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Ok);
    QCOMPARE(drawing.randomInt(5, 4), 5);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QString("Warning"));
    QCOMPARE(answerer.seen.first().text, QString("min cannot be larger than max"));
    // Nothing was drawn: the shared sequence goes on where it was.
    QCOMPARE(drawing.randomInt(0, 32767), reference.liveRun.generator.next());
}

void TrialStartTest::chooseStimPosition()
{
    MainWindow window;
    MainWindow reference;
    QCOMPARE(window.sequence->deviantInInterval.size(), 4);
    QSet<int> seen;
    for (int trial = 0; trial < 20; ++trial) {
        const int expected = 2 + reference.liveRun.generator.next() % 2;
        window.chooseStimPosition();
        QCOMPARE(window.liveRun.track.stimPosition, expected);
        QVector<bool> flags(4, false);
        flags[expected - 1] = true;
        QCOMPARE(window.sequence->deviantInInterval, flags);   // intervals 1 and 4 always the standard
        seen << expected;
    }
    QCOMPARE(seen.size(), 2);
}

namespace {

QStringList logged;
QtMessageHandler previousHandler = nullptr;
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logged << message;
    if (previousHandler && type != QtDebugMsg)
        previousHandler(type, context, message);
}

// Go (with `seed` unless it is negative) and "I am ready", then `answers` answers given at once (the
// sounds are not played), right, right, wrong, over and over. The deviant's intervals, in order.
QList<int> runPositions(MainWindow &window, int answers, qint64 seed = -1)
{
    window.lineEditDurationStd->setText("20");
    window.lineEditDurationDev->setText("20");
    window.lineEditSilentInterval->setText("0");
    window.lineEditNumReversals->setText("1000");
    window.pushButtonView->click();
    if (seed >= 0)
        window.setNextRunSeed(std::uint32_t(seed));
    window.pushButtonGo->click();
    window.subjectWindow->pushButtonIAmReady->click();
    QList<int> positions;
    for (int n = 0; n < answers && window.liveRun.inProgress; ++n) {
        window.sequence->intervalTimer->stop();
        const int position = window.liveRun.track.stimPosition;
        positions << position;
        window.updateMainwindow(n % 3 != 2 ? position : 5 - position);
    }
    window.abandonSequence();
    return positions;
}

} // namespace

// Nothing the terminal shows before the answer names the deviant's interval; the answer's note
// names both.
void TrialStartTest::positionLoggedOnlyWithTheAnswer()
{
    TestSupport::requireAudioSink();
    MainWindow window;
    logged.clear();
    previousHandler = qInstallMessageHandler(collect);
    window.lineEditDurationStd->setText("20");
    window.lineEditDurationDev->setText("20");
    window.pushButtonView->click();
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    window.subjectWindow->pushButtonIAmReady->click();
    window.sequence->intervalTimer->stop();
    const QStringList beforeAnswer = logged;
    const int position = window.liveRun.track.stimPosition;
    window.updateMainwindow(2);
    window.sequence->intervalTimer->stop();
    const QStringList afterAnswer = logged.mid(beforeAnswer.size());
    window.abandonSequence();
    qInstallMessageHandler(previousHandler);
    for (const QString &message : beforeAnswer)
        QVERIFY2(!message.contains("stimPosition"), qPrintable(message));
    QVERIFY2(afterAnswer.contains(QString("response: 2, stimPosition: %1").arg(position)),
             qPrintable(afterAnswer.join(" | ")));
}

// Two fresh windows, as two starts of the program, seed their runs from the system: different
// seeds, different sequences of intervals; a window's next Go seeds afresh again.
void TrialStartTest::everyGoSeedsAfresh()
{
    TestSupport::requireAudioSink();
    MainWindow first;
    MainWindow second;
    const QList<int> a = runPositions(first, 40);
    const QList<int> b = runPositions(second, 40);
    QCOMPARE(a.size(), 40);
    QCOMPARE(b.size(), 40);
    QVERIFY(first.liveRun.seed != second.liveRun.seed);
    QVERIFY(a != b);   // the same 40 intervals by chance: once in 2^40
    const std::uint32_t seedBefore = first.liveRun.seed;
    emit first.subjectWindow->subjectWindowClosed();
    runPositions(first, 1);
    QVERIFY(first.liveRun.seed != seedBefore);
}

// The seed given through the window replays the run: the same intervals, and the same record.
void TrialStartTest::oneSeedReplaysTheRun()
{
    TestSupport::requireAudioSink();
    MainWindow first;
    MainWindow second;
    const QList<int> a = runPositions(first, 30, 4000000000LL);
    const QList<int> b = runPositions(second, 30, 4000000000LL);
    QCOMPARE(first.liveRun.seed, std::uint32_t(4000000000u));
    QCOMPARE(a, b);
    QCOMPARE(first.liveRun.track.trials.size(), second.liveRun.track.trials.size());
    for (int i = 0; i < first.liveRun.track.trials.size(); ++i) {
        QCOMPARE(first.liveRun.track.trials[i].testedValue, second.liveRun.track.trials[i].testedValue);
        QCOMPARE(first.liveRun.track.trials[i].stimPosition, second.liveRun.track.trials[i].stimPosition);
    }
}

void TrialStartTest::periodOfTheIntervalTimer_data()
{
    QTest::addColumn<QString>("durationStd");
    QTest::addColumn<QString>("durationDev");
    QTest::addColumn<QString>("silence");
    QTest::addColumn<int>("period");

    QTest::newRow("defaults") << "600" << "600" << "1000" << 1600;
    QTest::newRow("longer deviant") << "600" << "800" << "1000" << 1800;
    QTest::newRow("longer standard") << "800" << "600" << "1000" << 1800;
    QTest::newRow("no silence") << "600" << "600" << "0" << 600;
    QTest::newRow("fractions of a millisecond") << "600.7" << "600.2" << "999.9" << 1600;
}

// "I am ready" starts the repeating timer with the period of the panel's values read at "Go".
void TrialStartTest::periodOfTheIntervalTimer()
{
    QFETCH(QString, durationStd);
    QFETCH(QString, durationDev);
    QFETCH(QString, silence);
    QFETCH(int, period);

    MainWindow window;
    window.pushButtonView->click();
    window.lineEditDurationStd->setText(durationStd);
    window.lineEditDurationDev->setText(durationDev);
    window.lineEditSilentInterval->setText(silence);
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    window.subjectWindow->pushButtonIAmReady->click();
    const bool active = window.sequence->intervalTimer->isActive();
    const bool single = window.sequence->intervalTimer->isSingleShot();
    const int interval = window.sequence->intervalTimer->interval();
    window.sequence->intervalTimer->stop();   // this test plays nothing
    QVERIFY(active);
    QVERIFY(!single);
    QCOMPARE(window.sequence->intervalTimer->timerType(), Qt::PreciseTimer);
    QCOMPARE(interval, period);
    QCOMPARE(window.liveRun.track.trialCount, 1);
    QCOMPARE(window.sequence->intervalIndex, 0);
}

PELMORA_TEST_MAIN(TrialStartTest)
#include "tst_trialstart.moc"
