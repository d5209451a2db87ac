#include "dialogs.h"
#include "mainwindow.h"
#include "statustext.h"
#include "panelformats.h"
#include "charts/experimentchart.h"
#include "procedure/experiment.h"
#include "procedure/experimentsummary.h"
#include "procedure/parametersfile.h"
#include "procedure/resultsfile.h"
#include "procedure/runrecord.h"
#include "procedure/session.h"
#include "subject/subjectwindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtCharts/QChartView>

#include <algorithm>

// A session of several runs in the window: Go starts its first run; after each run is saved the
// listener's window offers the next one. The session itself (its runs, seeds and summary) is
// `session`; here are its controls, its status line and its boxes.

namespace {
const QString summaryFailed = QStringLiteral("The session summary could not be written:\r\n");
const QString summaryTriedAgain =
    QStringLiteral("\r\nThe runs' own files are saved; the summary is tried again after the next run.");

// The session's composed results name, without a run number: its summary is named after it.
QString sessionFilename(const SessionParameters &params)
{
    return PanelFormats::resultsFilename(params.subCode, params.sesTypeNames.value(params.sesType), params.sesNum,
                                         params.soundTypeNames.value(params.soundType),
                                         params.mainParameterNames.value(params.mainParameter));
}
} // namespace

void MainWindow::beginSession()
{
    if (experimentLoaded && !experimentResume.isEmpty() && session.resume(experimentResume, liveRun.seed)) {
        // A session continued from its summary is that session alone: nothing is left loaded for the next.
        experimentSession = true;
        experimentLoaded = false;
        experimentResume.clear();
        labelExperiment->hide();
        composeFilename();
        labelSession->show();
        pushButtonEndSession->show();
        pushButtonEndSession->setEnabled(true);
        showSessionStatus();
        if (!session.rows().isEmpty())
            updateSessionChart();
        writeExperimentSummary(session.summaryPath(), true);
        return;
    }
    session.plan(params.runsInSession, params.mainParameter, liveRun.seed);
    experimentFits.clear();   // the last session's, every one delivered by Go (finishSummaryFits)
    experimentSession = experimentLoaded && experimentRuns.runConditions.size() == params.runsInSession;
    if (experimentSession) {
        session.setExperiment(experimentRecord(experiment, experimentRuns, experimentPath, experimentBytes));
        // The next listener's blocked order is drawn anew.
        experimentOrderSeed = session.freshSeed();
        // Its chart from the start: every condition, none with a threshold yet.
        updateExperimentChart(experimentSummaryFromFiles(experiment, {}, session.unit()));
    }
    composeFilename();   // with the run's number
    // The panel stays off for the whole session, between its runs too; the status line says where
    // it stands and holds "End session".
    labelSession->show();
    pushButtonEndSession->show();
    pushButtonEndSession->setEnabled(true);
    showSessionStatus();
}

// The session of a run continued from its journal, as it stood when the program stopped, so that
// the run is saved into its summary and the session goes on from there to its next run.
void MainWindow::rejoinSession(const RunRecord &run)
{
    session.rejoin(run);
    // An experiment's later runs are made from its record in the journal; with none readable the
    // session ends after this run (nextRunOfSession()).
    experimentSession = false;
    if (!session.experiment().isEmpty()) {
        Experiment rejoined;
        ExperimentPlan plan;
        const QStringList problems =
            readExperimentRecord(session.experiment(), &MainWindow::experimentPanelProblems, &rejoined, &plan);
        if (problems.isEmpty() && plan.runConditions.size() == session.runs()) {
            experimentSession = true;
            experiment = rejoined;
            experimentRuns = plan;
            experimentPath = session.experiment().value("file").toString();
        } else {
            Dialogs::warning(this, "Warning",
                             "The experiment of this run cannot be read from its journal:\n" + problems.join("\n") +
                                 "\nThe run goes on; its session ends after it.");
        }
    }
    labelSession->show();
    pushButtonEndSession->show();
    pushButtonEndSession->setEnabled(true);
    showSessionStatus();
    if (!session.rows().isEmpty())
        updateSessionChart();
    if (experimentSession)
        writeExperimentSummary(session.summaryPath(), true);
}

void MainWindow::recordSessionRun(const RunRecord &run, const QString &savedPath)
{
    session.recordRun(run, savedPath);
    writeSessionSummary();
    updateSessionChart();
    writeExperimentSummary(session.summaryPath(), true);
}

void MainWindow::writeExperimentSummary(const QString &sessionSummaryPath, bool tell)
{
    Experiment read;
    QVector<ExperimentRunFile> runs;
    QString unit;
    if (sessionSummaryPath.isEmpty() || !experimentSessionOfSummary(sessionSummaryPath, &read, &runs, &unit))
        return;
    ExperimentSummary summary = experimentSummaryGathered(read, runs, unit);
    for (ExperimentConditionRow &row : summary.rows) {
        if (!experimentFitNeedsWorker(row.fitInput)) {
            row.fit = experimentConditionFit(row.fitInput);
            continue;
        }
        const auto known = std::find_if(experimentFits.begin(), experimentFits.end(), [&](const SessionFitMade &f) {
            return sameSessionFitInput(f.input, row.fitInput);
        });
        if (known != experimentFits.end() && known->made) {
            row.fit = known->fit;
            continue;
        }
        row.fit = sessionFitBeingMade(row.fitInput);
        if (known != experimentFits.end())
            continue;   // being made
        SessionFitMade asked;
        asked.input = row.fitInput;
        experimentFits << asked;
        const SessionFitInput input = row.fitInput;
        summaryFits.emplace_back();
        summaryFits.back().start(input.levels, input.targetP, [this, input, sessionSummaryPath](const PsychometricFit &fit) {
            for (SessionFitMade &made : experimentFits)
                if (sameSessionFitInput(made.input, input)) {
                    made.fit = fit;
                    made.made = true;
                }
            // Written again whole from the files, as at a save.
            writeExperimentSummary(sessionSummaryPath, false);
        });
    }
    const QString path = experimentSummaryPath(sessionSummaryPath);
    const QString sessionFile = sessionSummaryPath.mid(sessionSummaryPath.lastIndexOf('/') + 1);
    QString failedPath;
    QString reason;
    if (!writeFiles({{path, experimentSummaryText(summary)}, {parametersPath(path), experimentSummaryJson(summary, sessionFile)}},
                    &failedPath, &reason) &&
        tell)
        Dialogs::warning(this, "Warning",
                         "The experiment summary could not be written:\r\n" + failedPath + "\r\n" + reason + summaryTriedAgain);
    // Its chart during the session and after it, until Go hides it for another run.
    const bool shown = experimentChart && experimentChart->chartViewExperiment &&
                       !experimentChart->chartViewExperiment->isHidden();
    if (sessionSummaryPath == session.summaryPath() && (session.runs() > 0 || shown))
        updateExperimentChart(summary);
    deliverFits();
}

void MainWindow::updateExperimentChart(const ExperimentSummary &summary)
{
    if (!experimentChart)
        experimentChart = new ExperimentChart(fontAxisLabels, fontAxisTitles, fontChartTitles);
    experimentChart->setUp(gridLayoutCharts);
    experimentChart->show(summary);
}

void MainWindow::writeSessionSummary()
{
    QString failedPath;
    QString reason;
    if (!session.writeSummary(sessionFilename(params), &failedPath, &reason))
        Dialogs::warning(this, "Warning", summaryFailed + failedPath + "\r\n" + reason + summaryTriedAgain);
    fitSessionSummaryLater(sessionFilename(params));
}

namespace {
constexpr int kFitPollMs = 5;   // how often a fit waited for is looked at, ms
}

void MainWindow::deliverFits()
{
    bool waiting = runFitWorker.awaitsDelivery() && !runFitWorker.deliver();
    // Handed over after they leave the list: a summary written again may start another.
    std::list<RunFitWorker> done;
    for (auto worker = summaryFits.begin(); worker != summaryFits.end();) {
        const auto next = std::next(worker);
        if (worker->ready())
            done.splice(done.end(), summaryFits, worker);
        worker = next;
    }
    for (RunFitWorker &worker : done)
        worker.deliver();
    for (const RunFitWorker &worker : summaryFits)
        waiting = waiting || worker.awaitsDelivery();
    waiting = waiting || runFitWorker.awaitsDelivery();
    if (waiting)
        QTimer::singleShot(kFitPollMs, this, SLOT(deliverFits()));
}

void MainWindow::fitSessionSummaryLater(const QString &summaryName)
{
    SessionFitInput input;
    if (!session.sessionFitToMake(&input))
        return;
    summaryFits.emplace_back();
    summaryFits.back().start(input.levels, input.targetP, [this, input, summaryName](const PsychometricFit &fit) {
        session.setSessionFit(input, fit);
        // Written again whole, as at a save; a failure leaves the summary just written, which the
        // experimenter was told of if it failed too.
        QString failedPath;
        QString reason;
        if (session.writeSummary(summaryName, &failedPath, &reason))
            fitSessionSummaryLater(summaryName);   // the runs' answers changed meanwhile
    });
    deliverFits();
}

void MainWindow::finishSummaryFits()
{
    // A write may ask for one more fit when the runs' files changed meanwhile.
    for (int round = 0; round < 3 && !summaryFits.empty(); ++round) {
        for (const RunFitWorker &worker : summaryFits)
            worker.wait();
        deliverFits();
    }
}

// A run of a session saved from its journal at start-up rather than continued joins its session's
// summary, which then says that the session has ended. The session going on in this window, if
// any, is another and is left alone.
void MainWindow::summarizeRecoveredSessionRun(const RunRecord &run, const QString &savedPath)
{
    if (run.sessionRuns <= 0)
        return;
    const QJsonObject record = run.record;
    const QString name = PanelFormats::resultsFilename(
        record.value("subject_code").toString(), params.sesTypeNames.value(record.value("session_type").toInt()),
        record.value("session").toInt(), params.soundTypeNames.value(record.value("sound_type").toInt()),
        params.mainParameterNames.value(run.mainParameter));
    QString failedPath;
    QString reason;
    QString summary;
    SessionFitInput input;
    bool pending = false;
    if (!Session::summarizeRecoveredRun(run, savedPath, name, &failedPath, &reason, &summary, nullptr, &input, &pending)) {
        Dialogs::warning(this, "Warning",
                         summaryFailed + failedPath + "\r\n" + reason + "\r\nThe run's own files are saved.");
        return;
    }
    writeExperimentSummary(summary, true);
    if (!pending)
        return;
    // The session's fit made on a worker; the summary written again with it.
    summaryFits.emplace_back();
    summaryFits.back().start(input.levels, input.targetP, [run, savedPath, name, summary, input](const PsychometricFit &fit) {
        SessionFitMade made;
        made.input = input;
        made.fit = fit;
        made.made = true;
        QString path = summary, failed, why;
        SessionFitInput changed;
        bool again = false;
        Session::summarizeRecoveredRun(run, savedPath, name, &failed, &why, &path, &made, &changed, &again);
    });
    deliverFits();
}

void MainWindow::nextRunOfSession()
{
    if (session.runs() == 0)
        return;
    if (!session.nextRun()) {
        endSession();   // the last run: the listener's window shows its result and "Done"
        return;
    }
    composeFilename();
    // The panel cannot have changed but for the deviant the last run stepped: with "Reset md/fd"
    // unticked the next run starts where this one ended, as a new Go would. An experiment's run
    // has its condition's panel instead.
    if (!session.experiment().isEmpty() && (!experimentSession || !showExperimentRun(session.run()))) {
        endSession();
        if (subjectWindow)
            subjectWindow->hide();
        showIdleControls();
        return;
    }
    if (!readParameters() || !buildInterleavedTracks()) {
        endSession();
        return;
    }
    // As View does: the run's sounds, their charts, a clean run state and trend.
    previewRun();
    // Each run its own sequence and its own seed in its files, drawn as at Go, so that any run of the
    // session is made again from its seed alone.
    seedRunSounds();
    startInterleavedRun();
    // The device is asked again for every run: it may have gone, or changed its rate, since the last.
    QString reason;
    const bool output = openRunOutput(&reason);
    if (!output)
        Dialogs::warning(this, "Warning",
                         "No audio output was found (" + reason + "), so run " + QString::number(session.run()) +
                             " cannot start. The session ends here; its saved runs are kept.");
    if (!output || !deviceRateAccepts("start a new session (this one ends here; its saved runs are kept)")) {
        endSession();
        if (subjectWindow)
            subjectWindow->hide();
        showIdleControls();
        return;
    }
    sequence->trialFailed = false;
    beginRun();
    if (subjectWindow)
        subjectWindow->offerNextRun();
    if (breakBeforeRun(breakSchedule(), session.run(), session.runs()))
        beginBreak(0);
    showSessionStatus();
}

void MainWindow::endSession()
{
    if (session.runs() == 0)
        return;
    QString failedPath;
    QString reason;
    if (!session.conclude(sessionFilename(params), &failedPath, &reason))
        Dialogs::warning(this, "Warning", summaryFailed + failedPath + "\r\n" + reason + summaryTriedAgain);
    fitSessionSummaryLater(sessionFilename(params));
    showSessionStatus();
    pushButtonEndSession->hide();
    experimentSession = false;
    // The next session proposes names of its own.
    advanceSessionNumber();
    composeFilename();
}

void MainWindow::showSessionStatus()
{
    labelSession->setText(session.statusText() + breakStatusText());
}

bool MainWindow::prepareExperiment()
{
    if (!experimentLoaded || session.runs() > 0)
        return true;
    if (!experimentResume.isEmpty())
        return showExperimentRun(experimentResumeRun);
    // The order for the listener and session the panel names now: a latin row by its session number.
    experimentRuns = experimentPlan(experiment, experimentOrderSeed, PanelFormats::wholeNumber(lineEditSesNum->text()));
    return showExperimentRun(1);
}

bool MainWindow::showExperimentRun(int run)
{
    const int condition = experimentRuns.runConditions.value(run - 1, -1);
    SessionParameters p = params;
    QStringList texts;
    const QStringList problems = condition < 0 ? QStringList{"the experiment has no run " + QString::number(run)}
                                               : panelFileProblems(experiment.conditionPanel(condition), &p, &texts);
    if (!problems.isEmpty()) {
        Dialogs::warning(this, "Warning",
                         "Run " + QString::number(run) + " of the experiment cannot be made:\n" + problems.join("\n") +
                             "\nThe session ends here; its saved runs are kept.");
        return false;
    }
    showPanelValues(p, texts, true);
    return true;
}
