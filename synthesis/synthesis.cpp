#include "experimenter/mainwindow.h"

#include "sample.h"

#include <algorithm>

void MainWindow::synthesizeSounds()
{
    const double fs = usableSamplingRate(params.samplingRate) ? params.samplingRate : 0.0;

    // The standard is one frozen token for the whole run, made when a run is prepared. A standard
    // made at another rate than the deviant about to be made could not be played beside it, so a
    // changed rate makes it afresh.
    const bool newStandard = params.trialCount == 0 || fs != soundSamplingRate;

    const int nDisplay = std::max(0, std::max(params.nDisplaySamples[0], params.nDisplaySamples[1]));
    if (newStandard || timeAxis.size() != nDisplay)
        fillTimeAxis(timeAxis, nDisplay, fs);

    // Noise draws: the standard's first, then the deviant's. Only the deviant is made again on
    // every trial, so only its sines and cosines are kept for the next one.
    if (newStandard) {
        standardGeneratorState = randomGenerator.currentState();
        WaveTable carrier(WaveTable::Sine);
        WaveTable modulator(WaveTable::Cosine);
        synthesizeSound(soundStd, params.nSamples[0], params, 0, randomGenerator, carrier, modulator);
    }
    synthesizeSound(soundDev, params.nSamples[1], params, 1, randomGenerator, deviantCarrierTable,
                    deviantModulatorTable);
    soundSamplingRate = fs;

    // Rescaled on every call, so the standard always has the RMS of the deviant just made.
    if (params.equaliseRms) {
        const double g = equalisationFactor(rms(soundStd), rms(soundDev));
        if (g != 1.0) {
            double *samples = soundStd.data();
            for (int i = 0, n = soundStd.size(); i < n; ++i)
                samples[i] *= g;
        }
    }
}

void MainWindow::updateDisplaySampleCounts()
{
    for (int k = 0; k < 2; ++k)
        params.nDisplaySamples[k] =
            displaySampleCount(params.samplingRate, params.displayDuration[k], params.nSamples[k]);
}

double MainWindow::rms(QVector<double> v)
{
    return rootMeanSquare(v);
}
