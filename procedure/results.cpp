#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "resultsfile.h"
#include "runsummary.h"
#include "subject/subjectwindow.h"

void MainWindow::finishRun()
{
    computeResults();
    emit doneDataCollection(params.threshold, params.reactionTime, params.mainParameter, params.carrierFreq[0]);
    if (params.saveData)
        saveResults();
}

void MainWindow::computeResults()
{
    params.threshold = meanOfLastReversals(params.reversalValues, params.nReversals, params.nReversalsToCalc);
    params.reactionTime = meanReactionTime(params.trials);
}

void MainWindow::saveResults()
{
    const QByteArray text = resultsText(params.trials, params.mainParameter, params.carrierFreq[0]);
    QString proposed = params.filepath + "/" + params.filename;
    bool secondChance = false;
    for (;;) {
        const QString chosen = Dialogs::saveFileName(this, "Save a file", proposed,
                                                     "All files (*.*);; Text files (*.txt)", "Text files (*.txt)");
        splitResultsPath(chosen, &params.filepath, &params.filename);
        if (!chosen.isEmpty() && writeResultsFile(chosen, text))
            return;
        Dialogs::warning(this, "Warning", "could not open file for writing \r\n" + params.filepath + params.filename);
        // One slip must not lose the run: the dialog comes back until a save succeeds or the
        // experimenter cancels it a second time.
        if (chosen.isEmpty() && secondChance)
            return;
        secondChance = true;
        if (!chosen.isEmpty())
            proposed = chosen;
    }
}

// Ends a run in the middle and keeps what it measured.
void MainWindow::endRunEarly()
{
    abandonSequence();
    if (subjectWindow)
        subjectWindow->hide();
    refreshMainWindow();
    if (!params.trials.isEmpty() && params.saveData)
        saveResults();
}
