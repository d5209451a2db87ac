#pragma once

#include <cstdint>

// The program's one pseudo-random generator: integers uniform over 0..32767 (15 bits).
// A linear congruential generator (multiplier 1103515245, increment 12345, modulus 2^32,
// bits 16..30 returned) that starts from the fixed state 1 and is never seeded, so every
// program start yields the same sequence.
class RandomGenerator
{
public:
    static constexpr int maxValue = 32767;

    int next()
    {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t state = 1u;
};
