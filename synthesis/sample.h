#pragma once

#include <QVector>

struct SessionParameters;
class RandomGenerator;

// The arithmetic of the sounds: carriers, envelope, level, time axis and display counts.
// Units as in the session record: Hz, seconds, radians, fractions, linear amplitude.

// True for a sampling rate the sounds can be made at: a positive, finite number of Hz.
bool usableSamplingRate(double samplingRate);

// Sinusoidal carrier of sample i: sin((i × (carrierFreq × 2π)) / samplingRate + carrierPhase), −1..1.
double sinusoidCarrier(int i, double carrierFreq, double carrierPhase, double samplingRate);

// Noise carrier of one draw r (0..32767): 2 × (r / 32767) − 1, −1..1 with both ends reached.
double noiseCarrier(int r);

// Sample i with the given carrier: envelope (modDepth × cos((i × (modFreq × 2π)) / samplingRate + modPhase)
// + 1) × amplitude times carrier, then times 1 / (1 + modDepth) when normalise is set.
double modulatedSample(int i, double carrier, double amplitude, double modFreq, double modDepth,
                       double modPhase, double samplingRate, bool normalise);

// Fills sound, in place, with n samples of sound k (0 standard, 1 deviant) of params. A noise
// carrier takes one draw of generator per sample, in sample order. A sample that is not a finite
// number is stored as 0. n below 0 or an unusable sampling rate gives an empty sound (no draws).
void synthesizeSound(QVector<double> &sound, int n, const SessionParameters &params, int k,
                     RandomGenerator &generator);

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
