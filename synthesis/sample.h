#pragma once

#include <QVector>

struct SessionParameters;
class RandomGenerator;
class WaveTable;

// The arithmetic of the sounds: carriers, envelope, level, time axis and display counts.
// Units as in the session record: Hz, seconds, radians, fractions, linear amplitude.

// True for a sampling rate the sounds can be made at: a positive, finite number of Hz.
bool usableSamplingRate(double samplingRate);

// Phase in rad of sample i of an oscillation: (i × (frequency × 2π)) / samplingRate + phase.
inline double phaseOf(int i, double frequency, double phase, double samplingRate)
{
    return (double(i) * (frequency * 6.283185307179586)) / samplingRate + phase;
}

// Noise carrier of one draw r (0..32767): 2 × (r / 32767) − 1, −1..1 with both ends reached.
double noiseCarrier(int r);

// One sample: envelope (modDepth × modulator + 1) × amplitude times carrier, then times
// 1 / (1 + modDepth) when normalise is set. carrier is sin of the carrier phase (or a noise value),
// modulator cos of the modulator phase.
double modulatedSample(double carrier, double modulator, double amplitude, double modDepth, bool normalise);

// Fills token, in place, with n noise-carrier values (noiseCarrier of one draw of generator each, in
// order): one noise token. n below 0 gives an empty token (no draws).
void drawNoiseToken(QVector<double> &token, int n, RandomGenerator &generator);

// Fills sound, in place, with n samples of sound k (0 standard, 1 deviant) of params, before ramps
// and level. The carrier's sines and the modulator's cosines come from the two tables (sine and
// cosine tables), which keep them for the next call. A noise carrier takes its values from
// noiseToken, sample for sample (0 past its end). A sample that is not a finite number is stored
// as 0. n below 0 or an unusable sampling rate gives an empty sound.
void synthesizeSound(QVector<double> &sound, int n, const SessionParameters &params, int k,
                     const QVector<double> &noiseToken, WaveTable &carrierTable, WaveTable &modulatorTable);

// Samples of each of the two ramps of a sound: floor(samplingRate × rampDuration) (Hz, s); 0 for an
// unusable rate or a duration that is not positive.
int rampSampleCount(double samplingRate, double rampDuration);

// Gain 0..1 of sample i of a sound of n samples with raised-cosine (cos²) ramps of r samples at each
// end: sin²(π i / (2 r)) over the first r samples (0 at sample 0), the same mirrored over the last r
// (0 at sample n − 1), 1 between them and everywhere for r = 0.
double rampGain(int i, int n, int r);

// Multiplies sound, in place, by the ramps of r samples; r is limited to half the sound.
void applyRamps(QVector<double> &sound, int r);

// RMS (linear, full scale 1) of a level in dB FS: 10^(level / 20). A full-scale square wave is
// 0 dB FS, a full-scale sinusoid −3.01 dB FS.
double levelRms(double levelDbFs);
// The level in dB FS of an RMS (or a peak): 20 log10(value); −inf for 0.
double levelDbFs(double value);

// Scales sound, in place, so that its RMS is levelRms(levelDbFs). A silent or empty sound, or one
// whose factor would not be finite, is left as it is.
void setLevel(QVector<double> &sound, double levelDbFs);

// The largest |sample|; 0 for an empty sound.
double peakOf(const QVector<double> &sound);

// Sound k of params as it is played: synthesizeSound, then the ramps of params.rampDuration, then,
// with params.equaliseRms, the level params.level.
void makeSound(QVector<double> &sound, int n, const SessionParameters &params, int k,
               const QVector<double> &noiseToken, WaveTable &carrierTable, WaveTable &modulatorTable);

// True when makeSound makes the same samples of both sounds from records a and b, given the same
// noise tokens: every value it reads is the same (a NaN is never the same).
bool sameSynthesisInputs(const SessionParameters &a, const SessionParameters &b);

// Square root of the mean of the squared elements; 0 for an empty vector.
double rootMeanSquare(const QVector<double> &v);


// Samples shown of the opening displayDuration seconds of a sound of nSamples samples:
// floor(samplingRate × displayDuration), limited to 0..nSamples; 0 for an unusable rate.
int displaySampleCount(double samplingRate, double displayDuration, int nSamples);

// Fills axis, in place, with n times in ms: element i = (i / samplingRate) × 1000. Empty for n ≤ 0
// or an unusable rate.
void fillTimeAxis(QVector<double> &axis, int n, double samplingRate);
