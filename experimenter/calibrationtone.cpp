#include "dialogs.h"
#include "mainwindow.h"
#include "panelfields.h"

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
// The calibration tone's frequency (Hz): what sound level meters are calibrated at.
const double calibrationToneHz = 1000.0;

// A field's value as typed, or NaN when it is not one the panel accepts.
double typedValue(const MainWindow &window, QLineEdit *MainWindow::*edit)
{
    const PanelField &field = panelField(edit);
    const double value = readPanelValue(field, (window.*edit)->text());
    return rangeRefusal(field, value, 0.0).isEmpty() ? value : std::nan("");
}
} // namespace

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
    if (!labelLevelSpl || !lineEditLevel || !lineEditCalibration)
        return;
    const double spl = typedValue(*this, &MainWindow::lineEditLevel) + typedValue(*this, &MainWindow::lineEditCalibration);
    labelLevelSpl->setText(std::isfinite(spl) ? QString("= %1 dB SPL").arg(spl, 0, 'f', 2) : QString());
}

void MainWindow::on_pushButtonCalibrationTone_clicked()
{
    if (toneOutput) {
        stopCalibrationTone();
        return;
    }
    pushButtonCalibrationTone->setChecked(false);
    // The tone is a sinusoid at the panel's level (RMS), so its peak is √2 times that.
    const double level = typedValue(*this, &MainWindow::lineEditLevel);
    const int rate = playbackSampleRate(typedValue(*this, &MainWindow::lineEditSamplingRate));
    // It starts and stops along the sounds' cos² ramps (ms in the panel).
    const double rampMs = typedValue(*this, &MainWindow::lineEditRamp);
    if (std::isnan(level) || rate <= 0 || std::isnan(rampMs)) {
        QStringList refused;
        for (QLineEdit *MainWindow::*edit :
             {&MainWindow::lineEditLevel, &MainWindow::lineEditSamplingRate, &MainWindow::lineEditRamp}) {
            const QString why = rangeRefusal(panelField(edit), typedValue(*this, edit), 0.0);
            if (!why.isEmpty())
                refused << why;
        }
        Dialogs::warning(this, "Warning",
                         "The calibration tone needs a level, a sampling rate and a ramp the panel accepts:\n\n" +
                             refused.join("\n"));
        return;
    }
    const double peak = std::sqrt(2.0) * levelRms(level);
    if (peak >= 1.0) {
        Dialogs::warning(this, "Warning",
                         QString("A 1 kHz sinusoid at %1 dB FS (RMS) would peak at %2 (%3 dB FS) and clip: full scale "
                                 "is a peak of 1. Lower \"Level (dB FS)\" to below -3.01 dB FS.")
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
        on.resize(format.channelCount());
        toneRampFrames = rampSampleCount(rate, rampMs / 1000.0);
        toneQuickFrames = std::min(toneRampFrames, stopFadeFrames(rate));
        ToneStream *tone = new ToneStream(calibrationToneHz, rate, peak, format.channelCount(), on, toneRampFrames, output);
        tone->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        output->start(tone);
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
    toneOutput = output;
    pushButtonCalibrationTone->setChecked(true);
}

void MainWindow::stopCalibrationTone(bool quick)
{
    if (pushButtonCalibrationTone)
        pushButtonCalibrationTone->setChecked(false);
    PulseOutput *output = toneOutput;
    toneOutput = nullptr;
    if (!output)
        return;
    // With no ramp (abrupt gating) the tone stops at once, as the sounds do.
    output->fadeOutAndDelete(quick ? toneQuickFrames : toneRampFrames);
}
