#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtGlobal>

namespace pictile::pictures {

// Largest picture any reader opens: a side longer than kMaxSide, or more than kMaxPixels in all, is refused
// from the header alone, before pixel memory is taken.
inline constexpr int kMaxSide = 32767;
inline constexpr qint64 kMaxPixels = qint64(256) * 1024 * 1024;

// Decodes a whole Windows bitmap file held in memory into a Format_RGB32 image.
// Throws pictile::InvalidGraphic for anything that is not a valid bitmap.
// Alpha is ignored: every pixel comes out opaque, whatever a 32-bit pixel or an alpha mask says.
QImage readBmp(const QByteArray& file);

// Makes every check readBmp makes before it takes pixel memory (headers, masks, colour table, limits, where
// the pixel data lies) and returns the size the picture would have. Throws as readBmp does. What only the
// pixels can show (indices past the colour table, RLE runs leaving the image) is not looked at.
QSize readBmpSize(const QByteArray& file);

} // namespace pictile::pictures
