#include "experimenter/mainwindow.h"

// The two sounds made again from the record, and their waveform and spectrum charts set up for them.
void MainWindow::remakeSoundsAndCharts()
{
    synthesizeSounds();
    setupWaveformCharts();
    computeSpectraGeometry();
    computeSpectra();
    setupSpectrumCharts();
}

// The waveform and spectrum charts redrawn for the sounds held, their axes kept.
void MainWindow::refreshSoundCharts()
{
    refreshWaveformCharts();
    computeSpectra();
    refreshSpectrumCharts();
}
