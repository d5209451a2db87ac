#pragma once

#include <QtGlobal>

// A real-input forward fast Fourier transform of power-of-two length N (2 to 2^30), backed by
// FFTW's real-to-complex transform.
//
// forward() reads N real values x[n] and writes N values in this layout:
//   output[m]          real part of bin m,               m = 0 ... N/2
//   output[N/2 + m]    negated imaginary part of bin m,  m = 1 ... N/2 - 1
// without scaling: bin m = sum over n of x[n] * e^(-2 pi i m n / N).
//
// Setting up a transform is costly (FFTW plans it); the most recently released transform is kept,
// so releasing and setting up the same length again, as the spectra do on every trial, reuses
// its plan and working arrays. One adapter is used by one thread at a time; adapters on different
// threads may set up, transform and release at once (planning and the kept transform are shared
// under one lock, FFTW's planner being not thread-safe; a transform itself runs without it).
class FftAdapter
{
public:
    FftAdapter() = default;
    explicit FftAdapter(int length);
    ~FftAdapter();

    // Prepares a transform of the given length; false (and no transform) unless it is a power of
    // two from 2 to 2^30.
    bool setup(int length);
    bool isReady() const { return engine != nullptr; }
    int length() const;

    // input and output hold length() values each; they may be any arrays, even the same one.
    // The input is left unchanged. False, writing nothing, when no transform is set up.
    bool forward(const double *input, double *output);

    // Working arrays of length() values owned by the transform and aligned for FFTW, so that
    // filling inputBuffer() and transforming into outputBuffer() costs no copy. Valid until
    // releaseTransform(); null when no transform is set up.
    double *inputBuffer();
    double *outputBuffer();

    void releaseTransform();

    struct Engine;   // a planned transform and its arrays (defined in the source)

private:
    Q_DISABLE_COPY(FftAdapter)

    Engine *engine = nullptr;
};
