#include "testsupport.h"

#include "audio/pulseoutput.h"
#include "experimenter/mainwindow.h"
#include "procedure/journalfile.h"
#include "subject/listenerprotocol.h"
#include "subject/subjectwindow.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

using ListenerProtocol::LastSoundHeard;

namespace {

// The trial period (ms) of the panel listenerWindowGoesAway sets: 20 ms sounds, 60 ms of silence.
const int periodMs = 80;

QList<int> indices(const QSignalSpy &spy)
{
    QList<int> list;
    for (const QList<QVariant> &arguments : spy)
        list << arguments.at(0).toInt();
    return list;
}


} // namespace

// Whatever takes a window away in the middle of a run, the other is not stranded: the sound stops,
// the experimenter window comes back, and the answered trials are offered for saving.
class WindowClosingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestSupport::failOnConnectWarnings();
        TestSupport::requireAudioSink();
    }
    void listenerWindowGoesAway_data();
    void listenerWindowGoesAway();
    void experimenterWindowClosedWithoutARun();
    void reactionClockWaitsForTheListenersWindow();
};

void WindowClosingTest::listenerWindowGoesAway_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("listener's window closed") << "listener close";
    QTest::newRow("experimenter window closed") << "experimenter close";
    QTest::newRow("experimenter window close refused") << "experimenter close, No";
    QTest::newRow("listener's window deleted") << "listener deleted";
    QTest::newRow("listener's native window destroyed") << "native window destroyed";
    QTest::newRow("End run in the experimenter window") << "end run";
    QTest::newRow("End run refused") << "end run, No";
}

void WindowClosingTest::listenerWindowGoesAway()
{
    QFETCH(QString, how);
    TestSupport::DataHome home;
    QTemporaryDir results;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.lineEditDurationStd->setText("20");
    window.lineEditDurationDev->setText("20");
    window.lineEditSilentInterval->setText("60");   // a period of periodMs
    window.lineEditFilepath->setText(results.path());
    window.checkBoxSaveData->setChecked(true);
    window.pushButtonView->click();
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    QPointer<SubjectWindow> listener = window.subjectWindow;
    QVERIFY(QTest::qWaitForWindowExposed(listener));
    listener->pushButtonIAmReady->click();
    TestSupport::clickAnswerNow(window, true);
    TestSupport::clickAnswerNow(window, true);
    QCOMPARE(window.liveRun.track.trials.size(), 2);
    QCOMPARE(JournalFile::existing().size(), 1);

    // The third trial plays for real; it goes away in its second interval.
    QSignalSpy playing(&window, SIGNAL(soundPlaying(int)));
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices(playing).contains(2); }, 5000));
    const bool refused = how == "experimenter close, No" || how == "end run, No";
    const QString path = results.filePath("run.txt");
    TestSupport::ModalAnswerer answerer;
    if (how == "listener close" || how.startsWith("experimenter close") || how.startsWith("end run"))
        answerer.answerBox(refused ? QMessageBox::No : QMessageBox::Yes);
    // While the run goes on the panel is off and "End run" is the one control on.
    QVERIFY(!window.centralWidget->isEnabled());
    QVERIFY(window.pushButtonEndRun->isVisible() && window.pushButtonEndRun->isEnabled());
    if (!refused)
        answerer.answerSave(path);

    if (how == "listener close")
        listener->close();
    else if (how.startsWith("experimenter close"))
        window.close();
    else if (how.startsWith("end run"))
        QTest::mouseClick(window.pushButtonEndRun, Qt::LeftButton);
    else if (how == "listener deleted")
        delete listener.data();
    else
        listener->windowHandle()->destroy();
    const QList<int> atTheEnd = indices(playing);
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);

    if (refused) {
        if (how == "end run, No") {
            QCOMPARE(answerer.seen[0].title, QString("End run"));
            QVERIFY(answerer.seen[0].text.contains("answered trials are kept"));
        } else {
            QCOMPARE(answerer.seen[0].title, QString("Confirmation MessageBox"));
            QVERIFY(answerer.seen[0].text.contains("ends the run"));
        }
        QVERIFY(window.isVisible());
        QVERIFY(!window.centralWidget->isEnabled());
        QVERIFY(window.liveRun.inProgress);
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices(playing).contains(LastSoundHeard); }, 5000));   // the trial goes on to its answer
        TestSupport::clickAnswerNow(window, true);
        QCOMPARE(window.liveRun.track.trials.size(), 3);
        return;
    }

    if (how.startsWith("experimenter close")) {
        QVERIFY(answerer.seen[0].text.contains("ends the run"));
        QVERIFY(!window.isVisible());
    } else {
        QVERIFY(window.centralWidget->isEnabled());
        QVERIFY(window.pushButtonView->isEnabled());
        QVERIFY(!window.pushButtonGo->isEnabled());
        QVERIFY(!window.pushButtonEndRun->isVisible());
    }
    QVERIFY(!listener || !listener->isVisible());
    QVERIFY(!window.liveRun.inProgress);
    // Nothing plays on: no later interval, no answer phase, every output stopped and released.
    QVERIFY(!window.sequence->intervalTimer->isActive());
    QVERIFY(!window.sequence->runOutput());
    QTest::qWait(3 * periodMs);
    QCOMPARE(indices(playing), atTheEnd);
    QVERIFY(!indices(playing).contains(LastSoundHeard));
    // Released within 400 ms of the end.
    QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<PulseOutput *>().isEmpty(), 400 - 3 * periodMs);

    // The two answered trials were offered and saved; the journal has done its work.
    QCOMPARE(answerer.seen.last().kind, QString("save"));
    QCOMPARE(window.liveRun.track.trials.size(), 2);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count('\n'), 3);
    QVERIFY(QFile::exists(results.filePath("run.json")));
    QVERIFY(JournalFile::existing().isEmpty());
}

// Without a run, the experimenter window closes as it always did: no question.
void WindowClosingTest::experimenterWindowClosedWithoutARun()
{
    MainWindow window;
    window.show();
    TestSupport::ModalAnswerer answerer;
    QVERIFY(window.close());
    QCOMPARE(answerer.seen.size(), 0);
}

// The listener's window minimized while a trial plays: the answer is due at the end of the last
// sound, but the reaction clock starts only when the window is shown again.
void WindowClosingTest::reactionClockWaitsForTheListenersWindow()
{
    MainWindow window;
    window.show();
    window.lineEditDurationStd->setText("20");
    window.lineEditDurationDev->setText("20");
    window.lineEditSilentInterval->setText("60");
    window.pushButtonView->click();
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    QPointer<SubjectWindow> listener = window.subjectWindow;
    QVERIFY(QTest::qWaitForWindowExposed(listener));
    QSignalSpy playing(&window, SIGNAL(soundPlaying(int)));
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices(playing).contains(1); }, 5000));
    listener->showMinimized();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices(playing).contains(LastSoundHeard); }, 5000));
    QVERIFY(window.sequence->reactionClockWaiting);
    // Minimized for longer than the answer then takes: a clock started at the end of the sound
    // would count it.
    QTest::qWait(200);
    QElapsedTimer shown;
    shown.start();
    listener->showNormal();
    QVERIFY(!window.sequence->reactionClockWaiting);
    QTest::qWait(50);
    const int position = window.liveRun.track.stimPosition;
    QTest::mouseClick(position == 2 ? listener->pushButtonChoice2 : listener->pushButtonChoice3, Qt::LeftButton);
    QCOMPARE(window.liveRun.track.trials.size(), 1);
    const double reaction = window.liveRun.track.trials[0].reactionTime;
    QVERIFY2(reaction <= double(shown.elapsed()), qPrintable(QString::number(reaction)));
    QVERIFY(reaction >= 40);
    window.abandonSequence();
}

PELMORA_TEST_MAIN(WindowClosingTest)
#include "tst_windowclosing.moc"
