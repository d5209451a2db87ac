// The runs that journals left unfinished, offered at the start: saved, continued where they stood,
// or discarded; a damaged journal kept aside.
#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "experimenter/panelfields.h"
#include "procedure/journal.h"
#include "procedure/journalfile.h"
#include "procedure/parametersfile.h"
#include "procedure/runrecord.h"
#include "procedure/testedquantity.h"
#include "procedure/trackrules.h"
#include "subject/subjectwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// Sets the record's values from sessionRecordObject(); false (nothing changed) when one is missing.
bool restoreSessionRecord(const QJsonObject &record, SessionParameters *p)
{
    for (const PanelField &field : panelFields())
        if (!record.value(fieldName(field)).isDouble() && !(field.optional && record.value(fieldName(field)).isNull()))
            return false;
    for (const char *key : {"session_type", "sound_type", "main_parameter", "session", "noise", "ear"})
        if (!record.value(key).isDouble())
            return false;
    for (const PanelField &field : panelFields())
        setRecordValue(field, *p, record.value(fieldName(field)).toDouble(std::numeric_limits<double>::quiet_NaN()));
    p->noise = record.value("noise").toInt();
    p->ear = record.value("ear").toInt();
    p->sesType = record.value("session_type").toInt();
    p->soundType = record.value("sound_type").toInt();
    p->mainParameter = record.value("main_parameter").toInt();
    p->subCode = record.value("subject_code").toString();
    p->sesNum = record.value("session").toInt();
    p->filepath = record.value("filepath").toString();
    p->filename = record.value("filename").toString();
    p->saveData = record.value("save_data_to_file").toBool();
    p->resetMdFd = record.value("reset_md_fd").toBool();
    p->feedback = record.value("feedback").toBool();
    return true;
}

bool canContinue(const RunRecord &run)
{
    SessionParameters probe;
    return !run.finished && !run.trials.isEmpty() && run.standardGeneratorState >= 0 && run.generatorState >= 0 &&
           restoreSessionRecord(run.record, &probe);
}

QString describeRun(const RunRecord &run, bool resumable)
{
    const QJsonObject panel = run.start.value("panel").toObject();
    QString text = "A run that was not saved was found:\n\n";
    text += "Subject code: " + panel.value("subject_code").toString() + "\n";
    text += "Session: " + panel.value("session_type").toString() + " " +
            QString::number(panel.value("session").toInt()) + "\n";
    text += "Test: " + panel.value("sound_type").toString() + ", " + panel.value("main_parameter").toString() + "\n";
    text += "Started: " + run.start.value("start_time").toString() + "\n";
    text += QString("Answered trials: %1 (%2)\n")
                .arg(run.trials.size())
                .arg(run.finished ? "the run was finished" : "the run ended early");
    if (run.unreadLines > 0)
        text += QString("Lines of its journal that could not be read: %1 (damaged; the answers they held are not "
                        "counted above, and the journal is kept, renamed, whatever you choose)\n")
                    .arg(run.unreadLines);
    if (!run.missingTrials.isEmpty()) {
        QStringList numbers;
        for (int number : run.missingTrials)
            numbers << QString::number(number);
        text += "Answered trials missing from it: " + numbers.join(", ") + " (the saved files name them)\n";
    }
    text += "\nSave: choose where to save its results file.\nDiscard: delete its data.\n"
            "Cancel: decide at the next start.";
    if (resumable)
        text += "\nContinue: the listener goes on with the run from its next trial, the staircase where it "
                "stood; the run is saved at its end as if it had never stopped.";
    return text;
}
// Renames a journal that cannot be read, so that it is named once and kept; says where it is.
QString setAside(const QString &path)
{
    QString error;
    const QString kept = JournalFile::keepAside(path, "unreadable", &error);
    return kept.isEmpty() ? "left as it is (it could not be renamed: " + error + ")" : "kept as " + kept;
}
} // namespace

// Done with a journal at start-up: deleted, or, while it holds what could not be read, renamed
// with `tag` so that it is kept but not offered again. The experimenter is told where it went.
void MainWindow::retireJournal(JournalFile &file, bool keep, QStringList *keptAside)
{
    const QString path = file.path();
    if (!keep) {
        file.remove();
        return;
    }
    QString error;
    const QString kept = JournalFile::keepAside(path, "damaged", &error);
    file.close();
    *keptAside << (kept.isEmpty() ? path + " (left as it is: it could not be renamed: " + error + ")" : kept);
}

void MainWindow::offerUnfinishedRuns()
{
    QStringList unreadable;   // one line each: the journal, why, and where it is kept
    QStringList keptAside;    // damaged journals renamed after the experimenter's answer
    std::unique_ptr<JournalFile> continuing;   // the run to go on with, once every journal is looked at
    RunRecord continued;
    for (const QString &path : JournalFile::existing()) {
        if (liveRun.journal && liveRun.journal->path() == path)
            continue;
        std::unique_ptr<JournalFile> held(new JournalFile);
        JournalFile &file = *held;
        QString failure;
        if (!file.open(path, &failure)) {
            // Held by a program that is still running its run: not ours to offer.
            if (failure.isEmpty())
                continue;
            unreadable << path + "\n    could not be opened: " + failure + "; " + setAside(path);
            continue;
        }
        const QByteArray text = file.readAll();
        RunRecord run;
        const bool parsed = parseJournal(text, &run);
        if (!parsed || run.trials.isEmpty()) {
            // Cut short before its first answer was complete: it holds no data.
            if (parsed && run.unreadLines == 0) {
                file.remove();
                continue;
            }
            const QString why = text.isEmpty() ? "it is empty"
                                : parsed       ? "none of its answer lines can be read"
                                               : "its first line is not a run journal's";
            file.close();
            unreadable << path + "\n    " + why + "; " + setAside(path);
            continue;
        }
        // One run at a time: the others wait for the next start.
        if (continuing)
            continue;
        // A damaged journal is not continued: what its unread lines held cannot be played on from.
        const bool damaged = run.unreadLines > 0 || !run.missingTrials.isEmpty();
        const bool resumable = !liveRun.journal && !liveRun.inProgress && !damaged && canContinue(run);
        // Its fit is made while the experimenter reads the question, for the save to take.
        RunFitWorker fitting;
        fitting.start(run.trials, runTargetProportion(run));
        QMessageBox::StandardButtons buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
        if (resumable)
            buttons |= QMessageBox::Retry;
        const QMessageBox::StandardButton answer = Dialogs::question(
            this, "Unfinished run", describeRun(run, resumable), buttons, QMessageBox::Save, {{QMessageBox::Retry, "Continue"}});
        if (answer == QMessageBox::Retry && resumable) {
            continuing = std::move(held);
            continued = run;
        } else if (answer == QMessageBox::Save) {
            QString saved;
            run.fit = fitting.take();
            run.hasFit = true;
            if (saveRunFiles(run, &saved))   // saved, or discarded on the experimenter's word
                summarizeRecoveredSessionRun(run, saved);
            retireJournal(file, damaged, &keptAside);
        } else if (answer == QMessageBox::Discard) {
            retireJournal(file, damaged, &keptAside);
        }
    }
    if (!keptAside.isEmpty())
        Dialogs::warning(this, "Warning",
                         "These run journals hold lines that could not be read. They are kept, renamed so that "
                         "they are not offered again, for a look by hand:\n\n" + keptAside.join("\n"));
    if (!unreadable.isEmpty())
        Dialogs::warning(this, "Warning",
                         "These run journals could not be read, so no run could be offered from them. Nothing of "
                         "them was deleted:\n\n" + unreadable.join("\n"));
    if (continuing)
        continueRun(continuing.release(), continued);
}

// The one track of a run taken up from its journal, as continueRun() has set its panel.
void MainWindow::continueOneTrack(const RunRecord &run)
{
    // The standard of the run: made again from where the generator stood when it was made.
    resetRun();
    liveRun.generator.restoreState(quint32(run.standardGeneratorState));
    remakeSoundsAndCharts();
    setupTrendChart();

    // The staircase as the answers left it, by the live run's own rule.
    for (const TrialRecord &trial : run.trials) {
        liveRun.track.trials.append(trial);
        countReversal();
        updateTrendChart();
    }
    // The deviant as the last trial played it, then stepped as its answer says.
    if (const TestedQuantity *tested = testedQuantity(params.mainParameter))
        setDeviantValue(*tested, params, liveRun.track.trials.last().testedValue);
    applyStep();
    liveRun.track.trialCount = liveRun.track.trials.size();
    liveRun.generator.restoreState(quint32(run.generatorState));
    // Running noise draws every interval's token as its trial starts, as in the run that stopped.
    if (params.soundType != NoiseCarrier || params.noise != RunningNoise)
        synthesizeSounds();
}

// A run taken up from its journal: the panel and record as the run read them, its frozen standard
// made again from the generator's state then, the staircase where the answers left it, the
// generator where it stood after the last answer, and the same journal. The listener's "I am ready"
// starts the next trial; its end saves the same files as a run that never stopped.
void MainWindow::continueRun(JournalFile *file, const RunRecord &run)
{
    std::unique_ptr<JournalFile> held(file);
    SessionParameters restored = params;
    if (!restoreSessionRecord(run.record, &restored))
        return;
    // The rule is the run's panel's (the journal's reading refused one this program does not know).
    restored.rule = qMax(0, panelTrackRule(run.start.value("panel").toObject()));
    // The panel shows the run's values. The session slots stay quiet: they would check and compose
    // one choice at a time, while the record is taken whole, as the run had it.
    {
        const QSignalBlocker b1(comboBoxMainParameter), b2(comboBoxSoundType), b3(comboBoxSesType),
            b4(lineEditSubCode), b5(lineEditSesNum);
        comboBoxMainParameter->setCurrentIndex(restored.mainParameter);
        comboBoxSoundType->setCurrentIndex(restored.soundType);
        comboBoxNoise->setCurrentIndex(restored.noise);
        comboBoxEar->setCurrentIndex(restored.ear);
        comboBoxRule->setCurrentIndex(restored.rule);
        comboBoxSesType->setCurrentIndex(restored.sesType);
        lineEditSubCode->setText(restored.subCode);
        lineEditSesNum->setText(PanelFormats::integer(restored.sesNum));
    }
    lineEditFilepath->setText(restored.filepath);
    checkBoxSaveData->setChecked(restored.saveData);
    checkBoxResetMdFd->setChecked(restored.resetMdFd);
    checkBoxFeedback->setChecked(restored.feedback);
    params = restored;
    for (const PanelField &field : panelFields())
        writeField(field.edit);
    lineEditFilename->setText(params.filename);
    for (int k = 0; k < 2; ++k)
        params.nSamples[k] = PanelFormats::sampleCount(params.samplingRate, params.duration[k]);
    updateDisplaySampleCounts();

    // An interleaved run's trials name their tracks: each track is made again from its experiment.
    if (run.trials.first().track > 0) {
        if (!restoreInterleavedRun(run))
            return;   // the journal is let go and stays for the next start
    } else {
        continueOneTrack(run);
    }
    refreshSoundCharts();

    pushButtonGo->setEnabled(false);
    setRunControls(true);
    if (!startRunWindow("start the program again and choose Continue")) {
        setRunControls(false);
        pushButtonGo->setEnabled(false);
        return;   // the journal is let go and stays for the next start
    }
    // The run's start is the journal's; everything from here on goes into the same journal.
    liveRun.start = run.start;
    // Continued on a device at another rate (confirmed above), the run is converted from here on.
    if (sequence->playbackRate != sequence->outputDevice.sampleRate)
        liveRun.start["converted"] = true;
    liveRun.startTime = QDateTime::fromString(run.start.value("start_time").toString(), Qt::ISODateWithMs);
    liveRun.track.failures = run.failures;
    // The devices of the run before it stopped, then this one's as its trials go to it.
    liveRun.devices = outputDevicesOf(run);
    // A break the stop came in goes on until the listener's "I am ready".
    liveRun.breaks = run.breaks;
    if (liveRun.onBreak() && subjectWindow)
        subjectWindow->showBreak();
    liveRun.journal = held.release();
    liveRun.journal->append(journalContinuedLine(QDateTime::currentDateTime()));
    liveRun.journal->sync();
    if (run.sessionRuns > 0)
        rejoinSession(run);
}
