#include "pictures/BmpReader.h"
#include "memory/PictureMemory.h"
#include "pictures/BmpLayout.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <vector>

// A strict reader: Qt's own BMP reader turns most broken files into pictures, so the program could never
// tell the player that a file is not a bitmap. Everything the header claims is checked against the file
// before a byte of pixel memory is taken, and the pixels are checked as they are decoded.
//
// Accepted: the core (12-byte) header; the info header and its later forms (40, 52, 56, 108, 124 bytes);
// the OS/2 2.x header (64 bytes) with the compressions it shares with Windows. Depths 1, 4, 8, 16, 24, 32;
// BI_RGB, BI_RLE8 (8 bits), BI_RLE4 (4 bits), BI_BITFIELDS and BI_ALPHABITFIELDS (16 and 32 bits); bottom-up,
// and top-down for the uncompressed forms. The alpha channel is never used: the puzzle draws opaque pixels.

namespace pictile::pictures {

namespace {

// The headers' parsing (BmpLayout.h): Fields, Layout, the compressions, invalid().
using namespace bmp;

// One colour channel of a bitfields pixel: shift the pixel right, keep at most 8 bits, look the value up.
// Channels narrower than 8 bits expand by repeating their bits, so full scale stays full scale (5-bit 31 is
// 255, not 248); wider ones keep their top 8 bits.
struct Channel {
    int shift = 0;
    quint32 mask = 0;
    std::array<quint8, 256> expand{};

    explicit Channel(quint32 fieldMask) {
        const int low = std::countr_zero(fieldMask);
        int bits = std::popcount(fieldMask);
        shift = low;
        if (bits > 8) {
            shift += bits - 8;
            bits = 8;
        }
        mask = (1u << bits) - 1;
        for (quint32 v = 0; v <= mask; ++v) {
            quint32 full = 0;
            for (int pos = 8 - bits;; pos -= bits) {
                full |= pos >= 0 ? v << pos : v >> -pos;
                if (pos <= 0)
                    break;
            }
            expand[v] = quint8(full);
        }
    }

    quint32 operator()(quint32 pixel) const { return expand[(pixel >> shift) & mask]; }
};

// A picture as large as the limits allow costs a gigabyte: memory that cannot be had makes this file one
// that cannot be shown.
QImage allocate(int width, int height) {
    try {
        return memory::newPicture(width, height);
    } catch (const std::bad_alloc&) {
        invalid();
    }
}

constexpr quint32 kOpaque = 0xFF000000u;

class Decoder {
public:
    Decoder(const Fields& f, const Layout& l) : f_(f), l_(l) {}

    QImage run() {
        if (l_.depth <= 8)
            readColourTable();
        image_ = allocate(l_.width, l_.height);
        switch (l_.compression) {
        case BiRle8:
        case BiRle4:
            decodeRle();
            break;
        default:
            decodeRows();
            break;
        }
        return image_;
    }

private:
    quint32* row(int fileRow) {
        const int y = l_.topDown ? fileRow : l_.height - 1 - fileRow;
        return reinterpret_cast<quint32*>(image_.scanLine(y));
    }

    void readColourTable() {
        const uchar* t = f_.data() + l_.tableOffset;
        for (int i = 0; i < l_.tableEntries; ++i, t += l_.tableEntrySize)
            colours_[i] = kOpaque | quint32(t[2]) << 16 | quint32(t[1]) << 8 | t[0];
    }

    void decodeRows() {
        const uchar* src = f_.data() + l_.pixelOffset;
        const int w = l_.width;
        switch (l_.depth) {
        case 1:
        case 4:
        case 8:
            decodeIndexed(src);
            break;
        case 16: {
            // Every 16-bit value looked up once, whatever the masks.
            std::vector<quint32> lut(65536);
            const Channel r(l_.masks[0]), g(l_.masks[1]), b(l_.masks[2]);
            for (quint32 v = 0; v < 65536; ++v)
                lut[v] = kOpaque | r(v) << 16 | g(v) << 8 | b(v);
            for (int y = 0; y < l_.height; ++y, src += l_.rowBytes) {
                quint32* d = row(y);
                for (int x = 0; x < w; ++x)
                    d[x] = lut[src[2 * x] | src[2 * x + 1] << 8];
            }
            break;
        }
        case 24:
            for (int y = 0; y < l_.height; ++y, src += l_.rowBytes) {
                quint32* d = row(y);
                const uchar* s = src;
                for (int x = 0; x < w; ++x, s += 3)
                    d[x] = kOpaque | quint32(s[2]) << 16 | quint32(s[1]) << 8 | s[0];
            }
            break;
        case 32:
            if (l_.masks == std::array<quint32, 3>{0xFF0000, 0xFF00, 0xFF}) {
                for (int y = 0; y < l_.height; ++y, src += l_.rowBytes) {
                    quint32* d = row(y);
                    const uchar* s = src;
                    for (int x = 0; x < w; ++x, s += 4)
                        d[x] = kOpaque | quint32(s[2]) << 16 | quint32(s[1]) << 8 | s[0];
                }
            } else {
                const Channel r(l_.masks[0]), g(l_.masks[1]), b(l_.masks[2]);
                for (int y = 0; y < l_.height; ++y, src += l_.rowBytes) {
                    quint32* d = row(y);
                    const uchar* s = src;
                    for (int x = 0; x < w; ++x, s += 4) {
                        const quint32 v =
                            quint32(s[0]) | quint32(s[1]) << 8 | quint32(s[2]) << 16 | quint32(s[3]) << 24;
                        d[x] = kOpaque | r(v) << 16 | g(v) << 8 | b(v);
                    }
                }
            }
            break;
        }
    }

    void decodeIndexed(const uchar* src) {
        const int w = l_.width;
        const int depth = l_.depth;
        const int perByte = 8 / depth;
        const unsigned mask = (1u << depth) - 1;
        const unsigned entries = unsigned(l_.tableEntries);
        for (int y = 0; y < l_.height; ++y, src += l_.rowBytes) {
            quint32* d = row(y);
            unsigned highest = 0;
            if (depth == 8) {
                for (int x = 0; x < w; ++x) {
                    highest = std::max<unsigned>(highest, src[x]);
                    d[x] = colours_[src[x]];
                }
            } else {
                for (int x = 0; x < w; ++x) {
                    const int shift = 8 - depth * (x % perByte + 1);
                    const unsigned index = (src[x / perByte] >> shift) & mask;
                    highest = std::max(highest, index);
                    d[x] = colours_[index];
                }
            }
            if (highest >= entries)
                invalid();
        }
    }

    // RLE: pairs of bytes. A non-zero count repeats an index (RLE4: alternates two); a zero count is an
    // escape: 0 end of line, 1 end of bitmap, 2 a move right and up, 3 or more a literal run padded to 16
    // bits. Pixels the stream never reaches keep colour 0, the colour of all-zero bits. A stream that ends
    // without its end-of-bitmap code has lost data.
    void decodeRle() {
        const bool four = l_.compression == BiRle4;
        const quint32 first = colours_[0];
        for (int y = 0; y < l_.height; ++y) {
            quint32* d = row(y);
            std::fill(d, d + l_.width, first);
        }
        const uchar* p = f_.data() + l_.pixelOffset;
        const uchar* const end = p + l_.pixelBytes;
        const unsigned entries = unsigned(l_.tableEntries);
        qint64 x = 0;
        qint64 y = 0;
        const qint64 w = l_.width;
        const qint64 h = l_.height;
        for (;;) {
            if (end - p < 2)
                invalid();
            const unsigned count = p[0];
            const unsigned value = p[1];
            p += 2;
            if (count > 0) {
                if (y >= h || count > w - x)
                    invalid();
                quint32* d = row(int(y)) + x;
                if (four) {
                    const unsigned hi = value >> 4, lo = value & 15;
                    if (hi >= entries || (count > 1 && lo >= entries))
                        invalid();
                    for (unsigned i = 0; i < count; ++i)
                        d[i] = colours_[i % 2 ? lo : hi];
                } else {
                    if (value >= entries)
                        invalid();
                    std::fill(d, d + count, colours_[value]);
                }
                x += count;
                continue;
            }
            switch (value) {
            case 0:
                x = 0;
                if (++y > h)
                    invalid();
                break;
            case 1:
                return;
            case 2:
                if (end - p < 2)
                    invalid();
                x += p[0];
                y += p[1];
                p += 2;
                if (x > w || y > h)
                    invalid();
                break;
            default: {
                const qint64 bytes = four ? (value + 1) / 2 : value;
                const qint64 padded = (bytes + 1) & ~qint64(1);
                if (end - p < padded || y >= h || value > w - x)
                    invalid();
                quint32* d = row(int(y)) + x;
                for (unsigned i = 0; i < value; ++i) {
                    const unsigned index = four ? (i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i];
                    if (index >= entries)
                        invalid();
                    d[i] = colours_[index];
                }
                x += value;
                p += padded;
                break;
            }
            }
        }
    }

    const Fields& f_;
    const Layout& l_;
    std::array<quint32, 256> colours_{};
    QImage image_;
};

} // namespace

QImage readBmp(const QByteArray& file) {
    const Fields f(file);
    const Layout layout = parse(f);
    return Decoder(f, layout).run();
}

qint64 bmpFileBound(const QByteArray& headBytes) {
    const Head head = parseHead(Fields(headBytes));
    const qint64 rowBytes = (head.width * head.depth + 31) / 32 * 4;
    return rowBytes * head.height + kBmpHeadersAndTable + kPictureFileAllowance;
}

QSize readBmpSize(const QByteArray& file) {
    const Layout layout = parse(Fields(file));
    return QSize(layout.width, layout.height);
}

} // namespace pictile::pictures
