#include "mainwindow.h"

#include "panelformats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace PanelFormats;

void MainWindow::initMainWindow()
{
    // The combo boxes are already connected: filling and selecting them runs the session slots
    // just as the experimenter's own choices would.
    comboBoxSesType->addItems(params.sesTypeNames);
    comboBoxSoundType->addItems(params.soundTypeNames);
    comboBoxMainParameter->addItems(params.mainParameterNames);

    // All three are stored before the first selection, so the sound-type slot already sees
    // "modulation depth" and "noise" raises no conflict.
    params.sesType = 1;
    params.soundType = 1;
    params.mainParameter = 1;
    comboBoxSesType->setCurrentIndex(1);
    comboBoxSoundType->setCurrentIndex(1);
    comboBoxMainParameter->setCurrentIndex(1);

    lineEditModFreqStd->setText(fixed(params.modFreq[0], 2));
    lineEditModDepthStd->setText(fixed(100.0 * params.modDepth[0], 4));
    lineEditFreqDiffStd->setText(fixed(params.freqDiff[0] * params.carrierFreq[0], 4));
    lineEditCarrierFreqStd->setText(fixed(params.carrierFreq[0], 2));
    lineEditDurationStd->setText(fixed(1000.0 * params.duration[0], 2));
    lineEditModFreqDev->setText(fixed(params.modFreq[1], 2));
    lineEditModDepthDev->setText(fixed(100.0 * params.modDepth[1], 4));
    lineEditFreqDiffDev->setText(fixed(params.freqDiff[1] * params.carrierFreq[0], 4));
    lineEditCarrierFreqDev->setText(fixed(params.carrierFreq[1], 2));
    lineEditDurationDev->setText(fixed(1000.0 * params.duration[1], 2));

    checkBoxResetMdFd->setChecked(params.resetMdFd);
    checkBoxSaveData->setChecked(params.saveData);

    lineEditNumReversals->setText(integer(params.nReversals));
    lineEditReversalsToCalc->setText(integer(params.nReversalsToCalc));
    lineEditSilentInterval->setText(fixed(1000.0 * params.silentInterval, 2));
    lineEditFilepath->setText(params.filepath);

    composeFilename();
    lineEditFilename->setEnabled(false);

    lineEditSesNum->setText(integer(params.sesNum));
    lineEditSubCode->setText(params.subCode);
    lineEditSamplingRate->setText(shortest(params.samplingRate));

    pushButtonView->setEnabled(true);
    pushButtonGo->setEnabled(false);

    nIntervals = 4;
    intervalIndex = 0;

    timeAxis.resize(std::max(params.nDisplaySamples[0], params.nDisplaySamples[1]));
    trendX.clear();
    trendY.clear();
    updateDisplaySampleCounts();
    waveformPointsStd.resize(params.nDisplaySamples[0]);
    waveformPointsDev.resize(params.nDisplaySamples[1]);
    waveformRangeStd.resize(2);
    waveformRangeDev.resize(2);
    computeSpectraGeometry();

    fontAxisLabels.setPixelSize(10);
    fontAxisLabels.setWeight(50);
    fontAxisTitles.setPixelSize(10);
    fontAxisTitles.setWeight(50);
    fontChartTitles.setPixelSize(12);
    fontChartTitles.setWeight(50);

    setupAudio();
}
