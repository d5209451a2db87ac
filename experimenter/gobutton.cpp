#include "dialogs.h"
#include "mainwindow.h"

#include "charts/experimentchart.h"
#include "charts/sessionchart.h"
#include "subject/subjectwindow.h"
#include "synthesis/soundset.h"

#include <QPushButton>

namespace {

// True when both records describe the same standard and deviant sounds.
bool sameSoundParameters(const SessionParameters &a, const SessionParameters &b)
{
    return a.samplingRate == b.samplingRate && a.nSamples == b.nSamples && a.soundType == b.soundType &&
           a.amplitude == b.amplitude && a.carrierFreq == b.carrierFreq && a.carrierPhase == b.carrierPhase &&
           a.modFreq == b.modFreq && a.modDepth == b.modDepth && a.modPhase == b.modPhase &&
           a.normaliseModulation == b.normaliseModulation && a.equaliseRms == b.equaliseRms && a.noise == b.noise &&
           a.rampDuration == b.rampDuration && a.level == b.level && a.ear == b.ear;
}

} // namespace

void MainWindow::on_pushButtonGo_clicked()
{
    pushButtonGo->setEnabled(false);
    pushButtonView->setEnabled(true);
    setRunControls(true);
    // The run's sounds alone: the calibration tone stops.
    stopCalibrationTone(true);

    // The record as the last "View" read it: the sounds held were made from it.
    const SessionParameters shown = params;
    followDeviceRate();

    // A refused panel has already been reported; the experimenter may correct it and try again.
    // With an experiment loaded, the panel is its first run's.
    if (!prepareExperiment() || !readParameters() || !buildInterleavedTracks()) {
        setRunControls(false);
        pushButtonGo->setEnabled(true);
        return;
    }

    // The sounds of a run must be those its record describes: if the panel was edited after "View",
    // the sounds are made again (and shown), or the first trial would play the old deviant while its
    // record holds the new value, and a standard of another rate would sit beside the new deviants.
    // With an unchanged panel the run plays exactly the sounds the charts show.
    if (!sameSoundParameters(shown, params) || soundSet->soundSamplingRate != params.samplingRate ||
        soundSet->soundStd.size() != params.nSamples[0] || soundSet->soundDev.size() != params.nSamples[1]) {
        remakeSoundsAndCharts();
    }

    // A new run's own sequence (a run continued from its journal goes on with the one it had). A
    // seed asked for (a replay) is kept for the next Go should this one not start.
    seedRunSounds();
    startInterleavedRun();

    bool useDeviceRate = false;
    // A replay keeps the rate of the run it plays again.
    if (!startRunWindow("press Go again", liveRun.replayOf.isEmpty() ? &useDeviceRate : nullptr)) {
        session.restoreAskedSeed();
        setRunControls(false);
        pushButtonGo->setEnabled(true);
        // The experimenter chose the device's rate in the rate box: Go again with the sounds made at it.
        if (useDeviceRate) {
            takeDeviceRate(sequence->outputDevice.sampleRate);
            on_pushButtonGo_clicked();
        }
        return;
    }
    // The last session's chart goes: a single run has none, a new session shows its own from its
    // first saved run.
    if (sessionChart)
        sessionChart->clear();
    // The last session's summary had its fit (some 20 to 200 ms of work) before the session's
    // record is another's.
    finishSummaryFits();
    // After the last experiment's fits, which draw its chart: an experiment's session shows its own
    // from its start.
    if (experimentChart)
        experimentChart->clear();
    // Before the first answer, which takes the run's name into its journal and parameters file.
    if (params.runsInSession > 1) {
        beginSession();
    } else {
        session.beginSingleRun();
    }
}

void MainWindow::on_pushButtonEndRun_clicked()
{
    // After the last answer the listener's "Done" gives the panel back; this does it as well, should
    // that window be out of reach.
    if (!liveRun.inProgress) {
        if (subjectWindow && subjectWindow->isVisible())
            subjectWindow->hide();
        refreshMainWindow();
        return;
    }
    if (Dialogs::question(this, "End run",
                          "End the run now? Its answered trials are kept and can be saved.",
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
        endRunEarly();
}

// The run's output and the listener's window, for a run started with Go or continued from its
// journal. False, with the experimenter told why, when there is no sound to run it with.
bool MainWindow::startRunWindow(const QString &thenWhat, bool *useDeviceRate)
{
    // A run only starts with a working output: a run played into nothing would score trials that
    // nobody heard.
    QString reason;
    if (!openRunOutput(&reason)) {
        Dialogs::warning(this, "Warning",
                         "No audio output was found (" + reason + "), so the run cannot start.\n\n"
                         "Connect or switch on a sound device, or start the sound server (PulseAudio), "
                         "then " + thenWhat + ".");
        return false;
    }
    if (!deviceRateAccepts(thenWhat, useDeviceRate))
        return false;
    sequence->trialFailed = false;

    openListenerWindow();
    beginRun();
    return true;
}

void MainWindow::on_pushButtonEndSession_clicked()
{
    if (session.runs() == 0)
        return;
    const QString question = liveRun.inProgress && !liveRun.runTrials().isEmpty()
                                 ? "End the session now? The run going on ends here; its answered trials can be "
                                   "saved, and every saved run is kept in the summary."
                                 : "End the session now? Every saved run is kept in the summary.";
    if (Dialogs::question(this, "End session", question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    if (liveRun.inProgress)
        endRunEarly();   // saves what was answered, then ends the session
    endSession();
}
