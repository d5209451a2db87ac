// uses-audio-sink
#include "testsupport.h"

#include "audio/pcm.h"
#include "experimenter/mainwindow.h"
#include "subject/subjectwindow.h"

#include <QAudioOutput>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <cstring>

// Trials as the listener hears them, recorded from the audio server's monitor, and a sequence that
// always ends: without a server, with the server killed in the middle of a trial, with silences
// shorter than the output's latency.
class PlaybackTest : public QObject
{
    Q_OBJECT

public:
    PlaybackTest();

private slots:
    void initTestCase();
    void trialsAsHeard();
    void intervalsOnePeriodApart();
    void soundsKeepTheirPitchAtAnyRate();
    void silenceShorterThanTheLatency_data();
    void silenceShorterThanTheLatency();
    void sequenceEndsWithoutAnyServer();
    void programEndsMidTrial_data();
    void programEndsMidTrial();
    void sequenceEndsWhenTheServerDies();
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
        QVector<float> played;       // the bytes of the interval just started, as floats
        QVector<float> standard;     // the sounds held at that moment, converted as played
        QVector<float> deviant;
        bool timerActive;
        qint64 reactionStartMs;      // -1 when the reaction clock is not running
    };

    explicit Observer(MainWindow *window) : window(window)
    {
        connect(window, SIGNAL(soundPlaying(int)), this, SLOT(soundPlaying(int)));
        window->intervalTimer->installEventFilter(this);
    }

    // The moment each time-out of the interval timer is delivered, before it plays anything.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window->intervalTimer && event->type() == QEvent::Timer) {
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

    QList<int> indices() const
    {
        QList<int> list;
        for (const Event &e : events)
            list << e.index;
        return list;
    }
    int ends() const { return indices().count(-1); }

public slots:
    void soundPlaying(int index)
    {
        Event e;
        e.index = index;
        QElapsedTimer now;
        now.start();
        e.atMs = now.msecsSinceReference();
        e.stimPosition = window->params.stimPosition;
        if (window->audioBytes)
            e.played = asFloats(*window->audioBytes);
        e.standard = asFloats(float32LittleEndian(window->soundStd, window->soundStd.size()));
        e.deviant = asFloats(float32LittleEndian(window->soundDev, window->soundDev.size()));
        e.timerActive = window->intervalTimer->isActive();
        e.reactionStartMs = window->reactionTimer->isValid() ? window->reactionTimer->msecsSinceReference() : -1;
        events << e;
        if (index == 2 && killPid > 0) {
            ::kill(pid_t(killPid), SIGKILL);
            killed = killPid;
            killPid = 0;
        }
    }

private:
    MainWindow *window;
};

// Runs of non-zero samples (the sounds: a noise carrier has no zero sample) separated by at least
// `gap` zero samples.
struct Run
{
    int start;
    int length;
};

QVector<Run> soundsIn(const QVector<float> &recording, int gap)
{
    QVector<Run> runs;
    int i = 0;
    const int n = recording.size();
    while (i < n) {
        while (i < n && recording[i] == 0.0f)
            ++i;
        if (i == n)
            break;
        const int start = i;
        int lastNonZero = i;
        while (i < n && i - lastNonZero <= gap) {
            if (recording[i] != 0.0f)
                lastNonZero = i;
            ++i;
        }
        runs.append({start, lastNonZero - start + 1});
        i = lastNonZero + 1;
    }
    return runs;
}

void setPanel(MainWindow &w, const QString &durationMs, const QString &silenceMs, const QString &rate = "40000")
{
    w.lineEditDurationStd->setText(durationMs);
    w.lineEditDurationDev->setText(durationMs);
    w.lineEditSilentInterval->setText(silenceMs);
    w.lineEditSamplingRate->setText(rate);
}

SubjectWindow *viewAndGo(MainWindow &w)
{
    w.pushButtonView->click();
    w.pushButtonGo->click();
    return w.subjectWindow;
}

bool noAudioObjectsLeft(MainWindow &w)
{
    return !w.audioOutput && !w.audioBuffer && !w.audioBytes &&
           w.findChildren<QAudioOutput *>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

// ---- Child processes: Qt's audio backend connects to a server once per process ----

const char *scenarioVariable = "PELMORA_PLAYBACK_SCENARIO";

QString serverConfig(const QString &folder)
{
    return QString("load-module module-null-sink sink_name=pelmora_private_sink rate=40000 channels=1 "
                   "format=float32le norewinds=1\n"
                   "load-module module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=%1/native\n"
                   "set-default-sink pelmora_private_sink\n")
        .arg(folder);
}

QProcessEnvironment serverEnvironment(const QString &folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", folder + "/runtime");
    env.insert("PULSE_RUNTIME_PATH", folder + "/runtime/pulse");
    env.insert("PULSE_STATE_PATH", folder + "/state");
    env.insert("PULSE_COOKIE", folder + "/state/cookie");
    env.insert("PULSE_SERVER", "unix:" + folder + "/native");
    return env;
}

// Starts a private server in `folder`, as scripts/with-audio-server.sh does; returns its PID or 0.
qint64 startPrivateServer(const QString &folder)
{
    QDir().mkpath(folder + "/runtime");
    QDir().mkpath(folder + "/state");
    QFile::setPermissions(folder + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(folder + "/server.pa");
    if (!config.open(QIODevice::WriteOnly))
        return 0;
    config.write(serverConfig(folder).toUtf8());
    config.close();
    QProcess server;
    server.setProcessEnvironment(serverEnvironment(folder));
    server.start("pulseaudio", {"-n", "-F", folder + "/server.pa", "--exit-idle-time=-1", "--daemonize=yes",
                                "--use-pid-file=yes", "--log-target=file:" + folder + "/server.log"});
    if (!server.waitForFinished(20000) || server.exitCode() != 0)
        return 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QProcess info;
        info.setProcessEnvironment(serverEnvironment(folder));
        info.start("pactl", {"info"});
        if (info.waitForFinished(5000) && info.exitCode() == 0) {
            QFile pid(folder + "/runtime/pulse/pid");
            if (pid.open(QIODevice::ReadOnly))
                return pid.readAll().trimmed().toLongLong();
        }
        QTest::qWait(100);
    }
    return 0;
}

// True while the process runs; a zombie waiting to be reaped has ended.
bool running(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int end = line.lastIndexOf(')');
    return end > 0 && line.mid(end + 2, 1) != "Z";
}

// Ends a private server by its PID, waits until it is gone and removes its PID file, which a
// server killed outright leaves behind and which would keep a new one from starting.
void stopPrivateServer(const QString &folder, qint64 pid, int signal = SIGTERM)
{
    if (pid <= 0)
        return;
    if (running(pid))
        ::kill(pid_t(pid), signal);
    for (int i = 0; i < 100 && running(pid); ++i)
        QTest::qWait(50);
    QFile::remove(folder + "/runtime/pulse/pid");
}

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

// Plays trials in a child process with short sounds and reports what happened; with a PID in
// PELMORA_KILL_PID the server is killed when the second interval of the first trial starts and
// started again from PELMORA_SERVER_FOLDER before the second trial.
int runScenario()
{
    warnings.clear();
    nextHandler = qInstallMessageHandler(collectWarnings);
    QTextStream out(stdout);
    const qint64 killPid = qEnvironmentVariable("PELMORA_KILL_PID").toLongLong();
    const QString folder = qEnvironmentVariable("PELMORA_SERVER_FOLDER");
    {
        MainWindow window;
        window.show();
        setPanel(window, "100", "200");
        SubjectWindow *listener = viewAndGo(window);
        Observer observer(&window);
        observer.killPid = killPid;

        QElapsedTimer clock;
        clock.start();
        listener->pushButtonIAmReady->click();
        const bool firstEnded = QTest::qWaitFor([&]() { return observer.ends() == 1; }, 15000);
        out << "report first ended: " << int(firstEnded) << "\n";
        out << "report first: " << joined(observer.indices()) << "\n";
        out << "report first end ms: " << clock.elapsed() << "\n";
        out << "report stopped warnings first: " << countOf("Audio stopped unexpectedly") << "\n";

        if (killPid > 0) {
            out << "report killed: " << int(observer.killed == killPid) << "\n";
            out.flush();
            stopPrivateServer(folder, observer.killed, SIGKILL);
            const qint64 restarted = startPrivateServer(folder);
            out << "report restarted: " << restarted << "\n";
            out.flush();
            QTest::qWait(4000);   // the backend tries to reconnect some seconds after losing its server
        }
        const int before = countOf("Audio stopped unexpectedly");
        // With a server again, what the second trial plays is recorded from its sink.
        TestSupport::MonitorRecorder recorder;
        const bool recording = killPid > 0 && recorder.start();
        listener->pushButtonChoice2->click();
        const bool secondEnded = QTest::qWaitFor([&]() { return observer.ends() == 2; }, 15000);
        out << "report second ended: " << int(secondEnded) << "\n";
        if (recording)
            out << "report heard second: " << soundsIn(recorder.stop(), 40).size() << "\n";
        QTest::qWait(300);
        out << "report all: " << joined(observer.indices()) << "\n";
        out << "report stopped warnings second: " << countOf("Audio stopped unexpectedly") - before << "\n";
        out << "report timer active: " << int(window.intervalTimer->isActive()) << "\n";
        out << "report reaction clock: " << int(window.reactionTimer->isValid()) << "\n";
        out << "report format warnings: "
            << countOf("Raw audio format not supported by backend, cannot play audio.") << "\n";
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
        std::exit(runScenario());
}

void PlaybackTest::initTestCase()
{
    TestSupport::failOnConnectWarnings();
    nextHandler = qInstallMessageHandler(collectWarnings);
    TestSupport::requireAudioSink();
}

// Several trials at the default noise carrier, answered at once: each interval is heard sample for
// sample as played, the deviant in the chosen interval, silence in between, and nothing else.
void PlaybackTest::trialsAsHeard()
{
    warnings.clear();
    MainWindow window;
    window.show();
    setPanel(window, "50", "150");
    SubjectWindow *listener = viewAndGo(window);
    Observer observer(&window);

    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    listener->pushButtonIAmReady->click();
    QSet<int> positions;
    int trials = 0;
    while (trials < 8 && (positions.size() < 2 || trials < 3)) {
        QTRY_COMPARE_WITH_TIMEOUT(observer.ends(), trials + 1, 10000);
        positions << window.params.stimPosition;
        ++trials;
        QTest::qWait(30);
        (trials % 2 ? listener->pushButtonChoice2 : listener->pushButtonChoice3)->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(observer.ends(), trials + 1, 10000);
    const QVector<float> recording = recorder.stop();
    QCOMPARE(positions.size(), 2);

    QList<int> expected;
    for (int t = 0; t <= trials; ++t)
        expected << 1 << 2 << 3 << 4 << -1;
    QCOMPARE(observer.indices(), expected);

    const QVector<Run> runs = soundsIn(recording, 40);
    QCOMPARE(runs.size(), 4 * (trials + 1));
    for (int t = 0; t <= trials; ++t) {
        for (int k = 1; k <= 4; ++k) {
            const Observer::Event &e = observer.events[5 * t + k - 1];
            const bool deviant = k == e.stimPosition;
            QVERIFY(e.stimPosition == 2 || e.stimPosition == 3);
            const QVector<float> &sound = deviant ? e.deviant : e.standard;
            QCOMPARE(e.played, sound);
            const Run &run = runs[4 * t + k - 1];
            QCOMPARE(run.length, sound.size());
            QVERIFY2(std::memcmp(recording.constData() + run.start, sound.constData(), size_t(sound.size()) * 4) == 0,
                     qPrintable(QString("trial %1, interval %2 differs from the %3 played")
                                    .arg(t + 1)
                                    .arg(k)
                                    .arg(deviant ? "deviant" : "standard")));
            QVERIFY(e.timerActive);
        }
        // The reaction clock starts once the last sound has been played out, and the timer is stopped.
        const Observer::Event &last = observer.events[5 * t + 3];
        const Observer::Event &end = observer.events[5 * t + 4];
        QVERIFY(!end.timerActive);
        QVERIFY(end.reactionStartMs >= last.atMs + 50);
        QVERIFY(end.reactionStartMs <= end.atMs);
    }
    QCOMPARE(countOf("Audio stopped unexpectedly"), 0);
    QTRY_VERIFY(noAudioObjectsLeft(window));
}

// The default period (1600 ms): interval n starts n periods after the timer was started, in the
// program and in the recording, for the trial after "I am ready" and the one after an answer.
void PlaybackTest::intervalsOnePeriodApart()
{
    MainWindow window;
    window.show();
    SubjectWindow *listener = viewAndGo(window);
    Observer observer(&window);
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());

    // Each trial's timer starts inside the click, before the experimenter's charts are brought up
    // to date, so the moment the click begins is the reference.
    QVector<qint64> starts;
    QElapsedTimer now;
    now.start();
    starts << now.msecsSinceReference();
    listener->pushButtonIAmReady->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == 1; }, 12000));
    TestSupport::runEventLoopUntil([]() { return false; }, 200);   // the listener's pause
    now.start();
    starts << now.msecsSinceReference();
    listener->pushButtonChoice3->click();
    QVERIFY(TestSupport::runEventLoopUntil([&]() { return observer.ends() == 2; }, 12000));
    const QVector<float> recording = recorder.stop();

    const int period = window.intervalTimer->interval();
    QCOMPARE(period, 1600);
    QCOMPARE(observer.timeoutsMs.size(), 8);
    const QVector<Run> runs = soundsIn(recording, 40);
    QCOMPARE(runs.size(), 8);
    QStringList figures;
    for (int t = 0; t < 2; ++t) {
        for (int k = 1; k <= 4; ++k) {
            const qint64 late = observer.timeoutsMs[4 * t + k - 1] - starts[t] - k * period;
            figures << QString::number(late);
            QVERIFY2(qAbs(late) <= 15, qPrintable(QString("trial %1 interval %2 started %3 ms off").arg(t + 1).arg(k).arg(late)));
        }
        for (int k = 1; k < 4; ++k) {
            const double spacing = (runs[4 * t + k].start - runs[4 * t + k - 1].start) / 40.0;
            figures << QString::number(spacing);
            QVERIFY2(qAbs(spacing - period) <= 15, qPrintable(QString("recorded spacing %1 ms").arg(spacing)));
        }
    }
    qInfo("interval starts off their time (ms) and recorded spacings (ms): %s", qPrintable(figures.join(", ")));
}

// Sounds made at 20000 Hz are played at 20000 Hz: the sink (40000 Hz) hears each one twice as
// many samples long as it was made, not squeezed into half its duration and an octave higher.
void PlaybackTest::soundsKeepTheirPitchAtAnyRate()
{
    warnings.clear();
    MainWindow window;
    window.show();
    setPanel(window, "50", "150", "20000");
    SubjectWindow *listener = viewAndGo(window);
    QCOMPARE(window.soundStd.size(), 1000);
    Observer observer(&window);
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    listener->pushButtonIAmReady->click();
    QTRY_COMPARE_WITH_TIMEOUT(observer.ends(), 1, 10000);
    const QVector<float> recording = recorder.stop();
    QCOMPARE(window.audioFormat.sampleRate(), 20000);

    const QVector<Run> runs = soundsIn(recording, 40);
    QCOMPARE(runs.size(), 4);
    for (const Run &run : runs)
        QVERIFY2(qAbs(run.length - 2000) <= 40, qPrintable(QString("heard %1 samples at 40000 Hz").arg(run.length)));
    QCOMPARE(countOf("Raw audio format not supported by backend, cannot play audio."), 0);
}

void PlaybackTest::silenceShorterThanTheLatency_data()
{
    QTest::addColumn<QString>("durationMs");
    QTest::addColumn<QString>("silenceMs");

    QTest::newRow("no silence") << "50" << "0";
    QTest::newRow("1 ms of silence") << "50" << "1";
    QTest::newRow("very short sounds, no silence") << "5" << "0";
}

// The next time-out comes before the previous sound has reported its end: every interval still
// plays once, the time-out after the last one starts no fifth, and the sequence ends.
void PlaybackTest::silenceShorterThanTheLatency()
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
    listener->pushButtonIAmReady->click();
    QTRY_COMPARE_WITH_TIMEOUT(observer.ends(), 1, 10000);
    QTest::qWait(300);   // a fifth interval would have come by now
    const QVector<float> recording = recorder.stop();

    QCOMPARE(observer.indices(), (QList<int>{1, 2, 3, 4, -1}));
    QVERIFY(!window.intervalTimer->isActive());
    QVERIFY(window.reactionTimer->isValid());
    int heard = 0;
    for (float x : recording)
        heard += x != 0.0f;
    // Sounds that follow each other this closely may overlap in the server's mix (each output's start
    // waits on the server for a varying time), so fewer distinct samples than four sounds' worth can
    // be heard; never more, and never nothing.
    const int n = window.soundStd.size();
    QVERIFY2(heard >= n && heard <= 4 * n, qPrintable(QString("%1 samples heard, %2 per sound").arg(heard).arg(n)));
    QCOMPARE(countOf("Audio stopped unexpectedly"), 0);
    QTRY_VERIFY(noAudioObjectsLeft(window));
}

void PlaybackTest::programEndsMidTrial_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("afterMs");   // after that interval's start

    QTest::newRow("during interval 2") << 2 << 10;
    QTest::newRow("as the last sound ends") << 4 << 50;
    QTest::newRow("between sounds, silence shorter than the latency") << 3 << 0;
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
        setPanel(window, "50", interval == 3 ? "0" : "150");
        SubjectWindow *listener = viewAndGo(window);
        Observer observer(&window);
        listener->pushButtonIAmReady->click();
        QTRY_VERIFY(observer.indices().contains(interval));
        QTest::qWait(afterMs);
    }
    TestSupport::MonitorRecorder recorder;
    QVERIFY(recorder.start());
    QTest::qWait(300);
    const QVector<float> recording = recorder.stop();
    QCOMPARE(soundsIn(recording, 40).size(), 0);
    QCOMPARE(countOf("Audio stopped unexpectedly"), 0);
}

// No server at all: no interval can play, yet every trial's sequence ends on time.
void PlaybackTest::sequenceEndsWithoutAnyServer()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess child;
    QProcessEnvironment env = serverEnvironment(folder.path());   // a server that does not exist
    env.insert(scenarioVariable, "no server");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    const QHash<QString, QString> report = reportOf(output);
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output + child.readAllStandardError());
    QCOMPARE(report.value("finished"), QString("1"));
    QCOMPARE(report.value("first"), QString("1 2 3 4 -1"));
    QCOMPARE(report.value("all"), QString("1 2 3 4 -1 1 2 3 4 -1"));
    // Four periods of 300 ms, then the last sound's 100 ms.
    QVERIFY2(report.value("first end ms").toInt() >= 1300, qPrintable(report.value("first end ms")));
    QCOMPARE(report.value("timer active"), QString("0"));
    QCOMPARE(report.value("reaction clock"), QString("1"));
    QCOMPARE(report.value("format warnings"), QString("1"));
    QCOMPARE(report.value("stopped warnings first"), QString("4"));
    QCOMPARE(report.value("objects left"), QString("0"));
}

// The server dies while interval 2 plays and is started again before the next trial.
void PlaybackTest::sequenceEndsWhenTheServerDies()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const qint64 pid = startPrivateServer(folder.path());
    QVERIFY2(pid > 0, "the private audio server did not start");

    QProcess child;
    QProcessEnvironment env = serverEnvironment(folder.path());
    env.insert(scenarioVariable, "server killed");
    env.insert("PELMORA_KILL_PID", QString::number(pid));
    env.insert("PELMORA_SERVER_FOLDER", folder.path());
    env.insert("PELMORA_TEST_SINK", "pelmora_private_sink");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    const bool finished = child.waitForFinished(90000);

    const QByteArray output = child.readAllStandardOutput();
    const QHash<QString, QString> report = reportOf(output);
    // Whichever of our two servers still runs is ended by its PID.
    if (report.value("killed") != "1")
        stopPrivateServer(folder.path(), pid, SIGKILL);
    stopPrivateServer(folder.path(), report.value("restarted").toLongLong());

    QVERIFY(finished);
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output + child.readAllStandardError());
    QCOMPARE(report.value("finished"), QString("1"));
    QCOMPARE(report.value("first"), QString("1 2 3 4 -1"));
    QCOMPARE(report.value("killed"), QString("1"));
    QVERIFY2(report.value("restarted").toLongLong() > 0, "the private audio server did not start again");
    QCOMPARE(report.value("all"), QString("1 2 3 4 -1 1 2 3 4 -1"));
    QVERIFY(report.value("stopped warnings first").toInt() >= 1);
    QCOMPARE(report.value("timer active"), QString("0"));
    QCOMPARE(report.value("reaction clock"), QString("1"));
    QCOMPARE(report.value("objects left"), QString("0"));
    // The backend reconnects to a restarted server: the next trial is heard in full.
    QCOMPARE(report.value("heard second"), QString("4"));
    QCOMPARE(report.value("stopped warnings second"), QString("0"));
}

PELMORA_TEST_MAIN(PlaybackTest)
#include "tst_playback.moc"
