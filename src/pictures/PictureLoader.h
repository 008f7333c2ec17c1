#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include "pictures/IconMetafile.h"
#include "pictures/PictureFile.h"
#include "pictures/PictureLimits.h"

namespace pictile::pictures {

// The kinds of file the loader knows, chosen by extension alone and never by contents.
enum class PictureKind {
    Unsupported,      // any other extension, or none
    Jpeg,             // "jpg", "jpeg" ("jpe" is not one)
    Bitmap,           // "bmp"
    Icon,             // "ico"
    Metafile,         // "wmf"
    EnhancedMetafile, // "emf"
};

// The text after the last dot of the path, provided no '/' follows that dot, as written; an empty string
// when there is no such dot. "/tmp/my.pics/photo" has none; "12:30 beach.jpg" has "jpg".
QString pictureExtension(const QString& path);

// The kind the extension names, compared without regard to case.
PictureKind pictureKind(const QString& path);

// Makes a bitmap of a whole file of the given kind:
//  - Jpeg, Bitmap: the picture as a Format_RGB32 image, or pictile::InvalidGraphic when the file is not one;
//  - Icon, Metafile, EnhancedMetafile: only the file's header is checked (IconMetafile.h). A valid one throws
//    pictile::ConversionError (such a picture cannot become a bitmap), an invalid one InvalidGraphic;
//  - Unsupported: InvalidGraphic.
// With a valid bound (the Fit to Screen option), a picture larger than the bound comes out reduced to
// fittedSize(its upright size, bound) (PictureFit.h), and one that fits comes out exactly as without a
// bound. A JPEG's EXIF orientation is taken into account first, so the bound applies to the upright picture.
// Everything refused without a bound is refused the same way with one.
QImage decodePicture(PictureKind kind, const QByteArray& file, QSize bound = QSize());

// Reads the picture file at `path` into a Format_RGB32 image. An unknown extension is refused with
// pictile::InvalidGraphic before the file is opened. Only a regular file is read (a pipe, a device or a
// folder is refused at once, never waited on). A file larger than kMaxPictureFileBytes is refused as
// InvalidGraphic before it is read; so is one larger than kPictureFileAllowance whose header says it needs
// less than its size (jpegFileBound, bmpFileBound), or whose header is no picture's, after only the header
// has been read. Otherwise a JPEG is read as it is decoded (readJpegUpright), a few hundred KiB at a time;
// any other file is read whole, in one pass into one buffer of the size the file system gives, before it is
// decoded. A file that cannot be opened or read, that is not a regular file, or that changes while it is
// read (after the last read, its size or the time of its last write or inode change, to the nanosecond,
// differs from what it was at the open: a file rewritten to its own length between two reads included)
// throws pictile::Error (neither of the classes above) with a text naming it, whatever the decoder made of
// the bytes it got. Otherwise as decodePicture, fitted to bound as it says (the Fit to Screen option).
QImage loadPicture(const QString& path, QSize bound = QSize());

// The same for a path given as the file system's bytes. Names need not be valid UTF-8, and a QString cannot
// hold every such name (Qt decodes invalid bytes to U+FFFD, so QFile::encodeName would not give them back).
// afterRead, when given, is called after each read (PictureFile.h). The game has no use for it.
QImage loadPictureFile(const QByteArray& path, QSize bound = QSize(), const AfterRead& afterRead = {});

} // namespace pictile::pictures
