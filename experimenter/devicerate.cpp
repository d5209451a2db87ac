// The sound device's own rate against the rate the sounds are made at: refused, converted on the
// experimenter's word, or taken by the panel.
#include "experimenter/dialogs.h"
#include "experimenter/mainwindow.h"
#include "experimenter/statustext.h"
#include "experimenter/panelfields.h"

#include <QLineEdit>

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
        statusMessage->clear();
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
    statusMessage->setText(QString("%1; the sounds, made at %2 Hz, are converted to its rate by the sound server.")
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
