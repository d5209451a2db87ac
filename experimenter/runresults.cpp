// The window's side of a run's end and its files: the record comes from the live run
// (procedure/liverun.h); the panel's part of the parameters file and the save dialog are here.
#include "charts/fitchart.h"
#include "charts/fitpoints.h"
#include "charts/trendchart.h"
#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "experimenter/statustext.h"
#include "procedure/parametersfile.h"
#include "procedure/resultsfile.h"
#include "procedure/runrecord.h"
#include "procedure/testedquantity.h"
#include "subject/subjectwindow.h"

#include <QDir>
#include <QtCharts/QLogValueAxis>
#include <QFileInfo>

void MainWindow::finishRun()
{
    computeResults();
    // The fit works while the journal closes and the listener's window shows the result; the save
    // below takes it, or the chart at the end (so no other run's save finds it pending).
    runFitWorker.start(liveRun.track.trials, runTargetProportion(currentRunRecord()));
    liveRun.inProgress = false;
    liveRun.finished = true;
    liveRun.endTime = QDateTime::currentDateTime();
    endJournal(true);
    // An interleaved run has one threshold per track: the listener's window shows none (no quantity).
    const bool interleaved = liveRun.interleaved.active();
    emit doneDataCollection(liveRun.track.threshold, liveRun.track.reactionTime, interleaved ? -1 : params.mainParameter,
                            params.carrierFreq[0]);
    bringListenerWindowToFront();
    // What the experimenter reads after the run: its threshold and where its files went.
    const QString threshold = interleaved ? interleavedThresholdsText()
                                          : thresholdText(params.mainParameter, liveRun.track.threshold, params.carrierFreq[0]);
    if (params.saveData) {
        const bool saved = saveResults();
        statusMessage->setText(threshold + (saved ? "; saved as " + QDir::toNativeSeparators(params.filepath + "/" +
                                                                                                 params.filename)
                                                    : QString("; not saved (discarded)")));
        // The save dialog came over the listener's window on a shared screen, else over this one; the
        // listener's result comes back on top.
        bringListenerWindowToFront();
        updateFitChart(runFitWorker.last(), runFitWorker.trials(), params.mainParameter, params.carrierFreq.value(0));
    } else {
        // "Save data to file" unticked: the experimenter chose before the run not to keep it.
        closeJournal(true);
        statusMessage->setText(threshold + "; not saved (\"Save data to file\" unticked)");
        // No save waits for the fit: the chart comes when it is done, while the next run goes on.
        if (runFitWorker.pending()) {
            const QVector<TrialRecord> trials = runFitWorker.trials();
            const int mainParameter = params.mainParameter;
            const double cfStd = params.carrierFreq.value(0);
            runFitWorker.deliverTo([this, trials, mainParameter, cfStd](const PsychometricFit &fit) {
                updateFitChart(fit, trials, mainParameter, cfStd);
            });
            deliverFits();
        }
    }
    nextRunOfSession();
}

void MainWindow::updateFitChart(const PsychometricFit &fit, const QVector<TrialRecord> &trials, int mainParameter,
                                double cfStd)
{
    const TestedQuantity *tested = testedQuantity(mainParameter);
    if (!tested)
        return;
    if (!fitChart)
        fitChart = new FitChart(fontAxisLabels, fontAxisTitles, fontChartTitles);
    fitChart->setUp(gridLayoutCharts);
    fitChart->axisFitValue->setTitleText(tested->axisTitle);
    const double scale = displayScale(*tested, cfStd);
    fitChart->show(fitChartData(trials, fit, scale, tested->unit));
    // The interval beside the trend's threshold, at its last trial, while the trend is still this
    // run's (a session's next run has started its own by the time a late fit comes).
    if (trendChart && !liveRun.inProgress)
        trendChart->showInterval(fit.fitted, fit.ciLow * scale, fit.ciHigh * scale, fit.ciLowOpen, fit.ciHighOpen);
}

void MainWindow::computeResults()
{
    liveRun.track.computeResults();
    for (int k = 0; k < liveRun.interleaved.count(); ++k)
        liveRun.interleaved.staircaseOf(k).computeResults();
}

bool MainWindow::saveResults()
{
    QString saved;
    RunRecord run = currentRunRecord();
    if (runFitWorker.pending()) {
        run.fit = runFitWorker.take();
        run.hasFit = true;
    }
    // A session's run goes under its composed name without a dialog when that name is free, so that
    // the session runs without the experimenter at the keyboard; a clash or a failed write brings the
    // dialog as for a single run.
    const bool written = (session.runs() > 0 && saveUnderComposedName(run, &saved)) || saveRunFiles(run, &saved);
    if (written) {
        // Within a session the session number stays and the run number moves on.
        if (session.runs() > 0)
            recordSessionRun(run, saved);
        else
            advanceSessionNumber();
        splitResultsPath(saved, &params.filepath, &params.filename);
    }
    // Saved, or discarded on the experimenter's word: the journal has done its work.
    closeJournal(true);
    return written;
}

void MainWindow::endRunEarly()
{
    settleFailure("run ended");
    abandonSequence();
    swapTrackOut();   // an interleaved run's: the window's own record and sounds again
    if (subjectWindow && subjectWindow->isVisible())
        subjectWindow->hide();
    const bool wasRunning = liveRun.inProgress;
    liveRun.inProgress = false;
    showIdleControls();
    if (!wasRunning)
        return;
    liveRun.finished = false;
    liveRun.endTime = QDateTime::currentDateTime();
    // As at a run's end: the fit works while the journal closes; the save takes it.
    if (!liveRun.track.trials.isEmpty() && params.saveData)
        runFitWorker.start(liveRun.track.trials, runTargetProportion(currentRunRecord()));
    endJournal(false);
    // The status line tells what became of it, in place of whatever it said during the run.
    const int answered = liveRun.runTrials().size();
    QString outcome = QString("Run ended early after %1 answered trial%2").arg(answered).arg(answered == 1 ? "" : "s");
    if (liveRun.runTrials().isEmpty() || !params.saveData) {
        closeJournal(true);
        outcome += answered == 0 ? QString("; nothing to save") : QString("; not saved (\"Save data to file\" unticked)");
    } else {
        outcome += saveResults() ? "; saved as " + QDir::toNativeSeparators(params.filepath + "/" + params.filename)
                                 : QString("; not saved (discarded)");
    }
    statusMessage->setText(outcome);
    // However it ends, a run ended early ends its session: what was saved stays in the summary.
    endSession();
}

void MainWindow::setRunAside()
{
    abandonSequence();
    swapTrackOut();
    if (subjectWindow && subjectWindow->isVisible())
        subjectWindow->hide();
    if (!liveRun.inProgress)
        return;
    liveRun.inProgress = false;
    showIdleControls();
    liveRun.finished = false;
    liveRun.endTime = QDateTime::currentDateTime();
    endJournal(false);
    closeJournal(false);
}

bool MainWindow::saveUnderComposedName(const RunRecord &run, QString *savedPath)
{
    const QString path = run.filepath + "/" + run.filename;
    if (run.filepath.isEmpty() || run.filename.isEmpty() || QFileInfo::exists(path) ||
        QFileInfo::exists(parametersPath(path)))
        return false;
    QString failedPath;
    QString reason;
    QStringList created;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir() && !makeFolder(folder, &created, &reason)) {
        Dialogs::warning(this, "Warning",
                         "The results folder " + folder + " does not exist and could not be created:\r\n" + reason +
                             "\r\nChoose another folder in the save dialog.");
        return false;
    }
    const QVector<FileText> files{{path, runResultsText(run)},
                                  {parametersPath(path), parametersText(run, path)}};
    if (!writeFiles(files, &failedPath, &reason)) {
        removeEmptyFolders(created);
        Dialogs::warning(this, "Warning",
                         "could not open file for writing \r\n" + failedPath + "\r\n" + reason +
                             "\r\nChoose where to save the run in the save dialog.");
        return false;
    }
    *savedPath = path;
    return true;
}

bool MainWindow::saveRunFiles(const RunRecord &run, QString *savedPath)
{
    QString proposed = run.filepath + "/" + run.filename;
    // The dialog can only open in a folder that exists (it falls back to another one otherwise), so a
    // missing results folder is made first, and removed again if nothing is saved in it.
    const QString proposedFolder = QFileInfo(proposed).absolutePath();
    QStringList created;
    QString reason;
    if (!QFileInfo(proposedFolder).isDir() && !makeFolder(proposedFolder, &created, &reason))
        Dialogs::warning(this, "Warning",
                         "The results folder " + proposedFolder + " does not exist and could not be created:\r\n" +
                             reason + "\r\nChoose another folder in the save dialog.");
    bool saved = false;
    for (;;) {
        const QString chosen = Dialogs::saveFileName(this, "Save a file", proposed,
                                                     "All files (*.*);; Text files (*.txt)", "Text files (*.txt)");
        if (chosen.isEmpty()) {
            const QString question = QString("The %1 answered trials of this run have not been saved.\n"
                                             "Do you want to discard them? (No: back to the save dialog)")
                                         .arg(run.trials.size());
            if (Dialogs::question(this, "Discard data", question, QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) == QMessageBox::Yes)
                break;
            continue;
        }
        // The dialog asked before replacing the results file; the parameters file beside it may
        // exist alone, and is not replaced without a question either.
        const QString parameters = parametersPath(chosen);
        if (!QFileInfo::exists(chosen) && QFileInfo::exists(parameters) &&
            Dialogs::question(this, "Confirmation MessageBox",
                              parameters + " already exists.\nDo you want to replace it?",
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            proposed = chosen;
            continue;
        }
        QString failedPath;
        const QVector<FileText> files{{chosen, runResultsText(run)},
                                      {parameters, parametersText(run, chosen)}};
        if (writeFiles(files, &failedPath, &reason)) {
            *savedPath = chosen;
            saved = true;
            break;
        }
        Dialogs::warning(this, "Warning", "could not open file for writing \r\n" + failedPath + "\r\n" + reason);
        // One slip must not lose the run: the dialog comes back with the name that failed.
        proposed = chosen;
    }
    removeEmptyFolders(created);
    return saved;
}
