#include "testsupport.h"

#include "audio/pulseoutput.h"
#include "charts/soundcharts.h"
#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"
#include "subject/listenerprotocol.h"
#include "subject/subjectwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCharts/QLineSeries>

using ListenerProtocol::LastSoundHeard;

// "Go" and the way back: the listener's window it opens and connects, the experimenter window it
// takes away and gets back, and the sounds a run starts with.
class GoButtonTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aWholeRunThroughGo();
    void refusedPanelGivesTheWindowBack();
    void closingMidTrial_data();
    void closingMidTrial();
    void aNewRunRightAfterClosing();
    void soundsAtGo_data();
    void soundsAtGo();
    void rateBoxAtGo_data();
    void rateBoxAtGo();
    void panelFollowsTheDevice_data();
    void panelFollowsTheDevice();
};

namespace {

// The trial period (ms) of shortSounds().
const int periodMs = 80;

// 50 ms sounds, 30 ms of silence between them.
void shortSounds(MainWindow &w)
{
    w.lineEditDurationStd->setText("50");
    w.lineEditDurationDev->setText("50");
    w.lineEditSilentInterval->setText("30");
}

// Indices the experimenter window sent while the spy lived.
QList<int> indices(const QSignalSpy &spy)
{
    QList<int> list;
    for (const QList<QVariant> &args : spy)
        list << args.at(0).toInt();
    return list;
}

QPushButton *answerButton(MainWindow &w, bool correct)
{
    const bool two = (w.liveRun.track.stimPosition == 2) == correct;
    return two ? w.subjectWindow->pushButtonChoice2 : w.subjectWindow->pushButtonChoice3;
}

} // namespace

void GoButtonTest::initTestCase()
{
    TestSupport::failOnConnectWarnings();
    TestSupport::requireAudioSink();
}

// "View", "Go", two trials to the single reversal of a one-reversal run, the result, "Done" and
// Yes: every connection "Go" makes is used once, and the experimenter window comes back.
void GoButtonTest::aWholeRunThroughGo()
{
    MainWindow window;
    window.show();
    shortSounds(window);
    window.lineEditNumReversals->setText("1");
    window.lineEditReversalsToCalc->setText("1");
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    QVERIFY(window.pushButtonGo->isEnabled());
    window.setNextRunSeed(TestSupport::runSeed);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);

    QVERIFY(!window.centralWidget->isEnabled());
    // The buttons' own states, under the disabled panel; "End run" is on.
    QVERIFY(window.pushButtonEndRun->isEnabled());
    QVERIFY(!window.pushButtonGo->isEnabledTo(window.centralWidget));
    QVERIFY(window.pushButtonView->isEnabledTo(window.centralWidget));
    SubjectWindow *listener = window.subjectWindow;
    QVERIFY(listener);
    QCOMPARE(listener->parent(), &window);
    QVERIFY(listener->isWindow());
    QVERIFY(QTest::qWaitForWindowExposed(listener));
    // The panel of its parent is off, yet the listener's window is usable.
    QVERIFY(listener->isEnabled());
    QVERIFY(listener->pushButtonIAmReady->isEnabled());

    QSignalSpy playing(&window, SIGNAL(soundPlaying(int)));
    QTest::mouseClick(listener->pushButtonIAmReady, Qt::LeftButton);
    QCOMPARE(window.liveRun.track.trialCount, 1);   // one connection, one trial
    // The interval timer runs, or (pressed before the output was heard at all, with a period
    // shorter than what the output is first filled with) the timer that holds the lights back for
    // a trial that starts later.
    QVERIFY(window.sequence->intervalTimer->isActive() || window.sequence->sequenceStartTimer->isActive());

    TestSupport::runEventLoopUntil([&]() { return indices(playing) == (QList<int>{1, 2, 3, 4, LastSoundHeard}); }, 5000);
    QCOMPARE(indices(playing), (QList<int>{1, 2, 3, 4, LastSoundHeard}));
    QVERIFY(listener->isEnabled());
    QCOMPARE(listener->pushButtonChoice1->styleSheet(), SubjectWindow::stylePlayedOuter);
    QCOMPARE(listener->pushButtonChoice2->styleSheet(), SubjectWindow::styleAnswerPhase);
    QTest::mouseClick(answerButton(window, true), Qt::LeftButton);
    QCOMPARE(window.liveRun.track.trials.size(), 1);
    TestSupport::runEventLoopUntil([&]() { return indices(playing).count(LastSoundHeard) == 2; }, 5000);
    QCOMPARE(indices(playing).count(LastSoundHeard), 2);

    // A wrong answer after a right one is the one reversal: the run ends and shows its result.
    QTest::mouseClick(answerButton(window, false), Qt::LeftButton);
    QCOMPARE(window.liveRun.track.trials.size(), 2);
    QVERIFY(!window.sequence->intervalTimer->isActive());
    QVERIFY(listener->labelThreshold->isVisible());
    QVERIFY(listener->labelThreshold->text().startsWith("Modulation Threshold = "));
    QVERIFY(listener->labelThreshold->text().contains(" %,   Reaction Time = "));
    QVERIFY(listener->pushButtonDone->isVisible());
    QVERIFY(listener->isEnabled());
    QVERIFY(!window.centralWidget->isEnabled());

    TestSupport::ModalAnswerer answerer;
    QTest::mouseClick(listener->pushButtonDone, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), 0);   // the listener is asked nothing
    QVERIFY(!listener->isVisible());
    QVERIFY(window.centralWidget->isEnabled());
    QVERIFY(window.pushButtonView->isEnabled());
    QVERIFY(!window.pushButtonGo->isEnabled());
    QTest::qWait(3 * periodMs);
    QCOMPARE(indices(playing).count(), 10);   // nothing more was played
}

void GoButtonTest::refusedPanelGivesTheWindowBack()
{
    MainWindow window;
    window.show();
    QTest::mouseClick(window.pushButtonView, Qt::LeftButton);
    window.lineEditNumReversals->setText("0");

    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Ok);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen.first().title, QString("Warning"));
    QVERIFY(!window.subjectWindow);
    QVERIFY(window.centralWidget->isEnabled());
    QVERIFY(window.pushButtonGo->isEnabled());
    QVERIFY(window.pushButtonView->isEnabled());

    // Corrected, "Go" starts the run.
    window.lineEditNumReversals->setText("14");
    window.setNextRunSeed(TestSupport::runSeed);
    QTest::mouseClick(window.pushButtonGo, Qt::LeftButton);
    QVERIFY(window.subjectWindow);
    QVERIFY(!window.centralWidget->isEnabled());
}

void GoButtonTest::closingMidTrial_data()
{
    QTest::addColumn<int>("closeAt");   // the interval whose start the close follows
    QTest::addColumn<int>("answer");

    QTest::newRow("interval 1, Yes") << 1 << int(QMessageBox::Yes);
    QTest::newRow("interval 4, Yes") << 4 << int(QMessageBox::Yes);
    QTest::newRow("interval 2, No") << 2 << int(QMessageBox::No);
}

// Closing the listener's window in the middle of a trial asks the experimenter: Yes ends the run
// there, the sequence stopping at once (nothing more plays, no answer phase), and the experimenter
// window comes back. Refused, the trial plays on to its answer phase.
void GoButtonTest::closingMidTrial()
{
    QFETCH(int, closeAt);
    QFETCH(int, answer);

    MainWindow window;
    window.show();
    shortSounds(window);
    window.pushButtonView->click();
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    QSignalSpy playing(&window, SIGNAL(soundPlaying(int)));
    QSignalSpy closed(listener, SIGNAL(subjectWindowClosed()));
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices(playing).contains(closeAt); }, 5000));

    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::StandardButton(answer));
    listener->close();
    // Asked in the experimenter window, not the listener's; no trial was answered: no save dialog.
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(answerer.seen[0].text.startsWith("The listener's window was asked to close."));
    const bool yes = answer == QMessageBox::Yes;
    QCOMPARE(closed.count(), 0);   // the run ended by the experimenter's word, the window hidden
    QCOMPARE(listener->isVisible(), !yes);
    QCOMPARE(window.centralWidget->isEnabled(), yes);
    QVERIFY(!window.pushButtonGo->isEnabled());

    if (yes) {
        const QList<int> before = indices(playing);
        // The lights so far, in order, from the one the close waited for: on a busy machine the
        // close may come an interval or more later, and the last (short) sound may have ended while
        // the question was up. Nothing may light after it.
        const QList<int> whole{1, 2, 3, 4, LastSoundHeard};
        QVERIFY2(before.size() >= closeAt && before == whole.mid(0, before.size()),
                 qPrintable(QString("lights before the close: %1").arg(before.size())));
        QVERIFY(!window.sequence->intervalTimer->isActive());
        QVERIFY(!window.sequence->runOutput());
        QTest::qWait(3 * periodMs);
        QCOMPARE(indices(playing), before);
        // Every output stopped and released within 400 ms of the close.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<PulseOutput *>().isEmpty(), 400 - 3 * periodMs);
    } else {
        TestSupport::runEventLoopUntil([&]() { return indices(playing) == (QList<int>{1, 2, 3, 4, LastSoundHeard}); }, 5000);
        QCOMPARE(indices(playing), (QList<int>{1, 2, 3, 4, LastSoundHeard}));
    }
    QCOMPARE(window.liveRun.track.trialCount, 1);
    QCOMPARE(window.liveRun.track.trials.size(), 0);
}

// The experimenter starts the next run right after closing the listener's window in the middle of a
// trial: nothing of the closed run reaches the new one (an end of the old sequence would light the
// new window's answer buttons before any sound of the new trial).
void GoButtonTest::aNewRunRightAfterClosing()
{
    MainWindow window;
    window.show();
    shortSounds(window);
    window.pushButtonView->click();
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    QPointer<SubjectWindow> first = window.subjectWindow;
    QSignalSpy playing(&window, SIGNAL(soundPlaying(int)));
    first->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices(playing).contains(4); }, 5000));

    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Yes);
    first->close();
    window.pushButtonView->click();
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    SubjectWindow *second = window.subjectWindow;
    // The earlier window is gone with its connections; only the new one answers.
    QVERIFY(!first);
    QVERIFY(second);
    QSignalSpy responded(second, SIGNAL(subjectResponded(int)));
    const int before = playing.size();
    second->pushButtonIAmReady->click();
    TestSupport::runEventLoopUntil([&]() { return indices(playing).mid(before).count(LastSoundHeard) == 1; }, 5000);
    QCOMPARE(indices(playing).mid(before).count(LastSoundHeard), 1);
    QCOMPARE(indices(playing).mid(before), (QList<int>{1, 2, 3, 4, LastSoundHeard}));
    QVERIFY(second->pushButtonChoice2->isEnabled());

    QCOMPARE(window.findChildren<SubjectWindow *>(), QList<SubjectWindow *>{second});
    second->pushButtonChoice3->click();
    QCOMPARE(window.liveRun.track.trials.size(), 1);
    QCOMPARE(window.liveRun.track.trials.first().response, 3);
}

void GoButtonTest::soundsAtGo_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("madeAgain");

    QTest::newRow("unchanged panel") << "" << "" << false;
    QTest::newRow("sampling rate") << "rate" << "20000" << true;
    QTest::newRow("standard duration") << "durationStd" << "300" << true;
    QTest::newRow("deviant duration") << "durationDev" << "800" << true;
    QTest::newRow("modulation frequency") << "modFreq" << "20" << true;
    QTest::newRow("deviant depth, reset unticked") << "modDepthDev" << "30" << true;
    QTest::newRow("subject code") << "subCode" << "P7" << false;
}

// "Go" plays the sounds of the last "View" unless the panel now describes other sounds: then both
// are made again (and the charts show them), so a run never mixes sounds made at two rates, plays a
// sound of another length than its panel says, or records a value its first deviant did not have.
void GoButtonTest::soundsAtGo()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, madeAgain);

    MainWindow window;
    window.show();
    window.comboBoxSoundType->setCurrentIndex(0);   // a sinusoid, so a synthesis can be repeated exactly
    window.pushButtonView->click();
    const QVector<double> viewedStd = window.soundSet->soundStd;
    const QVector<double> viewedDev = window.soundSet->soundDev;
    const QHash<QString, QLineEdit *> fields{{"rate", window.lineEditSamplingRate},
                                             {"durationStd", window.lineEditDurationStd},
                                             {"durationDev", window.lineEditDurationDev},
                                             {"modFreq", window.lineEditModFreqDev},
                                             {"modDepthDev", window.lineEditModDepthDev},
                                             {"subCode", window.lineEditSubCode}};
    if (field == "modDepthDev")
        window.checkBoxResetMdFd->setChecked(false);
    if (!field.isEmpty())
        fields.value(field)->setText(text);
    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    // Sounds at a rate other than the device's play once the conversion is confirmed.
    if (field == "rate")
        answerer->answerBox(QMessageBox::Yes);
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    TestSupport::releaseAnswerer(answerer);
    QVERIFY(window.subjectWindow);

    if (!madeAgain) {
        QCOMPARE(window.soundSet->soundStd, viewedStd);
        QCOMPARE(window.soundSet->soundDev, viewedDev);
        return;
    }
    QCOMPARE(window.soundSet->soundSamplingRate, window.params.samplingRate);
    QCOMPARE(window.soundSet->soundStd.size(), window.params.nSamples[0]);
    QCOMPARE(window.soundSet->soundDev.size(), window.params.nSamples[1]);
    QVERIFY(window.soundSet->soundStd != viewedStd || window.soundSet->soundDev != viewedDev);
    // The deviant played first is the one the record describes: the same as a fresh synthesis.
    const QVector<double> played = window.soundSet->soundDev;
    window.liveRun.track.trialCount = 1;
    window.synthesizeSounds();
    QCOMPARE(window.soundSet->soundDev, played);
    // The charts show the sounds that will be played.
    QByteArray unlike = TestSupport::unlikeTheSamples(window.soundCharts->seriesWaveformStd->pointsVector(), window.soundSet->timeAxis,
                                                      window.soundSet->soundStd, window.params.nDisplaySamples[0]);
    QVERIFY2(unlike.isEmpty(), unlike);
    unlike = TestSupport::unlikeTheSamples(window.soundCharts->seriesWaveformDev->pointsVector(), window.soundSet->timeAxis,
                                           window.soundSet->soundDev, window.params.nDisplaySamples[1]);
    QVERIFY2(unlike.isEmpty(), unlike);
}

void GoButtonTest::rateBoxAtGo_data()
{
    QTest::addColumn<int>("soundType");
    // Hz, typed into the panel. The test sink runs at 40000 Hz; a stream at 48000 Hz would switch it
    // to that rate (the server's alternate rate), so the faster rate here is 44100 Hz.
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("answer");       // the button pressed in the box; NoButton: no box comes
    QTest::addColumn<QString>("title");    // the box's
    QTest::addColumn<QString>("says");     // a part of its text
    QTest::addColumn<int>("played");       // Hz the run's stream plays at; 0: no run

    const int noise = NoiseCarrier;
    const int sinusoid = SinusoidCarrier;
    const QString conversion = "noise loses level and its band from about half the lower rate (16000 Hz) up";
    const QString noiseRefused = "Sampling rate: at most the rate the sound device runs at (40000 Hz) with a "
                                 "noise carrier, which is white up to half the sampling rate; now 44100";
    QTest::newRow("at the device's rate: no box") << noise << "40000" << int(QMessageBox::NoButton) << "" << ""
                                                  << 40000;
    QTest::newRow("slower, played converted")
        << noise << "32000" << int(QMessageBox::Yes) << "Sampling rate" << conversion << 32000;
    QTest::newRow("slower, cancelled") << noise << "32000" << int(QMessageBox::Cancel) << "Sampling rate"
                                       << "no longer begin and end on exact zeros" << 0;
    QTest::newRow("slower, the device's rate")
        << noise << "32000" << int(QMessageBox::Apply) << "Sampling rate" << "\"Use the device's rate\" makes its "
                                                                             "sounds at 40000 Hz" << 40000;
    QTest::newRow("noise faster than the device: refused")
        << noise << "44100" << int(QMessageBox::Cancel) << "Warning" << noiseRefused << 0;
    QTest::newRow("noise faster than the device, the device's rate")
        << noise << "44100" << int(QMessageBox::Apply) << "Warning" << noiseRefused << 40000;
    QTest::newRow("a sinusoid faster than the device, played converted")
        << sinusoid << "44100" << int(QMessageBox::Yes) << "Sampling rate"
        << "runs at 40000 Hz, and the sounds are made at 44100 Hz" << 44100;
}

// A panel rate other than the device's: Go asks whether the server may convert the sounds (or,
// for noise above the device's rate, refuses it), and the run starts only as the box's answer says:
// converted at the panel's rate, at the device's rate, or not at all. The parameters file says
// which.
void GoButtonTest::rateBoxAtGo()
{
    QFETCH(int, soundType);
    QFETCH(QString, rate);
    QFETCH(int, answer);
    QFETCH(QString, title);
    QFETCH(QString, says);
    QFETCH(int, played);

    MainWindow window;
    window.show();
    QCOMPARE(window.lineEditSamplingRate->text(), QString("40000"));
    window.comboBoxSoundType->setCurrentIndex(soundType);
    shortSounds(window);
    window.lineEditSamplingRate->setText(rate);
    window.pushButtonView->click();
    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    if (answer != QMessageBox::NoButton)
        answerer->answerBox(QMessageBox::StandardButton(answer));
    window.pushButtonGo->click();
    QCOMPARE(answerer->seen.size(), answer == QMessageBox::NoButton ? 0 : 1);
    if (answer != QMessageBox::NoButton) {
        QCOMPARE(answerer->seen[0].title, title);
        QVERIFY2(answerer->seen[0].text.contains(says), qPrintable(answerer->seen[0].text));
    }
    TestSupport::releaseAnswerer(answerer);

    if (played == 0) {
        QVERIFY(!window.subjectWindow);
        QVERIFY(!window.sequence->runOutput());
        QVERIFY(!window.liveRun.inProgress);
        QVERIFY(window.pushButtonGo->isEnabled());
        QVERIFY(window.centralWidget->isEnabled());
        QCOMPARE(window.lineEditSamplingRate->text(), rate);
        return;
    }
    QVERIFY(window.subjectWindow);
    QVERIFY(window.liveRun.inProgress);
    QCOMPARE(window.sequence->playbackRate, played);
    QCOMPARE(window.lineEditSamplingRate->text(), QString::number(played));
    QCOMPARE(window.params.samplingRate, double(played));
    QCOMPARE(window.soundSet->soundSamplingRate, double(played));
    QCOMPARE(window.soundSet->soundStd.size(), played / 20);   // 50 ms
    const QJsonObject start = window.currentRunRecord().start;
    QCOMPARE(start.value("output_sampling_rate_hz").toInt(), played);
    QCOMPARE(start.value("device_sampling_rate_hz").toInt(), 40000);
    QCOMPARE(start.value("converted").toBool(), played != 40000);
    QVERIFY(start.value("converted").isBool());
    window.abandonSequence();
}

void GoButtonTest::panelFollowsTheDevice_data()
{
    QTest::addColumn<QString>("how");        // what the experimenter did to the rate before the device changed
    QTest::addColumn<QString>("followed");   // the panel's rate at View on the 48000 Hz device

    QTest::newRow("nothing: the device's rate") << "" << "48000";
    QTest::newRow("typed") << "typed" << "44100";
    QTest::newRow("loaded from a settings file") << "loaded" << "40000";
}

// The panel's rate is the device's, at start-up and when the device changes, until the experimenter
// types or loads one: that rate is kept, and Go then asks about the conversion.
void GoButtonTest::panelFollowsTheDevice()
{
    QFETCH(QString, how);
    QFETCH(QString, followed);

    QTemporaryDir dir;
    MainWindow window;
    window.show();
    QCOMPARE(window.lineEditSamplingRate->text(), QString("40000"));
    shortSounds(window);
    if (how == "typed") {
        window.lineEditSamplingRate->setText("44100");
    } else if (how == "loaded") {
        const QString path = dir.filePath("settings.json");
        QVERIFY(window.saveSettings(path));
        QVERIFY(window.loadSettings(path));
    }
    TestSupport::ExtraSink sink("pelmora_rate_sink", 48000);
    QVERIFY(sink.loaded());
    window.pushButtonView->click();
    QCOMPARE(window.lineEditSamplingRate->text(), followed);
    QCOMPARE(window.params.samplingRate, followed.toDouble());

    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    if (followed != "48000")
        answerer->answerBox(QMessageBox::Cancel);
    window.pushButtonGo->click();
    TestSupport::releaseAnswerer(answerer);
    QCOMPARE(bool(window.subjectWindow), followed == "48000");
    QCOMPARE(window.sequence->outputDevice.name, QString("pelmora_rate_sink"));
    if (window.subjectWindow) {
        QCOMPARE(window.sequence->playbackRate, 48000);
        QCOMPARE(window.currentRunRecord().start.value("converted").toBool(), false);
    }
    window.abandonSequence();
}

PELMORA_TEST_MAIN(GoButtonTest)
#include "tst_gobutton.moc"
