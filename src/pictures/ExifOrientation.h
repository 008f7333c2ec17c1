#pragma once
#include <QByteArray>
#include <QImage>

#include <cstddef>

namespace pictile::pictures {

// The Orientation tag (0x0112) of a JPEG file's EXIF block: how the camera held the picture it stored, 1 to 8
// as the TIFF standard numbers them (1 stored upright, 6 to be turned a quarter clockwise, 8 a quarter
// anticlockwise, the even values up to 4 and 5, 7 mirrored).
//
// Only the markers before the first scan are walked (the one marker walk of JpegSource.h, as the reader's
// libjpeg goes), every length checked against the file: the first APP1 segment that starts with
// "Exif\0\0" decides (exifSegmentOrientation). No such segment, or a segment that runs past the file before
// it: 1, the picture stays as stored.
int exifOrientation(const QByteArray& jpegFile);

// The same for the body of one APP1 segment (the `length` bytes after its length field), as the reader
// keeps it: the tag in the first directory of the TIFF structure after "Exif\0\0", read in either byte order
// of its header. No such header, no tag, a tag of the wrong type or count, a value outside 1 to 8, or any
// offset or length that leaves the segment: 1.
int exifSegmentOrientation(const unsigned char* body, std::size_t length);

// The picture as it is meant to be seen for an orientation from exifOrientation(): turned and mirrored, so
// that 5 to 8 swap width and height. 1 and values outside 1 to 8 give the picture back untouched. Mirrors
// and the half turn are done in the picture's own pixels when nothing else shares them; quarter turns go
// into a fresh picture in the readers' huge-page memory, the old one released as soon as it is copied.
// Format_RGB32 in, Format_RGB32 out. Throws std::bad_alloc when the turned picture does not fit in memory.
QImage orientUpright(QImage picture, int orientation);

} // namespace pictile::pictures
