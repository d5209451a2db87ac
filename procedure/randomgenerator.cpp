/*
 * Draws one 32-bit seed from std::random_device, leaving every generator's state untouched.
 */
#include "randomgenerator.h"

#include <random>

std::uint32_t RandomGenerator::entropySeed()
{
    std::random_device source;
    return std::uint32_t(source());
}
