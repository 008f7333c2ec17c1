#pragma once
#include <cstddef>

namespace pictile::pictures {

// CMYK pixels to QImage's RGB32 memory order (B, G, R, 0xff), in place: both take four bytes. Photoshop,
// which writes the Adobe marker, stores the inks inverted (0 is full ink); other writers store them plain.
void cmykToBgrx(unsigned char* pixels, std::size_t count, bool inverted) noexcept;

} // namespace pictile::pictures
