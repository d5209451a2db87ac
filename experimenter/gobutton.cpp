#include "dialogs.h"
#include "mainwindow.h"
#include "panelfields.h"

#include "subject/subjectwindow.h"
#include "synthesis/soundset.h"

#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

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
    if (!readParameters()) {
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
    // Before the first answer, which takes the run's name into its journal and parameters file.
    if (params.runsInSession > 1) {
        beginSession();
    } else {
        session.beginSingleRun();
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

// The server converts the stream to the rate its device runs at. A device slower than the sounds
// loses everything from half its rate up (a headset profile at 16 kHz plays a 10 kHz tone as
// silence, and noise, white up to half the panel's rate, loses its top band), so such sounds are
// refused as at half the panel's rate, and the run's output closed. Any other conversion changes
// the sounds too, so it is played only when the experimenter confirms it. Asked for every run: the
// device may have changed since the last one.
bool MainWindow::deviceRateAccepts(const QString &thenWhat, bool *useDeviceRate)
{
    const int streamRate = sequence->playbackRate;
    const int deviceRate = sequence->outputDevice.sampleRate;
    if (deviceRate == streamRate) {
        statusBar()->clearMessage();
        return true;
    }
    // Only a new run may change its rate; a run continued, or a session's next run, keeps its own.
    const bool offer = useDeviceRate && soundsFitRate(deviceRate);
    const QString useRate = "Use the device's rate";
    const QString device = QString("The sound device (%1) runs at %2 Hz").arg(sequence->outputDevice.name).arg(deviceRate);
    const QStringList refused = deviceRate < streamRate ? deviceRateRefusals(deviceRate) : QStringList();
    if (!refused.isEmpty()) {
        closeRunOutput();
        const QString text = QString("%1, below the sampling rate of %2 Hz, so these sounds would not reach the "
                                     "listener in full:\n\n%3\n\n")
                                 .arg(device)
                                 .arg(streamRate)
                                 .arg(refused.join("\n"));
        if (!offer) {
            Dialogs::warning(this, "Warning",
                             text + QString("Choose sounds below that limit, or set the device to a higher rate, "
                                            "then %1.")
                                        .arg(thenWhat));
            return false;
        }
        if (Dialogs::question(this, "Warning",
                              text + QString("\"%1\" makes the run's sounds at %2 Hz; or cancel, choose other "
                                             "sounds or set the device to a higher rate, then %3.")
                                         .arg(useRate)
                                         .arg(deviceRate)
                                         .arg(thenWhat),
                              QMessageBox::Apply | QMessageBox::Cancel, QMessageBox::Cancel,
                              {{QMessageBox::Apply, useRate}}) == QMessageBox::Apply)
            *useDeviceRate = true;
        return false;
    }
    const QString playConverted = "Play converted";
    QString text =
        QString("%1, and the sounds are made at %2 Hz, so the sound server converts them to the device's rate. The "
                "conversion changes them: noise loses level and its band from about half the lower rate (%3 Hz) "
                "up, and the sounds no longer begin and end on exact zeros (the conversion's filter leaves short "
                "tails at their edges). The parameters file records both rates and the conversion.\n\n"
                "\"%4\" plays the run so")
            .arg(device)
            .arg(streamRate)
            .arg(std::min(deviceRate, streamRate) / 2.0)
            .arg(playConverted);
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::Cancel;
    if (offer) {
        text += QString("; \"%1\" makes its sounds at %2 Hz").arg(useRate).arg(deviceRate);
        buttons |= QMessageBox::Apply;
    }
    text += QString("; or cancel, set the device to %1 Hz, then %2.").arg(streamRate).arg(thenWhat);
    const QMessageBox::StandardButton answer =
        Dialogs::question(this, "Sampling rate", text, buttons, QMessageBox::Cancel,
                          {{QMessageBox::Yes, playConverted}, {QMessageBox::Apply, useRate}});
    if (answer != QMessageBox::Yes) {
        closeRunOutput();
        if (answer == QMessageBox::Apply && offer)
            *useDeviceRate = true;
        return false;
    }
    statusBar()->showMessage(QString("%1; the sounds, made at %2 Hz, are converted to its rate by the sound server.")
                                 .arg(device)
                                 .arg(streamRate));
    return true;
}

// While the field shows what the program wrote there (the device's rate, or the default when no
// server answered at start-up), the sounds follow the device; a rate the experimenter typed or
// loaded is theirs.
void MainWindow::followDeviceRate(int timeoutMs)
{
    if (followedRateText.isEmpty() || lineEditSamplingRate->text() != followedRateText) {
        followedRateText.clear();
        return;
    }
    const OutputDevice device = PulseOutput::defaultDevice(timeoutMs);
    if (device.reachable && device.sampleRate > 0 &&
        rangeRefusal(panelField(&MainWindow::lineEditSamplingRate), device.sampleRate, 0.0).isEmpty())
        takeDeviceRate(device.sampleRate);
}

void MainWindow::takeDeviceRate(int rate)
{
    SessionParameters record = params;
    record.samplingRate = rate;
    lineEditSamplingRate->setText(panelText(panelField(&MainWindow::lineEditSamplingRate), record));
    followedRateText = lineEditSamplingRate->text();
}

// The listener's window was closed. In the middle of a run that ends the run, keeping its data.
void MainWindow::refreshMainWindow()
{
    if (liveRun.inProgress) {
        endRunEarly();
        return;
    }
    setRunControls(false);
    pushButtonView->setEnabled(true);
    pushButtonGo->setEnabled(false);
}
