#pragma once
#include <QtGlobal>

#include <array>

#include "pictures/ByteFields.h"

// The bitmap reader's parsing of a file's headers (BmpReader.h): everything they claim, checked against the
// file before a byte of pixel memory is taken.

namespace pictile::pictures::bmp {

// Throws the bitmap reader's InvalidGraphic.
[[noreturn]] void invalid();

enum Compression : quint32 {
    BiRgb = 0,
    BiRle8 = 1,
    BiRle4 = 2,
    BiBitfields = 3,
    BiAlphaBitfields = 6,
};

// The file's fields (ByteFields.h): a read past the end gives 0. Every field is read only where the checks
// before it have made sure that it lies in the file, or (the masks after the header) is checked after.
using Fields = ByteFields;

// The head of the file, checked: the file header and what the info header says of the picture's size and
// depth. Both the parser and the file bound start here.
struct Head {
    quint32 headerSize = 0;
    bool core = false; // the 12-byte core header, whose sides are unsigned 16-bit
    qint64 width = 0;
    qint64 height = 0;
    bool topDown = false;
    int depth = 0;
};

// The head alone, checked: the signature, the header's size and form, the sides against the limits, the
// planes and the depth. Reads nothing past the headers, and nothing that depends on the file's length beyond
// them: the file bound gives it the first kBmpHeadBytes only.
Head parseHead(const Fields& f);

// Everything the header says, checked.
struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int depth = 0;
    quint32 compression = BiRgb;
    std::array<quint32, 3> masks{}; // red, green, blue; used at 16 and 32 bits
    qint64 tableOffset = 0;
    int tableEntrySize = 4;
    int tableEntries = 0; // entries the pixels may index (at 8 bits or fewer)
    qint64 pixelOffset = 0;
    qint64 pixelBytes = 0; // uncompressed: the rows; RLE: the whole code stream
    qint64 rowBytes = 0;
};

// The whole file's layout, checked: the head, then the compression, the masks, the colour table and where
// the pixel data lies.
Layout parse(const Fields& f);

} // namespace pictile::pictures::bmp
