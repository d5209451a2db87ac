#pragma once

#include "procedure/sessionparameters.h"
#include "wavetable.h"

#include <QString>
#include <QVector>

#include <limits>

class RandomGenerator;

// The sounds of a run: the standard and the deviant as their charts show them, each sound's wave
// tables, the frozen noise's token and the four intervals' sounds of the trial about to play. Made
// from the run's record and drawn from the run's one generator, in the order the files rely on: a
// run made again from its seed gives the same samples.
class SoundSet
{
public:
    // Makes the deviant again, and the standard too when a run is being prepared (trialCount, the
    // trials the run has started, 0) or the rate changed (Hz, params.samplingRate; an unusable rate
    // makes no samples). With tokensPerTrial (running noise in a run) a standard already made stays
    // and the deviant is made per trial instead (makeTrialSounds).
    void synthesize(const SessionParameters &params, int trialCount, bool tokensPerTrial, RandomGenerator &generator);
    // The sound of each of the `intervals` intervals of trial number trialCount (0 while the run is
    // prepared), the deviant where deviantInInterval says so; with tokensPerTrial each its own fresh
    // token, drawn in interval order.
    void makeTrialSounds(const SessionParameters &params, int trialCount, bool tokensPerTrial, int intervals,
                         const QVector<bool> &deviantInInterval, RandomGenerator &generator);
    // Why the sounds of params would clip at its level, judged on sounds made with draws of a
    // generator of its own that starts where `generator` stands; empty if they would not. A finite
    // deviantDepthCap (fraction, a modulation staircase's cap) deeper than the deviant's is judged
    // too, named capName in the refusal. The standard and the deviant it makes are a new run's, made
    // as synthesize makes them from that state: the synthesize that follows with that state and the
    // same sounds in params takes them instead of making them again. No sound held is changed.
    QString clippingRefusal(const SessionParameters &params, const RandomGenerator &generator,
                            double deviantDepthCap = std::numeric_limits<double>::quiet_NaN(),
                            const QString &capName = QString());

    QVector<double> timeAxis;                // ms of each displayed sample
    QVector<double> soundStd;                // samples at params.samplingRate
    QVector<double> soundDev;
    double soundSamplingRate = 0.0;          // Hz the sounds in soundStd/soundDev were made at (0 = none yet)
    quint32 standardGeneratorState = 1;      // the generator's state when the standard in use was made
    WaveTable standardCarrierTable{WaveTable::Sine};      // each sound's carrier sines and modulator
    WaveTable standardModulatorTable{WaveTable::Cosine};  // cosines, kept from trial to trial
    WaveTable deviantCarrierTable{WaveTable::Sine};
    WaveTable deviantModulatorTable{WaveTable::Cosine};
    QVector<double> frozenToken;             // frozen noise: the run's one token (noise-carrier values)
    QVector<QVector<double>> trialSounds;    // the sound of each interval of the trial, as played

private:
    // A new run's standard and deviant made from params with draws of generator, in the order the
    // files rely on (the standard's token, then the deviant's; a frozen noise's one token, kept in
    // frozen), with this set's wave tables; standardToken keeps the standard's running-noise token.
    void makeNewRunSounds(const SessionParameters &params, RandomGenerator &generator, QVector<double> &standard,
                          QVector<double> &deviant, QVector<double> &frozen, QVector<double> &standardToken);

    void dropPrepared();

    // What the last clipping check made, until the next synthesis takes or drops it.
    bool prepared = false;
    SessionParameters preparedRecord;   // the record they were made from
    quint32 preparedFrom = 0;           // the generator's state before their draws
    quint32 preparedTo = 0;             // and after them
    QVector<double> preparedStandard;
    QVector<double> preparedDeviant;
    QVector<double> preparedFrozenToken;
};
