#pragma once

#include <cstdint>

// The program's one pseudo-random generator: integers uniform over 0..32767 (15 bits), shared by
// the noise carrier and the choice of the deviant's interval.
// A linear congruential generator (multiplier 1103515245, increment 12345, modulus 2^32, bits
// 16..30 returned; full period 2^32). A fresh generator starts from the state 1 (what the charts
// show before a run); every run seeds it anew at Go, so the seed alone replays a run's draws.
// It cannot be copied: a copy would replay the shared sequence instead of moving it on.
class RandomGenerator
{
public:
    static constexpr int maxValue = 32767;

    RandomGenerator() = default;
    RandomGenerator(const RandomGenerator &) = delete;
    RandomGenerator &operator=(const RandomGenerator &) = delete;

    // The next value, 0..maxValue.
    int next()
    {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) & 0x7FFFu);
    }

    // Starts the sequence that seed (any 32-bit value) names; currentState() is then the seed.
    void seed(std::uint32_t seed) { state = seed; }
    // Where the sequence stands, and taking it back there (a run continued from its journal goes
    // on with the values it would have drawn).
    std::uint32_t currentState() const { return state; }
    void restoreState(std::uint32_t saved) { state = saved; }

    // A seed from the system's entropy source (/dev/urandom on Linux).
    static std::uint32_t entropySeed();

private:
    std::uint32_t state = 1u;
};
