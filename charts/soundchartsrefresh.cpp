// After an answer the sound charts are brought up to date doing only what changed: in a run the
// standard stays as drawn, and the deviant's waveform and spectrum are made again, a long
// spectrum on the worker thread.
#include "soundcharts.h"

#include "chartrecipes.h"
#include "procedure/sessionparameters.h"
#include "synthesis/soundset.h"

#include <cstring>

namespace {

// Whether held has the very bits of now, so that whatever was drawn from it is what drawing now
// would give: at once when both share their data, and by comparing the samples when they do not
// (a sound made again the same, as a deviant the staircase did not step is), in which case held
// takes now's data, so that the next look finds it at once.
bool sameSamples(QVector<double> &held, const QVector<double> &now)
{
    if (held.size() != now.size())
        return false;
    if (held.constData() == now.constData())
        return true;
    if (std::memcmp(held.constData(), now.constData(), sizeof(double) * size_t(now.size())) != 0)
        return false;
    held = now;
    return true;
}

} // namespace

void SoundCharts::refresh(const SessionParameters &params, const SoundSet &sounds)
{
    for (int k = 0; k < 2; ++k) {
        const QVector<double> &sound = k == 0 ? sounds.soundStd : sounds.soundDev;
        WaveformSource &drawn = waveformSource[k];
        const bool waveformCurrent = drawn.count == params.nDisplaySamples[k] && drawn.rate == params.samplingRate &&
                                     lineFitsPlot(waveformChart(k).chart) && sameSamples(drawn.time, sounds.timeAxis) &&
                                     sameSamples(drawn.sound, sound);
        if (!waveformCurrent)
            showWaveform(k, params, sounds, false);

        SpectrumSource &computed = spectrumSource[k];
        const bool spectrumCurrent = computed.length > 0 && computed.length == fftLength[k] &&
                                     computed.sampleCount == params.nSamples[k] && computed.rate == params.samplingRate &&
                                     computed.plotted == params.nSpectrumBins[k] && sameSamples(computed.sound, sound);
        if (!spectrumCurrent) {
            if (fftLength[k] >= backgroundTransformLength)
                computeSpectrumInBackground(k, params, sounds);
            else
                computeSpectrum(k, params, sounds);
        }
        // A spectrum in work is shown when it arrives.
        if (!spectrumWork[k] && (!spectrumShown[k] || !lineFitsPlot(spectrumChart(k).chart)))
            showSpectrum(k, params, false);
    }
}
