#include "testsupport.h"

#include "audio/pcm.h"
#include "audio/pulseoutput.h"
#include "audio/trialstream.h"
#include "synthesis/soundset.h"
#include "experimenter/mainwindow.h"
#include "procedure/parametersfile.h"
#include "subject/listenerprotocol.h"
#include "subject/subjectwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <cstring>

using ListenerProtocol::LastSoundHeard;
using ListenerProtocol::SoundFailed;

// Trials as the listener hears them, recorded from the audio server's monitor: one stream, every
// sound at its sample, and the failures: no server at Go, the server killed in the middle of a
// trial (the trial is not scored; it is played again once the server is back, or the run ends with
// the scored trials kept), the program ending mid-trial.
class PlaybackTest : public QObject
{
    Q_OBJECT

public:
    PlaybackTest();

private slots:
    void initTestCase();
    void trialsAsHeard();
    void spacingExactToTheSample();
    void soundsKeepTheirPitchAtAnyRate();
    void soundsWithoutSilence_data();
    void soundsWithoutSilence();
    void busyWindow_data();
    void busyWindow();
    void goRefusedWithoutAnyServer();
    void programEndsMidTrial_data();
    void programEndsMidTrial();
    void serverKilledDuringInterval2_data();
    void serverKilledDuringInterval2();
    void boxHoldsTheNextTrialBack();
};

namespace {

// Every warning the program writes, passed on to the test framework as well.
QStringList warnings;
QtMessageHandler nextHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        warnings << message;
    if (nextHandler)
        nextHandler(type, context, message);
}

int countOf(const QString &text)
{
    return warnings.count(text);
}

QVector<float> asFloats(const QByteArray &bytes)
{
    QVector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.constData(), size_t(f.size()) * 4);
    return f;
}

// What the program reported at each soundPlaying, with what it was about to play.
class Observer : public QObject
{
    Q_OBJECT
public:
    struct Event
    {
        int index;
        qint64 atMs;                 // on the monotonic clock of QElapsedTimer
        int stimPosition;
        QVector<float> standard;     // the sounds held at that moment, converted as played
        QVector<float> deviant;
        QVector<QVector<float>> sounds;   // the sound of each interval of the trial, converted as played
        bool timerActive;
        qint64 reactionStartMs;      // -1 when the reaction clock is not running
        // The program's own clock at that moment, to tell which of two moments a failure lies in:
        // when stream sample 0 is heard by it, and how far the light came after its sound by it.
        qint64 clockOffsetNs = 0;
        qint64 lightLateNs = 0;
    };

    explicit Observer(MainWindow *observed) : window(observed)
    {
        connect(window, SIGNAL(soundPlaying(int)), this, SLOT(soundPlaying(int)));
        window->sequence->intervalTimer->installEventFilter(this);
    }

    // The moment each time-out of the interval timer is delivered, before it plays anything.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window->sequence->intervalTimer && event->type() == QEvent::Timer) {
            QElapsedTimer now;
            now.start();
            timeoutsMs << now.msecsSinceReference();
        }
        return false;
    }

    QVector<Event> events;
    QVector<qint64> timeoutsMs;
    qint64 killPid = 0;   // a private server to kill when interval 2 starts
    qint64 killed = 0;
    int stallAt = 0;      // the interval at whose start the GUI thread is kept busy
    int stallMs = 0;

    QList<int> indices() const
    {
        QList<int> list;
        for (const Event &e : events)
            list << e.index;
        return list;
    }
    int ends() const { return indices().count(LastSoundHeard); }

public slots:
    void soundPlaying(int index)
    {
        Event e;
        e.index = index;
        QElapsedTimer now;
        now.start();
        e.atMs = now.msecsSinceReference();
        e.stimPosition = window->liveRun.track.stimPosition;
        e.standard = asFloats(float32LittleEndian(window->soundSet->soundStd, window->soundSet->soundStd.size()));
        e.deviant = asFloats(float32LittleEndian(window->soundSet->soundDev, window->soundSet->soundDev.size()));
        for (const QVector<double> &sound : window->soundSet->trialSounds)
            e.sounds << asFloats(float32LittleEndian(sound, sound.size()));
        e.timerActive = window->sequence->intervalTimer->isActive();
        e.reactionStartMs = window->sequence->reactionTimer->isValid() ? window->sequence->reactionTimer->msecsSinceReference() : -1;
        if (window->sequence->stream())
            e.clockOffsetNs = window->sequence->stream()->heardAtNs(0);
        if (index >= 1 && index <= window->sequence->lightShownNs.size())
            e.lightLateNs = window->sequence->lightShownNs[index - 1] - window->heardNowNs(index - 1);
        events << e;
        if (index == stallAt && stallMs > 0) {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < stallMs) {
            }
            stallMs = 0;
        }
        if (index == 2 && killPid > 0) {
            ::kill(pid_t(killPid), SIGKILL);
            killed = killPid;
            killPid = 0;
        }
    }

private:
    MainWindow *window;
};

// The sounds of a recording, as the test support finds them.
using Run = TestSupport::SoundRun;

QVector<Run> soundsIn(const QVector<float> &recording, int gap)
{
    return TestSupport::soundRunsIn(recording, gap);
}

// Without ramps, so that every sound's first sample is not 0 and its onset is found in the recording.
void setPanel(MainWindow &w, const QString &durationMs, const QString &silenceMs, const QString &rate = "40000")
{
    w.lineEditRamp->setText("0");
    w.lineEditDurationStd->setText(durationMs);
    w.lineEditDurationDev->setText(durationMs);
    w.lineEditSilentInterval->setText(silenceMs);
    w.lineEditSamplingRate->setText(rate);
}

// Go with the tests' seed: the same intervals and noise at every run of the test.
SubjectWindow *viewAndGo(MainWindow &w)
{
    w.pushButtonView->click();
    w.setNextRunSeed(TestSupport::runSeed);
    w.pushButtonGo->click();
    return w.subjectWindow;
}

bool noAudioObjectsLeft(MainWindow &w)
{
    return !w.sequence->runOutput() && !w.sequence->stream() &&
           w.findChildren<PulseOutput *>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

// The samples of one trial as the stream must play them: each sound at round(k x T x rate / 1000).
QVector<float> expectedTrial(const Observer::Event &first, int periodMs, int rate)
{
    QVector<PlacedSound> sounds;
    for (int k = 0; k < 4; ++k) {
        // Running noise: every interval its own token.
        const QVector<float> &sound = first.sounds.size() == 4   ? first.sounds[k]
                                      : k + 1 == first.stimPosition ? first.deviant
                                                                    : first.standard;
        QByteArray pcm(reinterpret_cast<const char *>(sound.constData()), sound.size() * 4);
        sounds.append({intervalOnsetSample(k, periodMs, rate), pcm});
    }
    const qint64 length = sounds[3].onset + sounds[3].pcm.size() / 4;
    QVector<float> trial(static_cast<int>(length));
    mixTrialBlock(reinterpret_cast<uchar *>(trial.data()), 0, length, sounds);
    return trial;
}

// ---- Child processes: a server of their own, and the first warning of a program start ----

const char *scenarioVariable = "PELMORA_PLAYBACK_SCENARIO";

// Lines "key: value" a child process printed.
QHash<QString, QString> reportOf(const QByteArray &output)
{
    QHash<QString, QString> report;
    for (const QByteArray &line : output.split('\n')) {
        const int colon = line.indexOf(": ");
        if (line.startsWith("report ") && colon > 0)
            report.insert(QString::fromUtf8(line.mid(7, colon - 7)), QString::fromUtf8(line.mid(colon + 2)));
    }
    return report;
}

QString joined(const QList<int> &list)
{
    QStringList parts;
    for (int i : list)
        parts << QString::number(i);
    return parts.join(' ');
}

// True when the recording holds the trial bit for bit from sample `start` on.
bool heardAsMade(const QVector<float> &recording, int start, const QVector<float> &trial)
{
    return start >= 0 && start + trial.size() <= recording.size() &&
           std::memcmp(recording.constData() + start, trial.constData(), size_t(trial.size()) * 4) == 0;
}

// Runs in a child process, with a private server of its own.
//   "no server": Go with no server at all must refuse the run.
//   "killed, retry" / "killed, end": trial 1 is answered; the server is killed when interval 2 of
//   trial 2 starts. The experimenter first presses Escape (Retry) at once (the server is still gone), then,
//   for "retry", starts the server again and presses Retry once more; for "end", presses Abort.
int runScenario(const QString &scenario)
{
    warnings.clear();
    nextHandler = qInstallMessageHandler(collectWarnings);
    QTextStream out(stdout);
    const qint64 killPid = qEnvironmentVariable("PELMORA_KILL_PID").toLongLong();
    const QString folder = qEnvironmentVariable("PELMORA_SERVER_FOLDER");
    const QString results = qEnvironmentVariable("PELMORA_RESULTS_FILE");
    {
        MainWindow window;
        window.show();
        setPanel(window, "50", "50");
        window.checkBoxSaveData->setChecked(true);

        if (scenario == "no server") {
            TestSupport::ModalAnswerer answerer;
            answerer.answerBox(QMessageBox::Ok);
            window.pushButtonView->click();
            window.pushButtonGo->click();
            out << "report warning: " << answerer.seen.value(0).text.section('\n', 0, 0) << "\n";
            out << "report listener window: " << int(window.subjectWindow != nullptr) << "\n";
            out << "report window enabled: " << int(window.centralWidget->isEnabled()) << "\n";
            out << "report go enabled: " << int(window.pushButtonGo->isEnabled()) << "\n";
            out << "report objects left: " << int(!noAudioObjectsLeft(window)) << "\n";
            out << "report finished: 1\n";
            return 0;
        }

        SubjectWindow *listener = viewAndGo(window);
        Observer observer(&window);
        listener->pushButtonIAmReady->click();
        TestSupport::runEventLoopUntil([&]() { return observer.ends() == 1; }, 15000);
        const int firstPosition = window.liveRun.track.stimPosition;
        listener->pushButtonChoice2->click();   // trial 1: scored
        observer.killPid = killPid;             // killed as trial 2's second interval starts

        // The two boxes of the failure, answered as they come up.
        double failedValue = -1.0;
        qint64 restarted = 0;
        int before = 0;
        TestSupport::MonitorRecorder recorder;
        bool recording = false;
        TestSupport::ModalAnswerer answerer;
        answerer.answerBoxWith([&](const TestSupport::ModalAnswerer::Seen &box) {
            // The failure: no answer possible, the listener is told, the experimenter asked.
            out << "report failed: " << int(observer.indices().contains(ListenerProtocol::SoundFailed)) << "\n";
            out << "report killed: " << int(observer.killed == killPid) << "\n";
            out << "report trials after failure: " << window.liveRun.track.trials.size() << "\n";
            out << "report listener notice: "
                << int(listener->labelThreshold->isVisible() &&
                       listener->labelThreshold->text() == SubjectWindow::soundFailedText)
                << "\n";
            out << "report answer buttons: "
                << int(listener->pushButtonChoice2->isEnabled() && listener->isEnabled()) << "\n";
            out << "report first box: " << box.text.section('\n', 0, 0) << "\n";
            failedValue = window.params.modDepth[1];
            out << "report first box icon: " << int(box.icon == QMessageBox::Warning) << "\n";
            out.flush();
            // Escape is Retry, never Abort; too early: still no server.
            return box.escapeButton;
        });
        answerer.answerBoxWith([&](const TestSupport::ModalAnswerer::Seen &box) {
            out << "report second box: " << box.text.section('\n', 0, 0) << "\n";
            if (scenario == "killed, end") {
                out.flush();
                return QMessageBox::Abort;
            }
            TestSupport::stopPrivateServer(folder, observer.killed, SIGKILL);
            restarted = TestSupport::startPrivateServer(folder);
            out << "report restarted: " << restarted << "\n";
            out.flush();
            // Each output connects afresh: the server is reached as soon as it runs.
            recording = recorder.start();
            before = observer.events.size();
            return QMessageBox::Retry;
        });
        if (scenario == "killed, end")
            answerer.answerSave(results);

        if (scenario == "killed, end") {
            TestSupport::runEventLoopUntil([&]() { return answerer.pending() == 0 && window.centralWidget->isEnabled(); }, 30000);
            out << "report trials: " << window.liveRun.track.trials.size() << "\n";
            out << "report window enabled: " << int(window.centralWidget->isEnabled()) << "\n";
            out << "report listener visible: " << int(listener->isVisible()) << "\n";
        } else {
            const bool replayed = TestSupport::runEventLoopUntil([&]() { return observer.ends() == 2; }, 40000);
            QList<int> replay;
            for (int i = before; i < observer.events.size(); ++i)
                replay << observer.events[i].index;
            out << "report replayed: " << int(replayed) << "\n";
            out << "report replay: " << joined(replay) << "\n";
            // The same tested value; the interval is drawn afresh (the listener may have heard part).
            out << "report same trial: " << int(window.params.modDepth[1] == failedValue) << "\n";
            TestSupport::runEventLoopUntil([]() { return false; }, 300);
            if (recording && replayed) {
                const QVector<float> heard = recorder.stop();
                const QVector<Run> runs = soundsIn(heard, 40);
                const QVector<float> trial = expectedTrial(observer.events[before], 100, 40000);
                const bool exact = runs.size() == 4 && heardAsMade(heard, runs[0].start, trial);
                out << "report heard replay: " << runs.size() << " exact " << int(exact) << "\n";
            }
            (window.liveRun.track.stimPosition == 2 ? listener->pushButtonChoice2 : listener->pushButtonChoice3)->click();
            out << "report trials: " << window.liveRun.track.trials.size() << "\n";
            out << "report first position: " << int(window.liveRun.track.trials.value(0).stimPosition == firstPosition) << "\n";
            QStringList failures;
            for (const TrialFailure &failure : window.liveRun.track.failures)
                failures << QString("%1 %2").arg(failure.trial).arg(failure.outcome);
            out << "report failures: " << failures.join(", ") << "\n";
        }
        int boxes = 0;
        for (const TestSupport::ModalAnswerer::Seen &box : answerer.seen)
            if (box.kind == "box" && ++boxes > 2)
                out << "report unexpected box: " << box.text.section('\n', 0, 0) << "\n";
        out << "report boxes: " << boxes << "\n";
        window.abandonSequence();
        TestSupport::runEventLoopUntil([]() { return false; }, 200);
        out << "report objects left: " << int(!noAudioObjectsLeft(window)) << "\n";
        out.flush();
    }
    out << "report finished: 1\n";
    out.flush();
    return 0;
}

} // namespace

PlaybackTest::PlaybackTest()
{
    if (!qEnvironmentVariableIsEmpty(scenarioVariable))
        std::exit(runScenario(qEnvironmentVariable(scenarioVariable)));
}

void PlaybackTest::initTestCase()
{
    TestSupport::failOnConnectWarnings();
    nextHandler = qInstallMessageHandler(collectWarnings);
    TestSupport::requireAudioSink();
}

// Several trials at the default noise carrier, answered at once: each trial is heard sample for
// sample as it was made, the deviant in the chosen interval, exact zeros in between.
void PlaybackTest::trialsAsHeard()
{
    warnings.clear();
    MainWindow window;
    window.show();
    setPanel(window, "30", "30");
    SubjectWindow *listener = viewAndGo(window);
    Observer observer(&window);

    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    listener->pushButtonIAmReady->click();
    QSet<int> positions;
    int trials = 0;
    while (trials < 8 && (positions.size() < 2 || trials < 3)) {
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == trials + 1; }, 10000));
        positions << window.liveRun.track.stimPosition;
        ++trials;
        TestSupport::runEventLoopUntil([]() { return false; }, 30);
        // Right answers: the deviant's depth goes down, never to the 100 % at which its first sample is 0
        // (each sound's onset is found as its first sample that is not 0).
        (window.liveRun.track.stimPosition == 2 ? listener->pushButtonChoice2 : listener->pushButtonChoice3)->click();
    }
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == trials + 1; }, 10000));
    TestSupport::runEventLoopUntil([]() { return false; }, 100);
    const QVector<float> recording = recorder.stop();
    QCOMPARE(recorder.right(), recording);   // both ears: the same samples in the two channels
    // The test's seed has the deviant in interval 2 and in interval 3 within its first three trials
    // (2, 2, 3); a change of what a run draws, or in which order, may lose that, and then needs
    // another seed for this test.
    QVERIFY2(positions.size() == 2, qPrintable(QString("the %1 trials of seed %2 all had the deviant in interval %3")
                                                   .arg(trials)
                                                   .arg(TestSupport::runSeed)
                                                   .arg(positions.isEmpty() ? 0 : *positions.begin())));

    QList<int> expected;
    for (int t = 0; t <= trials; ++t)
        expected << 1 << 2 << 3 << 4 << -1;
    QCOMPARE(observer.indices(), expected);

    const QVector<Run> runs = soundsIn(recording, 40);
    QCOMPARE(runs.size(), 4 * (trials + 1));
    for (int t = 0; t <= trials; ++t) {
        const Observer::Event &first = observer.events[5 * t];
        QVERIFY(first.stimPosition == 2 || first.stimPosition == 3);
        const QVector<float> trial = expectedTrial(first, 60, 40000);
        const Run &run = runs[4 * t];
        QVERIFY2(heardAsMade(recording, run.start, trial),
                 qPrintable(QString("trial %1 differs from what was made").arg(t + 1)));
        for (int k = 1; k <= 4; ++k)
            QVERIFY(observer.events[5 * t + k - 1].timerActive);
        // The reaction clock starts once the last sound has been heard, and the timer is stopped.
        const Observer::Event &last = observer.events[5 * t + 3];
        const Observer::Event &end = observer.events[5 * t + 4];
        QVERIFY(!end.timerActive);
        // The last sound began when its light came, less how late the light was by the program's own
        // clock (which it allows up to a limit), and lasts 30 ms; the clock may learn a few ms more
        // between the light and the end.
        const qint64 lastSoundEndMs = last.atMs - last.lightLateNs / 1'000'000 + 30;
        QVERIFY2(end.reactionStartMs >= lastSoundEndMs - 5,
                 qPrintable(QString("reaction clock %1 ms before the end of trial %2's last sound")
                                .arg(lastSoundEndMs - end.reactionStartMs)
                                .arg(t + 1)));
        QVERIFY(end.reactionStartMs <= end.atMs);
    }
    QCOMPARE(countOf("Audio stopped unexpectedly"), 0);
    window.abandonSequence();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return noAudioObjectsLeft(window); }, 2000));
}

// Within a trial every onset lies exactly round(T x rate / 1000) samples after the one before, in
// the recording; the first comes one period after the answer, and the lights come with the sounds.
// The bounds on wall-clock times allow for a loaded machine; the sample spacing allows nothing.
void PlaybackTest::spacingExactToTheSample()
{
    MainWindow window;
    window.show();
    // A period longer than the output's 200 ms buffer, so that the first sound can come one period
    // after the answer.
    setPanel(window, "50", "250");
    SubjectWindow *listener = viewAndGo(window);
    Observer observer(&window);
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    QElapsedTimer startedAt;
    // Trial 1 after "I am ready", trial 2 after an answer.
    const int trials = 2;
    QVector<qint64> answers;
    for (int t = 0; t < trials; ++t) {
        startedAt.start();
        answers << startedAt.msecsSinceReference();
        // Right answers, so the deviant's depth never reaches 100 %, where its first sample is 0.
        (t == 0                             ? listener->pushButtonIAmReady
         : window.liveRun.track.stimPosition == 2 ? listener->pushButtonChoice2
                                            : listener->pushButtonChoice3)
            ->click();
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == t + 1; }, 12000));
        TestSupport::runEventLoopUntil([]() { return false; }, 80);   // the listener's pause
    }
    const QVector<float> recording = recorder.stop();

    const int period = window.sequence->intervalTimer->interval();
    QCOMPARE(period, 300);
    const QVector<Run> runs = soundsIn(recording, 40);
    QCOMPARE(runs.size(), 4 * trials);
    QStringList figures;
    for (int t = 0; t < trials; ++t) {
        for (int k = 1; k < 4; ++k) {
            const int spacing = runs[4 * t + k].start - runs[4 * t + k - 1].start;
            QCOMPARE(spacing, 12000);
        }
        // Each light against the others of its trial: they follow the sounds' spacing.
        for (int k = 1; k < 4; ++k) {
            const qint64 lights = observer.events[5 * t + k].atMs - observer.events[5 * t + k - 1].atMs;
            figures << QString::number(lights);
            QVERIFY2(qAbs(lights - period) <= 15,
                     qPrintable(QString("lights %1 ms apart (by the program's clock the later came %2 ms after its "
                                        "sound, the earlier %3 ms)")
                                    .arg(lights)
                                    .arg(observer.events[5 * t + k].lightLateNs / 1e6, 0, 'f', 1)
                                    .arg(observer.events[5 * t + k - 1].lightLateNs / 1e6, 0, 'f', 1)));
        }
        const qint64 firstLight = observer.events[5 * t].atMs - answers[t];
        figures << QString::number(firstLight);
        QVERIFY2(firstLight >= period - 15 && firstLight <= period + 40,
                 qPrintable(QString("first light %1 ms after the answer").arg(firstLight)));
    }
    qInfo("lights apart and answer to first light (ms): %s", qPrintable(figures.join(", ")));
}

// Sounds made at 20000 Hz are played at 20000 Hz: the sink (40000 Hz) hears each one twice as
// many samples long as it was made, not squeezed into half its duration and an octave higher.
void PlaybackTest::soundsKeepTheirPitchAtAnyRate()
{
    warnings.clear();
    MainWindow window;
    window.show();
    setPanel(window, "50", "50", "20000");
    // The server converts them to the sink's rate, once that is confirmed.
    TestSupport::ModalAnswerer *answerer = new TestSupport::ModalAnswerer;
    answerer->answerBox(QMessageBox::Yes);
    SubjectWindow *listener = viewAndGo(window);
    TestSupport::releaseAnswerer(answerer);
    QCOMPARE(window.soundSet->soundStd.size(), 1000);
    Observer observer(&window);
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == 1; }, 10000));
    TestSupport::runEventLoopUntil([]() { return false; }, 100);
    const QVector<float> recording = recorder.stop();
    QCOMPARE(window.sequence->playbackRate, 20000);

    const QVector<Run> runs = soundsIn(recording, 40);
    QCOMPARE(runs.size(), 4);
    for (const Run &run : runs)
        QVERIFY2(qAbs(run.length - 2000) <= 40, qPrintable(QString("heard %1 samples at 40000 Hz").arg(run.length)));
    QCOMPARE(countOf("Raw audio format not supported by backend, cannot play audio."), 0);
}

void PlaybackTest::soundsWithoutSilence_data()
{
    QTest::addColumn<QString>("durationMs");
    QTest::addColumn<QString>("silenceMs");

    // Sounds back to back, and overlapping by the part of a ms the period lost. How the lights wait
    // for a short period (1 ms of silence, sounds of 5 ms) is stepped in tst_trialsequence.
    QTest::newRow("no silence") << "50" << "0";
    QTest::newRow("a period of a fraction of a ms less than the sound") << "50.5" << "0";
}

// A period shorter than the output's buffer: each trial comes as soon as it can, still one
// stream exactly as made (sounds back to back, or overlapping by the part of a ms the period
// lost), and the lights wait for it, after "I am ready" and after an answer alike.
void PlaybackTest::soundsWithoutSilence()
{
    QFETCH(QString, durationMs);
    QFETCH(QString, silenceMs);

    warnings.clear();
    MainWindow window;
    window.show();
    setPanel(window, durationMs, silenceMs);
    SubjectWindow *listener = viewAndGo(window);
    Observer observer(&window);
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    QElapsedTimer clicked;
    clicked.start();
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == 1; }, 10000));
    TestSupport::runEventLoopUntil([]() { return false; }, 150);   // a fifth interval would have come by now
    QCOMPARE(observer.indices(), (QList<int>{1, 2, 3, 4, LastSoundHeard}));
    QVERIFY(!window.sequence->intervalTimer->isActive());
    QVERIFY(window.sequence->reactionTimer->isValid());
    const QVector<float> trial = expectedTrial(observer.events[0], window.sequence->intervalTimer->interval(), 40000);
    // Trial 2, after an answer: it cannot start one period later either.
    listener->pushButtonChoice2->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == 2; }, 10000));
    const QVector<float> recording = recorder.stop();

    const QVector<Run> runs = soundsIn(recording, 2);
    QVERIFY(!runs.isEmpty());
    QVERIFY(heardAsMade(recording, runs[0].start, trial));
    // The first light came no earlier than the output could play.
    const qint64 firstLightMs = observer.events[0].atMs - clicked.msecsSinceReference();
    QVERIFY2(firstLightMs >= 100, qPrintable(QString("first light %1 ms after the click").arg(firstLightMs)));
    // Trial 2's first light comes with its first sound (it once came one period before it), and
    // trial 1's answer buttons with its end (they once came 20 to 30 ms before it when "I am ready"
    // followed Go at once: the clock had taken the output's filling up for playing). Judged with
    // no clock shared with the recorder: the time from the end of trial 1 to the start of trial 2
    // as recorded (a trial's sounds are less than 10 ms apart, the trials 150 ms or more), against
    // the time from trial 1's end (the answer buttons) to trial 2's first light. Either may come a
    // few ms late on a loaded machine.
    const QVector<Run> trials = soundsIn(recording, 400);
    QCOMPARE(trials.size(), 2);
    const double heardGapMs = (trials[1].start - (trials[0].start + trials[0].length)) / 40.0;
    const qint64 shownGapMs = observer.events[5].atMs - observer.events[4].atMs;
    const QString gaps =
        QString("trial 1's end to trial 2's first sound: %1 ms heard, %2 ms shown (by the program's clock: "
                "it moved %3 ms between the two, and trial 2's first light came %4 ms after its sound)")
            .arg(heardGapMs)
            .arg(shownGapMs)
            .arg((observer.events[5].clockOffsetNs - observer.events[4].clockOffsetNs) / 1e6, 0, 'f', 1)
            .arg(observer.events[5].lightLateNs / 1e6, 0, 'f', 1);
    qInfo("%s", qPrintable(gaps));
    QVERIFY2(qAbs(shownGapMs - heardGapMs) <= 15, qPrintable(gaps));
    QCOMPARE(countOf("Audio stopped unexpectedly"), 0);
    window.abandonSequence();
}

void PlaybackTest::programEndsMidTrial_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("afterMs");   // after that interval's start

    QTest::newRow("during interval 2") << 2 << 10;
    QTest::newRow("as the last sound ends") << 4 << 50;
    QTest::newRow("between sounds, no silence") << 3 << 0;
}

// The program quits (its window destroyed) while a trial plays: nothing plays on, nothing calls
// back into the destroyed window.
void PlaybackTest::programEndsMidTrial()
{
    QFETCH(int, interval);
    QFETCH(int, afterMs);

    warnings.clear();
    {
        MainWindow window;
        window.show();
        setPanel(window, "50", interval == 3 ? "0" : "50");
        SubjectWindow *listener = viewAndGo(window);
        Observer observer(&window);
        listener->pushButtonIAmReady->click();
        QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.indices().contains(interval); }, 10000));
        TestSupport::runEventLoopUntil([]() { return false; }, afterMs);
    }
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    QTest::qWait(300);
    const QVector<float> recording = recorder.stop();
    QCOMPARE(soundsIn(recording, 40).size(), 0);
    QCOMPARE(countOf("Audio stopped unexpectedly"), 0);
}

void PlaybackTest::busyWindow_data()
{
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<bool>("heard");
    QTest::addColumn<QString>("durationMs");   // of every sound
    QTest::newRow("120 ms: the output's buffer bridges it") << 120 << true << "100";
    // Sounds twice the output's 200 ms buffer: the stall empties it inside interval 2's sound.
    QTest::newRow("600 ms: the device runs dry inside the sound") << 600 << false << "400";
}

// The GUI thread, which feeds the output, is kept busy just after interval 2 starts. A stall the
// buffer bridges leaves the trial exact; a longer one cuts the sound: the trial is not scored, the
// experimenter is asked, and Retry plays it again in full.
void PlaybackTest::busyWindow()
{
    QFETCH(int, stallMs);
    QFETCH(bool, heard);
    QFETCH(QString, durationMs);

    warnings.clear();
    MainWindow window;
    window.show();
    setPanel(window, durationMs, "50");
    SubjectWindow *listener = viewAndGo(window);
    Observer observer(&window);
    observer.stallAt = 2;
    observer.stallMs = stallMs;
    auto *answerer = new TestSupport::ModalAnswerer;
    if (!heard)
        answerer->answerBox(QMessageBox::Retry);
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == 1; }, 20000));
    TestSupport::runEventLoopUntil([]() { return false; }, 100);
    const QVector<float> recording = recorder.stop();
    const QList<int> expected = heard ? QList<int>{1, 2, 3, 4, LastSoundHeard} : QList<int>{1, 2, SoundFailed, 1, 2, 3, 4, LastSoundHeard};
    TestSupport::releaseAnswerer(answerer);
    QCOMPARE(observer.indices(), expected);
    QCOMPARE(window.liveRun.track.trials.size(), 0);
    // The trial that counts (the only one, or the replay) is heard as it was made.
    const Observer::Event &first = observer.events[heard ? 0 : 3];
    const QVector<float> trial = expectedTrial(first, window.sequence->intervalTimer->interval(), 40000);
    const QVector<Run> runs = soundsIn(recording, 40);
    QVERIFY(!runs.isEmpty());
    const Run &replay = runs[std::max(0, runs.size() - 4)];
    QVERIFY(heardAsMade(recording, replay.start, trial));
    // After the cut nothing sounds until Retry: the first interval, the cut one, then the replay.
    QCOMPARE(runs.size(), heard ? 4 : 6);
    window.abandonSequence();
}

// No server at all: Go refuses the run with a warning that says so, and nothing is started.
void PlaybackTest::goRefusedWithoutAnyServer()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    QProcessEnvironment env = TestSupport::privateServerEnvironment(folder.path());   // a server that does not exist
    env.insert(scenarioVariable, "no server");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    const QHash<QString, QString> report = reportOf(output);
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output + child.readAllStandardError());
    QCOMPARE(report.value("finished"), QString("1"));
    QVERIFY2(report.value("warning").startsWith("No audio output was found"), qPrintable(report.value("warning")));
    QCOMPARE(report.value("listener window"), QString("0"));
    QCOMPARE(report.value("window enabled"), QString("1"));
    QCOMPARE(report.value("go enabled"), QString("1"));
    QCOMPARE(report.value("objects left"), QString("0"));
}

void PlaybackTest::serverKilledDuringInterval2_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::newRow("played again once the server is back") << "killed, retry";
    QTest::newRow("the run ended, the scored trial kept") << "killed, end";
}

// The server dies while interval 2 of the second trial plays: that trial is not scored, the
// listener is told and cannot answer, the experimenter is asked (and asked again while the sound
// still does not work). Retry plays the trial again at its tested value, in full, once the server is back;
// Abort ends the run and saves the one scored trial.
void PlaybackTest::serverKilledDuringInterval2()
{
    QFETCH(QString, scenario);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const qint64 pid = TestSupport::startPrivateServer(folder.path());
    QVERIFY2(pid > 0, "the private audio server did not start");
    const QString results = folder.path() + "/run.txt";

    QProcess child;
    QProcessEnvironment env = TestSupport::privateServerEnvironment(folder.path());
    env.insert(scenarioVariable, scenario);
    env.insert("PELMORA_KILL_PID", QString::number(pid));
    env.insert("PELMORA_SERVER_FOLDER", folder.path());
    env.insert("PELMORA_TEST_SINK", "pelmora_private_sink");
    env.insert("PELMORA_RESULTS_FILE", results);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    const bool finished = child.waitForFinished(90000);

    const QByteArray output = child.readAllStandardOutput();
    const QHash<QString, QString> report = reportOf(output);
    // Whichever of our two servers still runs is ended by its PID.
    if (report.value("killed") != "1")
        TestSupport::stopPrivateServer(folder.path(), pid, SIGKILL);
    TestSupport::stopPrivateServer(folder.path(), report.value("restarted").toLongLong());

    QVERIFY(finished);
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output + child.readAllStandardError());
    QCOMPARE(report.value("finished"), QString("1"));
    QCOMPARE(report.value("failed"), QString("1"));
    QCOMPARE(report.value("killed"), QString("1"));
    QCOMPARE(report.value("trials after failure"), QString("1"));
    QCOMPARE(report.value("listener notice"), QString("1"));
    QCOMPARE(report.value("answer buttons"), QString("0"));
    QVERIFY2(report.value("first box").startsWith("The sound of trial 2 did not play in full"),
             qPrintable(report.value("first box")));
    QCOMPARE(report.value("first box icon"), QString("1"));
    QCOMPARE(report.value("boxes"), QString("2"));
    QVERIFY2(report.value("second box").contains("the sound still does not work"), qPrintable(report.value("second box")));
    QCOMPARE(report.value("objects left"), QString("0"));
    if (scenario == "killed, retry") {
        QVERIFY2(report.value("restarted").toLongLong() > 0, "the private audio server did not start again");
        QCOMPARE(report.value("replayed"), QString("1"));
        QCOMPARE(report.value("replay"), joined({1, 2, 3, 4, LastSoundHeard}));
        QCOMPARE(report.value("same trial"), QString("1"));
        QCOMPARE(report.value("heard replay"), QString("4 exact 1"));
        QCOMPARE(report.value("trials"), QString("2"));
        QCOMPARE(report.value("first position"), QString("1"));
        QCOMPARE(report.value("failures"), QString("2 played again"));
    } else {
        QCOMPARE(report.value("trials"), QString("1"));
        QCOMPARE(report.value("window enabled"), QString("1"));
        QCOMPARE(report.value("listener visible"), QString("0"));
        QFile file(results);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(results));
        QCOMPARE(file.readAll().count("\r\n"), 2);   // the header and the one scored trial
        // The failed trial is in the parameters file, with what failed and the run's end.
        const QJsonArray failed =
            QJsonDocument::fromJson(TestSupport::readAll(parametersPath(results))).object().value("failed_trials").toArray();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0].toObject().value("trial").toInt(), 2);
        QCOMPARE(failed[0].toObject().value("outcome").toString(), QString("run ended"));
        QVERIFY(!failed[0].toObject().value("failure").toString().isEmpty());
        QVERIFY(!failed[0].toObject().value("time").toString().isEmpty());
    }
}

// A box right after an answer (End run, answered No once it has been up for 500 ms, longer than the
// trial of 140 ms and the output's 200 ms together): the next trial, already placed and (a period
// being shorter than the output's buffer) handed to the server, is not heard under the box; it is
// heard once, whole, after it.
void PlaybackTest::boxHoldsTheNextTrialBack()
{
    warnings.clear();
    MainWindow window;
    window.show();
    setPanel(window, "20", "20");
    SubjectWindow *listener = viewAndGo(window);
    Observer observer(&window);
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == 1; }, 10000));
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    (window.liveRun.track.stimPosition == 2 ? listener->pushButtonChoice2 : listener->pushButtonChoice3)->click();
    const int before = observer.events.size();
    // The output takes what it has room for every few ms: by now it holds the trial's first samples.
    TestSupport::runEventLoopUntil([]() { return false; }, 30);
    QVERIFY(window.sequence->stream()->handedOut() > window.sequence->stream()->trialStart());
    int underBox = -1;
    TestSupport::ModalAnswerer answerer;
    answerer.answerBoxAfter(QMessageBox::No, 500, [&]() { underBox = observer.events.size() - before; });
    window.pushButtonEndRun->click();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.unexpected, 0);
    QCOMPARE(underBox, 0);
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == 2; }, 10000));
    TestSupport::runEventLoopUntil([]() { return false; }, 100);
    const QVector<float> recording = recorder.stop();
    QCOMPARE(observer.indices(), (QList<int>{1, 2, 3, 4, LastSoundHeard, 1, 2, 3, 4, LastSoundHeard}));
    const QVector<Run> runs = soundsIn(recording, 40);
    QCOMPARE(runs.size(), 4);
    QVERIFY(heardAsMade(recording, runs[0].start, expectedTrial(observer.events[before], 40, 40000)));
    QCOMPARE(countOf("Audio stopped unexpectedly"), 0);
    window.abandonSequence();
}

PELMORA_TEST_MAIN(PlaybackTest)
#include "tst_playback.moc"
