#include "soundset.h"

#include "procedure/sessionparameters.h"
#include "procedure/randomgenerator.h"
#include "sample.h"

#include <algorithm>
#include <cmath>

namespace {
// How often a noise token whose peak would reach full scale is drawn again before it is kept.
const int tokenAttempts = 100;
} // namespace

void SoundSet::synthesize(const SessionParameters &params, int trialCount, bool tokensPerTrial,
                          RandomGenerator &randomGenerator)
{
    const double fs = usableSamplingRate(params.samplingRate) ? params.samplingRate : 0.0;

    // The standard is made when a run is prepared; a standard made at another rate than the deviant
    // about to be made could not be played beside it, so a changed rate makes it afresh.
    const bool newStandard = trialCount == 0 || fs != soundSamplingRate;

    const int nDisplay = std::max(0, std::max(params.nDisplaySamples[0], params.nDisplaySamples[1]));
    if (newStandard || timeAxis.size() != nDisplay)
        fillTimeAxis(timeAxis, nDisplay, fs);

    // Running noise in a run: every interval's token is drawn as its trial starts (makeTrialSounds).
    if (tokensPerTrial && !newStandard) {
        dropPrepared();
        return;
    }

    if (newStandard) {
        // Where the draws of the run's standard (or frozen token) begin: a run continued from its
        // journal makes them again from here.
        standardGeneratorState = randomGenerator.currentState();
        // The clipping check just made these very sounds: the same record, the same draws.
        if (prepared && preparedFrom == standardGeneratorState && sameSynthesisInputs(preparedRecord, params)) {
            soundStd.swap(preparedStandard);
            soundDev.swap(preparedDeviant);
            if (params.soundType == NoiseCarrier && params.noise == FrozenNoise)
                frozenToken.swap(preparedFrozenToken);
            randomGenerator.restoreState(preparedTo);
        } else {
            QVector<double> standardToken;
            makeNewRunSounds(params, randomGenerator, soundStd, soundDev, frozenToken, standardToken);
        }
    } else {
        // A later trial's deviant: a running noise's from a token of its own, a frozen one's from the
        // run's token.
        const bool noise = params.soundType == NoiseCarrier;
        const bool frozen = noise && params.noise == FrozenNoise;
        QVector<double> token;
        if (noise && !frozen)
            drawNoiseToken(token, params.nSamples[1], randomGenerator);
        makeSound(soundDev, params.nSamples[1], params, 1, frozen ? frozenToken : token, deviantCarrierTable,
                  deviantModulatorTable);
    }
    dropPrepared();
    soundSamplingRate = fs;
}

void SoundSet::makeNewRunSounds(const SessionParameters &params, RandomGenerator &randomGenerator,
                                QVector<double> &standard, QVector<double> &deviant, QVector<double> &frozen,
                                QVector<double> &standardToken)
{
    // Noise draws: the standard's token first, then the deviant's; a frozen noise draws one token,
    // long enough for both sounds, and both sounds are made from it.
    const bool noise = params.soundType == NoiseCarrier;
    const bool isFrozen = noise && params.noise == FrozenNoise;
    if (isFrozen)
        drawNoiseToken(frozen, std::max(params.nSamples[0], params.nSamples[1]), randomGenerator);
    else if (noise)
        drawNoiseToken(standardToken, params.nSamples[0], randomGenerator);
    makeSound(standard, params.nSamples[0], params, 0, isFrozen ? frozen : standardToken, standardCarrierTable,
              standardModulatorTable);
    // The deviant's sines or cosines are often the standard's (most runs' modulator, a modulation
    // run's carrier): its table then shares the standard's values instead of computing them again.
    const int n = params.nSamples[1];
    const double fs = params.samplingRate;
    deviantCarrierTable.shareFrom(standardCarrierTable, n, params.carrierFreq[1], params.carrierPhase[1], fs);
    deviantModulatorTable.shareFrom(standardModulatorTable, n, params.modFreq[1], params.modPhase[1], fs);
    QVector<double> deviantToken;
    if (noise && !isFrozen)
        drawNoiseToken(deviantToken, params.nSamples[1], randomGenerator);
    makeSound(deviant, params.nSamples[1], params, 1, isFrozen ? frozen : deviantToken, deviantCarrierTable,
              deviantModulatorTable);
}

void SoundSet::dropPrepared()
{
    prepared = false;
    preparedStandard = QVector<double>();
    preparedDeviant = QVector<double>();
    preparedFrozenToken = QVector<double>();
}

void SoundSet::makeTrialSounds(const SessionParameters &params, int trialCount, bool tokensPerTrial, int nIntervals,
                               const QVector<bool> &deviantInInterval, RandomGenerator &randomGenerator)
{
    dropPrepared();
    trialSounds.resize(std::max(nIntervals, 0));
    if (!tokensPerTrial) {
        for (int k = 0; k < trialSounds.size(); ++k)
            trialSounds[k] = deviantInInterval.value(k, false) ? soundDev : soundStd;
        return;
    }
    // Running noise: each interval its own fresh token, in interval order. A token whose peak would
    // reach full scale at the run's level (a rare extreme token; View and Go refuse a level at which
    // the typical one does) is drawn again, so nothing played can clip.
    QVector<double> token;
    for (int k = 0; k < trialSounds.size(); ++k) {
        const bool deviant = deviantInInterval.value(k, false);
        const int sound = deviant ? 1 : 0;
        for (int attempt = 0; attempt < tokenAttempts; ++attempt) {
            drawNoiseToken(token, params.nSamples[sound], randomGenerator);
            makeSound(trialSounds[k], params.nSamples[sound], params, sound, token,
                      deviant ? deviantCarrierTable : standardCarrierTable,
                      deviant ? deviantModulatorTable : standardModulatorTable);
            if (peakOf(trialSounds[k]) < 1.0)
                break;
        }
    }
    // The deviant's chart shows this trial's deviant from where the charts are drawn again: after
    // an answer (the first trial's, made at "I am ready" where nothing is drawn as the first light
    // is close, leaves the preview's). The standard's chart keeps one token of the run's standard,
    // as it does for a sinusoid, its line left as drawn from trial to trial.
    if (trialCount > 0) {
        for (int k = 0; k < trialSounds.size(); ++k)
            if (deviantInInterval.value(k, false))
                soundDev = trialSounds[k];
    }
    soundSamplingRate = usableSamplingRate(params.samplingRate) ? params.samplingRate : 0.0;
}

QString SoundSet::clippingRefusal(const SessionParameters &params, const RandomGenerator &randomGenerator,
                                  double deviantDepthCap, const QString &capName)
{
    // Judged on sounds made as the run would make them, with draws of a generator of its own: the
    // run's sequence is not moved. A modulation run's deviant is also judged at the staircase's
    // cap (deviantDepthCap), the deepest modulation (and the highest peak for the level) it can reach.
    // Unscaled sounds (the level switched off) have no level to judge.
    dropPrepared();
    if (!params.equaliseRms)
        return QString();
    RandomGenerator probe;
    probe.seed(randomGenerator.currentState());
    QVector<double> standardToken;
    makeNewRunSounds(params, probe, preparedStandard, preparedDeviant, preparedFrozenToken, standardToken);
    prepared = true;
    preparedRecord = params;
    preparedFrom = randomGenerator.currentState();
    preparedTo = probe.currentState();

    // A running noise's deviant is judged on the first draws, as the standard is (a typical token;
    // the run draws every interval's anew): the deviant just made drew after the standard, so the
    // one judged is made apart, from the deviant's tables as they stand.
    const bool noise = params.soundType == NoiseCarrier;
    const bool runningNoise = noise && params.noise != FrozenNoise;
    const QVector<double> &deviantToken = noise && !runningNoise ? preparedFrozenToken : standardToken;
    QVector<double> judgedDeviant;
    if (runningNoise) {
        if (deviantToken.size() < params.nSamples[1]) {
            probe.seed(randomGenerator.currentState());
            drawNoiseToken(standardToken, params.nSamples[1], probe);
        }
        makeSound(judgedDeviant, params.nSamples[1], params, 1, deviantToken, deviantCarrierTable,
                  deviantModulatorTable);
    }
    struct Judged
    {
        QString name;
        double peak;
    };
    QVector<Judged> judged{{"the standard", peakOf(preparedStandard)},
                           {"the deviant", peakOf(runningNoise ? judgedDeviant : preparedDeviant)}};
    if (std::isfinite(deviantDepthCap) && params.modDepth[1] < deviantDepthCap) {
        // The deviant at the cap: its sines and cosines are the deviant's, so its tables are read
        // as they stand and only the envelope, ramps and level are made again.
        SessionParameters atCap = params;
        atCap.modDepth[1] = deviantDepthCap;
        QVector<double> sound;
        makeSound(sound, atCap.nSamples[1], atCap, 1, deviantToken, deviantCarrierTable, deviantModulatorTable);
        judged.append({capName, peakOf(sound)});
    }
    QStringList lines;
    for (const Judged &j : judged) {
        if (j.peak >= 1.0)
            lines << QString("%1: peak %2 (%3 dB FS)").arg(j.name).arg(j.peak, 0, 'f', 4).arg(levelDbFs(j.peak), 0, 'f', 2);
    }
    if (lines.isEmpty())
        return QString();
    // Refused: no synthesis takes these sounds.
    dropPrepared();
    return QString("At the level of %1 dB FS (RMS) these sounds would reach full scale (a peak of 1, 0 dB FS) "
                   "and clip:\n\n%2\n\nLower \"Level (dB FS)\". Nothing was changed; the last accepted values "
                   "stay in use.")
        .arg(params.level, 0, 'f', 2)
        .arg(lines.join("\n"));
}
