// The GUI thread's processor time of one answer in the real program: from the listener's click to
// the end of the last repaint it causes (the experimenter's charts and the listener's window),
// read from the thread's own CPU clock (CLOCK_THREAD_CPUTIME_ID), over a run of trials played
// through the sound server and answered by a model listener. The answer's end is the end of the
// last paint, update or layout event handled before the windows stay unchanged for --quiet ms.
// Figures in ms: min / median / max over the answers, the click itself (the answer's slot, the
// next trial's sounds and the chart calls) apart from what follows it (layout and repaints), and the
// wall time to the last repaint.
// Run it with a sound server, on one core, offscreen or on a real X server:
//   taskset -c 2 scripts/with-audio-server.sh build/tools/pelmora-answercpu
//   PELMORA_SINK_RATE=192000 tools/xmeasure.sh scripts/with-audio-server.sh taskset -c 2
//       build/tools/pelmora-answercpu --ms 10000 --rate 192000
//   pelmora-answercpu [--answers 20] [--ms MS] [--rate HZ] [--sound 0|1] [--answer-delay 300]
//                     [--quiet 100] [--screen 1920x1080] [--each]
// Without --ms, --rate or --sound the panel keeps its start-up value (the default sounds at the
// rate of the device). On a screen smaller than --screen (offscreen's is 800 x 600, where the
// experimenter window would show its charts only by scrolling) both windows are given the places
// the program gives them on a screen of that size, so that the same charts are painted as on it.

#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "listenerstudy.h"
#include "procedure/testedquantity.h"
#include "subject/listenerprotocol.h"
#include "subject/subjectwindow.h"
#include "subject/windowgeometry.h"
#include "synthesis/soundset.h"
#include "audio/monotonicclock.h"
#include "audio/trialsequence.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <random>

#include <time.h>

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Notes the end of every paint, update and layout event (the outermost of nested ones): the
// thread's CPU clock and the monotonic clock then.
class RepaintWatchingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    qint64 lastCpuNs = 0;
    qint64 lastWallNs = 0;
    int handled = 0;   // such events handled so far, nested ones not counted
    int paints = 0;    // widgets' paint events, nested ones too

    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Paint && type != QEvent::UpdateRequest && type != QEvent::LayoutRequest)
            return QApplication::notify(receiver, event);
        paints += type == QEvent::Paint;   // a widget's paint, most often inside its window's update
        ++depth;
        const bool result = QApplication::notify(receiver, event);
        if (--depth == 0) {
            lastCpuNs = threadCpuNs();
            lastWallNs = monotonicNs();
            ++handled;
        }
        return result;
    }

private:
    int depth = 0;
};

QString figures(const QVector<double> &v)
{
    if (v.isEmpty())
        return "none";
    return QString("%1 / %2 / %3 ms")
        .arg(percentile(v, 0), 0, 'f', 2)
        .arg(percentile(v, 50), 0, 'f', 2)
        .arg(percentile(v, 100), 0, 'f', 2);
}

bool exposed(QWidget *widget)
{
    return widget && widget->windowHandle() && widget->windowHandle()->isExposed();
}

// Runs the event loop until done() holds or timeoutMs have passed, sleeping between events.
template <typename Done>
bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;   // wakes the loop to look at done() and the time
    tick.start(20);
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    RepaintWatchingApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("GUI-thread processor time of each answer, to the end of its repaints.");
    parser.addHelpOption();
    parser.addOption({"answers", "Answers to time.", "n", "20"});
    parser.addOption({"ms", "Both sounds' duration in ms (default: the panel's).", "ms"});
    parser.addOption({"rate", "Sampling rate in Hz (default: the panel's, the device's rate).", "hz"});
    parser.addOption({"sound", "Sound type, 0 sinusoid, 1 noise (default: the panel's).", "type"});
    parser.addOption({"answer-delay", "Time in ms from the end of the last sound to the answer.", "ms", "300"});
    parser.addOption({"quiet", "Time in ms without a repaint that ends an answer's repaints.", "ms", "100"});
    parser.addOption({"screen", "The screen size whose window places are kept on a smaller screen.", "WxH",
                      "1920x1080"});
    parser.addOption({"each", "Print every answer's figures."});
    parser.process(application);
    QTextStream out(stdout);

    const int answersWanted = qMax(1, parser.value("answers").toInt());
    const int answerDelay = qMax(0, parser.value("answer-delay").toInt());
    const int quietMs = qMax(10, parser.value("quiet").toInt());
    const QStringList screenParts = parser.value("screen").split('x');
    const QSize wantedScreen(screenParts.value(0).toInt(), screenParts.value(1).toInt());
    const QScreen *primary = QGuiApplication::primaryScreen();
    const bool placeAsOnWanted = primary && !wantedScreen.isEmpty() &&
                                 (primary->availableSize().width() < wantedScreen.width() ||
                                  primary->availableSize().height() < wantedScreen.height());

    MainWindow window;
    if (parser.isSet("sound"))
        window.comboBoxSoundType->setCurrentIndex(parser.value("sound").toInt());
    if (parser.isSet("ms")) {
        window.lineEditDurationStd->setText(parser.value("ms"));
        window.lineEditDurationDev->setText(parser.value("ms"));
    }
    if (parser.isSet("rate"))
        window.lineEditSamplingRate->setText(parser.value("rate"));
    if (placeAsOnWanted)
        window.setGeometry(windowRectangle(wantedScreen, window.windowWidthRatio, window.windowHeightRatio, true, QPoint()));
    window.show();
    if (!waitFor([&]() { return exposed(&window); }, 10000)) {
        out << "the experimenter window was not exposed within 10 s\n";
        return 1;
    }

    window.pushButtonView->click();
    window.pushButtonGo->click();
    SubjectWindow *listener = window.subjectWindow;
    if (!listener) {
        out << "Go opened no listener's window (the panel was refused?)\n";
        return 1;
    }
    // Every chart painted at each answer, as with the listener on a screen of its own.
    window.pushButtonShowCovered->click();
    if (placeAsOnWanted)
        listener->setGeometry(centredOnScreen(QRect(QPoint(0, 0), wantedScreen), listener->windowWidthRatio,
                                              listener->windowHeightRatio));
    if (!waitFor([&]() { return exposed(listener); }, 10000)) {
        out << "the listener's window was not exposed within 10 s\n";
        return 1;
    }
    waitFor([]() { return false; }, 300);   // the first paints of both windows
    out << QString("platform %1 (screen %2 x %3), both windows shown and exposed: the experimenter's %4 x %5, "
                   "the listener's %6 x %7%8\n")
               .arg(QGuiApplication::platformName())
               .arg(primary ? primary->size().width() : 0)
               .arg(primary ? primary->size().height() : 0)
               .arg(window.width())
               .arg(window.height())
               .arg(listener->width())
               .arg(listener->height())
               .arg(placeAsOnWanted ? QString(", placed as on a %1 screen").arg(parser.value("screen")) : QString());
    out << QString("sounds: %1, %2 ms and %3 ms at %4 Hz, %5 samples each; period %6 ms\n")
               .arg(window.params.soundTypeNames.value(window.params.soundType))
               .arg(window.params.duration[0] * 1000.0)
               .arg(window.params.duration[1] * 1000.0)
               .arg(window.params.samplingRate)
               .arg(window.params.nSamples[0])
               .arg(window.trialPeriodMs());
    out.flush();

    ListenerModel model;
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    bool lastSoundHeard = false;
    bool failed = false;
    bool runDone = false;
    QObject::connect(&window, &MainWindow::soundPlaying, [&](int index) {
        lastSoundHeard = lastSoundHeard || index == ListenerProtocol::LastSoundHeard;
        if (index == ListenerProtocol::SoundFailed) {
            failed = true;
            Dialogs::setNextAnswer(QMessageBox::Abort);   // the box that asks what to do ends the run
        }
    });
    QObject::connect(&window, &MainWindow::doneDataCollection, [&]() { runDone = true; });

    const TestedQuantity *tested = testedQuantity(window.params.mainParameter);
    QVector<double> totalMs, clickMs, afterMs, wallMs, paintCounts;
    QStringList each;
    listener->pushButtonIAmReady->click();
    // A trial lasts its four sounds and three silences; its answer comes after the last.
    const int trialTimeoutMs = 4 * window.trialPeriodMs() + 10000;
    while (totalMs.size() < answersWanted) {
        if (!waitFor([&]() { return lastSoundHeard || failed || runDone; }, trialTimeoutMs) || failed || runDone)
            break;
        lastSoundHeard = false;
        waitFor([]() { return false; }, answerDelay);
        const int position = window.liveRun.track.stimPosition;
        const double value = tested ? shownValue(*tested, deviantValue(*tested, window.params), window.params.carrierFreq[0]) : 0.0;
        const bool correct = uniform(engine) < probabilityCorrect(model, value);
        QPushButton *button = (position == 2) == correct ? listener->pushButtonChoice2 : listener->pushButtonChoice3;

        const int handledBefore = application.handled;
        const int paintsBefore = application.paints;
        const qint64 wall0 = monotonicNs();
        const qint64 cpu0 = threadCpuNs();
        button->click();
        const qint64 cpuClick = threadCpuNs();
        application.lastCpuNs = cpuClick;
        application.lastWallNs = monotonicNs();
        // The repaints follow from posted events, each posting the next: the answer's work has
        // ended once none has come for the quiet time.
        int handledSeen = application.handled;
        QElapsedTimer quiet;
        quiet.start();
        waitFor([&]() {
            if (application.handled != handledSeen) {
                handledSeen = application.handled;
                quiet.restart();
            }
            return quiet.elapsed() >= quietMs;
        }, 60000);
        if (runDone)
            break;   // the run's last answer, which ends the run, is not one of them
        totalMs.append((application.lastCpuNs - cpu0) / 1e6);
        clickMs.append((cpuClick - cpu0) / 1e6);
        afterMs.append((application.lastCpuNs - cpuClick) / 1e6);
        wallMs.append((application.lastWallNs - wall0) / 1e6);
        paintCounts.append(application.paints - paintsBefore);
        each << QString("%1 (%2 + %3; %4 events, %5 paints)")
                    .arg(totalMs.last(), 0, 'f', 2)
                    .arg(clickMs.last(), 0, 'f', 2)
                    .arg(afterMs.last(), 0, 'f', 2)
                    .arg(application.handled - handledBefore)
                    .arg(application.paints - paintsBefore);
    }
    window.sequence->intervalTimer->stop();
    window.sequence->sequenceStartTimer->stop();

    if (failed)
        out << "a sound failed: " << window.sequence->audioFailure << "\n";
    if (runDone)
        out << "the run ended after " << totalMs.size() << " timed answers\n";
    out << "answers timed: " << totalMs.size() << "\n";
    out << "GUI-thread CPU, the answer to the end of its repaints (min / median / max): " << figures(totalMs) << "\n";
    out << "  of it the click (answer, next trial's sounds, chart calls): " << figures(clickMs) << "\n";
    out << "  and what follows it (layout, repaints): " << figures(afterMs) << "\n";
    out << "wall time, the answer to the end of its last repaint: " << figures(wallMs) << "\n";
    out << QString("paint events per answer: median %1\n").arg(percentile(paintCounts, 50));
    if (parser.isSet("each"))
        out << "each answer, total (click + after): " << each.join(", ") << "\n";
    return totalMs.size() == answersWanted ? 0 : 1;
}
