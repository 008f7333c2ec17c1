/*
 * Turns CMYK pixels into B, G, R, 0xff in place, each colour scaled by the brightness left by the
 * key ink.
 */
#include "pictures/CmykPixels.h"

namespace pictile::pictures {

namespace {

// a * b / 255, rounded.
inline unsigned scale(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    // Divides by 255 with a shift instead of a division: a = b = 255 gives t = 65153, then (65153
    // + 254) >> 8 = 255.
    return (t + (t >> 8)) >> 8;
}

} // namespace

void cmykToBgrx(unsigned char* p, std::size_t count, bool inverted) noexcept {
    // XOR with 255 turns plain ink amounts into brightness; inverted inks already are brightness,
    // so they pass through unchanged.
    const unsigned flip = inverted ? 0 : 255;
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const unsigned k = p[3] ^ flip;
        const unsigned r = scale(p[0] ^ flip, k);
        const unsigned g = scale(p[1] ^ flip, k);
        const unsigned b = scale(p[2] ^ flip, k);
        p[0] = static_cast<unsigned char>(b);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(r);
        p[3] = 0xff;
    }
}

} // namespace pictile::pictures
