#include "mainwindow.h"

#include "panelfields.h"
#include "panelformats.h"
#include "charts/soundcharts.h"
#include "synthesis/soundset.h"
#include "procedure/trackrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace PanelFormats;

namespace {
// How long start-up waits for the sound server's word on its device (ms); a server that does not
// answer leaves the default rate.
constexpr int startupDeviceTimeoutMs = 1000;
} // namespace

void MainWindow::initMainWindow()
{
    sequence = new TrialSequence(&params, this);

    // The combo boxes are already connected: filling and selecting them runs the session slots
    // just as the experimenter's own choices would.
    comboBoxSesType->addItems(params.sesTypeNames);
    comboBoxSoundType->addItems(params.soundTypeNames);
    comboBoxMainParameter->addItems(params.mainParameterNames);
    comboBoxNoise->addItems(params.noiseNames);
    comboBoxNoise->setCurrentIndex(params.noise);
    comboBoxEar->addItems(params.earNames);
    comboBoxEar->setCurrentIndex(params.ear);
    for (const TrackRuleInfo &rule : trackRules())
        comboBoxRule->addItem(rule.label);
    comboBoxRule->setCurrentIndex(params.rule);

    // All three are stored before the first selection, so the sound-type slot already sees
    // "modulation depth" and "noise" raises no conflict.
    params.sesType = TestSession;
    params.soundType = NoiseCarrier;
    params.mainParameter = ModulationDepth;
    comboBoxSesType->setCurrentIndex(TestSession);
    comboBoxSoundType->setCurrentIndex(NoiseCarrier);
    comboBoxMainParameter->setCurrentIndex(ModulationDepth);

    // The sounds are made at the rate the output device runs at, so that the server converts
    // nothing; with no server (or a rate the panel cannot hold) the default stays.
    const OutputDevice device = PulseOutput::defaultDevice(startupDeviceTimeoutMs);
    if (device.reachable && device.sampleRate > 0 &&
        rangeRefusal(panelField(&MainWindow::lineEditSamplingRate), device.sampleRate, 0.0).isEmpty()) {
        params.samplingRate = device.sampleRate;
        for (int k = 0; k < 2; ++k)
            params.nSamples[k] = sampleCount(params.samplingRate, params.duration[k]);
    }

    for (const PanelField &field : panelFields())
        writeField(field.edit);
    followedRateText = lineEditSamplingRate->text();

    checkBoxResetMdFd->setChecked(params.resetMdFd);
    checkBoxSaveData->setChecked(params.saveData);
    checkBoxFeedback->setChecked(params.feedback);

    lineEditFilepath->setText(params.filepath);

    composeFilename();
    lineEditFilename->setEnabled(false);

    lineEditSesNum->setText(integer(params.sesNum));
    lineEditSubCode->setText(params.subCode);

    pushButtonView->setEnabled(true);
    pushButtonGo->setEnabled(false);

    soundSet = new SoundSet;
    updateDisplaySampleCounts();
    soundCharts = new SoundCharts;
    connect(soundCharts, SIGNAL(plotChanged()), this, SLOT(fitChartLines()));
    computeSpectraGeometry();

    fontAxisLabels.setPixelSize(10);
    fontAxisLabels.setWeight(50);
    fontAxisTitles.setPixelSize(10);
    fontAxisTitles.setWeight(50);
    fontChartTitles.setPixelSize(12);
    fontChartTitles.setWeight(50);

    setupAudio();
}
