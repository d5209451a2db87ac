// Plays trials through the real program while recording the audio server's monitor with 1 ms
// latency, then reports what was heard: the onset spacing within each trial in samples against
// round(T x rate / 1000), the time from each answer to the next trial's first recorded onset, how
// far the listener's lights lead or lag the recorded sounds, the deviant positions heard against
// those chosen, the largest difference between recorded and played samples, the time from an answer
// to the start of the next trial, underruns, the process's and the sound server's share of a core
// and the process's context switches during the run, and the peak memory of the process.
// Run it through scripts/with-audio-server.sh (tools/timing.sh does), which provides the null sink.
//   pelmora-timing [--trials N] [--duration ms] [--silence ms] [--rate Hz] [--answer-delay ms]
//                  [--whole-run] [--load N] [--recorder-latency ms]
// At a rate other than 40000 Hz, run the sink at it (PELMORA_SINK_RATE=192000 for --rate 192000),
// so that the server converts nothing between the program and the recording.

#include "synthesis/soundset.h"
#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "listenerstudy.h"
#include "subject/subjectwindow.h"
#include "audio/trialstream.h"
#include "subject/listenerprotocol.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QMap>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <unistd.h>

namespace {

struct PlayedTrial
{
    int stimPosition = 0;
    QVector<float> standard;
    QVector<float> deviant;
};

QVector<float> toFloat(const QVector<double> &v)
{
    QVector<float> f(v.size());
    for (int i = 0; i < v.size(); ++i)
        f[i] = float(v[i]);
    return f;
}

int firstNonZero(const QVector<float> &v, int from = 0)
{
    for (int i = from; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return i;
    return -1;
}

double median(QVector<double> v)
{
    return percentile(v, 50);
}

QString spread(const QVector<double> &v, int decimals = 2)
{
    if (v.isEmpty())
        return "none";
    return QString("median %1, min %2, max %3, max - min %4 (%5 values)")
        .arg(median(v), 0, 'f', decimals)
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', decimals)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', decimals)
        .arg(*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end()), 0, 'f', decimals)
        .arg(v.size());
}

// The recorder's samples with the moment each block arrived: the earliest arrival relative to the
// samples before it tells when recorded sample i was captured (monotonic ns).
struct Recording
{
    QVector<QByteArray> blocks;   // one copy of the recording, never reallocated whole
    qint64 bytes = 0;
    qint64 anchorNs = 0;
    bool anchored = false;
    int rate = 40000;
    void arrived(const QByteArray &block)
    {
        if (block.isEmpty())
            return;
        // Gathered into blocks of 1 MiB: small reads each keep a buffer of their own far larger than them.
        if (blocks.isEmpty() || blocks.last().size() + block.size() > (1 << 20)) {
            blocks.append(QByteArray());
            blocks.last().reserve(1 << 20);
        }
        blocks.last() += block;
        bytes += block.size();
        const qint64 samples = bytes / 8;   // frames of the two channels
        const qint64 anchor = TrialStream::nowNs() - samples * 1000000000 / rate;
        if (!anchored || anchor < anchorNs)
            anchorNs = anchor;
        anchored = true;
    }
    // The samples, each block released once copied.
    // The left channel's samples, each block released once copied; channelsDiffer counts the
    // frames whose right sample is not the left one (both ears play the same samples).
    QVector<float> takeSamples()
    {
        QVector<float> samples(int(bytes / 8));
        qint64 frame = 0;
        QByteArray pending;   // a frame split between two blocks
        for (QByteArray &block : blocks) {
            pending += block;
            block = QByteArray();
            const qint64 whole = pending.size() / 8;
            for (qint64 f = 0; f < whole && frame < samples.size(); ++f, ++frame) {
                float left, right;
                std::memcpy(&left, pending.constData() + 8 * f, 4);
                std::memcpy(&right, pending.constData() + 8 * f + 4, 4);
                samples[int(frame)] = left;
                if (std::memcmp(&left, &right, 4) != 0)
                    ++channelsDiffer;
            }
            pending = pending.mid(int(whole * 8));
        }
        blocks.clear();
        return samples;
    }
    qint64 channelsDiffer = 0;
    double capturedAtMs(qint64 sample) const { return (anchorNs + sample * 1000000000 / rate) / 1e6; }
};

long peakMemoryKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Processor ticks (user + system, all threads) of a process, from /proc/PID/stat; -1 unreadable.
long long processTicks(const QString &pid)
{
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces, closed by the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Context switches, voluntary and not, of each thread of this process by its name (threads of one
// name added), from /proc/self/task.
QMap<QString, long long> contextSwitchesByThread()
{
    QMap<QString, long long> switches;
    const QDir tasks("/proc/self/task");
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + "/status");
        if (!status.open(QIODevice::ReadOnly))
            continue;
        QString name;
        long long count = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Name:"))
                name = QString::fromUtf8(line.mid(5).trimmed());
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                count += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        switches[name] += count;
    }
    return switches;
}

// The private sound server's process (scripts/with-audio-server.sh writes its PID file).
QString soundServerPid()
{
    QFile pidFile(qEnvironmentVariable("PULSE_RUNTIME_PATH") + "/pid");
    return pidFile.open(QIODevice::ReadOnly) ? QString::fromLatin1(pidFile.readAll().trimmed()) : QString();
}

// What a process and the sound server used of a core, and this process's context switches, over
// the span from one reading to the next.
struct QuietReading
{
    qint64 atNs = 0;
    long long ticks = 0;
    long long switches = 0;
    long long serverTicks = -1;
    QMap<QString, long long> byThread;

    static QuietReading now(const QString &serverPid)
    {
        const QMap<QString, long long> threads = contextSwitchesByThread();
        long long total = 0;
        for (long long count : threads)
            total += count;
        return {TrialStream::nowNs(), processTicks("self"), total, serverPid.isEmpty() ? -1 : processTicks(serverPid),
                threads};
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Timing and content of the sounds the program plays, as recorded.");
    parser.addHelpOption();
    parser.addOption({"trials", "Trials to play (ignored with --whole-run).", "n", "10"});
    parser.addOption({"duration", "Sound duration in ms.", "ms", "600"});
    parser.addOption({"silence", "Silent interval in ms.", "ms", "1000"});
    parser.addOption({"rate", "Sampling rate in Hz of the sounds and of the recording.", "Hz", "40000"});
    parser.addOption({"answer-delay", "Time in ms the scripted listener takes to answer.", "ms", "300"});
    parser.addOption({"sink", "Null sink whose monitor is recorded.", "name",
                      qEnvironmentVariable("PELMORA_TEST_SINK", "pelmora_test_sink")});
    parser.addOption({"whole-run", "Play a complete run, answered by a model listener (modulation test)."});
    parser.addOption({"each", "Print every answer-to-onset time and light lag."});
    parser.addOption({"load", "Busy processes to run beside the program while it plays.", "n", "0"});
    parser.addOption({"recorder-latency",
                      "Latency in ms the recorder asks of the monitor; 1 times the sounds best, but it has the "
                      "server (and with it the program's output) work every millisecond.",
                      "ms", "1"});
    parser.process(application);
    QTextStream out(stdout);

    const bool wholeRun = parser.isSet("whole-run");
    const int trialsWanted = wholeRun ? 1000000 : parser.value("trials").toInt();
    const int answerDelay = parser.value("answer-delay").toInt();
    const int rate = parser.value("rate").toInt();
    if (rate <= 0) {
        out << "--rate must be a rate in Hz\n";
        return 2;
    }
    const int recorderLatencyMs = qMax(1, parser.value("recorder-latency").toInt());

    QVector<QProcess *> load;
    for (int i = 0; i < parser.value("load").toInt(); ++i) {
        QProcess *busy = new QProcess;
        // Spins while this tool runs, so a tool that is killed leaves no load behind.
        busy->start("sh", {"-c", QString("while kill -0 %1 2>/dev/null; do :; done").arg(QCoreApplication::applicationPid())});
        load.append(busy);
    }

    MainWindow window;
    window.lineEditDurationStd->setText(parser.value("duration"));
    window.lineEditDurationDev->setText(parser.value("duration"));
    window.lineEditSilentInterval->setText(parser.value("silence"));
    window.lineEditSamplingRate->setText(QString::number(rate));
    // Each sound is found in the recording by its first sample that is not 0 and compared with the
    // standard or the deviant the window holds: no ramps (which start at 0), and one frozen noise
    // token in every interval.
    window.lineEditRamp->setText("0");
    window.comboBoxNoise->setCurrentIndex(FrozenNoise);
    window.show();

    // Without a recorder (--recorder-latency 0) the run is only measured for its share of the
    // processor: a recorder has the server work at its own latency, and the program's output with it.
    const bool recordingWanted = parser.value("recorder-latency").toInt() > 0;
    QProcess recorder;
    Recording recording;
    recording.rate = rate;
    QObject::connect(&recorder, &QProcess::readyReadStandardOutput,
                     [&]() { recording.arrived(recorder.readAllStandardOutput()); });
    if (recordingWanted)
        recorder.start("parec", {"-d", parser.value("sink") + ".monitor", "--raw", "--format=float32le",
                                 QString("--rate=%1").arg(rate), "--channels=2",
                                 QString("--latency-msec=%1").arg(recorderLatencyMs)});
    if (recordingWanted && !recorder.waitForStarted(5000)) {
        out << "parec did not start\n";
        return 1;
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        application.processEvents(QEventLoop::AllEvents, 10);

    window.pushButtonView->click();
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;

    QVector<PlayedTrial> played;
    QVector<double> preparationMs;
    QVector<double> answerMs;          // when each trial was started: "I am ready" or the answer
    QVector<QVector<double>> lightMs;  // when the listener's window was told of each interval, and -1
    int period = 0;
    bool finished = false;
    int failures = 0;
    ListenerModel model;
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    QStringList warnings;

    QObject::connect(&window, &MainWindow::soundPlaying, [&](int index) {
        const double now = TrialStream::nowNs() / 1e6;
        if (index == ListenerProtocol::SoundFailed) {
            // A trial whose sound failed: say what failed, end the run at the experimenter's box.
            ++failures;
            out << "sound failure in trial " << played.size() << ": " << window.sequence->audioFailure << "\n";
            out.flush();
            Dialogs::setNextAnswer(QMessageBox::Abort);
            finished = true;
            return;
        }
        if (index == 1) {
            played.append({window.liveRun.track.stimPosition, toFloat(window.soundSet->soundStd), toFloat(window.soundSet->soundDev)});
            lightMs.append(QVector<double>());
            period = window.sequence->intervalTimer->interval();
        }
        if (!lightMs.isEmpty())
            lightMs.last().append(now);
        if (index != ListenerProtocol::LastSoundHeard)
            return;
        QTimer::singleShot(answerDelay, [&]() {
            const bool last = !wholeRun && played.size() >= trialsWanted;
            const int position = window.liveRun.track.stimPosition;
            const bool correct =
                uniform(engine) < probabilityCorrect(model, 100.0 * window.params.modDepth[1]);
            const qint64 clicked = TrialStream::nowNs();
            if (!last)
                answerMs.append(clicked / 1e6);
            (correct ? (position == 2 ? listener->pushButtonChoice2 : listener->pushButtonChoice3)
                     : (position == 2 ? listener->pushButtonChoice3 : listener->pushButtonChoice2))
                ->click();
            // The click returns after the charts were brought up to date; the next trial was
            // placed before that.
            if (window.sequence->sequenceRunning && window.sequence->placedNs > clicked)
                preparationMs.append((window.sequence->placedNs - clicked) / 1e6);
            if (last) {
                window.sequence->intervalTimer->stop();
                window.sequence->sequenceStartTimer->stop();
                finished = true;
            }
        });
    });
    QObject::connect(&window, &MainWindow::doneDataCollection, [&]() { finished = true; });

    const QString serverPid = soundServerPid();
    const QuietReading runStart = QuietReading::now(serverPid);
    answerMs.append(TrialStream::nowNs() / 1e6);
    listener->pushButtonIAmReady->click();
    // Waits in the event loop (the overload with a time limit never waits, so it would spin and be
    // counted as the program's): the run's own timers and the listener's replies wake it.
    while (!finished)
        application.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const QuietReading runEnd = QuietReading::now(serverPid);
    auto printQuiet = [&]() {
        // The whole process (the program and this tool's scripted listener; the recorder is a process of
        // its own), sounds and silences alike, from "I am ready" to the last answer.
        const double runSeconds = (runEnd.atNs - runStart.atNs) / 1e9;
        const double tick = double(sysconf(_SC_CLK_TCK));
        if (runSeconds > 0) {
            out << QString("during the run (%1 s): the process %2 % of a core, %3 context switches a second (all "
                           "threads)")
                       .arg(runSeconds, 0, 'f', 1)
                       .arg(100.0 * (runEnd.ticks - runStart.ticks) / tick / runSeconds, 0, 'f', 2)
                       .arg((runEnd.switches - runStart.switches) / runSeconds, 0, 'f', 0);
            if (runStart.serverTicks >= 0 && runEnd.serverTicks >= 0)
                out << QString("; the sound server %1 % of a core")
                           .arg(100.0 * (runEnd.serverTicks - runStart.serverTicks) / tick / runSeconds, 0, 'f', 2);
            out << "\n";
            QStringList threads;
            for (auto thread = runEnd.byThread.cbegin(); thread != runEnd.byThread.cend(); ++thread)
                threads << QString("%1 %2").arg(thread.key()).arg(
                               (thread.value() - runStart.byThread.value(thread.key())) / runSeconds, 0, 'f', 0);
            out << "context switches a second by thread: " << threads.join(", ") << "\n";
        }
    };
    if (!recordingWanted) {
        out << "trials played: " << played.size() << " (not recorded)\n";
        printQuiet();
        return played.isEmpty() || failures > 0 ? 1 : 0;
    }
    settle.restart();
    while (settle.elapsed() < 500)
        application.processEvents(QEventLoop::AllEvents, 10);
    recorder.terminate();
    recorder.waitForFinished(5000);
    recording.arrived(recorder.readAllStandardOutput());
    for (QProcess *busy : load) {
        busy->kill();
        busy->waitForFinished(2000);
        delete busy;
    }
    const QVector<float> recorded = recording.takeSamples();
    out << "channels: both recorded, " << recording.channelsDiffer << " frames whose right sample differs from the left\n";

    // Find each played sound in the recording: a sound starts where activity begins after silence,
    // shifted back by its own leading zero samples (a sine carrier starts at 0).
    QVector<double> spacingSamples;
    QVector<double> answerToOnsetMs;
    QVector<double> lightLagMs;
    QVector<double> endLagMs;
    int positionsMatched = 0;
    int soundsFound = 0;
    double largestDifference = 0.0;
    int cursor = 0;
    for (int t = 0; t < played.size(); ++t) {
        const PlayedTrial &trial = played[t];
        QVector<qint64> onsets;
        int heardDeviant = 0;
        qint64 lastEnd = 0;
        for (int interval = 1; interval <= 4; ++interval) {
            const bool isDeviant = interval == trial.stimPosition;
            const QVector<float> &sound = isDeviant ? trial.deviant : trial.standard;
            const int lead = firstNonZero(sound);
            const int start = firstNonZero(recorded, cursor);
            if (start < 0 || lead < 0)
                break;
            const int onset = start - lead;
            double difference = 0.0;
            double againstOther = 0.0;
            const QVector<float> &other = isDeviant ? trial.standard : trial.deviant;
            for (int i = 0; i < sound.size() && onset + i < recorded.size(); ++i) {
                difference = std::max(difference, double(std::fabs(recorded[onset + i] - sound[i])));
                if (i < other.size())
                    againstOther = std::max(againstOther, double(std::fabs(recorded[onset + i] - other[i])));
            }
            largestDifference = std::max(largestDifference, difference);
            if (isDeviant && difference < againstOther)
                heardDeviant = interval;
            onsets.append(onset);
            cursor = onset + sound.size();
            lastEnd = cursor;
            ++soundsFound;
        }
        if (heardDeviant == trial.stimPosition)
            ++positionsMatched;
        for (int i = 1; i < onsets.size(); ++i)
            spacingSamples.append(double(onsets[i] - onsets[i - 1]));
        if (!onsets.isEmpty() && t < answerMs.size())
            answerToOnsetMs.append(recording.capturedAtMs(onsets[0]) - answerMs[t]);
        if (t < lightMs.size()) {
            for (int i = 0; i < onsets.size() && i < lightMs[t].size(); ++i)
                lightLagMs.append(lightMs[t][i] - recording.capturedAtMs(onsets[i]));
            if (onsets.size() == 4 && lightMs[t].size() == 5)
                endLagMs.append(lightMs[t][4] - recording.capturedAtMs(lastEnd));
        }
    }

    const qint64 wantedSpacing = (qint64(period) * rate + 500) / 1000;
    int exact = 0;
    for (double s : spacingSamples)
        exact += qint64(s) == wantedSpacing;

    out << "recorder: parec on the monitor of " << parser.value("sink") << ", " << recorderLatencyMs
        << " ms latency, " << rate << " Hz\n";
    out << "busy processes beside the program: " << load.size() << "\n";
    out << "trials played: " << played.size() << ", sounds found in the recording: " << soundsFound
        << ", sound failures: " << failures << "\n";
    out << "designed period: " << period << " ms = " << wantedSpacing << " samples\n";
    out << QString("within-trial onset spacing (samples): %1; exact: %2 of %3\n")
               .arg(spread(spacingSamples, 0))
               .arg(exact)
               .arg(spacingSamples.size());
    out << "answer to the next trial's first recorded onset (ms): " << spread(answerToOnsetMs) << "\n";
    out << "lights against the recorded onsets (ms, + = light after the sound): " << spread(lightLagMs)
        << "\n";
    out << "answer buttons against the recorded end of the last sound (ms, + = after): " << spread(endLagMs)
        << "\n";
    if (parser.isSet("each")) {
        QStringList a, l;
        for (double x : answerToOnsetMs)
            a << QString::number(x, 'f', 2);
        for (double x : lightLagMs)
            l << QString::number(x, 'f', 2);
        out << "each answer to onset: " << a.join(" ") << "\neach light lag: " << l.join(" ") << "\n";
    }
    out << "deviant positions heard as chosen: " << positionsMatched << " of " << played.size() << "\n";
    out << "largest sample difference, recorded against played: " << largestDifference << "\n";
    if (!preparationMs.isEmpty())
        out << QString("answer to next trial's timer: median %1 ms, max %2 ms (%3 trials)\n")
                   .arg(median(preparationMs), 0, 'f', 3)
                   .arg(*std::max_element(preparationMs.begin(), preparationMs.end()), 0, 'f', 3)
                   .arg(preparationMs.size());
    printQuiet();
    out << "peak memory (VmHWM): " << QString::number(peakMemoryKiB() / 1024.0, 'f', 1) << " MiB\n";
    return played.isEmpty() || failures > 0 ? 1 : 0;
}
