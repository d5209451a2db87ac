// Simulated-listener study: complete runs of the real experimenter window, answered by a model
// listener, and the distribution of the threshold estimates.
//   pelmora-study --test mod --runs 1000 --midpoint 10 --slope 0.5 [--lapse 0.02] [--seed 1]
//                 [--family value|log|weibull] [--reversals 14 --calc 8] [--fit] [--window-loop]
//   pelmora-study --experiment docs/examples/tmtf.json [--order blocked|latin|interleaved] [--session 1] [--run-seed 7]
//                 [--midpoint 6 --corner 64 | --listener-per-condition "4 Hz=5,8 Hz=5.5"] [--slope 3 --family log]

#include "experimenter/mainwindow.h"
#include "listenerstudy.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTextStream>

// Turns the command line into one of two studies and prints its report. With --experiment the
// options fill an ExperimentStudyConfig, and runExperimentStudy plays the file through a window,
// saving each run for checking; otherwise they fill a StudyConfig and the panel's fields, and
// runStudy repeats one staircase. Both paths share the listener options, and each creates its own
// MainWindow once the QApplication exists. The exit code carries the verdict, so a script can use
// it without reading the text.
int main(int argc, char *argv[])
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    // Offscreen needs no display; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules("default.debug=false");   // the per-trial progress notes
    QCommandLineParser parser;
    parser.setApplicationDescription("Threshold estimates of a simulated listener over complete runs.");
    parser.addHelpOption();
    parser.addOption({"test", "freq (frequency discrimination) or mod (modulation detection).", "kind", "mod"});
    parser.addOption({"runs", "Number of runs.", "n", "1000"});
    parser.addOption({"midpoint", "Tested value (Hz or %) at the logistic's half-way point.", "x", "10"});
    parser.addOption({"slope", "Logistic slope per Hz or per %.", "s", "0.5"});
    parser.addOption({"lapse", "Lapse rate 0..0.5.", "p", "0"});
    parser.addOption({"seed", "Seed of the listener's answers.", "n", "1"});
    parser.addOption({"family", "The listener's function: value (logistic of the value), log (logistic of ln value) "
                                "or weibull.", "name", "value"});
    // The empty default is never put into the panel: the value is used only when the option is
    // given, so otherwise the panel's own number stands.
    parser.addOption({"reversals", "Number of reversals of a run (the panel's).", "n", ""});
    parser.addOption({"calc", "Reversals the threshold averages (the panel's).", "n", ""});
    parser.addOption({"fit", "Fit the psychometric function to each run: coverage, bias, spread and time."});
    parser.addOption({"window-loop", "Each run through the window's own trial loop (Go, \"I am ready\", every answer "
                                     "given as its trial is placed), the fit the window's worker made."});
    parser.addOption({"duration", "Sound duration in ms (the staircase does not depend on it).", "ms", "100"});
    parser.addOption({"experiment", "Run this experiment file (loaded by the window's \"Load experiment…\") with a "
                                    "listener per condition, each run saved into a temporary folder and checked "
                                    "against its rule.", "file"});
    parser.addOption({"order", "With --experiment: blocked, latin or interleaved in place of the file's order.", "order"});
    parser.addOption({"session", "With --experiment: the panel's Session (the Latin square's row).", "n", "1"});
    parser.addOption({"corner", "With --experiment: the modulation frequency (Hz) above which the listener's midpoint "
                                "rises 3 dB per octave.", "hz", "64"});
    parser.addOption({"listener-per-condition", "With --experiment: midpoints by condition name, "
                                                "\"name=x,name=x\" (the others by --corner).", "table"});
    parser.addOption({"run-seed", "With --experiment: the first run's seed and the blocked order's (1 to 4294967295), "
                                  "for a session made again; else the program draws them.", "n", "0"});
    parser.addOption({"keep", "With --experiment: save the runs into this folder instead of a temporary one.", "folder"});
    // Ends the program here on --help or an unknown option. Values are not checked at this point:
    // text that is not a number later converts to 0.
    parser.process(application);

    if (parser.isSet("experiment")) {
        ExperimentStudyConfig config;
        config.file = parser.value("experiment");
        config.order = parser.value("order");
        config.session = parser.value("session").toInt();
        config.seed = parser.value("seed").toULongLong();
        // Read as 64 bits first because the highest seed, 4294967295, does not fit a signed int.
        // The default 0 leaves the draw to the program.
        config.runSeed = std::uint32_t(parser.value("run-seed").toULongLong());
        config.listener.model.midpoint = parser.value("midpoint").toDouble();
        config.listener.model.slope = parser.value("slope").toDouble();
        config.listener.model.lapse = parser.value("lapse").toDouble();
        const QString family = parser.value("family");
        config.listener.model.family = family == "log" ? LogisticOfLog : family == "weibull" ? Weibull : LogisticOfValue;
        config.listener.cornerHz = parser.value("corner").toDouble();
        // "4 Hz=5,8 Hz=5.5" gives the entries "4 Hz=5" and "8 Hz=5.5". Without the option the
        // value is empty, and skipping empty parts leaves the table empty, so all midpoints follow
        // --corner. A comma always separates entries, so a condition name given here cannot
        // contain one.
        for (const QString &entry : parser.value("listener-per-condition").split(',', Qt::SkipEmptyParts)) {
            // The last equals sign splits the entry, so a name may contain one itself: "a=b=5"
            // sets "a=b" to 5.
            const int equals = entry.lastIndexOf('=');
            // Drops an entry with no equals sign (-1) or no name before it (0). A name given twice
            // keeps its last midpoint.
            if (equals > 0)
                config.listener.midpoints[entry.left(equals).trimmed()] = entry.mid(equals + 1).toDouble();
        }
        // Deleted with its contents when this block ends, so it has to outlive the run, the checks
        // and the report. Only --keep leaves the saved runs on disk.
        QTemporaryDir temporary;
        config.folder = parser.isSet("keep") ? parser.value("keep") : temporary.path();
        MainWindow window;
        const ExperimentStudyResult result = runExperimentStudy(window, config);
        QTextStream(stdout) << formatExperimentStudy(config, result);
        // The file count matters: with no results saved, the loop below would have nothing to
        // reject and the study would pass.
        bool passed = result.refused.isEmpty() && !result.files.isEmpty();
        for (const QStringList &problems : result.problems)
            passed = passed && problems.isEmpty();
        return passed ? 0 : 1;
    }

    StudyConfig config;
    // Any value other than "freq" selects modulation detection.
    config.mainParameter = parser.value("test") == "freq" ? FrequencyDifference : ModulationDepth;
    config.runs = parser.value("runs").toInt();
    config.model.midpoint = parser.value("midpoint").toDouble();
    config.model.slope = parser.value("slope").toDouble();
    config.model.lapse = parser.value("lapse").toDouble();
    config.seed = parser.value("seed").toULongLong();
    config.fit = parser.isSet("fit");
    config.windowLoop = parser.isSet("window-loop");
    const QString family = parser.value("family");
    config.model.family = family == "log" ? LogisticOfLog : family == "weibull" ? Weibull : LogisticOfValue;

    MainWindow window;
    if (config.mainParameter == FrequencyDifference)
        window.comboBoxSoundType->setCurrentIndex(SinusoidCarrier);   // noise cannot go with frequency discrimination
    // Standard and deviant get the same duration, and the default of 100 replaces the panel's own
    // value even when the option is absent.
    window.lineEditDurationStd->setText(parser.value("duration"));
    window.lineEditDurationDev->setText(parser.value("duration"));
    if (parser.isSet("reversals"))
        window.lineEditNumReversals->setText(parser.value("reversals"));
    if (parser.isSet("calc"))
        window.lineEditReversalsToCalc->setText(parser.value("calc"));
    // Reads the panel as it stands, so every field above must be set before this call.
    const StudyResult result = runStudy(window, config);
    QTextStream(stdout) << formatStudy(config, result);
    // A refused panel yields no estimates, so 0 against 1000 requested runs returns 1.
    return result.thresholds.size() == config.runs ? 0 : 1;
}
