#pragma once
#include <QByteArray>
#include <QtGlobal>

// Icons and metafiles: pictures the program knows by their extension but cannot turn into a bitmap. Only
// their headers are checked, so that a broken one is reported as no picture and a good one as one that
// cannot be converted.

namespace pictile::pictures {

enum class PictureKind; // PictureLoader.h

// True when the file starts as a valid one of its kind.
// Icon: the icon directory (reserved 0, type 1, at least one entry) and every entry's image inside the file,
// after the directory, starting as a bitmap header or a PNG signature.
bool isValidIcon(const QByteArray& file);
// Windows metafile: a standard header, or a placeable header (key, checksum, resolution) followed by one.
bool isValidMetafile(const QByteArray& file);
// Enhanced metafile: the header record (type 1, " EMF" signature, sizes and description inside the file).
bool isValidEnhancedMetafile(const QByteArray& file);

// The first bytes of an icon or a metafile that headMayBeValid looks at: the fixed part of each kind's
// header.
inline constexpr qint64 kIconMetafileHeadBytes = 88;

// Whether a file of `kind` (Icon, Metafile or EnhancedMetafile) that starts with `head` can still be valid:
// the fixed fields of its header only; what the full check finds past them needs the whole file. True for
// any other kind.
bool headMayBeValid(PictureKind kind, const QByteArray& head);

// The invalid-picture text for a file of `kind` that is no picture of it.
const char* invalidPictureText(PictureKind kind);

// What becomes of a whole file of `kind` (Icon, Metafile or EnhancedMetafile): throws pictile::InvalidGraphic
// with invalidPictureText when the check above refuses it, pictile::ConversionError when it passes (such a
// picture cannot become a bitmap).
[[noreturn]] void refuseIconOrMetafile(PictureKind kind, const QByteArray& file);

} // namespace pictile::pictures
