#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "experimenter/panelformats.h"
#include "parametersfile.h"
#include "resultsfile.h"
#include "runrecord.h"
#include "sessionsummary.h"
#include "testedquantity.h"
#include "subject/subjectwindow.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

// A session of several runs: Go starts its first run; after each run is saved the listener's window
// offers the next one; the summary beside the runs' files is written anew after every saved run, from
// the saved runs' own files, so that whatever stops the session, it holds the runs finished.

void MainWindow::beginSession()
{
    sessionRuns = params.runsInSession;
    sessionRun = 1;
    sessionRows.clear();
    sessionSummaryPath.clear();
    sessionPanel = QJsonObject();
    const TestedQuantity *tested = testedQuantity(params.mainParameter);
    sessionUnit = (tested ? *tested : testedQuantities().last()).unit;
    sessionEnded = false;
    composeFilename();   // with the run's number
    // The panel stays off for the whole session, between its runs too; the status line says where
    // it stands and holds "End session".
    labelSession->show();
    pushButtonEndSession->show();
    pushButtonEndSession->setEnabled(true);
    showSessionStatus();
}

// The session of a run continued from its journal, as it stood when the program stopped: the runs
// its summary records, and the same summary, so that the run is saved into it and the session goes
// on from there to its next run.
void MainWindow::rejoinSession(const RunRecord &run)
{
    sessionRuns = run.sessionRuns;
    sessionRun = run.sessionRun;
    sessionSummaryPath = run.sessionSummary;
    sessionRows = sessionSummaryPath.isEmpty() ? QVector<SessionRunRow>() : sessionRowsFromFiles({}, sessionSummaryPath);
    sessionPanel = run.start.value("panel").toObject();
    const TestedQuantity *tested = testedQuantity(run.mainParameter);
    sessionUnit = (tested ? *tested : testedQuantities().last()).unit;
    sessionEnded = false;
    labelSession->show();
    pushButtonEndSession->show();
    pushButtonEndSession->setEnabled(true);
    showSessionStatus();
    if (!sessionRows.isEmpty())
        updateSessionChart();
}

void MainWindow::recordSessionRun(const RunRecord &run, const QString &savedPath)
{
    sessionRows << sessionRunRow(run, sessionRun, savedPath);
    if (sessionPanel.isEmpty())
        sessionPanel = run.start.value("panel").toObject();
    writeSessionSummary();
    updateSessionChart();
}

namespace {
// A new summary beside folder, named after the session (its composed results name); never over a
// summary already there.
QString freeSummaryPath(const QString &folder, const QString &sessionFilename)
{
    QString path = folder + "/" + summaryFilename(sessionFilename);
    const int dot = path.lastIndexOf('.');
    for (int n = 2; QFileInfo::exists(path) || QFileInfo::exists(parametersPath(path)); ++n)
        path = path.left(dot) + "-" + QString::number(n) + path.mid(dot);
    return path;
}

// The summary at path, made from the session's saved runs (rows known, and those it records); false,
// with the failed file and the system's reason, when it cannot be written. rows becomes what was written.
bool writeSummaryFiles(const QString &path, QVector<SessionRunRow> *rows, const QString &unit, const QJsonObject &panel,
                       int runsPlanned, bool ended, QString *failedPath, QString *reason)
{
    // From the saved runs' own files, every time: runs the summary records (a stop between its two
    // files, a run continued after a crash) are kept, and what a run's files say is what it says.
    *rows = sessionRowsFromFiles(*rows, path);
    QJsonObject session;
    for (const char *key : {"subject_code", "session_type", "session", "sound_type", "main_parameter"})
        session[key] = panel.value(key);
    return writeFiles({{path, summaryText(*rows, unit)},
                       {parametersPath(path), summaryJson(*rows, unit, session, runsPlanned, ended)}},
                      failedPath, reason);
}
} // namespace

void MainWindow::writeSessionSummary()
{
    if (sessionRows.isEmpty())
        return;
    // Beside the first saved run.
    if (sessionSummaryPath.isEmpty())
        sessionSummaryPath = freeSummaryPath(
            QFileInfo(sessionRows.first().path).absolutePath(),
            PanelFormats::resultsFilename(params.subCode, params.sesTypeNames.value(params.sesType), params.sesNum,
                                          params.soundTypeNames.value(params.soundType),
                                          params.mainParameterNames.value(params.mainParameter)));
    QString failedPath;
    QString reason;
    if (!writeSummaryFiles(sessionSummaryPath, &sessionRows, sessionUnit, sessionPanel, sessionRuns, sessionEnded,
                           &failedPath, &reason))
        Dialogs::warning(this, "Warning",
                         "The session summary could not be written:\r\n" + failedPath + "\r\n" + reason +
                             "\r\nThe runs' own files are saved; the summary is tried again after the next run.");
}

// A run of a session saved from its journal at start-up rather than continued: its session goes no
// further, so the run joins the session's summary (a new one beside it when the session had none
// yet), which then says that the session has ended. The session going on in this window, if any, is
// another and is left alone.
void MainWindow::summarizeRecoveredSessionRun(const RunRecord &run, const QString &savedPath)
{
    if (run.sessionRuns <= 0)
        return;
    const QJsonObject record = run.record;
    const QString path = !run.sessionSummary.isEmpty()
                             ? run.sessionSummary
                             : freeSummaryPath(QFileInfo(savedPath).absolutePath(),
                                               PanelFormats::resultsFilename(
                                                   record.value("subject_code").toString(),
                                                   params.sesTypeNames.value(record.value("session_type").toInt()),
                                                   record.value("session").toInt(),
                                                   params.soundTypeNames.value(record.value("sound_type").toInt()),
                                                   params.mainParameterNames.value(run.mainParameter)));
    const TestedQuantity *tested = testedQuantity(run.mainParameter);
    QVector<SessionRunRow> rows{sessionRunRow(run, run.sessionRun, savedPath)};
    QString failedPath;
    QString reason;
    if (!writeSummaryFiles(path, &rows, (tested ? *tested : testedQuantities().last()).unit,
                           run.start.value("panel").toObject(), run.sessionRuns, true, &failedPath, &reason))
        Dialogs::warning(this, "Warning",
                         "The session summary could not be written:\r\n" + failedPath + "\r\n" + reason +
                             "\r\nThe run's own files are saved.");
}

void MainWindow::nextRunOfSession()
{
    if (sessionRuns == 0)
        return;
    if (sessionRun >= sessionRuns) {
        endSession();   // the last run: the listener's window shows its result and "Done"
        return;
    }
    ++sessionRun;
    composeFilename();
    // The panel cannot have changed but for the deviant the last run stepped: with "Reset md/fd"
    // unticked the next run starts where this one ended, as a new Go would.
    if (!readParameters()) {
        endSession();
        return;
    }
    // As View does: the run's sounds, their charts, a clean run state and trend.
    remakeSoundsAndCharts();
    // Each run its own sequence and its own seed in its files, drawn as at Go, so that any run of the
    // session is made again from its seed alone.
    seedRunSounds();
    resetRun();
    setupTrendChart();
    // The device is asked again for every run: it may have gone, or changed its rate, since the last.
    QString reason;
    const bool output = openRunOutput(&reason);
    if (!output)
        Dialogs::warning(this, "Warning",
                         "No audio output was found (" + reason + "), so run " + QString::number(sessionRun) +
                             " cannot start. The session ends here; its saved runs are kept.");
    if (!output || !deviceRateAccepts("start a new session (this one ends here; its saved runs are kept)")) {
        endSession();
        if (subjectWindow)
            subjectWindow->hide();
        refreshMainWindow();
        return;
    }
    sequence->trialFailed = false;
    beginRun();
    if (subjectWindow)
        subjectWindow->offerNextRun();
    showSessionStatus();
}

void MainWindow::endSession()
{
    if (sessionRuns == 0)
        return;
    sessionEnded = true;
    writeSessionSummary();
    showSessionStatus();
    pushButtonEndSession->hide();
    sessionRuns = 0;
    sessionRun = 0;
    // The next session proposes names of its own.
    advanceSessionNumber();
    composeFilename();
}

void MainWindow::on_pushButtonEndSession_clicked()
{
    if (sessionRuns == 0)
        return;
    const QString question = runInProgress && !params.trials.isEmpty()
                                 ? "End the session now? The run going on ends here; its answered trials can be "
                                   "saved, and every saved run is kept in the summary."
                                 : "End the session now? Every saved run is kept in the summary.";
    if (Dialogs::question(this, "End session", question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    if (runInProgress)
        endRunEarly();   // saves what was answered, then ends the session
    endSession();
}

void MainWindow::showSessionStatus()
{
    QString text;
    const SessionStatistics s = sessionStatistics(sessionRows);
    if (sessionEnded)
        text = QString("Session ended: %1 of %2 runs saved").arg(sessionRows.size()).arg(sessionRuns);
    else
        text = QString("Session: run %1 of %2; %3 saved").arg(sessionRun).arg(sessionRuns).arg(sessionRows.size());
    if (s.hasMean)
        text += QString("; mean threshold %1 %2").arg(QString::asprintf("%g", s.mean), sessionUnit);
    if (s.hasSd)
        text += QString(", SD %1").arg(QString::asprintf("%g", s.sd));
    if (sessionEnded && !sessionSummaryPath.isEmpty())
        text += "; summary: " + sessionSummaryPath;
    labelSession->setText(text);
}
