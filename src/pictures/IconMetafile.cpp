#include "pictures/IconMetafile.h"
#include "pictures/ByteFields.h"
#include "pictures/PictureLoader.h"
#include "platform/Errors.h"

namespace pictile::pictures {

bool isValidIcon(const QByteArray& file) {
    const ByteFields f(file);
    constexpr qint64 kDirectoryHeader = 6;
    constexpr qint64 kEntry = 16;
    if (!f.has(0, kDirectoryHeader) || f.u16(0) != 0 || f.u16(2) != 1 || f.u16(4) == 0)
        return false;
    const qint64 count = f.u16(4);
    const qint64 directoryEnd = kDirectoryHeader + count * kEntry;
    if (!f.has(0, directoryEnd))
        return false;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = kDirectoryHeader + i * kEntry;
        const qint64 length = f.u32(entry + 8);
        const qint64 offset = f.u32(entry + 12);
        if (length == 0 || offset < directoryEnd || !f.has(offset, length))
            return false;
        // Each image is a PNG file or a bitmap without its file header; the header sizes are those of the
        // bitmap header versions.
        static const char kPng[] = "\x89PNG\r\n\x1a\n";
        if (length >= 8 && f.startsWith(offset, kPng, 8))
            continue;
        if (length < 4)
            return false;
        const quint32 header = f.u32(offset);
        const bool known =
            header == 12 || header == 40 || header == 52 || header == 56 || header == 108 || header == 124;
        if (!known || header > length)
            return false;
    }
    return true;
}

bool isValidMetafile(const QByteArray& file) {
    const ByteFields f(file);
    qint64 at = 0;
    constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
    if (f.u32(0) == kPlaceableKey) {
        // The placeable header: key, handle (0), bounding box, units per inch, reserved, and a checksum that
        // is the XOR of the ten words before it.
        constexpr qint64 kPlaceableSize = 22;
        if (!f.has(0, kPlaceableSize) || f.u16(4) != 0 || f.u16(14) == 0)
            return false;
        quint16 checksum = 0;
        for (qint64 word = 0; word < 10; ++word)
            checksum ^= f.u16(word * 2);
        if (checksum != f.u16(20))
            return false;
        at = kPlaceableSize;
    }
    // The standard header: type (1 in memory, 2 on disk), its own size in words (9), the version (1.0 or
    // 3.0), and the size of the whole metafile in words, which must lie in the file.
    constexpr qint64 kHeaderWords = 9;
    if (!f.has(at, kHeaderWords * 2))
        return false;
    const quint16 type = f.u16(at);
    const quint16 version = f.u16(at + 4);
    const qint64 words = f.u32(at + 6);
    return (type == 1 || type == 2) && f.u16(at + 2) == kHeaderWords &&
           (version == 0x0100 || version == 0x0300) && words >= kHeaderWords && f.has(at, words * 2);
}

bool isValidEnhancedMetafile(const QByteArray& file) {
    const ByteFields f(file);
    // EMR_HEADER: type 1, its size, bounds, frame, then the signature " EMF" at 40, the version, the size of
    // the whole metafile, its record count and the handle count, then the description's length and offset.
    constexpr qint64 kHeaderSize = 88;
    constexpr quint32 kSignature = 0x464D4520;
    if (!f.has(0, kHeaderSize) || f.u32(0) != 1 || f.u32(40) != kSignature)
        return false;
    const qint64 recordSize = f.u32(4);
    const qint64 totalSize = f.u32(48);
    if (recordSize < kHeaderSize || recordSize % 4 != 0 || !f.has(0, recordSize))
        return false;
    if (totalSize < recordSize || !f.has(0, totalSize))
        return false;
    if (f.u32(52) < 2) // the header and the end-of-file record at least
        return false;
    const qint64 descriptionLength = f.u32(60);
    const qint64 descriptionOffset = f.u32(64);
    if (descriptionLength != 0 &&
        (descriptionOffset < kHeaderSize || descriptionOffset + descriptionLength * 2 > recordSize))
        return false;
    return true;
}

const char* invalidPictureText(PictureKind kind) {
    switch (kind) {
    case PictureKind::Icon:
        return "Icon image is not valid";
    case PictureKind::Metafile:
        return "Metafile is not valid";
    case PictureKind::EnhancedMetafile:
        return "Enhanced metafile is not valid";
    default:
        return "Unsupported picture file";
    }
}

bool headMayBeValid(PictureKind kind, const QByteArray& head) {
    const ByteFields f(head);
    switch (kind) {
    case PictureKind::Icon:
        return f.has(0, 6) && f.u16(0) == 0 && f.u16(2) == 1 && f.u16(4) != 0;
    case PictureKind::Metafile: {
        const qint64 at = f.u32(0) == 0x9AC6CDD7 ? 22 : 0;
        return f.has(at, 18) && (f.u16(at) == 1 || f.u16(at) == 2) && f.u16(at + 2) == 9;
    }
    case PictureKind::EnhancedMetafile:
        return f.has(0, kIconMetafileHeadBytes) && f.u32(0) == 1 && f.u32(40) == 0x464D4520;
    default:
        return true;
    }
}

void refuseIconOrMetafile(PictureKind kind, const QByteArray& file) {
    switch (kind) {
    case PictureKind::Icon:
        if (!isValidIcon(file))
            throw InvalidGraphic(invalidPictureText(kind));
        throw ConversionError("An icon cannot be converted to a bitmap.");
    case PictureKind::Metafile:
        if (!isValidMetafile(file))
            throw InvalidGraphic(invalidPictureText(kind));
        throw ConversionError("A metafile cannot be converted to a bitmap.");
    case PictureKind::EnhancedMetafile:
        if (!isValidEnhancedMetafile(file))
            throw InvalidGraphic(invalidPictureText(kind));
        throw ConversionError("A metafile cannot be converted to a bitmap.");
    default:
        break;
    }
    throw InvalidGraphic(invalidPictureText(kind));
}

} // namespace pictile::pictures
