#include "testsupport.h"

#include "audio/pulseoutput.h"
#include "audio/trialstream.h"
#include "experimenter/mainwindow.h"
#include "experimenter/statustext.h"
#include "procedure/journal.h"
#include "procedure/journalfile.h"
#include "procedure/parametersfile.h"
#include "procedure/runrecord.h"
#include "subject/listenerprotocol.h"
#include "subject/subjectwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

using ListenerProtocol::LastSoundHeard;
using ListenerProtocol::SoundFailed;

// The sound server as a lab meets it: gone in the middle of a trial and back much later, not yet
// running when the program starts, lost in the last milliseconds of a trial, and a device that runs
// slower than the sounds. Each test runs its own private server, reached through PULSE_SERVER, and
// kills and starts it by its PID; no new program start is needed for the sound to come back.
class SoundServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void backSecondsAfterAKillMidTrial();
    void startedAfterTheProgram();
    void lostInTheLastMillisecondsOfATrial();
    void deviceSlowerThanTheSounds();
    void setAsideAndContinuedAtTheNextStart();
    void streamMovedMidTrial_data();
    void streamMovedMidTrial();
    void deviceSuspendedMidTrial();
    void noContinueLaterFromAJournalThatFailed();

private:
    void useServer(int rate = 40000);   // starts the private server and points the program at it
    void killServer();
    QString pactl(const QStringList &arguments);   // its output; fails the test when it fails
    QTemporaryDir *folder = nullptr;
    qint64 pid = 0;             // the server running now, 0 when none
    QList<qint64> started;      // every server started by the test function
};

namespace {

// What the program reported through soundPlaying, in order.
class Indices : public QObject
{
    Q_OBJECT
public:
    explicit Indices(MainWindow *window) { connect(window, SIGNAL(soundPlaying(int)), this, SLOT(soundPlaying(int))); }
    QList<int> seen;
    std::function<void(int)> onIndex;
    int count(int index) const { return seen.count(index); }
public slots:
    void soundPlaying(int index)
    {
        seen << index;
        if (onIndex)
            onIndex(index);
    }
};

// Short sounds: 50 ms, 100 ms apart (a trial of 500 ms).
void setUpPanel(MainWindow &window)
{
    TestSupport::fillPanel(window, {"DurationStd=50", "DurationDev=50", "SilentInterval=100"});
    window.pushButtonView->click();
}

// A sinusoid of 10 kHz in 50 ms sounds, 100 ms apart: a device at 16 kHz cannot carry it.
void setUpTonePanel(MainWindow &window)
{
    window.comboBoxSoundType->setCurrentIndex(0);
    TestSupport::fillPanel(window, {"CarrierFreqStd=10000", "DurationStd=50", "DurationDev=50",
                                    "SilentInterval=100"});
    window.pushButtonView->click();
}

QJsonObject device(const QString &name, int rate)
{
    return QJsonObject{{"name", name}, {"sampling_rate_hz", rate}};
}

} // namespace

void SoundServerTest::initTestCase()
{
    TestSupport::failOnConnectWarnings();
    // Its servers are its own; the test command's must be there all the same, as for every sound test.
    TestSupport::requireAudioSink();
}

void SoundServerTest::init()
{
    folder = new QTemporaryDir;
    QVERIFY(folder->isValid());
    // Every connection the program makes goes to this test's server (running or not).
    const QProcessEnvironment env = TestSupport::privateServerEnvironment(folder->path());
    qputenv("PULSE_SERVER", env.value("PULSE_SERVER").toUtf8());
}

void SoundServerTest::cleanup()
{
    // Every server the test started, whatever became of it.
    for (qint64 server : started)
        TestSupport::stopPrivateServer(folder->path(), server, SIGKILL);
    started.clear();
    pid = 0;
    delete folder;
    folder = nullptr;
}

void SoundServerTest::useServer(int rate)
{
    pid = TestSupport::startPrivateServer(folder->path(), rate);
    if (pid > 0)
        started << pid;
    QVERIFY2(pid > 0, "the private audio server did not start");
}

void SoundServerTest::killServer()
{
    TestSupport::stopPrivateServer(folder->path(), pid, SIGKILL);
    pid = 0;
}

QString SoundServerTest::pactl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(TestSupport::privateServerEnvironment(folder->path()));
    process.start("pactl", arguments);
    const bool done = process.waitForFinished(10000) && process.exitCode() == 0;
    if (!done)
        QTest::qFail(qPrintable("pactl " + arguments.join(' ') + " failed: " + process.readAllStandardError()),
                     __FILE__, __LINE__);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// How long a server stays away in these tests: longer than the about 3 s after which Qt's own
// PulseAudio backend never tries again, so only an output that connects afresh passes.
const int awayMs = 4000;

// Killed while interval 2 of trial 2 plays and started again 4 s later: Retry before that says the
// sound still does not work; Retry after it plays the same trial to its end, and only answered
// trials are scored.
void SoundServerTest::backSecondsAfterAKillMidTrial()
{
    useServer();
    MainWindow window;
    window.show();
    setUpPanel(window);
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    QVERIFY(listener);
    Indices indices(&window);
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices.count(LastSoundHeard) == 1; }, 10000));
    listener->pushButtonChoice2->click();
    bool killed = false;
    indices.onIndex = [&](int index) {
        if (index == 2 && !killed) {
            killed = true;
            killServer();
        }
    };

    QElapsedTimer sinceKill;
    TestSupport::ModalAnswerer answerer;
    answerer.answerBoxAfter(QMessageBox::Retry, 0, [&]() { sinceKill.start(); });   // the server is still gone
    // Back after a while, on the same socket.
    answerer.answerBoxAfter(QMessageBox::Retry, awayMs, [&]() { useServer(); });
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices.count(LastSoundHeard) == 2 || !window.liveRun.inProgress; }, 40000));
    QStringList texts;
    for (const TestSupport::ModalAnswerer::Seen &box : answerer.seen)
        texts << box.text;
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[0].startsWith("The sound of trial 2 did not play in full"), qPrintable(texts[0]));
    QVERIFY2(texts[1].contains("the sound still does not work"), qPrintable(texts[1]));
    QVERIFY(sinceKill.elapsed() >= awayMs);
    QCOMPARE(indices.seen.mid(indices.seen.lastIndexOf(SoundFailed) + 1), (QList<int>{1, 2, 3, 4, LastSoundHeard}));
    QCOMPARE(window.liveRun.track.trials.size(), 1);
    (window.liveRun.track.stimPosition == 2 ? listener->pushButtonChoice2 : listener->pushButtonChoice3)->click();
    QCOMPARE(window.liveRun.track.trials.size(), 2);
    QVERIFY(window.liveRun.track.trials[1].correct);
    window.abandonSequence();
}

// No server when the program starts: the panel keeps its default rate, and Go is refused with the
// reason. The server (its device at 32000 Hz) started 1 s later: Go takes the device's rate, and the
// trial plays to its end. (Qt's own backend, which connects once per program start, never would,
// however long the wait.)
void SoundServerTest::startedAfterTheProgram()
{
    MainWindow window;
    window.show();
    QCOMPARE(window.lineEditSamplingRate->text(), QString("40000"));
    setUpPanel(window);
    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    answerer->answerBox(QMessageBox::Ok);
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    QCOMPARE(answerer->seen.size(), 1);
    QVERIFY2(answerer->seen[0].text.startsWith("No audio output was found"), qPrintable(answerer->seen[0].text));
    QVERIFY(!window.subjectWindow);
    QVERIFY(window.pushButtonGo->isEnabled());
    TestSupport::releaseAnswerer(answerer);

    TestSupport::runEventLoopUntil([]() { return false; }, 1000);
    useServer(32000);
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    QVERIFY(window.subjectWindow);
    QVERIFY(window.liveRun.inProgress);
    QCOMPARE(window.lineEditSamplingRate->text(), QString("32000"));
    QCOMPARE(window.sequence->playbackRate, 32000);
    Indices indices(&window);
    window.subjectWindow->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices.count(LastSoundHeard) == 1 || indices.count(SoundFailed) > 0; }, 10000));
    QCOMPARE(indices.seen, (QList<int>{1, 2, 3, 4, LastSoundHeard}));
    window.abandonSequence();
}

// The server killed 30 ms before the last sample of interval 4 is heard: the samples it held were
// never played, so the trial is a failure (not scored, no answer buttons), like any other.
void SoundServerTest::lostInTheLastMillisecondsOfATrial()
{
    useServer();
    MainWindow window;
    window.show();
    setUpPanel(window);
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    Indices indices(&window);
    QTimer kill;
    kill.setSingleShot(true);
    kill.setTimerType(Qt::PreciseTimer);
    connect(&kill, &QTimer::timeout, [&]() { killServer(); });
    indices.onIndex = [&](int index) {
        if (index == 4) {
            const qint64 left = (window.sequence->trialHeardNs.value(4) - TrialStream::nowNs()) / 1'000'000 - 30;
            kill.start(int(qMax<qint64>(0, left)));
        }
    };
    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    answerer->answerBox(QMessageBox::Abort);
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return !window.liveRun.inProgress; }, 10000));
    QCOMPARE(indices.seen.mid(0, 5), (QList<int>{1, 2, 3, 4, SoundFailed}));
    QCOMPARE(indices.count(LastSoundHeard), 0);
    QCOMPARE(window.liveRun.track.trials.size(), 0);
    QVERIFY(answerer->seen.value(0).text.startsWith("The sound of trial 1 did not play in full"));
    TestSupport::releaseAnswerer(answerer);
}

// A device at 16 kHz (a headset profile): the panel starts at its rate. Under a panel set to 40 kHz
// a 10 kHz carrier would be lost on the way, so Go refuses it; a 1 kHz carrier plays once the
// conversion is confirmed, the window says that the device's rate differs, and the run's record
// keeps both rates.
void SoundServerTest::deviceSlowerThanTheSounds()
{
    useServer(16000);
    MainWindow window;
    window.show();
    QCOMPARE(window.lineEditSamplingRate->text(), QString("16000"));
    window.comboBoxSoundType->setCurrentIndex(0);   // sinusoid
    TestSupport::fillPanel(window, {"SamplingRate=40000", "CarrierFreqStd=10000", "DurationStd=100",
                                    "DurationDev=100", "SilentInterval=200"});
    window.pushButtonView->click();
    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    answerer->answerBox(QMessageBox::Ok);
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    QCOMPARE(answerer->seen.size(), 1);
    const QString text = answerer->seen[0].text;
    QVERIFY2(text.contains("runs at 16000 Hz, below the sampling rate of 40000 Hz"), qPrintable(text));
    QVERIFY2(text.contains("Carrier frequency (Hz) + Modulation frequency (Hz), Standard: less than half the rate "
                           "the sound device runs at (8000 Hz of 16000 Hz) together; now 10040"),
             qPrintable(text));
    QVERIFY(!window.subjectWindow);
    QVERIFY(!window.sequence->runOutput());
    TestSupport::releaseAnswerer(answerer);

    TestSupport::fillPanel(window, {"CarrierFreqStd=1000"});
    window.pushButtonView->click();
    answerer = new TestSupport::ModalAnswerer;
    answerer->answerBox(QMessageBox::Yes);
    window.setNextRunSeed(TestSupport::runSeed);
    window.pushButtonGo->click();
    QCOMPARE(answerer->seen.value(0).title, QString("Sampling rate"));
    TestSupport::releaseAnswerer(answerer);
    QVERIFY(window.subjectWindow);
    QVERIFY2(window.statusMessage->text().contains("runs at 16000 Hz; the sounds, made at 40000 Hz"),
             qPrintable(window.statusMessage->text()));
    const QJsonObject start = window.currentRunRecord().start;
    QCOMPARE(start.value("output_sampling_rate_hz").toInt(), 40000);
    QCOMPARE(start.value("device_sampling_rate_hz").toInt(), 16000);
    QCOMPARE(start.value("converted").toBool(), true);
    QCOMPARE(start.value("output_device").toString(), QString("pelmora_private_sink"));
    window.abandonSequence();
}

// For a sound that would only come back with a new program start: "Continue later" ends the run
// without a save, its journal kept; the next start continues it from the trial that failed, with
// the same deviant interval and value.
void SoundServerTest::setAsideAndContinuedAtTheNextStart()
{
    TestSupport::DataHome home;
    useServer();
    int failedPosition = 0;
    double failedValue = 0.0;
    {
        MainWindow window;
        window.show();
        window.checkBoxSaveData->setChecked(true);
        setUpPanel(window);
        window.setNextRunSeed(TestSupport::runSeed);
        window.pushButtonGo->click();
        SubjectWindow *listener = window.subjectWindow;
        Indices indices(&window);
        listener->pushButtonIAmReady->click();
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices.count(LastSoundHeard) == 1; }, 10000));
        listener->pushButtonChoice2->click();
        indices.onIndex = [&](int index) {
            if (index == 2 && pid) {
                failedPosition = window.liveRun.track.stimPosition;
                failedValue = window.params.modDepth[1];
                killServer();
            }
        };
        TestSupport::ModalAnswerer answerer;
        answerer.answerBox(QMessageBox::Ignore);   // "Continue later"
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return !window.liveRun.inProgress; }, 10000));
        QVERIFY2(answerer.seen.value(0).text.contains("Continue later: end the run here without saving"),
                 qPrintable(answerer.seen.value(0).text));
        QCOMPARE(answerer.unexpected, 0);
        QVERIFY(window.centralWidget->isEnabled());
        QVERIFY(!listener->isVisible());
        QCOMPARE(JournalFile::existing().size(), 1);
    }
    QCOMPARE(JournalFile::existing().size(), 1);

    useServer();
    MainWindow next;
    next.show();
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Retry);   // "Continue"
    next.offerUnfinishedRuns();
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY(next.liveRun.inProgress);
    QCOMPARE(next.liveRun.track.trials.size(), 1);
    QCOMPARE(next.params.modDepth[1], failedValue);
    Indices indices(&next);
    next.subjectWindow->pushButtonIAmReady->click();
    QCOMPARE(next.liveRun.track.stimPosition, failedPosition);
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices.count(LastSoundHeard) == 1 || indices.count(SoundFailed) > 0; }, 10000));
    QCOMPARE(indices.seen, (QList<int>{1, 2, 3, 4, LastSoundHeard}));
    next.abandonSequence();
}

void SoundServerTest::streamMovedMidTrial_data()
{
    QTest::addColumn<int>("rate");             // Hz, the second device's
    QTest::addColumn<bool>("playsThere");      // the sounds pass the rate check there
    QTest::addColumn<bool>("betweenTrials");   // moved before trial 2 instead of in its interval 2
    QTest::newRow("to a device at the same rate") << 40000 << true << false;
    QTest::newRow("to a 16 kHz device") << 16000 << false << false;
    QTest::newRow("between trials") << 40000 << true << true;
}

// The server moves the run's stream to another device (made the default, as a headset plugged in
// is) while interval 2 of trial 2 plays, or before trial 2 starts: that trial is not scored, its entry in failed_trials and
// the box name the new device and its rate. Retry plays there once the rate check of Go lets it:
// the trial then plays and is scored; a device too slow for the sounds is refused, and the run,
// set aside, is saved from its journal at the next start. The parameters file lists both devices.
void SoundServerTest::streamMovedMidTrial()
{
    QFETCH(int, rate);
    QFETCH(bool, playsThere);
    QFETCH(bool, betweenTrials);
    TestSupport::DataHome home;
    useServer();
    const QString first = "pelmora_private_sink";
    const QString second = "pelmora_second_sink";
    const QString module = pactl({"load-module", "module-null-sink", "sink_name=" + second,
                                  "rate=" + QString::number(rate), "channels=2", "format=float32le", "norewinds=1"});
    QVERIFY(!module.isEmpty());
    const QString saved = folder->path() + "/moved.txt";
    {
        MainWindow window;
        window.show();
        window.checkBoxSaveData->setChecked(true);
        setUpTonePanel(window);
        window.pushButtonGo->click();
        SubjectWindow *listener = window.subjectWindow;
        QVERIFY(listener);
        Indices indices(&window);
        listener->pushButtonIAmReady->click();
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices.count(LastSoundHeard) == 1; }, 10000));
        const auto move = [&]() {
            const QString input = pactl({"list", "short", "sink-inputs"}).section('\t', 0, 0);
            pactl({"move-sink-input", input, second});
            pactl({"set-default-sink", second});
        };
        if (betweenTrials) {
            move();
            // The server's word reaches the program while the listener answers.
            QTest::qWait(200);
        }
        listener->pushButtonChoice2->click();
        const double failedValue = window.params.modDepth[1];
        bool moved = betweenTrials;
        indices.onIndex = [&](int index) {
            if (index == 2 && !moved) {
                moved = true;
                move();
            }
        };
        TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
        answerer->answerBox(QMessageBox::Retry);
        if (!playsThere) {
            answerer->answerBox(QMessageBox::Ok);       // the rate check's refusal
            answerer->answerBox(QMessageBox::Ignore);   // "Continue later"
        }
        QVERIFY(TestSupport::runEventLoopUntil(
            [&]() { return indices.count(SoundFailed) == 1 && (indices.count(LastSoundHeard) == 2 || !window.liveRun.inProgress); }, 20000));
        const QString change = QString("moved the output to another device, %1 at %2 Hz").arg(second).arg(rate);
        QVERIFY2(answerer->seen.value(0).text.startsWith("The sound of trial 2 did not play in full"),
                 qPrintable(answerer->seen.value(0).text));
        QVERIFY2(answerer->seen.value(0).text.contains(change), qPrintable(answerer->seen.value(0).text));
        // Moved before it, the trial plays nothing on the new device before the box.
        if (betweenTrials)
            QCOMPARE(indices.seen.mid(indices.seen.indexOf(LastSoundHeard) + 1, 1), QList<int>{SoundFailed});
        QCOMPARE(window.liveRun.track.trials.size(), 1);
        QCOMPARE(window.liveRun.track.failures.size(), 1);
        QCOMPARE(window.liveRun.track.failures[0].device.name, second);
        QCOMPARE(window.liveRun.track.failures[0].device.samplingRate, rate);
        if (playsThere) {
            // Played again on the new device, at the same tested value, and scored.
            QCOMPARE(indices.seen.mid(indices.seen.lastIndexOf(SoundFailed) + 1), (QList<int>{1, 2, 3, 4, LastSoundHeard}));
            QCOMPARE(window.params.modDepth[1], failedValue);
            (window.liveRun.track.stimPosition == 2 ? listener->pushButtonChoice2 : listener->pushButtonChoice3)->click();
            QCOMPARE(window.liveRun.track.trials.size(), 2);
            answerer->answerBox(QMessageBox::Yes);   // "End run"
            answerer->answerSave(saved);
            window.pushButtonEndRun->click();
        } else {
            QVERIFY2(answerer->seen.value(1).text.contains(QString("(%1) runs at 16000 Hz").arg(second)),
                     qPrintable(answerer->seen.value(1).text));
            QVERIFY2(answerer->seen.value(2).text.contains("cannot play these sounds"),
                     qPrintable(answerer->seen.value(2).text));
            QCOMPARE(indices.count(LastSoundHeard), 1);
        }
        TestSupport::releaseAnswerer(answerer);
    }
    if (!playsThere) {
        // Saved from its journal.
        MainWindow next;
        next.show();
        TestSupport::ModalAnswerer answerer;
        answerer.answerBox(QMessageBox::Save);
        answerer.answerSave(saved);
        next.offerUnfinishedRuns();
        QCOMPARE(answerer.unexpected, 0);
    }
    const QJsonObject file = TestSupport::readJson(parametersPath(saved));
    QCOMPARE(file.value("number_of_trials").toInt(), playsThere ? 2 : 1);
    QCOMPARE(file.value("output_device").toString(), first);
    QCOMPARE(file.value("device_sampling_rate_hz").toInt(), 40000);
    QCOMPARE(file.value("output_devices").toArray(), (QJsonArray{device(first, 40000), device(second, rate)}));
    const QJsonArray failed = file.value("failed_trials").toArray();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0].toObject().value("trial").toInt(), 2);
    QCOMPARE(failed[0].toObject().value("output_device").toString(), second);
    QCOMPARE(failed[0].toObject().value("device_sampling_rate_hz").toInt(), rate);
    QCOMPARE(failed[0].toObject().value("outcome").toString(), QString(playsThere ? "played again" : "continued later"));
    pactl({"unload-module", module});
}

// The server suspends the run's device while interval 2 plays: the trial is not scored, and Retry
// while it stays suspended plays nothing and says so.
void SoundServerTest::deviceSuspendedMidTrial()
{
    useServer();
    const QString sink = "pelmora_private_sink";
    MainWindow window;
    window.show();
    setUpPanel(window);
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    QVERIFY(listener);
    Indices indices(&window);
    bool suspended = false;
    indices.onIndex = [&](int index) {
        if (index == 2 && !suspended) {
            suspended = true;
            pactl({"suspend-sink", sink, "1"});
        }
    };
    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    answerer->answerBox(QMessageBox::Retry);
    answerer->answerBox(QMessageBox::Abort);
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return !window.liveRun.inProgress; }, 20000));
    QCOMPARE(indices.seen, (QList<int>{1, 2, SoundFailed}));
    QVERIFY2(answerer->seen.value(0).text.contains("suspended the sound device " + sink + " at 40000 Hz"),
             qPrintable(answerer->seen.value(0).text));
    QVERIFY2(answerer->seen.value(1).text.contains("the sound still does not work: the sound device " + sink +
                                                   " at 40000 Hz is suspended"),
             qPrintable(answerer->seen.value(1).text));
    TestSupport::releaseAnswerer(answerer);
    QCOMPARE(window.liveRun.track.trials.size(), 0);
    const QJsonObject file = QJsonDocument::fromJson(parametersText(window.currentRunRecord(), "run.txt")).object();
    const QJsonArray failed = file.value("failed_trials").toArray();
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed[0].toObject().value("output_device").toString(), sink);
    QCOMPARE(failed[0].toObject().value("outcome").toString(), QString("run ended"));
    pactl({"suspend-sink", sink, "0"});
}

// A journal that could not be written (here: the file-size limit at its size, the same failed write
// as a full disk) lacks the answers after it: the sound-failure box then offers no "Continue later",
// which would leave the run to that journal, and Abort saves every answer.
void SoundServerTest::noContinueLaterFromAJournalThatFailed()
{
    TestSupport::DataHome home;
    QTemporaryDir results;
    useServer();
    MainWindow window;
    window.show();
    window.checkBoxSaveData->setChecked(true);
    window.lineEditFilepath->setText(results.path());
    setUpPanel(window);
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    Indices indices(&window);
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices.count(LastSoundHeard) == 1; }, 10000));
    listener->pushButtonChoice2->click();
    QCOMPARE(JournalFile::existing().size(), 1);

    TestSupport::FileSizeLimit full(QFileInfo(JournalFile::existing().first()).size());
    QVERIFY(full.ok);
    TestSupport::ModalAnswerer answerer;
    answerer.answerBox(QMessageBox::Ok);   // the journal's warning
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return indices.count(LastSoundHeard) == 2; }, 10000));
    listener->pushButtonChoice2->click();   // in memory only
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return answerer.pending() == 0; }, 10000));
    QVERIFY(full.lift());
    QCOMPARE(window.liveRun.track.trials.size(), 2);

    indices.onIndex = [&](int index) {
        if (index == 2 && pid)
            killServer();
    };
    answerer.answerBox(QMessageBox::Abort);
    answerer.answerSave(results.filePath("run.txt"));
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return !window.liveRun.inProgress && answerer.pending() == 0; }, 20000));
    QCOMPARE(answerer.unexpected, 0);
    QVERIFY2(answerer.seen.value(0).text.contains("File too large"), qPrintable(answerer.seen.value(0).text));
    QVERIFY2(answerer.seen.value(1).text.startsWith("The sound of trial 3 did not play in full"),
             qPrintable(answerer.seen.value(1).text));
    QVERIFY2(!answerer.seen.value(1).text.contains("Continue later"), qPrintable(answerer.seen.value(1).text));
    QCOMPARE(TestSupport::readAll(results.filePath("run.txt")).count("\r\n"), 3);
}

PELMORA_TEST_MAIN(SoundServerTest)
#include "tst_soundserver.moc"
