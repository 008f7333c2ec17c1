#pragma once
#include <QByteArray>
#include <QImage>

#include <cstddef>

namespace pictile::pictures {

// A progressive (or otherwise multi-scan) file with more scans than this is refused. Encoders write about
// ten; hundreds of scans only serve to make the decoder redo the whole picture again and again.
inline constexpr int kMaxJpegScans = 500;

// What libjpeg may take for its own buffers (mem->max_memory_to_use). Only multi-scan files need much: their
// coefficients, 2 bytes a sample, are held for the whole picture until the last scan. 1 GiB matches the
// largest pixel buffer the picture limits allow (256 megapixels x 4 bytes), so a file can never cost more
// than twice the largest picture; it holds any colour progressive picture at 4:2:0 up to the pixel limit, and
// at 4:4:4 up to about 178 megapixels. Single-scan files need a few rows only and never come near it.
inline constexpr long kJpegMemoryLimit = 1L << 30;

// Decodes a whole JPEG file held in memory into a Format_RGB32 image at its full size. Greyscale, YCbCr, RGB,
// CMYK and YCCK pictures of 8-bit precision are read; CMYK is converted to RGB, inverted first when an Adobe
// marker says the inks are stored inverted.
//
// Throws pictile::InvalidGraphic when the data is not such a picture: whatever libjpeg refuses, data that
// ends before the picture does, a side longer than kMaxSide or more than kMaxPixels (BmpReader.h) (refused
// from the header, before pixel memory is taken), more than kMaxJpegScans scans, or a file needing more than
// kJpegMemoryLimit of decoder memory. Throws std::bad_alloc when the picture is valid but its pixels do not
// fit in memory.
//
// Large pictures live in memory with transparent huge-page advice (first touch of fresh memory is most of
// the cost of a decode otherwise); the image frees it when its last copy goes. Copies share the pixels as
// any QImage's do, and writing into a shared copy detaches it into ordinary memory.
QImage readJpeg(const QByteArray& file);

} // namespace pictile::pictures
