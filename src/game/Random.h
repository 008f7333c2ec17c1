#pragma once
#include <cstdint>

namespace pictile::game {

// The dealer's random source: a 32-bit linear congruential generator giving 0 to 32767 per draw.
// Its sequence is part of the game (two runs seeded in the same second deal the same boards), so the
// constants and the bits taken must not change.
class Random {
public:
    void seed(std::uint32_t state) { state_ = state; }
    int draw() {
        state_ = state_ * 22695477u + 1u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t state_ = 0;
};

} // namespace pictile::game
