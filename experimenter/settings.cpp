#include "mainwindow.h"
#include "statustext.h"

#include "procedure/version.h"
#include "dialogs.h"
#include "panelfields.h"
#include "panelformats.h"
#include "panelkeys.h"
#include "procedure/parametersfile.h"
#include "procedure/resultsfile.h"
#include "procedure/sessionsummary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

using namespace PanelFormats;

namespace {

const QString settingsFilter = "Settings and parameters files (*.json);; All files (*)";
const QString experimentFilter = "Experiment files (*.json);; All files (*)";

// A field's text for a loaded value: the field's own format when it shows the value exactly, all
// the digits otherwise, so that a run started from loaded settings is the run they describe.
QString loadedText(const PanelField &field, const SessionParameters &p)
{
    const QString text = panelText(field, p);
    if (field.range.integral || (field.optional && std::isnan(recordValue(field, p))))
        return text;
    const double value = recordValue(field, p) * scaleFactor(field.scale, p.carrierFreq.value(0));
    const double shown = readPanelValue(field, text);
    if (shown == value || std::fabs(shown - value) <= 1e-12 * std::fabs(value))
        return text;
    return QString::number(value, 'g', 17);
}

} // namespace

void MainWindow::on_pushButtonSaveSettings_clicked()
{
    const QString proposed = lineEditFilepath->text() + "/" + lineEditSubCode->text() + "_settings.json";
    QString chosen = Dialogs::saveFileName(this, "Save settings", proposed, settingsFilter, "");
    if (!chosen.isEmpty())
        saveSettings(chosen);
}

void MainWindow::on_pushButtonLoadSettings_clicked()
{
    const QString chosen = Dialogs::openFileName(this, "Load settings", lineEditFilepath->text(), settingsFilter);
    if (chosen.isEmpty())
        return;
    QJsonObject loaded;
    // New settings replace a replay chosen before, whatever they are.
    session.forgetAskedSeed();
    labelReplay->hide();
    if (loadSettings(chosen, &loaded) && loaded.contains("seed"))
        offerReplay(chosen, loaded);
}

void MainWindow::offerReplay(const QString &path, const QJsonObject &file)
{
    const QString name = QFileInfo(path).fileName();
    // An interleaved run's panel is its first condition's alone: played again from it, the run
    // would be another (one track), not the run the file records.
    if (file.value("tracks").isArray()) {
        Dialogs::warning(this, "Warning",
                         "The settings of " + name + " are loaded: those of its first condition (\"" +
                             file.value("tracks").toArray().first().toObject().value("condition").toString() +
                             "\"). It is an interleaved run of " +
                             QString::number(file.value("tracks").toArray().size()) +
                             " tracks, which its parameters file cannot play again alone (its experiment file "
                             "runs its conditions together). Go runs these settings as one track with a new seed.");
        return;
    }
    // A seed is a whole number of 32 bits; anything else was not written by a run.
    const double value = file.value("seed").toDouble(-1);
    if (!(value >= 0 && value <= 4294967295.0 && value == std::floor(value))) {
        Dialogs::warning(this, "Warning",
                         "The settings of " + name + " are loaded, but its seed is not a whole number from 0 to "
                         "4294967295, so its run cannot be played again. Go draws a new seed.");
        return;
    }
    const std::uint32_t seed = std::uint32_t(value);
    const QString text =
        QString("%1 is the parameters file of a run (seed %2, sounds made at %3 Hz).\n\n"
                "Play that run again? Go then seeds the run with its seed: the same answers give the same "
                "sounds in the same order, and the new run's parameters file records it as a replay of %1. "
                "A replay is one run (Runs in session is set to 1).\n\n"
                "Or take its settings only: Go draws a new seed.")
            .arg(name)
            .arg(seed)
            .arg(lineEditSamplingRate->text());
    if (Dialogs::question(this, "Replay", text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                          {{QMessageBox::Yes, "Play it again"}, {QMessageBox::No, "Settings only"}}) != QMessageBox::Yes)
        return;
    lineEditRunsInSession->setText("1");
    session.askReplay(seed, name);
    labelReplay->setText(QString("Replay of %1 (seed %2): View and Go play it again").arg(name).arg(seed));
    labelReplay->show();
}

bool MainWindow::saveSettings(const QString &path)
{
    // What is saved must be a panel that can run: a refused value is reported as View reports it.
    SessionParameters record;
    if (!panelRecord(&record))
        return false;
    QJsonObject settings;
    settings["program"] = QString::fromLatin1(Version::programName);
    settings["version"] = QString::fromLatin1(Version::programVersion);
    settings["panel"] = panelObject(record);
    // The calibration table (none: the single figure alone, as a file without one says).
    if (!calibrationTable.isEmpty())
        settings["calibration_table"] = calibrationTableJson(calibrationTable);
    QString failedPath;
    QString reason;
    if (!writeFiles({{path, QJsonDocument(settings).toJson(QJsonDocument::Indented)}}, &failedPath, &reason)) {
        Dialogs::warning(this, "Warning", "could not open file for writing \r\n" + failedPath + "\r\n" + reason);
        return false;
    }
    return true;
}

bool MainWindow::loadSettings(const QString &path, QJsonObject *loaded)
{
    auto refuse = [&](const QString &why) {
        Dialogs::warning(this, "Warning", "The settings were not loaded from " + path + ":\n" + why +
                                              "\nNothing of the panel has changed.");
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // A settings file is small; anything far larger is not one.
    if (file.size() > 1024 * 1024)
        return refuse("the file is too large to be a settings or parameters file");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return refuse("it is not a settings or parameters file (" +
                      (error.error != QJsonParseError::NoError ? error.errorString() : QString("no JSON object")) + ")");
    const QJsonObject object = document.object();
    if (object.value("program").toString() != QLatin1String(Version::programName) || !object.value("panel").isObject())
        return refuse("it is not a settings or parameters file of " + QString::fromLatin1(Version::programName) +
                      " (no \"panel\")");
    // A newer program's file may hold settings this one would not apply: a run made from it would
    // not be the run it describes, so it is refused rather than loaded in part.
    const QStringList newer = newerProgramProblems(object);
    if (!newer.isEmpty())
        return refuse(newer.join("\n"));

    // The file's values into a copy of the record; then checked as the panel would check them.
    SessionParameters p = params;
    QStringList texts;
    QStringList problems = panelFileProblems(object.value("panel").toObject(), &p, &texts);
    // A file without a table (an older one, or saved without) calibrates by its single figure alone.
    CalibrationTable table;
    if (object.contains("calibration_table"))
        problems << readCalibrationTable(object.value("calibration_table"), &table);
    if (!problems.isEmpty())
        return refuse(problems.join("\n"));
    // Settings of their own: no experiment runs at the next Go.
    unloadExperiment();
    showPanelValues(p, texts, false);
    calibrationTable = table;
    showCalibrationTable();
    // The file's rate is the experimenter's: it no longer follows the device.
    followedRateText.clear();
    if (loaded)
        *loaded = object;
    return true;
}

QStringList MainWindow::panelFileProblems(const QJsonObject &panel, SessionParameters *record, QStringList *texts)
{
    SessionParameters &p = *record;
    QStringList problems = readPanelObject(panel, &p);
    if (problems.isEmpty() && p.soundType == NoiseCarrier && p.mainParameter == FrequencyDifference)
        problems << "sound_type, main_parameter: a noise carrier only with \"modulation depth\"";
    texts->clear();
    if (problems.isEmpty()) {
        PanelReading reading;
        for (const PanelField &field : panelFields()) {
            *texts << loadedText(field, p);
            reading.values << readPanelValue(field, texts->last());
        }
        reading.resetMdFd = p.resetMdFd;
        reading.soundType = p.soundType;
        reading.mainParameter = p.mainParameter;
        reading.noise = p.noise;
        reading.ear = p.ear;
        reading.rule = p.rule;
        reading.filename = resultsFilename(p.subCode, p.sesTypeNames.value(p.sesType), p.sesNum,
                                           p.soundTypeNames.value(p.soundType),
                                           p.mainParameterNames.value(p.mainParameter));
        reading.subCode = p.subCode;
        reading.session = integer(p.sesNum);
        reading.folder = resolveFolder(p.filepath);
        problems << panelRefusals(reading);
    }
    return problems;
}

QStringList MainWindow::experimentPanelProblems(const QJsonObject &panel)
{
    SessionParameters p;
    QStringList texts;
    QStringList problems = panelFileProblems(panel, &p, &texts);
    // The panel names a field by its caption; a file is written by keys.
    for (QString &line : problems) {
        for (const PanelField &field : panelFields()) {
            const QString name = fieldName(field) + ":";
            if (line.startsWith(name)) {
                line = field.key + " (" + fieldName(field) + "):" + line.mid(name.size());
                break;
            }
        }
    }
    return problems;
}

void MainWindow::showPanelValues(const SessionParameters &p, const QStringList &texts, bool keepListener)
{
    // The choices first (their slots compose the name, tick feedback for practice and reset the
    // deviant), in an order that never passes through noise with "carrier frequency"; then the
    // fields, which the loaded values overwrite.
    comboBoxSesType->setCurrentIndex(p.sesType);
    if (p.soundType == NoiseCarrier) {
        comboBoxMainParameter->setCurrentIndex(p.mainParameter);
        comboBoxSoundType->setCurrentIndex(p.soundType);
    } else {
        comboBoxSoundType->setCurrentIndex(p.soundType);
        comboBoxMainParameter->setCurrentIndex(p.mainParameter);
    }
    comboBoxNoise->setCurrentIndex(p.noise);
    comboBoxEar->setCurrentIndex(p.ear);
    comboBoxRule->setCurrentIndex(p.rule);
    const QVector<PanelField> &fields = panelFields();
    for (int i = 0; i < fields.size(); ++i)
        (this->*fields[i].edit)->setText(texts[i]);
    checkBoxResetMdFd->setChecked(p.resetMdFd);
    checkBoxFeedback->setChecked(p.feedback);
    if (!keepListener) {
        checkBoxSaveData->setChecked(p.saveData);
        lineEditFilepath->setText(p.filepath);
        lineEditSubCode->setText(p.subCode);
        lineEditSesNum->setText(integer(p.sesNum));
    }
    composeFilename();
}

void MainWindow::on_pushButtonLoadExperiment_clicked()
{
    const QString chosen = Dialogs::openFileName(this, "Load experiment", lineEditFilepath->text(), experimentFilter);
    if (!chosen.isEmpty())
        loadExperiment(chosen);
}

bool MainWindow::loadExperiment(const QString &path)
{
    auto refuse = [&](const QString &why) {
        Dialogs::warning(this, "Warning", "The experiment was not loaded from " + path + ":\n" + why +
                                              "\nNothing of the panel has changed.");
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    // An experiment file is a settings file and a few lines per condition; anything far larger is not one.
    if (file.size() > 4 * 1024 * 1024)
        return refuse("the file is too large to be an experiment file");
    const QByteArray bytes = file.readAll();
    // A session summary of an experiment: that session goes on.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (object.value("experiment").isObject() && object.contains("runs_planned"))
        return resumeExperiment(path, object);
    Experiment read;
    const QStringList problems = readExperimentText(bytes, &MainWindow::experimentPanelProblems, &read);
    if (!problems.isEmpty())
        return refuse(problems.join("\n"));

    // The base into the panel, as its settings would be loaded; then the listener's code and
    // session are the experimenter's to set before View and Go.
    SessionParameters p = params;
    QStringList texts;
    panelFileProblems(read.conditionPanel(-1), &p, &texts);
    session.forgetAskedSeed();
    labelReplay->hide();
    showPanelValues(p, texts, false);
    followedRateText.clear();
    experiment = read;
    experimentPath = QFileInfo(path).absoluteFilePath();
    experimentBytes = bytes;
    experimentLoaded = true;
    experimentResume.clear();
    experimentOrderSeed = session.freshSeed();
    auto count = [](int n, const QString &what) { return QString::number(n) + " " + what + (n == 1 ? "" : "s"); };
    if (experiment.order == ExperimentOrder::Interleaved)
        // Each run holds every condition: not conditions × runs.
        labelExperiment->setText(QString("Experiment %1: %2, each of %3 interleaved; View and Go run it")
                                     .arg(QFileInfo(path).fileName(), count(experiment.runsPerCondition, "run"),
                                          count(experiment.conditions.size(), "condition")));
    else
        labelExperiment->setText(QString("Experiment %1: %2 × %3, %4; View and Go run it")
                                     .arg(QFileInfo(path).fileName(), count(experiment.conditions.size(), "condition"),
                                          count(experiment.runsPerCondition, "run"), experimentOrderName(experiment.order)));
    labelExperiment->show();
    return true;
}

bool MainWindow::resumeExperiment(const QString &path, const QJsonObject &summary)
{
    auto refuse = [&](const QString &why) {
        Dialogs::warning(this, "Warning", "The experiment's session cannot be continued from " + path + ":\n" + why +
                                              "\nNothing of the panel has changed.");
        return false;
    };
    Experiment read;
    ExperimentPlan plan;
    const QStringList problems =
        readExperimentRecord(summary.value("experiment").toObject(), &MainWindow::experimentPanelProblems, &read, &plan);
    if (!problems.isEmpty())
        return refuse(problems.join("\n"));
    // The summary's text file is the one the session names (its .json's name with .txt).
    const QString text = path.endsWith(".json") ? path.left(path.size() - 5) + ".txt" : path;
    const QVector<SessionRunRow> rows = recordedSessionRows(text);
    const int next = rows.isEmpty() ? 1 : rows.last().run + 1;
    const int planned = summary.value("runs_planned").toInt();
    if (planned != plan.runConditions.size())
        return refuse(QString("it plans %1 runs, its experiment %2").arg(planned).arg(plan.runConditions.size()));
    if (next > planned)
        return refuse(QString("every run of it is saved (%1 of %1)").arg(planned));
    // The next run's panel, for the session's listener and session, its files beside the summary's.
    QJsonObject panel = read.conditionPanel(plan.runConditions[next - 1]);
    const QJsonObject recorded = summary.value("session").toObject();
    panel["subject_code"] = recorded.value("subject_code");
    panel["session"] = recorded.value("session");
    panel["filepath"] = QFileInfo(path).absolutePath();
    panel["save_data_to_file"] = true;
    SessionParameters p = params;
    QStringList texts;
    const QStringList refused = panelFileProblems(panel, &p, &texts);
    if (!refused.isEmpty())
        return refuse(refused.join("\n"));
    session.forgetAskedSeed();
    labelReplay->hide();
    showPanelValues(p, texts, false);
    followedRateText.clear();
    experiment = read;
    experimentRuns = plan;
    experimentPath = summary.value("experiment").toObject().value("file").toString();
    experimentBytes.clear();
    experimentLoaded = true;
    experimentResume = text;
    experimentResumeRun = next;
    labelExperiment->setText(QString("Experiment %1 continued from %2: runs %3 to %4; View and Go run them")
                                 .arg(QFileInfo(experimentPath).fileName(), QFileInfo(path).fileName())
                                 .arg(next)
                                 .arg(planned));
    labelExperiment->show();
    return true;
}

void MainWindow::unloadExperiment()
{
    experimentLoaded = false;
    experimentResume.clear();
    experiment = Experiment();
    experimentPath.clear();
    experimentBytes.clear();
    labelExperiment->hide();
}
