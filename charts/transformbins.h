#pragma once

// The arithmetic of the amplitude spectra, apart from the charts.

// Largest transform length the spectra use: 2^24 samples (7 minutes at 40 kHz).
constexpr int maxTransformLength = 1 << 24;

// Smallest power of two not below sampleCount, at least 2 (so that one bin exists even for a sound
// without samples) and at most maxTransformLength.
int transformLength(int sampleCount);

// Duration in s of a transform of `length` samples at samplingRate (Hz): length / samplingRate, or 0
// when that is no positive finite number (a rate of 0 from a blank panel field, a negative rate, or
// one so small that the quotient overflows). A duration of 0 stands for "no frequency scale".
double transformDuration(int length, double samplingRate);

// Bins plotted up to maxFreq (Hz) at a transform duration of fftDuration (s): maxFreq x fftDuration
// truncated toward zero, held within 0 ... binCount (also for NaN or infinite products).
int plottedBinCount(double maxFreq, double fftDuration, int binCount);

// Upper end in Hz of a plotted spectrum band: floorFreq at least; above it, the highest spectral
// component (Hz) with a quarter of it to spare, rounded up to whole kHz, but no further than the
// Nyquist frequency samplingRate / 2, where the transform's bins end. Components or rates that are
// no positive finite number leave floorFreq.
double spectrumBandTop(double floorFreq, double highestComponent, double samplingRate);

// Amplitudes of bins 0 ... binCount - 1 from a forward transform of the given length in the layout of
// FftAdapter::forward: sqrt(re^2 + im^2) / h, h = sampleCount / 2 (integer division), so that a
// sinusoid of amplitude a filling sampleCount samples peaks at about a. Bins at or above length / 2,
// every bin when h is below 1 (fewer than 2 samples), and amplitudes that are not finite read 0.
void amplitudeSpectrum(const double *transform, int length, int sampleCount, double *amplitudes,
                       int binCount);
