#include "wavetable.h"

#include "sample.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples of one block: each block starts from the sine and cosine of its first sample's phase and
// reaches the others by the angle-sum rule, with the offsets' sines and cosines made once per table.
const int blockLength = 256;

// Largest phase magnitude (rad) the rule is used at, for the phase and the block's phases alike:
// there the rounding the direct expression leaves in a phase is below 2^-21 rad, so the rule's
// error terms (the cube of twice that) vanish beside full scale. 10 s at 1 MHz is 6.3e7 rad.
const double largestRotatedPhase = 1073741824.0;   // 2^30

// True when every phase from first to last (a monotonic run) lies within a factor 2 of first with
// its sign, so that each difference to first is exact in double arithmetic (Sterbenz's lemma), and
// all are finite and within largestRotatedPhase.
bool rotatable(double first, double last, double phase)
{
    if (!(std::fabs(first) <= largestRotatedPhase && std::fabs(last) <= largestRotatedPhase
          && std::fabs(phase) <= largestRotatedPhase))
        return false;
    if (first > 0.0)
        return last >= 0.5 * first && last <= 2.0 * first;
    if (first < 0.0)
        return last <= 0.5 * first && last >= 2.0 * first;
    return false;
}

// One full block from sample start on by the angle-sum rule (see fillOscillation).
template <bool sine>
void rotateBlock(double *block, int start, double frequency, double phase, double samplingRate,
                 const double *offsetPhase, const double *offsetSin, const double *offsetCos)
{
    const double p0 = phaseOf(start, frequency, phase, samplingRate);
    const double s0 = std::sin(p0);
    const double c0 = std::cos(p0);
    for (int j = 0; j < blockLength; ++j) {
        const double e = (phaseOf(start + j, frequency, phase, samplingRate) - p0) - offsetPhase[j];
        const double sinT = s0 * offsetCos[j] + c0 * offsetSin[j];
        const double cosT = c0 * offsetCos[j] - s0 * offsetSin[j];
        const double h = 1.0 - 0.5 * e * e;
        block[j] = sine ? sinT * h + e * cosT : cosT * h - e * sinT;
    }
}

// Fills out with the n sines (sine) or cosines of phaseOf(i, frequency, phase, samplingRate).
void fillOscillation(double *out, int n, bool sine, double frequency, double phase, double samplingRate)
{
    // Sample i = i0 + j of a block whose first sample is i0 has the phase p = p0 + t_j + e, where p0
    // is the block's first phase, t_j = phaseOf(j, frequency, 0, samplingRate) and e what rounding
    // left between them (below 2^-20 rad, see largestRotatedPhase; p − p0 and the rest are exact):
    // with T = p0 + t_j, sin T = s0 C_j + c0 S_j and cos T = c0 C_j − s0 S_j from the sines and
    // cosines of p0 and t_j, and
    //   sin p = sin T (1 − e²/2) + e cos T,   cos p = cos T (1 − e²/2) − e sin T,   to within e³/6.
    // p is the direct expression's own phase, so the values follow its rounding too and differ from
    // its sine and cosine only by the last bits of the arithmetic.
    double offsetPhase[blockLength];
    double offsetSin[blockLength];
    double offsetCos[blockLength];
    if (n >= blockLength) {
        for (int j = 0; j < blockLength; ++j) {
            offsetPhase[j] = phaseOf(j, frequency, 0.0, samplingRate);
            offsetSin[j] = std::sin(offsetPhase[j]);
            offsetCos[j] = std::cos(offsetPhase[j]);
        }
    }

    int length = 0;
    for (int start = 0; start < n; start += length) {
        length = std::min(blockLength, n - start);
        double *block = out + start;
        const double p0 = phaseOf(start, frequency, phase, samplingRate);
        const double pLast = phaseOf(start + length - 1, frequency, phase, samplingRate);
        if (p0 == pLast) {
            // One phase throughout (no frequency): its value is the block's.
            std::fill(block, block + length, sine ? std::sin(p0) : std::cos(p0));
        } else if (length == blockLength && rotatable(p0, pLast, phase)) {
            if (sine)
                rotateBlock<true>(block, start, frequency, phase, samplingRate, offsetPhase, offsetSin, offsetCos);
            else
                rotateBlock<false>(block, start, frequency, phase, samplingRate, offsetPhase, offsetSin, offsetCos);
        } else {
            // The last, shorter block, one that starts at or crosses phase 0, and phases that are
            // not finite or too large: directly.
            for (int j = 0; j < length; ++j) {
                const double p = phaseOf(start + j, frequency, phase, samplingRate);
                block[j] = sine ? std::sin(p) : std::cos(p);
            }
        }
    }
}

} // namespace

WaveTable::WaveTable(Function which)
    : function(which)
{
}

bool WaveTable::holds(int n, double frequency, double phase, double samplingRate) const
{
    // NaN inputs never compare equal, so they are simply computed every time.
    return std::max(n, 0) == count && frequency == tableFrequency && phase == tablePhase
           && samplingRate == tableRate;
}

void WaveTable::shareFrom(const WaveTable &other, int n, double frequency, double phase, double samplingRate)
{
    if (other.function == function && other.holds(n, frequency, phase, samplingRate)
        && !holds(n, frequency, phase, samplingRate))
        *this = other;
}

const double *WaveTable::values(int n, double frequency, double phase, double samplingRate)
{
    n = std::max(n, 0);
    if (holds(n, frequency, phase, samplingRate))
        return table.constData();

    table.resize(n);
    fillOscillation(table.data(), n, function == Sine, frequency, phase, samplingRate);
    count = n;
    tableFrequency = frequency;
    tablePhase = phase;
    tableRate = samplingRate;
    return table.constData();
}
