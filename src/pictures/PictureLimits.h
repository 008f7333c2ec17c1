#pragma once
#include <QtGlobal>

#include <cstddef>
#include <cstdio>

// The limits every picture reader and the loader hold pictures and their files to.

namespace pictile::pictures {

// Largest picture any reader opens: a side longer than kMaxSide, or more than kMaxPixels in all, is refused
// from the header alone, before pixel memory is taken.
inline constexpr int kMaxSide = 32767;
inline constexpr qint64 kMaxPixels = qint64(256) * 1024 * 1024;

// Room a picture file may take beyond its pixels: headers, colour tables and the metadata cameras write
// (EXIF, colour profiles, previews). A file larger than this and what its header's pixels can need is
// refused unread.
inline constexpr qint64 kPictureFileAllowance = qint64(64) << 20;

// No picture within the limits needs a larger file: a bitmap of 256 megapixels at 32 bits is 1 GiB, and a
// JPEG larger than its own pixels at 4 bytes each compresses nothing; kPictureFileAllowance leaves room for
// headers, colour tables and the metadata cameras write. A larger file is refused unread.
inline constexpr qint64 kMaxPictureFileBytes = kMaxPixels * 4 + kPictureFileAllowance;

// Whether a picture of width x height is past the limits above.
inline bool pastLimits(qint64 width, qint64 height) {
    return width > kMaxSide || height > kMaxSide || width * height > kMaxPixels;
}

// The reason a reader gives for such a picture, written into `reason` (no C++ object is made: the JPEG
// reader calls it between setjmp and longjmp).
inline void sizeLimitReason(char* reason, std::size_t size) {
    std::snprintf(reason, size, "larger than %d pixels on a side or %lld megapixels", kMaxSide,
                  static_cast<long long>(kMaxPixels >> 20));
}

} // namespace pictile::pictures
