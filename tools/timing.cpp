// Plays trials through the real program while recording the audio server's monitor, then reports
// what was heard: onset spacing against the designed period, the deviant positions heard against
// those chosen, the largest difference between recorded and played samples, the time from an
// answer to the start of the next trial's timer, and the peak memory of the process.
// Run it through scripts/with-audio-server.sh (tools/timing.sh does), which provides the null sink.
//   pelmora-timing [--trials N] [--duration ms] [--silence ms] [--answer-delay ms] [--whole-run]

#include "experimenter/mainwindow.h"
#include "listenerstudy.h"
#include "subject/subjectwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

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

// Notes when the interval timer fires, before the interval it starts is set up.
class TimerWatch : public QObject
{
public:
    explicit TimerWatch(QElapsedTimer &clock) : clock(clock) {}
    QVector<double> firedMs;
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            firedMs.append(clock.nsecsElapsed() / 1e6);
        return QObject::eventFilter(object, event);
    }

private:
    QElapsedTimer &clock;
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
    parser.addOption({"answer-delay", "Time in ms the scripted listener takes to answer.", "ms", "300"});
    parser.addOption({"sink", "Null sink whose monitor is recorded.", "name",
                      qEnvironmentVariable("PELMORA_TEST_SINK", "pelmora_test_sink")});
    parser.addOption({"whole-run", "Play a complete run, answered by a model listener (modulation test)."});
    parser.process(application);
    QTextStream out(stdout);

    const bool wholeRun = parser.isSet("whole-run");
    const int trialsWanted = wholeRun ? 1000000 : parser.value("trials").toInt();
    const int answerDelay = parser.value("answer-delay").toInt();
    const int rate = 40000;

    MainWindow window;
    window.lineEditDurationStd->setText(parser.value("duration"));
    window.lineEditDurationDev->setText(parser.value("duration"));
    window.lineEditSilentInterval->setText(parser.value("silence"));
    window.lineEditSamplingRate->setText(QString::number(rate));
    window.show();

    QProcess recorder;
    recorder.start("parec", {"-d", parser.value("sink") + ".monitor", "--raw", "--format=float32le",
                             QString("--rate=%1").arg(rate), "--channels=1", "--latency-msec=1"});
    if (!recorder.waitForStarted(5000)) {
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
    int period = 0;
    bool finished = false;
    ListenerModel model;
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);

    // When each interval was started by the program, to tell the timer's share of any onset
    // deviation from the audio path's.
    QElapsedTimer clock;
    clock.start();
    QVector<double> startSpacings;
    double previousStart = 0.0;
    TimerWatch timerWatch(clock);
    window.intervalTimer->installEventFilter(&timerWatch);
    QObject::connect(&window, &MainWindow::soundPlaying, [&](int index) {
        const double now = clock.nsecsElapsed() / 1e6;
        if (index >= 2 && index <= 4)
            startSpacings.append(now - previousStart);
        if (index >= 1)
            previousStart = now;
        if (index == 1) {
            played.append({window.params.stimPosition, toFloat(window.soundStd), toFloat(window.soundDev)});
            period = window.intervalTimer->interval();
        }
        if (index != -1)
            return;
        QTimer::singleShot(answerDelay, [&]() {
            const bool last = !wholeRun && played.size() >= trialsWanted;
            const int position = window.params.stimPosition;
            const bool correct =
                uniform(engine) < probabilityCorrect(model, 100.0 * window.params.modDepth[1]);
            QElapsedTimer preparation;
            preparation.start();
            (correct ? (position == 2 ? listener->pushButtonChoice2 : listener->pushButtonChoice3)
                     : (position == 2 ? listener->pushButtonChoice3 : listener->pushButtonChoice2))
                ->click();
            // The click returns after the charts were brought up to date; the timer started
            // before that, and how long before is what its remaining time shows.
            if (window.intervalTimer->isActive())
                preparationMs.append(preparation.nsecsElapsed() / 1e6 -
                                     (window.intervalTimer->interval() - window.intervalTimer->remainingTime()));
            if (last) {
                window.intervalTimer->stop();
                finished = true;
            }
        });
    });
    QObject::connect(&window, &MainWindow::doneDataCollection, [&]() { finished = true; });

    listener->pushButtonIAmReady->click();
    while (!finished)
        application.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    settle.restart();
    while (settle.elapsed() < 500)
        application.processEvents(QEventLoop::AllEvents, 10);
    recorder.terminate();
    recorder.waitForFinished(5000);
    const QByteArray bytes = recorder.readAllStandardOutput();
    QVector<float> recorded(bytes.size() / 4);
    std::memcpy(recorded.data(), bytes.constData(), size_t(recorded.size()) * 4);

    // Find each played sound in the recording: a sound starts where activity begins after silence,
    // shifted back by its own leading zero samples (a sine carrier starts at 0).
    QVector<double> spacings;
    int positionsMatched = 0;
    int soundsFound = 0;
    double largestDifference = 0.0;
    int cursor = 0;
    for (const PlayedTrial &trial : played) {
        QVector<double> onsetsMs;
        int heardDeviant = 0;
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
            onsetsMs.append(onset * 1000.0 / rate);
            cursor = onset + sound.size();
            ++soundsFound;
        }
        if (heardDeviant == trial.stimPosition)
            ++positionsMatched;
        for (int i = 1; i < onsetsMs.size(); ++i)
            spacings.append(onsetsMs[i] - onsetsMs[i - 1]);
    }

    double sum = 0.0;
    for (double s : spacings)
        sum += s;
    const double mean = spacings.isEmpty() ? 0.0 : sum / spacings.size();
    double squares = 0.0;
    for (double s : spacings)
        squares += (s - mean) * (s - mean);
    const double sd = spacings.size() > 1 ? std::sqrt(squares / (spacings.size() - 1)) : 0.0;

    out << "trials played: " << played.size() << ", sounds found in the recording: " << soundsFound << "\n";
    out << "designed period: " << period << " ms\n";
    if (!spacings.isEmpty()) {
        out << QString("onset spacing: median %1 ms, sd %2 ms, min %3 ms, max %4 ms (%5 spacings)\n")
                   .arg(median(spacings), 0, 'f', 2)
                   .arg(sd, 0, 'f', 2)
                   .arg(*std::min_element(spacings.begin(), spacings.end()), 0, 'f', 2)
                   .arg(*std::max_element(spacings.begin(), spacings.end()), 0, 'f', 2)
                   .arg(spacings.size());
    }
    if (!startSpacings.isEmpty())
        out << QString("interval starts by the program: median %1 ms, min %2 ms, max %3 ms\n")
                   .arg(median(startSpacings), 0, 'f', 2)
                   .arg(*std::min_element(startSpacings.begin(), startSpacings.end()), 0, 'f', 2)
                   .arg(*std::max_element(startSpacings.begin(), startSpacings.end()), 0, 'f', 2);
    // The timer's own firings, four per trial: spacing within each trial.
    QVector<double> fireSpacings;
    for (int i = 0; i + 3 < timerWatch.firedMs.size(); i += 4)
        for (int k = 1; k < 4; ++k)
            fireSpacings.append(timerWatch.firedMs[i + k] - timerWatch.firedMs[i + k - 1]);
    if (!fireSpacings.isEmpty())
        out << QString("interval timer firings: median %1 ms, min %2 ms, max %3 ms\n")
                   .arg(median(fireSpacings), 0, 'f', 2)
                   .arg(*std::min_element(fireSpacings.begin(), fireSpacings.end()), 0, 'f', 2)
                   .arg(*std::max_element(fireSpacings.begin(), fireSpacings.end()), 0, 'f', 2);
    out << "deviant positions heard as chosen: " << positionsMatched << " of " << played.size() << "\n";
    out << "largest sample difference, recorded against played: " << largestDifference << "\n";
    if (!preparationMs.isEmpty())
        out << QString("answer to next trial's timer: median %1 ms, max %2 ms (%3 trials)\n")
                   .arg(median(preparationMs), 0, 'f', 3)
                   .arg(*std::max_element(preparationMs.begin(), preparationMs.end()), 0, 'f', 3)
                   .arg(preparationMs.size());
    out << "peak memory (VmHWM): " << QString::number(peakMemoryKiB() / 1024.0, 'f', 1) << " MiB\n";
    return played.isEmpty() ? 1 : 0;
}
