#pragma once
// Bitmap files for tests and fuzz seeds, put together field by field.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <optional>

namespace pictile::testing {

// A bitmap file. Anything not set is what a plain, valid file would hold; the offsets and the file size
// follow from the parts unless overridden.
struct BitmapFile {
    quint32 headerSize = 40;
    qint64 width = 1; // 16 bits in a core header, 32 otherwise; out-of-range values are written truncated
    qint64 height = 1;
    quint32 planes = 1;
    quint32 depth = 24;
    quint32 compression = 0;
    std::optional<quint32> sizeImage; // default: the size of `pixels`
    quint32 pixelsPerMetre = 0;       // both ways
    quint32 coloursUsed = 0;
    quint32 colourSpaceType = 0; // in a header of 108 bytes and more ('sRGB': 0x73524742)
    QList<quint32> masks; // in the header where it has room for them (52 bytes and more), else after it
    QByteArray table;
    QByteArray pixels;
    std::optional<quint32> fileSize;
    std::optional<quint32> offBits;

    QByteArray bytes() const {
        const auto put16 = [](QByteArray& b, qsizetype at, quint32 v) {
            qToLittleEndian(quint16(v), b.data() + at);
        };
        const auto put32 = [](QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); };
        const bool core = headerSize == 12;
        // Impossible sizes are declared, not honoured: the bytes are a plain info header.
        const qsizetype room = core ? 12 : (headerSize > 40 && headerSize <= 256 ? headerSize : 40);
        QByteArray header(room, '\0');
        put32(header, 0, headerSize);
        QByteArray after;
        if (core) {
            put16(header, 4, quint32(width));
            put16(header, 6, quint32(height));
            put16(header, 8, planes);
            put16(header, 10, depth);
        } else {
            put32(header, 4, quint32(width));
            put32(header, 8, quint32(height));
            put16(header, 12, planes);
            put16(header, 14, depth);
            put32(header, 16, compression);
            put32(header, 20, sizeImage.value_or(quint32(pixels.size())));
            put32(header, 24, pixelsPerMetre);
            put32(header, 28, pixelsPerMetre);
            put32(header, 32, coloursUsed);
            for (int i = 0; i < masks.size(); ++i) {
                if (headerSize != 64 && 40 + 4 * (i + 1) <= int(headerSize)) {
                    put32(header, 40 + 4 * i, masks[i]);
                } else {
                    after.resize(after.size() + 4);
                    put32(after, after.size() - 4, masks[i]);
                }
            }
            if (colourSpaceType != 0 && room >= 60)
                put32(header, 56, colourSpaceType);
        }
        const quint32 start = quint32(14 + header.size() + after.size() + table.size());
        QByteArray file(14, '\0');
        file[0] = 'B';
        file[1] = 'M';
        put32(file, 2, fileSize.value_or(start + quint32(pixels.size())));
        put32(file, 10, offBits.value_or(start));
        return file + header + after + table + pixels;
    }
};

} // namespace pictile::testing
