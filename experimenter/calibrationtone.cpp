/*
 * Plays a steady sinusoid for a sound level meter, takes the meter's figures into a table by
 * frequency and ear, and shows the panel's level in dB SPL. Changes to the table end in
 * showCalibrationTable, which goes on to showLevelSpl, so table, label and level stay in step.
 * toneOutput is set only while a tone plays, and the fade lengths worked out at its start are the
 * ones stopCalibrationTone uses.
 */
#include "dialogs.h"
#include "mainwindow.h"
#include "panelfields.h"
#include "panelformats.h"

#include "audio/pcm.h"
#include "audio/pulseoutput.h"
#include "audio/tonestream.h"
#include "synthesis/sample.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {
// A field's value as typed, or NaN when it is not one the panel accepts.
double typedValue(const MainWindow &window, QLineEdit *MainWindow::*edit)
{
    // The one member pointer picks both the field's rules and this window's widget, so the two
    // cannot be mismatched.
    const PanelField &field = panelField(edit);
    const double value = readPanelValue(field, (window.*edit)->text());
    return rangeRefusal(field, value, 0.0).isEmpty() ? value : std::nan("");
}

// The tone's frequency as typed (Hz), or NaN with *refusal saying what it accepts: more than 0,
// at most 1,000,000, and below half the panel's sampling rate (NaN when that is refused).
double toneFrequency(const QString &text, double samplingRate, QString *refusal)
{
    bool parsed = false;
    const double hz = text.trimmed().toDouble(&parsed);
    if (parsed && hz > 0.0 && hz <= 1000000.0 && PanelFormats::belowNyquist(hz, samplingRate))
        return hz;
    *refusal = "Tone frequency (Hz): more than 0" +
               (std::isnan(samplingRate) ? QString(", and below half a sampling rate the panel accepts")
                                         : QString(" and less than half the sampling rate (%1 Hz)")
                                               .arg(PanelFormats::nyquistLimit(samplingRate), 0, 'g', 12)) +
               "; now \"" + text + "\"";
    // The refusal is written only on this path, so callers may take an empty one to mean that the
    // frequency was accepted.
    return std::nan("");
}
} // namespace

void MainWindow::calibrationChoiceChanged()
{
    showLevelSpl();
}

void MainWindow::on_pushButtonEnterCalibration_clicked()
{
    QStringList refused;
    QString why;
    const double hz =
        toneFrequency(lineEditToneFrequency->text(), typedValue(*this, &MainWindow::lineEditSamplingRate), &why);
    if (std::isnan(hz))
        refused << why;
    const PanelField &field = panelField(&MainWindow::lineEditCalibration);
    const double figure = readPanelValue(field, lineEditCalibration->text());
    if (std::isnan(figure))
        refused << fieldName(field) + ": the meter's figure for the tone, plus the difference between "
                                      "\"Level (dB FS)\" and 0 dB FS; now empty";
    else if (!rangeRefusal(field, figure, 0.0).isEmpty())
        refused << rangeRefusal(field, figure, 0.0);
    // Both fields are checked before anything is reported, so one box names every refusal and the
    // table is left as it was.
    if (!refused.isEmpty()) {
        Dialogs::warning(this, "Warning", "Nothing was entered in the calibration table:\n\n" + refused.join("\n"));
        return;
    }
    // The ear is stored as the combo box's index, so a change in the order of its choices would
    // change what existing entries mean.
    calibrationTable = withCalibrationEntry(calibrationTable, {hz, comboBoxEar->currentIndex(), figure});
    showCalibrationTable();
}

void MainWindow::on_pushButtonClearCalibration_clicked()
{
    if (calibrationTable.isEmpty())
        return;
    // No is the default, and any answer but Yes, closing the box included, keeps the table.
    if (Dialogs::question(this, "Clear table",
                          QString("Clear the calibration table (%1 figures)? Runs are then calibrated by \"dB SPL "
                                  "at 0 dB FS\" alone. A table saved in a settings file stays there.")
                              .arg(calibrationTable.size()),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    calibrationTable.clear();
    showCalibrationTable();
}

void MainWindow::showCalibrationTable()
{
    labelCalibrationTable->setText(calibrationTable.isEmpty()
                                       ? QString("Calibration table: none")
                                       : "Calibration table:\n" + calibrationTableText(calibrationTable));
    showLevelSpl();
}

void MainWindow::on_lineEditLevel_textChanged(QString)
{
    showLevelSpl();
}

void MainWindow::on_lineEditCalibration_textChanged(QString)
{
    showLevelSpl();
}

void MainWindow::showLevelSpl()
{
    // A text change that arrives while one of these widgets is still null leaves the label alone.
    if (!labelLevelSpl || !lineEditLevel || !lineEditCalibration || !comboBoxEar || !comboBoxSoundType)
        return;
    // The typed figure counts only while the table is empty; otherwise it is replaced below, even
    // if the field holds a valid number.
    double calibration = typedValue(*this, &MainWindow::lineEditCalibration);
    if (!calibrationTable.isEmpty()) {
        // The table's figure at the run's carrier and ear; none where the table gives none.
        double hz = 0.0;
        calibration = tableCalibration(panelReading(), &hz).dbSplAt0DbFs;
    }
    // A level of -20 dB FS with a figure of 100 shows "= 80.00 dB SPL". NaN on either side carries
    // into the sum and clears the label.
    const double spl = typedValue(*this, &MainWindow::lineEditLevel) + calibration;
    labelLevelSpl->setText(std::isfinite(spl) ? QString("= %1 dB SPL").arg(spl, 0, 'f', 2) : QString());
}

void MainWindow::on_pushButtonCalibrationTone_clicked()
{
    // The button works as a toggle, and toneOutput, not the button's checked state, decides which
    // way.
    if (toneOutput) {
        stopCalibrationTone();
        return;
    }
    // Qt has already flipped a checkable button when clicked arrives. It is put back here, so each
    // early return below leaves it off, and it goes on only once the output runs.
    pushButtonCalibrationTone->setChecked(false);
    // The tone is a sinusoid at the panel's level (RMS), so its peak is √2 times that.
    const double level = typedValue(*this, &MainWindow::lineEditLevel);
    const int rate = playbackSampleRate(typedValue(*this, &MainWindow::lineEditSamplingRate));
    // It starts and stops along the sounds' cos² ramps (ms in the panel).
    const double rampMs = typedValue(*this, &MainWindow::lineEditRamp);
    QString frequencyRefusal;
    // The frequency is held against the rate the tone will be played at. An unusable rate is
    // passed as NaN, which brings the refusal's more general wording.
    const double toneHz =
        toneFrequency(lineEditToneFrequency->text(), rate > 0 ? double(rate) : std::nan(""), &frequencyRefusal);
    if (std::isnan(level) || rate <= 0 || std::isnan(rampMs) || std::isnan(toneHz)) {
        QStringList refused;
        for (QLineEdit *MainWindow::*edit :
             {&MainWindow::lineEditLevel, &MainWindow::lineEditSamplingRate, &MainWindow::lineEditRamp}) {
            const QString why = rangeRefusal(panelField(edit), typedValue(*this, edit), 0.0);
            if (!why.isEmpty())
                refused << why;
        }
        if (!frequencyRefusal.isEmpty())
            refused << frequencyRefusal;
        Dialogs::warning(this, "Warning",
                         "The calibration tone needs a level, a sampling rate, a ramp and a tone frequency the panel "
                         "accepts:\n\n" +
                             refused.join("\n"));
        return;
    }
    // A level of -20 dB FS is an RMS of 0.1 and a peak of about 0.141; -3 dB FS would peak at
    // about 1.001 and is refused below.
    const double peak = std::sqrt(2.0) * levelRms(level);
    if (peak >= 1.0) {
        Dialogs::warning(this, "Warning",
                         QString("A %1 Hz sinusoid at %2 dB FS (RMS) would peak at %3 (%4 dB FS) and clip: full scale "
                                 "is a peak of 1. Lower \"Level (dB FS)\" to below -3.01 dB FS.")
                             .arg(toneHz, 0, 'g', 12)
                             .arg(level, 0, 'f', 2)
                             .arg(peak, 0, 'f', 4)
                             .arg(levelDbFs(peak), 0, 'f', 2));
        return;
    }
    // The same output, and the same format, as a run's.
    QAudioFormat format = outputFormat();
    format.setSampleRate(rate);
    PulseOutput *output = new PulseOutput(format, this);
    // No further ahead of the ear than a run's: its fall is heard that much after the press at most.
    output->setBufferSize(outputBufferBytes(rate));
    {
        // To the ear the panel chooses, as a run's sounds.
        QVector<bool> on = earChannels(comboBoxEar->currentIndex());
        // One flag for each channel of the format: channels beyond those earChannels returned are
        // added as false, and so are off.
        on.resize(format.channelCount());
        toneRampFrames = rampSampleCount(rate, rampMs / 1000.0);
        // The quick fade is capped at the ramp, so it cannot outlast the normal one, and a ramp of
        // 0 frames makes both 0.
        toneQuickFrames = std::min(toneRampFrames, stopFadeFrames(rate));
        ToneStream *tone = new ToneStream(toneHz, rate, peak, format.channelCount(), on, toneRampFrames, output);
        // The stream has to be open for reading before the output starts to pull from it.
        // Unbuffered keeps QIODevice from reading ahead into a buffer of its own.
        tone->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        output->start(tone);
        // A device that cannot be opened shows up here, straight after start. toneOutput is not
        // set yet, so a failed start leaves the window as if no tone had been asked for.
        if (output->state() == QAudio::StoppedState || output->error() != QAudio::NoError) {
            output->stop();
            output->deleteLater();
            output = nullptr;
        }
    }
    if (!output) {
        Dialogs::warning(this, "Warning",
                         "No audio output could play the calibration tone. Connect or switch on a sound device, "
                         "or start the sound server (PulseAudio), then press \"Calibration tone\" again.");
        return;
    }
    // From here on the next press takes the stopping branch at the top.
    toneOutput = output;
    pushButtonCalibrationTone->setChecked(true);
}

void MainWindow::stopCalibrationTone(bool quick)
{
    if (pushButtonCalibrationTone)
        pushButtonCalibrationTone->setChecked(false);
    // The member is cleared before the fade begins, so the window already counts the tone as
    // stopped while its end is still heard, and a new press starts a fresh output instead of
    // stopping this one twice. With no tone playing, the call only unchecks the button.
    PulseOutput *output = toneOutput;
    toneOutput = nullptr;
    if (!output)
        return;
    // With no ramp (abrupt gating) the tone stops at once, as the sounds do.
    output->fadeOutAndDelete(quick ? toneQuickFrames : toneRampFrames);
}
