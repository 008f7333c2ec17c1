#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <functional>

#include "pictures/PictureLimits.h"

namespace pictile::pictures {

// A progressive (or otherwise multi-scan) file with more scans than this is refused. Encoders write about
// ten; hundreds of scans only serve to make the decoder redo the whole picture again and again.
inline constexpr int kMaxJpegScans = 500;

// What libjpeg may take for its own buffers (mem->max_memory_to_use). Only multi-scan files need much: their
// coefficients, 2 bytes a sample, are held for the whole picture until the last scan. Sized from the pixel
// limit, so that every picture within it opens: four components at full resolution (CMYK 4:4:4) at
// kMaxPixels need 2 GiB; the rest covers blocks padded out to whole MCUs (at most 32 pixels on each side)
// and libjpeg's few rows of working buffers. Single-scan files need a few rows only.
inline constexpr long kJpegMemoryLimit = long(kMaxPixels) * 4 * 2 + (64L << 20);

// Reads up to `length` bytes of a file from `offset` into `into` and returns how many it read: fewer only at
// the end of the file.
using ReadAt = std::function<qint64(qint64 offset, char* into, qint64 length)>;

// Decodes a whole JPEG file held in memory into a Format_RGB32 image at its full size. Greyscale, YCbCr, RGB,
// CMYK and YCCK pictures of 8-bit precision are read; CMYK is converted to RGB, inverted first when an Adobe
// marker says the inks are stored inverted.
//
// Throws pictile::InvalidGraphic when the data is not such a picture: whatever libjpeg refuses, data that
// ends inside the image data (a file whose image data is whole and lacks only its end marker opens), a
// progression that libjpeg calls inconsistent, a side longer than kMaxSide or more than kMaxPixels
// (PictureLimits.h) (refused from the header, before pixel memory is taken), more than kMaxJpegScans scans or
// scans that would cost more than 2.5 times a normal progressive file of the same picture, as JpegScanWork.h
// prices them (refused from the scan headers, before any scan is decoded), or a file
// needing more than kJpegMemoryLimit of decoder memory. Throws std::bad_alloc when the picture is valid but
// its pixels do not fit in memory.
//
// Large pictures live in memory with transparent huge-page advice (first touch of fresh memory is most of
// the cost of a decode otherwise); the image frees it when its last copy goes. Copies share the pixels as
// any QImage's do, and writing into a shared copy detaches it into ordinary memory.
//
// With a valid bound, the picture comes out at fittedSize(its size, bound) (PictureFit.h): a picture that
// fits is decoded as without one, pixel for pixel; a larger one is decoded at the scale jpegDecodeScale
// (PictureFit.h) picks, at which the picture still covers that size (at full size when the encoder's padding
// of a partial last block could show), then reduced to it by area averaging, each decoded pixel
// weighted by the part of the picture it stands for, so neither the full-size picture nor the scaled one is
// ever held whole. The limits above still go by the file's own size.
QImage readJpeg(const QByteArray& file, QSize bound = QSize());

// The same for a file of `size` bytes read through `read`, in order and a few hundred KiB at a time, so that
// a photo's file is never held whole beside its picture (a photo decoded in two parts, JpegSplitDecode.h,
// reads its second part from there in order too, on another thread, but never at the same time as the
// first); and the picture comes out upright, turned by the orientation of the first EXIF segment before the
// first scan (exifSegmentOrientation() of its body), the bound applying to the upright picture. Whatever
// `read` throws is thrown on, once the decoder is torn down.
QImage readJpegUpright(const ReadAt& read, qint64 size, QSize bound = QSize());
// The same for a file held in memory.
QImage readJpegUpright(const QByteArray& file, QSize bound = QSize());

// The largest file that a JPEG can need, from its frame header: its samples (width x height x components, a
// byte each) plus kPictureFileAllowance (PictureLimits.h); a JPEG larger than its raw pixels compresses
// nothing.
// The frame header is found as libjpeg finds it, walking the markers from the start and skipping segments by
// their lengths, a few KiB read at a time, so that however large the metadata before it, only the segments'
// headers are read. The walk goes no further than kPictureFileAllowance into the file: a file without a
// frame header there (none at all, or one behind more metadata than that) may need the allowance only.
// Throws InvalidGraphic as readJpeg would when the file does not start with a JPEG's start marker, or when
// the frame header claims sides past the limits. A failing read throws what `read` throws.
qint64 jpegFileBound(const ReadAt& read);

// What the reader predicts that decoding a file costs, priced from its headers as readJpeg prices a
// multi-scan file (JpegScanWork.h), against a normal progressive file of the same picture; work / normal is
// the ratio it refuses past 2.5. Here the price is taken whatever the file's scans, one baseline scan
// included, and nothing is decoded. Throws InvalidGraphic as readJpeg does for a file whose headers it
// refuses or with more than kMaxJpegScans scans, but not for the price itself. For measuring the prices
// against a decoder's time.
struct JpegScanPrice {
    long long work = 0;
    long long normal = 0;
};
JpegScanPrice priceJpegScans(const QByteArray& file);

} // namespace pictile::pictures
