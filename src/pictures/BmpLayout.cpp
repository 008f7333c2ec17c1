#include "pictures/BmpLayout.h"
#include "pictures/BmpReader.h"
#include "platform/Errors.h"

#include <algorithm>
#include <bit>

namespace pictile::pictures::bmp {

[[noreturn]] void invalid() {
    throw InvalidGraphic("Bitmap image is not valid");
}

namespace {

constexpr qint64 kFileHeaderSize = 14;

} // namespace

Head parseHead(const Fields& f) {
    Head head;
    if (f.size() < kFileHeaderSize + 4 || f.data()[0] != 'B' || f.data()[1] != 'M')
        invalid();
    head.headerSize = f.u32(14);
    switch (head.headerSize) {
    case 12:  // BITMAPCOREHEADER
    case 40:  // BITMAPINFOHEADER
    case 52:  // ... with the three colour masks
    case 56:  // ... and the alpha mask
    case 64:  // OS/2 2.x BITMAPINFOHEADER2
    case 108: // BITMAPV4HEADER
    case 124: // BITMAPV5HEADER
        break;
    default:
        invalid();
    }
    const qint64 h = kFileHeaderSize;
    if (f.size() < h + head.headerSize)
        invalid();
    head.core = head.headerSize == 12;
    int planes = 0;
    if (head.core) {
        // Sides are unsigned here, and a core bitmap is always bottom-up.
        head.width = f.u16(h + 4);
        head.height = f.u16(h + 6);
        planes = f.u16(h + 8);
        head.depth = f.u16(h + 10);
    } else {
        head.width = f.i32(h + 4);
        head.height = f.i32(h + 8);
        planes = f.u16(h + 12);
        head.depth = f.u16(h + 14);
    }
    if (head.height < 0) {
        head.topDown = true;
        head.height = -head.height; // 64-bit: the most negative 32-bit height negates safely
    }
    if (head.width < 1 || head.height < 1 || head.width > kMaxSide || head.height > kMaxSide ||
        head.width * head.height > kMaxPixels)
        invalid();
    if (planes != 1)
        invalid();
    switch (head.depth) {
    case 1:
    case 4:
    case 8:
    case 24:
        break;
    case 16:
    case 32:
        if (head.core)
            invalid();
        break;
    default:
        invalid();
    }
    return head;
}

namespace {

bool validMask(quint32 mask, int depth) {
    if (mask == 0)
        return false;
    if (depth < 32 && (mask >> depth) != 0)
        return false;
    const quint32 run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0; // one contiguous run of bits
}

} // namespace

Layout parse(const Fields& f) {
    Layout l;
    const Head head = parseHead(f);
    const quint32 fileSize = f.u32(2);
    const qint64 pixelOffset = f.u32(10);
    // A file shorter than its header says has lost its end; a longer one merely carries trailing bytes.
    if (fileSize > f.size())
        invalid();

    const quint32 headerSize = head.headerSize;
    const qint64 h = kFileHeaderSize;
    const qint64 width = head.width;
    const qint64 height = head.height;
    const bool core = head.core;
    l.width = int(width);
    l.height = int(height);
    l.topDown = head.topDown;
    l.depth = head.depth;
    quint32 compression = BiRgb;
    quint32 sizeImage = 0;
    quint32 coloursUsed = 0;
    if (!core) {
        compression = f.u32(h + 16);
        sizeImage = f.u32(h + 20);
        coloursUsed = f.u32(h + 32);
    }

    // OS/2 2.x numbers its compressions differently past RLE4 (3 is Huffman, 4 is RLE24): those are refused.
    int masksInFile = 0;
    switch (compression) {
    case BiRgb:
        break;
    case BiRle8:
    case BiRle4:
        if (l.depth != (compression == BiRle8 ? 8 : 4) || l.topDown)
            invalid();
        break;
    case BiBitfields:
    case BiAlphaBitfields:
        if ((l.depth != 16 && l.depth != 32) || headerSize == 64)
            invalid();
        masksInFile = compression == BiBitfields ? 3 : 4;
        break;
    default:
        invalid();
    }
    l.compression = compression;

    // Masks live in the header from the 52-byte form on (alpha from 56); otherwise they follow it.
    qint64 tableOffset = h + headerSize;
    if (masksInFile > 0) {
        const int inHeader = headerSize >= 56 ? 4 : headerSize >= 52 ? 3 : 0;
        std::array<quint32, 4> m{};
        for (int i = 0; i < 4; ++i) {
            if (i < inHeader)
                m[i] = f.u32(h + 40 + 4 * i);
            else if (i < masksInFile)
                m[i] = f.u32(h + headerSize + 4 * (i - inHeader));
        }
        tableOffset += 4 * std::max(0, masksInFile - inHeader);
        if (tableOffset > f.size())
            invalid();
        quint32 seen = 0;
        for (int i = 0; i < 4; ++i) {
            // Alpha may be absent (zero); a colour channel may not.
            if (i == 3 && m[i] == 0)
                continue;
            if (!validMask(m[i], l.depth) || (seen & m[i]) != 0)
                invalid();
            seen |= m[i];
        }
        l.masks = {m[0], m[1], m[2]};
    } else if (l.depth == 16) {
        l.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (l.depth == 32) {
        l.masks = {0xFF0000, 0xFF00, 0xFF};
    }

    // The colour table: required at 8 bits or fewer, allowed (and skipped) above. All of it must lie between
    // the headers and the pixels, even entries the depth cannot index.
    qint64 declared = coloursUsed;
    if (core || (declared == 0 && l.depth <= 8))
        declared = l.depth <= 8 ? qint64(1) << l.depth : 0;
    l.tableEntrySize = core ? 3 : 4;
    l.tableOffset = tableOffset;
    const qint64 tableEnd = tableOffset + declared * l.tableEntrySize;
    if (tableEnd > pixelOffset || tableEnd > f.size())
        invalid();
    if (l.depth <= 8)
        l.tableEntries = int(std::min<qint64>(declared, qint64(1) << l.depth));

    l.pixelOffset = pixelOffset;
    if (pixelOffset > f.size()) // also keeps the RLE stream's length below from going negative
        invalid();
    if (compression == BiRle8 || compression == BiRle4) {
        l.pixelBytes = sizeImage != 0 ? qint64(sizeImage) : f.size() - pixelOffset;
    } else {
        l.rowBytes = (width * l.depth + 31) / 32 * 4;
        l.pixelBytes = l.rowBytes * height;
        // biSizeImage may be zero or short of the padded rows (writers differ); claiming bytes past the end
        // of the file is a lie all the same.
        if (pixelOffset + qint64(sizeImage) > f.size())
            invalid();
    }
    if (pixelOffset + l.pixelBytes > f.size())
        invalid();
    return l;
}

} // namespace pictile::pictures::bmp
