#include "mainwindow.h"

#include "dialogs.h"
#include "panelformats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

using namespace PanelFormats;

bool MainWindow::readParameters()
{
    // Everything is read and checked before anything is stored, so a refused panel leaves the
    // record (and the panel) exactly as they were.
    const double durationStd = number(lineEditDurationStd->text());
    const double carrierFreqStd = number(lineEditCarrierFreqStd->text());
    const double modFreqStd = number(lineEditModFreqStd->text());
    const double modDepthStd = number(lineEditModDepthStd->text());
    const double freqDiffStd = number(lineEditFreqDiffStd->text());
    const double durationDev = number(lineEditDurationDev->text());
    const double carrierFreqDev = number(lineEditCarrierFreqDev->text());
    const double modFreqDev = number(lineEditModFreqDev->text());
    const bool resetMdFd = checkBoxResetMdFd->isChecked();
    const double modDepthDev = number(lineEditModDepthDev->text());
    const double freqDiffDev = number(lineEditFreqDiffDev->text());
    const int nReversals = wholeNumber(lineEditNumReversals->text());
    const int nReversalsToCalc = wholeNumber(lineEditReversalsToCalc->text());
    const double silentInterval = number(lineEditSilentInterval->text());
    const double samplingRate = number(lineEditSamplingRate->text());

    QStringList refused;
    auto check = [&refused](const QString &field, double value, const Range &range,
                            const QString &description = QString()) {
        if (!inRange(value, range))
            refused << field + ": " + (description.isEmpty() ? describe(range) : description);
    };
    const Range freqDiff = freqDiffRange(carrierFreqStd);
    const QString freqDiffNote = inRange(carrierFreqStd, carrierFreqStdRange)
                                     ? describe(freqDiff) + " (the standard carrier frequency)"
                                     : QString("from 0 to the standard carrier frequency");
    check("Carrier frequency (Hz), Standard", carrierFreqStd, carrierFreqStdRange);
    check("Modulation frequency (Hz), Standard", modFreqStd, modFreqRange);
    check("Modulation depth (%), Standard", modDepthStd, modDepthRange);
    check("Frequency difference (Hz), Standard", freqDiffStd, freqDiff, freqDiffNote);
    check("Duration (ms), Standard", durationStd, durationRange);
    // With "Reset md/fd" ticked the deviant's carrier, depth and difference are replaced by the
    // test's starting deviant, so what those fields hold is never used.
    if (!resetMdFd)
        check("Carrier frequency (Hz), Deviant", carrierFreqDev, carrierFreqDevRange);
    check("Modulation frequency (Hz), Deviant", modFreqDev, modFreqRange);
    if (!resetMdFd) {
        check("Modulation depth (%), Deviant", modDepthDev, modDepthRange);
        check("Frequency difference (Hz), Deviant", freqDiffDev, freqDiff, freqDiffNote);
    }
    check("Duration (ms), Deviant", durationDev, durationRange);
    check("Number of reversals", nReversals, nReversalsRange);
    check("Reversals to calculate", nReversalsToCalc, nReversalsToCalcRange);
    check("Silent interval (ms)", silentInterval, silentIntervalRange);
    check("Sampling rate", samplingRate, samplingRateRange);
    if (!refused.isEmpty()) {
        Dialogs::warning(this, "Warning", refusalMessage(refused));
        return false;
    }

    params.sesType = comboBoxSesType->currentIndex();
    params.soundType = comboBoxSoundType->currentIndex();
    params.mainParameter = comboBoxMainParameter->currentIndex();
    params.trialCount = 0;

    params.duration[0] = durationStd / 1000.0;
    params.carrierFreq[0] = carrierFreqStd;
    params.modFreq[0] = modFreqStd;
    params.modDepth[0] = modDepthStd / 100.0;
    params.freqDiff[0] = freqDiffStd / params.carrierFreq[0];

    params.duration[1] = durationDev / 1000.0;
    params.carrierFreq[1] = carrierFreqDev;
    params.modFreq[1] = modFreqDev;

    params.resetMdFd = resetMdFd;
    if (resetMdFd) {
        resetDeviant();
    } else {
        params.modDepth[1] = modDepthDev / 100.0;
        params.freqDiff[1] = freqDiffDev / params.carrierFreq[0];
    }
    params.saveData = checkBoxSaveData->isChecked();

    params.nReversals = nReversals;
    params.nReversalsToCalc = nReversalsToCalc;
    if (params.nReversalsToCalc > params.nReversals) {
        params.nReversalsToCalc = params.nReversals;
        lineEditReversalsToCalc->setText(integer(params.nReversalsToCalc));
    }
    // One entry per reversal of the run, whatever the count; the run reset zero-fills them.
    params.reversalValues.resize(params.nReversals);

    params.silentInterval = silentInterval / 1000.0;
    params.samplingRate = samplingRate;

    params.subCode = lineEditSubCode->text();
    params.sesNum = wholeNumber(lineEditSesNum->text());
    params.filepath = lineEditFilepath->text();
    params.filename = lineEditFilename->text();

    for (int k = 0; k < 2; ++k)
        params.nSamples[k] = sampleCount(params.samplingRate, params.duration[k]);

    updateDisplaySampleCounts();
    return true;
}

void MainWindow::resetDeviant()
{
    if (params.mainParameter == 0) {
        params.modDepth[1] = 0.0;
        params.freqDiff[1] = 0.05;
        params.carrierFreq[1] = params.carrierFreq[0] * (1.0 - params.freqDiff[1]);
    } else if (params.mainParameter == 1) {
        params.modDepth[1] = 0.5;
        params.freqDiff[1] = 0.0;
        params.carrierFreq[1] = params.carrierFreq[0];
    }
    lineEditModDepthDev->setText(fixed(100.0 * params.modDepth[1], 4));
    lineEditFreqDiffDev->setText(fixed(params.freqDiff[1] * params.carrierFreq[0], 4));
    lineEditCarrierFreqDev->setText(fixed(params.carrierFreq[1], 2));
}

void MainWindow::composeFilename()
{
    // value() gives an empty word for an index outside the lists (a combo box without a
    // selection reports -1) instead of reading past them.
    params.filename = resultsFilename(params.subCode, params.sesTypeNames.value(params.sesType), params.sesNum,
                                      params.soundTypeNames.value(params.soundType),
                                      params.mainParameterNames.value(params.mainParameter));
    lineEditFilename->setText(params.filename);
}
