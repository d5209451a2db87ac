// Simulated-listener study: complete runs of the real experimenter window, answered by a model
// listener, and the distribution of the threshold estimates.
//   pelmora-study --test mod --runs 1000 --midpoint 10 --slope 0.5 [--lapse 0.02] [--seed 1]
//                 [--family value|log|weibull] [--reversals 14 --calc 8] [--fit]

#include "experimenter/mainwindow.h"
#include "listenerstudy.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTextStream>

int main(int argc, char *argv[])
{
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
    parser.addOption({"reversals", "Number of reversals of a run (the panel's).", "n", ""});
    parser.addOption({"calc", "Reversals the threshold averages (the panel's).", "n", ""});
    parser.addOption({"fit", "Fit the psychometric function to each run: coverage, bias, spread and time."});
    parser.addOption({"duration", "Sound duration in ms (the staircase does not depend on it).", "ms", "100"});
    parser.process(application);

    StudyConfig config;
    config.mainParameter = parser.value("test") == "freq" ? FrequencyDifference : ModulationDepth;
    config.runs = parser.value("runs").toInt();
    config.model.midpoint = parser.value("midpoint").toDouble();
    config.model.slope = parser.value("slope").toDouble();
    config.model.lapse = parser.value("lapse").toDouble();
    config.seed = parser.value("seed").toULongLong();
    config.fit = parser.isSet("fit");
    const QString family = parser.value("family");
    config.model.family = family == "log" ? LogisticOfLog : family == "weibull" ? Weibull : LogisticOfValue;

    MainWindow window;
    if (config.mainParameter == FrequencyDifference)
        window.comboBoxSoundType->setCurrentIndex(SinusoidCarrier);   // noise cannot go with frequency discrimination
    window.lineEditDurationStd->setText(parser.value("duration"));
    window.lineEditDurationDev->setText(parser.value("duration"));
    if (parser.isSet("reversals"))
        window.lineEditNumReversals->setText(parser.value("reversals"));
    if (parser.isSet("calc"))
        window.lineEditReversalsToCalc->setText(parser.value("calc"));
    const StudyResult result = runStudy(window, config);
    QTextStream(stdout) << formatStudy(config, result);
    return result.thresholds.size() == config.runs ? 0 : 1;
}
