// make-icon OUT.ico
//
// Draws the program's icon (tools/IconLayout.h): one image of 32 x 32 pixels in the 16 standard colours.
// icon-png draws the larger renditions for the desktop from the same layout.
//
// The file (little-endian):
//
//   offset  size  field
//        0     6  ICONDIR: reserved 0, type 1 (icon), 1 image
//        6    16  ICONDIRENTRY: 32, 32, 16 colours, 0, planes 1, 4 bits, 744 bytes, at offset 22
//       22    40  BITMAPINFOHEADER: 32 x 64 (the colour bitmap and the mask stacked), planes 1, 4 bits,
//                 BI_RGB, image size 640, colours used 16
//       62    64  16 RGBQUADs: the standard 16-colour palette
//      126   512  colour bitmap: 32 rows of 16 bytes, bottom row first, high nibble = left pixel
//      638   128  AND mask: 32 rows of 4 bytes, bottom row first, 1 = transparent
//      766        end of file

#include "IconLayout.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

enum Colour : std::uint8_t {
    Black,
    Maroon,
    Green,
    Olive,
    Navy,
    Purple,
    Teal,
    Silver,
    Gray,
    Red,
    Lime,
    Yellow,
    Blue,
    Fuchsia,
    Aqua,
    White,
};

constexpr std::array<std::uint32_t, 16> kPalette{
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

using icon_layout::kBoardY;
using icon_layout::kCell;
using icon_layout::kSize;
using icon_layout::kTile;

// The 24 x 24 landscape that the tiles show, pixel by pixel: the layout's shapes with ragged edges that
// read well at this size.
Colour scene(int x, int y) {
    const int sdx = 2 * x - 37, sdy = 2 * y - 9; // the sun's centre at (18.5, 4.5), in half pixels
    const int sun = sdx * sdx + sdy * sdy;
    if (sun <= 4 * 2)
        return White;
    if (sun <= 4 * 12)
        return Yellow;
    if (sun <= 4 * 17)
        return (x + y) % 2 ? Yellow : Red; // a ragged, glowing rim
    const int peak = 9;
    const int height = 6 + (x > peak ? x - peak : peak - x); // the mountain's outline row at this column
    if (y >= 20)
        return (x + 3 * y) % 7 == 0 ? Aqua : (y > 21 ? Navy : Blue);
    if (y >= 16 + (x % 9 < 4 ? 0 : 1))
        return (x * 5 + y * 3) % 11 == 0 ? Lime : Green;
    if (y >= height) {
        if (y < 9)
            return White; // snow
        return x <= peak ? Gray : Silver;
    }
    return y < 3 ? Navy : (y < 10 ? Blue : Aqua);
}

struct Canvas {
    std::array<std::array<std::uint8_t, kSize>, kSize> colour{};
    std::array<std::array<bool, kSize>, kSize> opaque{};
    void set(int x, int y, Colour c) {
        colour[y][x] = c;
        opaque[y][x] = true;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-icon OUT.ico\n");
        return 2;
    }

    Canvas c;
    const int cell = kCell;
    // The board: frames and tiles.
    for (int y = kBoardY; y < kSize; ++y) {
        for (int x = 0; x <= 3 * cell; ++x) {
            const int bx = x % cell, by = (y - kBoardY) % cell;
            if (bx == 0 || by == 0) {
                c.set(x, y, Black);
                continue;
            }
            const int col = x / cell, row = (y - kBoardY) / cell;
            if (col == icon_layout::kLiftedCol && row == icon_layout::kLiftedRow)
                c.set(x, y, Gray); // the empty place of the lifted tile
            else
                c.set(x, y, scene(col * kTile + bx - 1, row * kTile + by - 1));
        }
    }
    // The lifted tile, up and to the right of its place, with a shadow to its lower left.
    const int liftX = icon_layout::kLiftX, liftY = icon_layout::kLiftY;
    for (int y = liftY + 1; y <= liftY + cell + 1 && y < kSize; ++y)
        for (int x = liftX - 1; x < liftX + cell; ++x)
            c.set(x, y, Black);
    for (int y = liftY; y <= liftY + cell; ++y) {
        for (int x = liftX; x <= liftX + cell; ++x) {
            if (x == liftX || x == liftX + cell || y == liftY || y == liftY + cell)
                c.set(x, y, White);
            else
                c.set(x, y,
                      scene(icon_layout::kLiftedCol * kTile + x - liftX - 1,
                            icon_layout::kLiftedRow * kTile + y - liftY - 1));
        }
    }

    std::vector<std::uint8_t> out;
    auto put16 = [&](std::uint32_t v) {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    constexpr std::uint32_t kXorBytes = kSize * kSize / 2;
    constexpr std::uint32_t kAndBytes = kSize * kSize / 8;
    constexpr std::uint32_t kImageBytes = 40 + 16 * 4 + kXorBytes + kAndBytes;
    put16(0);
    put16(1);
    put16(1);
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(16);
    out.push_back(0);
    put16(1);
    put16(4);
    put32(kImageBytes);
    put32(22);

    put32(40);
    put32(kSize);
    put32(2 * kSize);
    put16(1);
    put16(4);
    put32(0);
    put32(kXorBytes + kAndBytes);
    put32(0);
    put32(0);
    put32(16);
    put32(0);
    for (std::uint32_t rgb : kPalette) {
        out.push_back(std::uint8_t(rgb));
        out.push_back(std::uint8_t(rgb >> 8));
        out.push_back(std::uint8_t(rgb >> 16));
        out.push_back(0);
    }
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; x += 2)
            out.push_back(std::uint8_t(c.colour[y][x] << 4 | c.colour[y][x + 1]));
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; x += 8) {
            std::uint8_t bits = 0;
            for (int i = 0; i < 8; ++i)
                if (!c.opaque[y][x + i])
                    bits |= std::uint8_t(0x80 >> i);
            out.push_back(bits);
        }
    }

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
