#pragma once

#include <QVector>

#include <limits>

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

// A spectral peak read between the bins: where a sinusoid lies, in bins (fractional), and its amplitude.
struct SpectralPeak
{
    int bin = 0;            // the bin at the top of the peak
    double position = 0.0;  // bin + offset, -0.5 ... +0.5 bins from it
    double amplitude = 0.0; // the sinusoid's amplitude, in the spectrum's scale
};

// The peaks of an amplitude spectrum of binCount bins (amplitudes as amplitudeSpectrum gives them) that
// stand out: bins 1 ... binCount - 2 higher than one neighbour, not lower than any bin within 1.5 of
// the sound's resolutions (filled samples' worth), and at least `prominence` times the mean
// amplitude of all bins. filled / length (0 ... 1) is the part of
// the transform the sound filled, the rest zero-padded. Each peak is read as the sinusoid whose
// main lobe (|sinc|, as wide as the sound's own resolution) meets the top bin and its higher
// neighbour in the ratio found there, so its amplitude no longer depends on where between two bins
// the sinusoid falls. Nothing for a transform that no sound filled. Only peaks at bins below
// searchEnd are looked for (all bins still count in the mean and as neighbours), so a spectrum
// plotted in part is searched only where it is plotted, with the same peaks found there.
QVector<SpectralPeak> spectralPeaks(const double *amplitudes, int binCount, int filled, int length,
                                    double prominence, int searchEnd = std::numeric_limits<int>::max());

// Reads the peak at `peak.bin` again from the complex bins of a forward transform of the given
// length (layout of FftAdapter::forward) of a sound of `filled` samples, the rest zero-padded, so
// that a sinusoid's amplitude and frequency come out right wherever it lies: bins bin - 1 ... bin + 1
// are fitted by one sinusoid, its own main lobe and the mirror image at minus its frequency (which,
// the transform being periodic, is also the one near the Nyquist frequency) both exactly as a
// sound of `filled` samples gives them. peak.position is where the search starts (within 0.3 bin
// of it); amplitudes are scaled as amplitudeSpectrum scales them for sampleCount. False, leaving
// the peak as it came, where the bins are not there, the fit is not finite, or one sinusoid does
// not explain them (more than 5 % of the three bins' energy left over: noise, a sidelobe, or
// components too close to tell apart).
bool refinePeak(SpectralPeak &peak, const double *transform, int length, int filled, int sampleCount);

// The spectra in dB re full scale: an amplitude a (1 = full scale, the amplitude of a sinusoid
// whose peaks reach the samples' limits of -1 and +1) is 20 log10(a) dB FS, a full-scale sinusoid
// peaking at 0 dB FS. Amplitudes below the floor, 0 among them, and any that is not a finite
// number are drawn at the floor, so that no -inf reaches the axis: -120 dB FS lies well below
// what a lab reads there (the 16-bit floor is at -98 dB FS).
constexpr double spectrumFloorDbFs = -120.0;
double amplitudeDbFs(double amplitude);

// The range, as {min, max} in dB FS, of a dB axis over a spectrum whose amplitudes span [min, max]
// (as finiteRange gives them): from the lower's level (the floor at least) to the higher's; the
// floor to 20 dB above it when even the highest is at the floor (a silent sound).
QVector<double> dbFsRange(double min, double max);
