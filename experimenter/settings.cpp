#include "mainwindow.h"
#include "statustext.h"

#include "procedure/version.h"
#include "dialogs.h"
#include "panelfields.h"
#include "panelformats.h"
#include "panelkeys.h"
#include "procedure/parametersfile.h"
#include "procedure/resultsfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

using namespace PanelFormats;

namespace {

const QString settingsFilter = "Settings and parameters files (*.json);; All files (*)";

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
    QStringList problems = readPanelObject(object.value("panel").toObject(), &p);
    if (problems.isEmpty() && p.soundType == NoiseCarrier && p.mainParameter == FrequencyDifference)
        problems << "sound_type, main_parameter: a noise carrier only with \"modulation depth\"";
    QStringList texts;
    if (problems.isEmpty()) {
        PanelReading reading;
        for (const PanelField &field : panelFields()) {
            texts << loadedText(field, p);
            reading.values << readPanelValue(field, texts.last());
        }
        reading.resetMdFd = p.resetMdFd;
        reading.soundType = p.soundType;
        reading.mainParameter = p.mainParameter;
        reading.noise = p.noise;
        reading.ear = p.ear;
        reading.filename = resultsFilename(p.subCode, p.sesTypeNames.value(p.sesType), p.sesNum,
                                           p.soundTypeNames.value(p.soundType),
                                           p.mainParameterNames.value(p.mainParameter));
        reading.subCode = p.subCode;
        reading.session = integer(p.sesNum);
        reading.folder = resolveFolder(p.filepath);
        problems << panelRefusals(reading);
    }
    if (!problems.isEmpty())
        return refuse(problems.join("\n"));

    // Accepted: into the panel. The choices first (their slots compose the name, tick feedback for
    // practice and reset the deviant), in an order that never passes through noise with
    // "carrier frequency"; then the fields, which the loaded values overwrite.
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
    const QVector<PanelField> &fields = panelFields();
    for (int i = 0; i < fields.size(); ++i)
        (this->*fields[i].edit)->setText(texts[i]);
    checkBoxResetMdFd->setChecked(p.resetMdFd);
    checkBoxSaveData->setChecked(p.saveData);
    checkBoxFeedback->setChecked(p.feedback);
    lineEditFilepath->setText(p.filepath);
    lineEditSubCode->setText(p.subCode);
    lineEditSesNum->setText(integer(p.sesNum));
    composeFilename();
    // The file's rate is the experimenter's: it no longer follows the device.
    followedRateText.clear();
    if (loaded)
        *loaded = object;
    return true;
}
