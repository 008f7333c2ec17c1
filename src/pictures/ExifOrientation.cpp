#include "pictures/ExifOrientation.h"
#include "memory/PictureMemory.h"
#include "pictures/ByteFields.h"
#include "pictures/JpegSource.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace pictile::pictures {

namespace {

constexpr int kUpright = 1;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

// The orientation in a TIFF structure (the EXIF segment after its "Exif\0\0"): the tag in the first image
// directory, which describes the main picture (the second one holds the thumbnail's).
int orientationInTiff(ByteFields tiff) {
    if (!tiff.has(0, 8))
        return kUpright;
    if (tiff.startsWith(0, "MM", 2))
        tiff.bigEndian = true;
    else if (!tiff.startsWith(0, "II", 2))
        return kUpright;
    if (tiff.u16(2) != 42)
        return kUpright;
    const qint64 directory = tiff.u32(4);
    if (!tiff.has(directory, 2) || directory < 8)
        return kUpright;
    const quint16 entries = tiff.u16(directory);
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + i * 12;
        if (!tiff.has(entry, 12))
            return kUpright;
        if (tiff.u16(entry) != kOrientationTag)
            continue;
        // A SHORT with a count of 1 is held in the entry itself, in its first two value bytes.
        if (tiff.u16(entry + 2) != kTypeShort || tiff.u32(entry + 4) != 1)
            return kUpright;
        const int value = tiff.u16(entry + 8);
        return value >= 1 && value <= 8 ? value : kUpright;
    }
    return kUpright;
}

// Walks the quarter-turned picture tile by tile: each destination row of a tile reads one short run of
// source rows, so both pictures stay in the cache instead of one of them being read a column at a time.
// Destination (x, y) comes from source (flipX ? W-1-y : y, flipY ? H-1-x : x) of the W x H source.
QImage quarterTurn(const QImage& source, bool flipX, bool flipY) {
    const int w = source.width();
    const int h = source.height();
    QImage turned = memory::newPicture(h, w);
    const auto* in = reinterpret_cast<const QRgb*>(source.constBits());
    const qsizetype inStride = source.bytesPerLine() / 4;
    auto* out = reinterpret_cast<QRgb*>(turned.bits());
    const qsizetype outStride = turned.bytesPerLine() / 4;
    const qsizetype step = flipY ? -inStride : inStride;
    constexpr int kTile = 64;
    for (int ty = 0; ty < w; ty += kTile) {
        const int yEnd = std::min(ty + kTile, w);
        for (int tx = 0; tx < h; tx += kTile) {
            const int xEnd = std::min(tx + kTile, h);
            for (int y = ty; y < yEnd; ++y) {
                const int sx = flipX ? w - 1 - y : y;
                const int sy = flipY ? h - 1 - tx : tx;
                const QRgb* from = in + qsizetype(sy) * inStride + sx;
                QRgb* to = out + qsizetype(y) * outStride;
                for (int x = tx; x < xEnd; ++x, from += step)
                    to[x] = *from;
            }
        }
    }
    return turned;
}

constexpr unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

bool startsAsExif(const unsigned char* body, std::size_t length) {
    return length >= sizeof kExifHeader && std::equal(kExifHeader, kExifHeader + sizeof kExifHeader, body);
}

// The walk's window reads from the file in memory.
qint64 readMemory(void* owner, qint64 at, unsigned char* into, qint64 length) {
    const QByteArray& file = *static_cast<const QByteArray*>(owner);
    const qint64 got = std::clamp<qint64>(file.size() - at, 0, length);
    if (got > 0)
        std::memcpy(into, file.constData() + at, std::size_t(got));
    return got;
}

} // namespace

int exifSegmentOrientation(const unsigned char* body, std::size_t length) {
    if (!startsAsExif(body, length))
        return kUpright;
    return orientationInTiff(ByteFields(body + sizeof kExifHeader, qint64(length - sizeof kExifHeader)));
}

int exifOrientation(const QByteArray& jpegFile) {
    const auto* data = reinterpret_cast<const unsigned char*>(jpegFile.constData());
    const qint64 size = jpegFile.size();
    if (size < 2 || data[0] != 0xFF || data[1] != jpeg::kStartOfImage)
        return kUpright;
    std::array<unsigned char, 4096> room{};
    jpeg::ByteWindow window = {room.data(), qint64(room.size()), 0,
                               0,           readMemory,          const_cast<QByteArray*>(&jpegFile)};
    jpeg::MarkerWalk walk(window, size);
    for (jpeg::Marker m; walk.next(m);) {
        // The picture's data begins (SOS) or ends (EOI): EXIF comes before both.
        if (m.code == jpeg::kStartOfScan || m.code == jpeg::kEndOfImage)
            return kUpright;
        if (m.length < 0)
            continue;
        if (m.end() > size)
            return kUpright;
        const std::size_t bodyLength = std::size_t(std::max<qint64>(m.length - 2, 0));
        if (m.code == jpeg::kApp1 && startsAsExif(data + m.body(), bodyLength))
            return exifSegmentOrientation(data + m.body(), bodyLength);
    }
    return kUpright;
}

QImage orientUpright(QImage picture, int orientation) {
    if (orientation <= kUpright || orientation > 8 || picture.isNull())
        return picture;
    if (picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    switch (orientation) {
    case 5: // mirrored along the main diagonal
        return quarterTurn(picture, false, false);
    case 6: // a quarter turn clockwise
        return quarterTurn(picture, false, true);
    case 7: // mirrored along the other diagonal
        return quarterTurn(picture, true, true);
    case 8: // a quarter turn anticlockwise
        return quarterTurn(picture, true, false);
    default:
        break;
    }
    const int w = picture.width();
    const int h = picture.height();
    auto row = [&picture](int y) { return reinterpret_cast<QRgb*>(picture.scanLine(y)); };
    if (orientation == 2) { // mirrored left to right
        for (int y = 0; y < h; ++y)
            std::reverse(row(y), row(y) + w);
    } else if (orientation == 4) { // mirrored top to bottom
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(row(y), row(y) + w, row(h - 1 - y));
    } else { // 3: a half turn, which is both mirrors at once
        for (int y = 0; y < h / 2; ++y) {
            QRgb* top = row(y);
            QRgb* bottom = row(h - 1 - y);
            for (int x = 0; x < w; ++x)
                std::swap(top[x], bottom[w - 1 - x]);
        }
        if (h % 2)
            std::reverse(row(h / 2), row(h / 2) + w);
    }
    return picture;
}

} // namespace pictile::pictures
