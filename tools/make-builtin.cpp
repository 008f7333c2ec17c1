// make-builtin OUT.bmp
//
// Renders the built-in picture: a sunset over mountains and a lake, 400 x 300, no text. The game cuts it into
// as many as 20 x 20 pieces of 20 x 15 pixels, and the players (and the tests) tell pieces apart by their
// look, so no part of the scene is a flat area: clouds, rock, water ripples, grass and a fine grain give
// every small region its own pattern. All randomness comes from fixed seeds and integer hashing; the rest is
// IEEE double arithmetic and the C library's exp, pow and hypot, so the same source writes the same bytes
// (the tests compare the committed file with a fresh run; g++ and clang agree, at any optimisation).
//
// The file, byte for byte (all fields little-endian):
//
//   offset  size    field                  value
//        0     2    bfType                 "BM"
//        2     4    bfSize                 241090 (the whole file)
//        6     4    bfReserved1, 2         0
//       10     4    bfOffBits              1090
//       14     4    biSize                 40
//       18     4    biWidth                400
//       22     4    biHeight               300 (positive: rows stored bottom-up)
//       26     2    biPlanes               1
//       28     2    biBitCount             16
//       30     4    biCompression          3 (BI_BITFIELDS)
//       34     4    biSizeImage            240000
//       38     4    biXPelsPerMeter        2835 (72 dpi)
//       42     4    biYPelsPerMeter        2835
//       46     4    biClrUsed              256
//       50     4    biClrImportant         0
//       54     4    red mask               0x7C00
//       58     4    green mask             0x03E0
//       62     4    blue mask              0x001F
//       66  1024    colour table           256 RGBQUADs (blue, green, red, 0): the 3-3-2 palette, entry i
//                                          red (i >> 5), green (i >> 2) & 7, blue i & 3, widened by bit
//                                          repetition. The 16-bit pixels do not index it; it is there for
//                                          displays of 256 colours.
//     1090 240000   pixels                 300 rows of 400 pixels, 2 bytes each (800 bytes, no padding),
//                                          bottom row first; a pixel is 0RRRRRGGGGGBBBBB
//   241090          end of file

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kHorizon = 196; // first row of the lake
constexpr double kSunX = 292;
constexpr double kSunY = 122;
constexpr double kSunR = 22;

struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
Rgb mix(Rgb a, Rgb b, double t) {
    return a * (1 - t) + b * t;
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
double smooth(double e0, double e1, double v) {
    const double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Integer hashing rather than a library generator: its output is fixed by this file alone.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
double unit(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    return hash(x, y, seed) / 4294967296.0;
}

double valueNoise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = std::int32_t(fx), iy = std::int32_t(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = unit(ix, iy, seed), b = unit(ix + 1, iy, seed);
    const double c = unit(ix, iy + 1, seed), d = unit(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal noise in [0, 1).
double fbm(double x, double y, std::uint32_t seed, int octaves) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * valueNoise(x, y, seed + 977u * std::uint32_t(i));
        total += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum / total;
}

// Small deterministic generator for placing the trees and for the grain.
class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) / 9007199254740992.0; }

private:
    std::uint64_t state_;
};

// --- sky ---

Rgb skyGradient(double y) {
    struct Stop {
        double at;
        Rgb colour;
    };
    static constexpr std::array<Stop, 6> stops{{
        {0.00, {0.07, 0.05, 0.22}},
        {0.25, {0.22, 0.12, 0.40}},
        {0.50, {0.58, 0.24, 0.50}},
        {0.72, {0.93, 0.42, 0.36}},
        {0.88, {1.00, 0.62, 0.30}},
        {1.00, {1.00, 0.80, 0.45}},
    }};
    const double t = clamp01(y / kHorizon);
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].at)
            return mix(stops[i - 1].colour, stops[i].colour,
                       (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
    return stops.back().colour;
}

Rgb sky(double x, double y) {
    Rgb c = skyGradient(y + 6 * (fbm(x / 70, y / 30, 11, 3) - 0.5));

    // The glow around the sun, wider sideways than upwards, as haze near the horizon makes it.
    const double dx = (x - kSunX) / 1.6, dy = y - kSunY;
    const double d = std::sqrt(dx * dx + dy * dy);
    c = c + Rgb{1.0, 0.55, 0.25} * (0.55 * std::exp(-d / 55));

    // Stars, fading out as the sky brightens.
    const double starSpace = 1 - smooth(20, 95, y);
    if (starSpace > 0) {
        const double s = unit(std::int32_t(x), std::int32_t(y), 5);
        if (s > 0.985)
            c = c + Rgb{0.9, 0.9, 1.0} * (starSpace * (s - 0.985) / 0.015 * 0.8);
    }

    // Cloud streaks: stretched noise in two bands, lit from below in the sun's colours.
    const double band =
        smooth(30, 60, y) * (1 - smooth(120, 165, y)) + 0.6 * smooth(8, 18, y) * (1 - smooth(26, 40, y));
    const double n = fbm(x / 95 + 0.3 * fbm(x / 40, y / 12, 23, 2), y / 9, 17, 5);
    const double density = smooth(0.48, 0.72, n) * band;
    if (density > 0) {
        const double under = smooth(0.4, 0.75, fbm(x / 30, y / 6, 29, 3));
        const double nearSun = std::exp(-std::abs(x - kSunX) / 130);
        Rgb cloud = mix(Rgb{0.36, 0.18, 0.40}, Rgb{1.0, 0.55, 0.45}, 0.35 + 0.4 * under + 0.25 * nearSun);
        cloud = mix(cloud, Rgb{1.0, 0.85, 0.6}, 0.35 * nearSun * under);
        c = mix(c, cloud, density * 0.9);
    }

    // The sun, its rim a little redder than its core.
    const double sd = std::hypot(x - kSunX, y - kSunY);
    if (sd < kSunR + 1.5) {
        const double inside = 1 - smooth(kSunR - 1, kSunR + 1.5, sd);
        const Rgb disc = mix(Rgb{1.0, 0.97, 0.78}, Rgb{1.0, 0.72, 0.32}, smooth(0, kSunR, sd));
        c = mix(c, disc, inside);
    }
    return c;
}

// --- mountains ---

struct Range {
    double base;  // row of the range's foot
    double rise;  // how far its peaks climb above the foot
    double scale; // horizontal size of its features
    std::uint32_t seed;
    Rgb shadow, lit; // rock in shadow and facing the sun
    double haze;     // how much of the sky shows through
};

const std::array<Range, 3> kRanges{{
    {176, 64, 120, 101, {0.30, 0.20, 0.42}, {0.82, 0.50, 0.52}, 0.35},
    {190, 44, 85, 202, {0.17, 0.11, 0.26}, {0.60, 0.30, 0.34}, 0.18},
    {199, 24, 55, 303, {0.08, 0.07, 0.13}, {0.36, 0.18, 0.20}, 0.06},
}};

double ridge(const Range& m, double x) {
    // Ridged noise makes sharp summits and broad valleys; a softer layer keeps the skyline from repeating.
    const double sharp = 1 - std::abs(2 * fbm(x / m.scale, 0.5, m.seed, 5) - 1);
    const double soft = fbm(x / (m.scale * 0.6), 1.5, m.seed + 1, 5);
    return m.base - m.rise * (0.75 * sharp * sharp + 0.45 * soft);
}

// A bumpy slope: the height of the rock face itself, for light and shade within the range.
double face(const Range& m, double x, double y) {
    return fbm(x / 14 + 0.35 * y / 14, y / 10, m.seed + 7, 5);
}

Rgb rock(const Range& m, double x, double y, double top) {
    // Sunlit faces look towards the sun: a ridge that climbs towards it is in shadow.
    const double slope = ridge(m, x + 1.5) - ridge(m, x - 1.5);
    const double facing = std::clamp(x < kSunX ? slope : -slope, -1.5, 1.5);
    const double bump = (face(m, x + 1, y) - face(m, x - 1, y)) * (x < kSunX ? -1 : 1);
    double light = clamp01(0.42 + 0.22 * facing + 6 * bump);
    const double grit = fbm(x / 3, y / 3, m.seed + 9, 2);
    light = clamp01(light + 0.25 * (grit - 0.5));
    Rgb c = mix(m.shadow, m.lit, light);
    // Snow on the far range's summits, pink in the evening light.
    if (&m == &kRanges[0]) {
        const double snow = smooth(122, 104, y + 10 * (face(m, x, y) - 0.5)) * smooth(0.25, 0.5, light);
        c = mix(c, Rgb{0.98, 0.80, 0.82} * (0.7 + 0.3 * light), snow);
    }
    // Darker towards the foot, where the evening shadow gathers.
    c = c * (1 - 0.35 * smooth(top, m.base, y));
    return c;
}

// --- the scene above the water ---

Rgb land(double x, double y) {
    Rgb c = sky(x, y);
    for (const Range& m : kRanges) {
        const double top = ridge(m, x);
        if (y >= top) {
            const double edge = clamp01(y - top + 0.5); // soften the skyline by one pixel
            const Rgb r = mix(rock(m, x, y, top), skyGradient(y), m.haze);
            c = mix(c, r, edge);
        }
    }
    // A dark band of forest along the far shore, its tree tops ragged.
    const double treeLine = kHorizon - 5 - 5 * valueNoise(x / 3.2, 0, 404) - 2 * valueNoise(x / 1.3, 3, 405);
    if (y >= treeLine) {
        const double v = fbm(x / 4, y / 3, 406, 3);
        c = mix(Rgb{0.05, 0.07, 0.06}, Rgb{0.28, 0.16, 0.12}, v * 0.8);
    }
    return c;
}

// --- water ---

Rgb water(const std::vector<Rgb>& above, double x, double y) {
    const double depth = (y - kHorizon) / (kHeight - kHorizon); // 0 at the horizon, 1 at the bottom
    // Ripples grow towards the viewer: distort the mirror image sideways and a little up and down.
    const double wave = fbm(x / (30 + 40 * depth), y / (1.2 + 2 * depth), 501, 4) - 0.5;
    const double sx = std::clamp(x + wave * (4 + 18 * depth), 0.0, kWidth - 1.0);
    const double sy = std::clamp(2.0 * kHorizon - y - 1 + wave * (2 + 6 * depth), 0.0, kHorizon - 1.0);
    const Rgb mirrored = above[std::size_t(sy) * kWidth + std::size_t(sx)];
    Rgb c = mirrored * Rgb{0.80, 0.74, 0.80} + Rgb{0.01, 0.02, 0.07};

    // Light and dark ripple lines.
    const double line = fbm(x / 55, y / 1.6, 502, 3);
    c = c * (0.82 + 0.36 * line);

    // The sun's path: a column of glitter under the sun, widening towards the viewer.
    const double pathWidth = 10 + 45 * depth;
    const double across = std::abs(x - kSunX + 6 * wave) / pathWidth;
    const double glitter = smooth(0.55, 0.9, fbm(x / 6, y / 1.1, 503, 2));
    c = c + Rgb{1.0, 0.72, 0.38} * (std::exp(-across * across * 2.5) * glitter * 0.8);

    // Deeper blue and darker towards the viewer.
    c = mix(c, Rgb{0.05, 0.06, 0.16}, 0.35 * depth);
    return c;
}

// --- the near shore and its trees ---

struct Tree {
    double x, foot, height, width;
};

double bankTop(double x) {
    // Left bank falls from the left edge towards the middle; a smaller point of land on the right.
    const double left = 232 + 0.0035 * x * x + 6 * (fbm(x / 25, 1.5, 601, 3) - 0.5) * 2;
    const double right = 262 + 0.012 * (kWidth - x) * (kWidth - x) + 4 * (fbm(x / 20, 2.5, 602, 3) - 0.5) * 2;
    return std::min(left, right);
}

Rgb bank(double x, double y, double top) {
    const double grass = fbm(x / 3, y / 7, 610, 4);
    const double patch = fbm(x / 40, y / 20, 611, 3);
    Rgb c = mix(Rgb{0.10, 0.16, 0.06}, Rgb{0.36, 0.40, 0.12}, grass * 0.7 + patch * 0.3);
    // Warm light on the lip of the bank, facing the sunset.
    c = c + Rgb{0.45, 0.22, 0.05} * (std::exp(-(y - top) / 4) * 0.9);
    // Blades: short vertical strokes from hashed columns.
    if (unit(std::int32_t(x), std::int32_t(y / 4), 612) > 0.8)
        c = c * 1.25;
    c = c * (1 - 0.3 * smooth(top, kHeight, y));
    return c;
}

std::vector<Tree> plantTrees() {
    std::vector<Tree> trees;
    SplitMix rng(20240601);
    // A stand of pines on the left bank, taller near the edge of the picture.
    for (int i = 0; i < 9; ++i) {
        const double x = 6 + i * 17 + rng.uniform() * 10;
        const double h = 95 - i * 7 + rng.uniform() * 22;
        trees.push_back({x, bankTop(x) + 6, h, h * (0.26 + 0.06 * rng.uniform())});
    }
    // Two small ones on the point to the right.
    for (int i = 0; i < 2; ++i) {
        const double x = 370 + i * 18 + rng.uniform() * 6;
        const double h = 38 + rng.uniform() * 14;
        trees.push_back({x, bankTop(x) + 4, h, h * 0.3});
    }
    return trees;
}

// Whether the point lies on the pine, and if so how it is lit.
bool pine(const Tree& t, double x, double y, double& light) {
    const double up = t.foot - y; // height above the foot
    if (up < 0 || up > t.height)
        return false;
    const double dx = x - t.x;
    if (up < t.height * 0.12) { // trunk
        light = 0.15 + (dx > 0 ? 0.2 : 0);
        return std::abs(dx) < 1.6;
    }
    // Tiers of branches: the outline widens in steps towards the bottom of each tier.
    const double h = (up - t.height * 0.12) / (t.height * 0.88); // 0 bottom, 1 tip
    const double tiers = 5;
    const double inTier = tiers * (1 - h) - std::floor(tiers * (1 - h)); // 0 top of a tier, 1 its bottom
    const double half = t.width * 0.5 * (1 - h) * (0.55 + 0.45 * inTier) + 0.6;
    const double ragged = 1.5 * (valueNoise(x / 1.7, y / 1.7, 700 + std::uint32_t(t.x)) - 0.5);
    if (std::abs(dx) > half + ragged)
        return false;
    // Needles: fine noise; the side towards the sun catches its light.
    const double needles = fbm(x / 2.2, y / 1.8, 701, 3);
    light =
        0.25 * needles + (dx > 0 ? 0.55 * smooth(0.2, 1.0, dx / (half + 0.01)) : 0) * (0.5 + inTier * 0.5);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-builtin OUT.bmp\n");
        return 2;
    }

    // The scene above the horizon first: the lake mirrors it.
    std::vector<Rgb> above(std::size_t(kWidth) * kHorizon);
    for (int y = 0; y < kHorizon; ++y)
        for (int x = 0; x < kWidth; ++x)
            above[std::size_t(y) * kWidth + x] = land(x + 0.5, y + 0.5);

    std::vector<Rgb> picture(std::size_t(kWidth) * kHeight);
    const std::vector<Tree> trees = plantTrees();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            Rgb c = y < kHorizon ? above[std::size_t(y) * kWidth + x] : water(above, px, py);
            const double top = bankTop(px);
            if (py >= top)
                c = bank(px, py, top);
            for (const Tree& t : trees) {
                double light = 0;
                if (pine(t, px, py, light))
                    c = mix(Rgb{0.03, 0.09, 0.06}, Rgb{0.55, 0.34, 0.12}, clamp01(light));
            }
            picture[std::size_t(y) * kWidth + x] = c;
        }
    }

    // A fine grain everywhere, then Floyd-Steinberg down to 5 bits a channel: the dither keeps the gradients
    // smooth and adds texture of its own.
    SplitMix grain(77);
    for (Rgb& c : picture) {
        const double g = (grain.uniform() - 0.5) * 0.045;
        c = c + Rgb{g, g, g};
    }
    std::vector<std::uint16_t> pixels(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb& c = picture[std::size_t(y) * kWidth + x];
            std::array<double, 3> v{c.r, c.g, c.b};
            std::array<int, 3> q{};
            std::array<double, 3> err{};
            for (int i = 0; i < 3; ++i) {
                q[i] = int(std::lround(clamp01(v[i]) * 31));
                err[i] = v[i] - q[i] / 31.0;
            }
            pixels[std::size_t(y) * kWidth + x] = std::uint16_t(q[0] << 10 | q[1] << 5 | q[2]);
            const Rgb e{err[0], err[1], err[2]};
            auto spread = [&](int dx, int dy, double w) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && nx < kWidth && ny < kHeight) {
                    Rgb& n = picture[std::size_t(ny) * kWidth + nx];
                    n = n + e * w;
                }
            };
            spread(1, 0, 7 / 16.0);
            spread(-1, 1, 3 / 16.0);
            spread(0, 1, 5 / 16.0);
            spread(1, 1, 1 / 16.0);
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
    constexpr std::uint32_t kTable = 256;
    constexpr std::uint32_t kOffBits = 14 + 40 + 12 + kTable * 4;
    constexpr std::uint32_t kImageBytes = kWidth * 2 * kHeight;
    out.push_back('B');
    out.push_back('M');
    put32(kOffBits + kImageBytes);
    put32(0);
    put32(kOffBits);
    put32(40);
    put32(kWidth);
    put32(kHeight);
    put16(1);
    put16(16);
    put32(3);
    put32(kImageBytes);
    put32(2835);
    put32(2835);
    put32(kTable);
    put32(0);
    put32(0x7C00);
    put32(0x03E0);
    put32(0x001F);
    auto widen = [](unsigned v, int bits) {
        unsigned full = 0;
        for (int pos = 8 - bits;; pos -= bits) {
            full |= pos >= 0 ? v << pos : v >> -pos;
            if (pos <= 0)
                break;
        }
        return std::uint8_t(full);
    };
    for (unsigned i = 0; i < kTable; ++i) {
        out.push_back(widen(i & 3, 2));
        out.push_back(widen((i >> 2) & 7, 3));
        out.push_back(widen(i >> 5, 3));
        out.push_back(0);
    }
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x)
            put16(pixels[std::size_t(y) * kWidth + x]);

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
