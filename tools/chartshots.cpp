// Pictures of the experimenter window's five charts as a lab sees them: at start-up, during and after
// runs of each kind (answered at once by a simulated listener, as pelmora-study does), a run's end on
// the linear scales, after "View" following a run, and with short sounds. Each picture is the chart grid of the shown window.
//   pelmora-chartshots OUTPUT_FOLDER [--prefix NAME]
// Needs a display and a sound output for "Go"; tools/screenshot.sh --charts provides both.

#include "charts/soundcharts.h"
#include "charts/trendchart.h"
#include "experimenter/mainwindow.h"
#include "listenerstudy.h"
#include "procedure/testedquantity.h"
#include "subject/subjectwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <random>

namespace {

QString folder;
QString prefix;

// The chart grid as it is on screen once the posted layout and chart updates have run.
void shoot(MainWindow &w, const QString &scene)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    }
    const QRect grid = w.gridLayoutCharts->geometry();
    const QString path = QDir(folder).filePath(prefix + scene + ".png");
    const bool saved = w.centralWidget->grab(grid).save(path);
    QTextStream(stdout) << (saved ? "wrote " : "could not write ") << path << "\n";
}

double shownTestedValue(const MainWindow &w)
{
    const SessionParameters &p = w.params;
    const TestedQuantity *tested = testedQuantity(p.mainParameter);
    return tested ? shownValue(*tested, deviantValue(*tested, p), p.carrierFreq.value(0)) : 0.0;
}

// "View", "Go", "I am ready", then answers by the listener model until the run has `stopAfter`
// answers (0: to its end). Returns the listener's window, still open.
SubjectWindow *playRun(MainWindow &w, std::mt19937_64 &engine, int stopAfter)
{
    w.pushButtonView->click();
    // Every run from one seed: the same sounds (noise tokens, intervals) in every set of pictures,
    // so that pictures made before and after a change can be compared pixel for pixel.
    w.setNextRunSeed(1);
    w.pushButtonGo->click();
    SubjectWindow *listener = w.subjectWindow;
    if (!listener)
        return nullptr;
    // The charts as the experimenter sees them: uncovered ("Show"), as with the listener elsewhere.
    w.pushButtonShowCovered->click();
    listener->pushButtonIAmReady->click();
    ListenerModel model;
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    while (w.liveRun.track.reversalCount < w.params.nReversals && (stopAfter == 0 || w.liveRun.track.trials.size() < stopAfter)) {
        w.sequence->intervalTimer->stop();
        const int position = w.liveRun.track.stimPosition;
        const bool correct = uniform(engine) < probabilityCorrect(model, shownTestedValue(w));
        w.sequence->reactionTimer->start();
        w.updateMainwindow(correct ? position : 5 - position);
    }
    return listener;
}

// Closes the listener's window as the experimenter would.
void closeRun(MainWindow &w, SubjectWindow *listener)
{
    if (!listener)
        return;
    emit listener->subjectWindowClosed();
    listener->hide();
    w.subjectWindow = nullptr;
    delete listener;
}

// The view's own choices, as the experimenter ticks them: the trend's scale and the spectra's.
void chooseScales(MainWindow &w, bool logarithmic, bool decibels)
{
    if (w.trendChart->checkBoxLogarithmic->isChecked() != logarithmic)
        w.trendChart->checkBoxLogarithmic->click();
    if (w.soundCharts->checkBoxSpectraDb->isChecked() != decibels)
        w.soundCharts->checkBoxSpectraDb->click();
}

void setDurations(MainWindow &w, const QString &ms)
{
    w.lineEditDurationStd->setText(ms);
    w.lineEditDurationDev->setText(ms);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules("default.debug=false");
    QCommandLineParser parser;
    parser.setApplicationDescription("Pictures of the experimenter window's charts.");
    parser.addHelpOption();
    parser.addOption({"prefix", "Start of every file name.", "name", ""});
    parser.addPositionalArgument("folder", "Where the pictures go.");
    parser.process(application);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);
    folder = parser.positionalArguments().first();
    prefix = parser.value("prefix");
    QDir().mkpath(folder);

    MainWindow w;
    w.show();
    shoot(w, "1-startup");

    std::mt19937_64 engine(1);
    // Modulation detection on the noise carrier (the start-up choice).
    w.comboBoxMainParameter->setCurrentIndex(ModulationDepth);
    w.comboBoxSoundType->setCurrentIndex(NoiseCarrier);
    SubjectWindow *listener = playRun(w, engine, 15);
    shoot(w, "2-modulation-noise-during");
    closeRun(w, listener);
    listener = playRun(w, engine, 0);
    shoot(w, "3-modulation-noise-end");
    closeRun(w, listener);
    w.pushButtonView->click();
    shoot(w, "4-view-after-run");

    // Modulation detection on a sinusoid.
    w.comboBoxSoundType->setCurrentIndex(SinusoidCarrier);
    listener = playRun(w, engine, 0);
    shoot(w, "5-modulation-sinusoid-end");
    closeRun(w, listener);

    // Frequency discrimination.
    w.comboBoxMainParameter->setCurrentIndex(FrequencyDifference);
    listener = playRun(w, engine, 15);
    shoot(w, "6-frequency-during");
    closeRun(w, listener);
    listener = playRun(w, engine, 0);
    shoot(w, "7-frequency-end");
    closeRun(w, listener);
    // The same on the linear scales the boxes over the charts give (the panel is on again).
    chooseScales(w, false, false);
    shoot(w, "7-frequency-end-linear");
    chooseScales(w, true, true);

    // Short sounds: the spectra's peaks fall between the transform's bins.
    setDurations(w, "100");
    w.pushButtonView->click();
    shoot(w, "8-frequency-100ms-view");
    return 0;
}
