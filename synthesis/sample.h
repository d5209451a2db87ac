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

// Fills sound, in place, with n samples of sound k (0 standard, 1 deviant) of params. The carrier's
// sines and the modulator's cosines come from the two tables (sine and cosine tables), which keep
// them for the next call. A noise carrier takes one draw of generator per sample, in sample order.
// A sample that is not a finite number is stored as 0. n below 0 or an unusable sampling rate
// gives an empty sound (no draws).
void synthesizeSound(QVector<double> &sound, int n, const SessionParameters &params, int k,
                     RandomGenerator &generator, WaveTable &carrierTable, WaveTable &modulatorTable);

// Square root of the mean of the squared elements; 0 for an empty vector.
double rootMeanSquare(const QVector<double> &v);

// Factor that brings a standard of RMS rmsStandard to the deviant's rmsDeviant: their ratio, or 1
// (the standard stays as it is) when either RMS is 0 or not finite or the ratio is not finite, so a
// silent or empty sound never makes the other silent, NaN or infinite.
double equalisationFactor(double rmsStandard, double rmsDeviant);

// Samples shown of the opening displayDuration seconds of a sound of nSamples samples:
// floor(samplingRate × displayDuration), limited to 0..nSamples; 0 for an unusable rate.
int displaySampleCount(double samplingRate, double displayDuration, int nSamples);

// Fills axis, in place, with n times in ms: element i = (i / samplingRate) × 1000. Empty for n ≤ 0
// or an unusable rate.
void fillTimeAxis(QVector<double> &axis, int n, double samplingRate);
