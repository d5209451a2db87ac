// Time of "View" on a shown experimenter window: the click, from press to return, with the repaint
// it causes; then, on the sounds it made, the clipping check, the two sounds' synthesis and the
// sound charts' set-up alone.
// Sounds of the given length and rate (the panel's largest by default), sinusoid or noise carrier:
//   pelmora-viewtime [--ms 10000] [--rate 192000] [--sound 0|1] [--test 0|1] [--repeat 5] [--vary]
// --test is the main parameter: 0 frequency difference (the panel's default), 1 modulation depth
// (whose deviant is judged at the staircase's cap too).
// With --vary every View follows an edit of the standard's carrier and both modulation frequencies
// (by 1 Hz, to and fro), so that no sine or cosine is left from the View before.
// Figures in ms: the first View apart (its memory is new), then min / median / max of the repeats;
// and the process's peak resident memory.

#include "audio/monotonicclock.h"
#include "experimenter/mainwindow.h"
#include "listenerstudy.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

#include <sys/resource.h>

namespace {

double msSince(qint64 startNs)
{
    return (monotonicNs() - startNs) / 1e6;
}

QString figures(const QVector<double> &times)
{
    return QString("%1 / %2 / %3 ms")
        .arg(percentile(times, 0), 0, 'f', 1)
        .arg(percentile(times, 50), 0, 'f', 1)
        .arg(percentile(times, 100), 0, 'f', 1);
}

QString option(const QStringList &arguments, const QString &name, const QString &fallback)
{
    const int at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString ms = option(arguments, "--ms", "10000");
    const QString rate = option(arguments, "--rate", "192000");
    const int sound = option(arguments, "--sound", "0").toInt();
    const int test = option(arguments, "--test", "0").toInt();
    const int repeat = std::max(1, option(arguments, "--repeat", "5").toInt());
    const bool vary = arguments.contains("--vary");

    MainWindow window;
    window.show();
    QApplication::processEvents();
    window.comboBoxSoundType->setCurrentIndex(sound);
    window.comboBoxMainParameter->setCurrentIndex(test);
    window.lineEditDurationStd->setText(ms);
    window.lineEditDurationDev->setText(ms);
    window.lineEditSamplingRate->setText(rate);

    QVector<double> views, checks, syntheses, charts;
    double first = 0.0;
    for (int i = 0; i <= repeat; ++i) {
        if (vary) {
            window.lineEditCarrierFreqStd->setText(i % 2 == 0 ? "1000" : "1001");
            window.lineEditModFreqStd->setText(i % 2 == 0 ? "40" : "41");
            window.lineEditModFreqDev->setText(i % 2 == 0 ? "40" : "41");
        }
        const qint64 start = monotonicNs();
        window.pushButtonView->click();
        QApplication::processEvents();
        const double view = msSince(start);
        if (!window.pushButtonGo->isEnabled()) {
            QTextStream(stderr) << "View refused the panel\n";
            return 1;
        }
        if (i == 0) {
            first = view;
            continue;
        }
        views.append(view);
        qint64 t = monotonicNs();
        window.synthesizeSounds();
        syntheses.append(msSince(t));
        t = monotonicNs();
        window.clippingRefusal();
        checks.append(msSince(t));
        // View's chart steps on the sounds the check made, as View runs them.
        window.synthesizeSounds();
        t = monotonicNs();
        window.setupWaveformCharts();
        window.computeSpectraGeometry();
        window.computeSpectra();
        window.setupSpectrumCharts();
        QApplication::processEvents();
        charts.append(msSince(t));
    }
    QTextStream(stdout) << QString("View of %1 ms sounds at %2 Hz (%3, %4%5): first %6 ms; then %7 (%8 Views)\n")
                               .arg(ms, rate, sound == 0 ? "sinusoid" : "noise",
                                    test == 0 ? "frequency difference" : "modulation depth",
                                    vary ? ", panel edited" : "")
                               .arg(first, 0, 'f', 1)
                               .arg(figures(views))
                               .arg(repeat)
                           << "  clipping check alone: " << figures(checks) << "\n"
                           << "  synthesis of both sounds alone: " << figures(syntheses) << "\n"
                           << "  the sounds' charts alone, with their repaint: " << figures(charts) << "\n";
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    QTextStream(stdout) << "  peak resident memory: " << usage.ru_maxrss / 1024 << " MiB\n";
    return 0;
}
