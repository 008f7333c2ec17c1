#pragma once
#include <QtGlobal>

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

} // namespace pictile::pictures
