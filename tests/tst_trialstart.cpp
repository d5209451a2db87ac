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
        QCOMPARE(value, int(min + reference.randomGenerator.next() % span));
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
    QCOMPARE(drawing.randomInt(0, 32767), reference.randomGenerator.next());
}

void TrialStartTest::chooseStimPosition()
{
    MainWindow window;
    MainWindow reference;
    QCOMPARE(window.deviantInInterval.size(), 4);
    QSet<int> seen;
    for (int trial = 0; trial < 20; ++trial) {
        const int expected = 2 + reference.randomGenerator.next() % 2;
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("stimPosition: %1").arg(expected)));
        window.chooseStimPosition();
        QCOMPARE(window.params.stimPosition, expected);
        QVector<bool> flags(4, false);
        flags[expected - 1] = true;
        QCOMPARE(window.deviantInInterval, flags);   // intervals 1 and 4 always the standard
        seen << expected;
    }
    QCOMPARE(seen.size(), 2);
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
    window.pushButtonGo->click();
    window.subjectWindow->pushButtonIAmReady->click();
    const bool active = window.intervalTimer->isActive();
    const bool single = window.intervalTimer->isSingleShot();
    const int interval = window.intervalTimer->interval();
    window.intervalTimer->stop();   // this test plays nothing
    QVERIFY(active);
    QVERIFY(!single);
    QCOMPARE(window.intervalTimer->timerType(), Qt::PreciseTimer);
    QCOMPARE(interval, period);
    QCOMPARE(window.params.trialCount, 1);
    QCOMPARE(window.intervalIndex, 0);
}

PELMORA_TEST_MAIN(TrialStartTest)
#include "tst_trialstart.moc"
