#include "fftadapter.h"

#include <QGlobalStatic>
#include <QMutex>
#include <QMutexLocker>

#include <fftw3.h>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// One planned transform with its working arrays.
struct FftAdapter::Engine
{
    int length = 0;
    fftw_plan plan = nullptr;
    double *input = nullptr;          // length values
    fftw_complex *bins = nullptr;     // bins 0 ... length/2
    double *output = nullptr;         // length values

    ~Engine()
    {
        if (plan)
            fftw_destroy_plan(plan);
        fftw_free(input);
        fftw_free(bins);
        fftw_free(output);
    }
};

namespace {

// The transform released last, kept for the next setup of the same length.
struct SpareEngine
{
    FftAdapter::Engine *engine = nullptr;
    ~SpareEngine() { delete engine; }
};
Q_GLOBAL_STATIC(SpareEngine, spare)

// FFTW's planner (making and destroying plans) is not thread-safe, and the spare is shared by
// every thread: both are used under this lock. Executing a plan on arrays of its own needs none.
QMutex plannerLock;

bool isPowerOfTwo(int n)
{
    return n >= 2 && n <= (1 << 30) && (n & (n - 1)) == 0;
}

// Bins 0 ... n/2 of FFTW's output (re, im pairs) into the layout of forward().
void unpack(const fftw_complex *bins, int n, double *output)
{
    const int half = n / 2;
    const double *pairs = reinterpret_cast<const double *>(bins);
    double *negatedImag = output + half;
    int m = 0;
#ifdef __SSE2__
    // FFTW allocates the bins 16-byte aligned. Writing -im of bin 0 to output[half] is harmless:
    // the real part of bin n/2 overwrites it below.
    const __m128d signBit = _mm_set1_pd(-0.0);
    for (; m + 1 < half; m += 2) {
        const __m128d a = _mm_load_pd(pairs + 2 * m);
        const __m128d b = _mm_load_pd(pairs + 2 * m + 2);
        _mm_storeu_pd(output + m, _mm_unpacklo_pd(a, b));
        _mm_storeu_pd(negatedImag + m, _mm_xor_pd(_mm_unpackhi_pd(a, b), signBit));
    }
#endif
    for (; m < half; ++m) {
        output[m] = pairs[2 * m];
        if (m > 0)
            negatedImag[m] = -pairs[2 * m + 1];
    }
    output[half] = pairs[2 * half];
}

} // namespace

FftAdapter::FftAdapter(int length)
{
    setup(length);
}

FftAdapter::~FftAdapter()
{
    releaseTransform();
}

bool FftAdapter::setup(int length)
{
    releaseTransform();
    if (!isPowerOfTwo(length))
        return false;

    QMutexLocker locked(&plannerLock);
    SpareEngine *pool = spare.isDestroyed() ? nullptr : spare();
    if (pool && pool->engine && pool->engine->length == length) {
        engine = pool->engine;
        pool->engine = nullptr;
        return true;
    }

    auto *created = new Engine;
    created->length = length;
    created->input = fftw_alloc_real(size_t(length));
    created->bins = fftw_alloc_complex(size_t(length / 2 + 1));
    created->output = fftw_alloc_real(size_t(length));
    if (created->input && created->bins && created->output) {
        // FFTW_ESTIMATE plans in milliseconds and, for these lengths, runs as fast as a measured plan.
        created->plan = fftw_plan_dft_r2c_1d(length, created->input, created->bins,
                                             FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    }
    if (!created->plan) {
        delete created;
        return false;
    }
    engine = created;
    return true;
}

int FftAdapter::length() const
{
    return engine ? engine->length : 0;
}

bool FftAdapter::forward(const double *input, double *output)
{
    if (!engine || !input || !output)
        return false;
    const int n = engine->length;
    // The plan runs on any input with the alignment of the array it was made for; other input goes
    // through that array. Either way the whole input is read before any output is written.
    if (input == engine->input
        || fftw_alignment_of(const_cast<double *>(input)) == fftw_alignment_of(engine->input)) {
        fftw_execute_dft_r2c(engine->plan, const_cast<double *>(input), engine->bins);
    } else {
        std::copy(input, input + n, engine->input);
        fftw_execute(engine->plan);
    }
    unpack(engine->bins, n, output);
    return true;
}

double *FftAdapter::inputBuffer()
{
    return engine ? engine->input : nullptr;
}

double *FftAdapter::outputBuffer()
{
    return engine ? engine->output : nullptr;
}

void FftAdapter::releaseTransform()
{
    if (!engine)
        return;
    QMutexLocker locked(&plannerLock);
    if (spare.isDestroyed()) {
        delete engine;
    } else {
        delete spare->engine;
        spare->engine = engine;
    }
    engine = nullptr;
}
