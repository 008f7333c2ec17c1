#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtGlobal>

#include "pictures/PictureLimits.h"

namespace pictile::pictures {

// Decodes a whole Windows bitmap file held in memory into a Format_RGB32 image.
// Throws pictile::InvalidGraphic for anything that is not a valid bitmap.
// Alpha is ignored: every pixel comes out opaque, whatever a 32-bit pixel or an alpha mask says.
QImage readBmp(const QByteArray& file);

// Makes every check readBmp makes before it takes pixel memory (headers, masks, colour table, limits, where
// the pixel data lies) and returns the size the picture would have. Throws as readBmp does. What only the
// pixels can show (indices past the colour table, RLE runs leaving the image) is not looked at.
QSize readBmpSize(const QByteArray& file);

// How much of a bitmap file's start bmpFileBound looks at: the file header and the largest info header.
inline constexpr qint64 kBmpHeadBytes = 14 + 124;
// Headers, masks and a colour table of 256 entries at their largest: what a bitmap needs besides its rows.
inline constexpr qint64 kBmpHeadersAndTable = 14 + 124 + 16 + 256 * 4;

// The largest file that the bitmap starting with `head` (its first kBmpHeadBytes, or all of a shorter file)
// can need: its rows at the header's depth (each padded to 4 bytes, times the height), kBmpHeadersAndTable
// and kPictureFileAllowance. RLE files are held to the same: a compression that makes a file larger than
// its plain rows and the allowance compresses nothing. Throws InvalidGraphic as readBmp would when the head
// is no bitmap's (a wrong signature, an unknown header size or depth, planes not 1, sides past the limits).
qint64 bmpFileBound(const QByteArray& head);

} // namespace pictile::pictures
