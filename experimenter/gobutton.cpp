#include "dialogs.h"
#include "mainwindow.h"

#include "subject/subjectwindow.h"

#include <QPushButton>
#include <QStatusBar>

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

    // A refused panel has already been reported; the experimenter may correct it and try again.
    if (!readParameters()) {
        setRunControls(false);
        pushButtonGo->setEnabled(true);
        return;
    }

    // The sounds of a run must be those its record describes: if the panel was edited after "View",
    // the sounds are made again (and shown), or the first trial would play the old deviant while its
    // record holds the new value, and a standard of another rate would sit beside the new deviants.
    // With an unchanged panel the run plays exactly the sounds the charts show.
    if (!sameSoundParameters(shown, params) || soundSamplingRate != params.samplingRate ||
        soundStd.size() != params.nSamples[0] || soundDev.size() != params.nSamples[1]) {
        remakeSoundsAndCharts();
    }

    // A new run's own sequence (a run continued from its journal goes on with the one it had).
    seedRun();
    // A frozen noise drawn before the seed (View's preview) could not be made again from it: the
    // run's token is drawn from the seeded generator. Running noise draws its tokens trial by trial.
    if (params.soundType == NoiseCarrier && params.noise == FrozenNoise) {
        synthesizeSounds();
        setupWaveformCharts();
        computeSpectra();
        setupSpectrumCharts();
    }

    if (!startRunWindow("press Go again")) {
        setRunControls(false);
        pushButtonGo->setEnabled(true);
        return;
    }
    // Before the first answer, which takes the run's name into its journal and parameters file.
    if (params.runsInSession > 1) {
        beginSession();
    } else {
        sessionRuns = 0;
        sessionRun = 0;
    }
}

void MainWindow::setRunControls(bool running)
{
    centralWidget->setEnabled(!running);
    pushButtonEndRun->setVisible(running);
    pushButtonEndRun->setEnabled(running);
}

void MainWindow::on_pushButtonEndRun_clicked()
{
    // After the last answer the listener's "Done" gives the panel back; this does it as well, should
    // that window be out of reach.
    if (!runInProgress) {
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
bool MainWindow::startRunWindow(const QString &thenWhat)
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
    if (!deviceRateAccepts(thenWhat))
        return false;
    trialFailed = false;

    openListenerWindow();
    beginRun();
    return true;
}

// The server converts the stream to the rate its device runs at; a device slower than the sounds
// loses everything from half its rate up (a headset profile at 16 kHz plays a 10 kHz tone as
// silence), so such sounds are refused as at half the panel's rate, and the run's output closed.
// Asked for every run: the device may have changed since the last one.
bool MainWindow::deviceRateAccepts(const QString &thenWhat)
{
    const int streamRate = audioFormat.sampleRate();
    if (outputDevice.sampleRate < streamRate) {
        const QStringList refused = deviceRateRefusals(outputDevice.sampleRate);
        if (!refused.isEmpty()) {
            closeRunOutput();
            Dialogs::warning(this, "Warning",
                             QString("The sound device (%1) runs at %2 Hz, below the sampling rate of %3 Hz, so "
                                     "these sounds would not reach the listener in full:\n\n%4\n\nChoose sounds "
                                     "below that limit, or set the device to a higher rate, then %5.")
                                 .arg(outputDevice.name)
                                 .arg(outputDevice.sampleRate)
                                 .arg(streamRate)
                                 .arg(refused.join("\n"), thenWhat));
            return false;
        }
    }
    if (outputDevice.sampleRate != streamRate)
        statusBar()->showMessage(QString("The sound device (%1) runs at %2 Hz; the sounds, made at %3 Hz, are "
                                         "converted to its rate by the sound server.")
                                     .arg(outputDevice.name)
                                     .arg(outputDevice.sampleRate)
                                     .arg(streamRate));
    else
        statusBar()->clearMessage();
    return true;
}

// The listener's window was closed. In the middle of a run that ends the run, keeping its data.
void MainWindow::refreshMainWindow()
{
    if (runInProgress) {
        endRunEarly();
        return;
    }
    setRunControls(false);
    pushButtonView->setEnabled(true);
    pushButtonGo->setEnabled(false);
}
