#pragma once
// Icon and metafile files for tests and fuzz seeds: the loader checks only their headers.

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <optional>

namespace pictile::testing {

inline void put16le(QByteArray& b, qsizetype at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}
inline void put32le(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

// An icon file: the directory, then each image. An image is a bitmap without its file header (a 32-bit
// colour bitmap of double height, the lower half being the AND mask) or a whole PNG file.
inline QByteArray iconFile(const QList<QByteArray>& images) {
    const qsizetype count = images.size();
    QByteArray file(6 + 16 * count, '\0');
    put16le(file, 2, 1);
    put16le(file, 4, quint16(count));
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;
        file[entry] = 16;
        file[entry + 1] = 16;
        put16le(file, entry + 4, 1);
        put16le(file, entry + 6, 32);
        put32le(file, entry + 8, quint32(images[i].size()));
        put32le(file, entry + 12, quint32(file.size()));
        file += images[i];
    }
    return file;
}

// A 16 x 16 icon image: a 32-bit bitmap without its file header, the AND mask below the colours.
inline QByteArray iconBitmap() {
    QByteArray image(40, '\0');
    put32le(image, 0, 40);
    put32le(image, 4, 16);
    put32le(image, 8, 32); // colour rows and mask rows
    put16le(image, 12, 1);
    put16le(image, 14, 32);
    image += QByteArray(16 * 16 * 4, '\x40') + QByteArray(16 * 4, '\0');
    return image;
}

// A standard metafile header and the end-of-file record, 12 words in all.
inline QByteArray standardMetafile() {
    QByteArray file(18, '\0');
    put16le(file, 0, 1);      // in memory
    put16le(file, 2, 9);      // header words
    put16le(file, 4, 0x0300); // version
    put32le(file, 6, 12);     // words in the file
    put32le(file, 12, 3);     // largest record
    file += QByteArray("\x03\0\0\0\0\0", 6);
    return file;
}

// A placeable metafile: its header (a bounding box of 400 x 300 units, `inch` of them to the inch, and the
// checksum of the words before it unless another is given), then a standard metafile.
inline QByteArray placeableMetafile(std::optional<quint16> checksum = std::nullopt, quint16 inch = 1440) {
    QByteArray header(22, '\0');
    put32le(header, 0, 0x9AC6CDD7);
    put16le(header, 10, 400); // right
    put16le(header, 12, 300); // bottom
    put16le(header, 14, inch);
    quint16 sum = 0;
    for (int word = 0; word < 10; ++word)
        sum ^= qFromLittleEndian<quint16>(header.constData() + word * 2);
    put16le(header, 20, checksum.value_or(sum));
    return header + standardMetafile();
}

// EMR_HEADER (88 bytes) and EMR_EOF (20 bytes).
inline QByteArray enhancedMetafile() {
    QByteArray file(88, '\0');
    put32le(file, 0, 1);
    put32le(file, 4, 88);
    put32le(file, 16, 100); // bounds, right and bottom
    put32le(file, 20, 100);
    put32le(file, 32, 2000); // frame, in 0.01 mm
    put32le(file, 36, 2000);
    put32le(file, 40, 0x464D4520); // " EMF"
    put32le(file, 44, 0x10000);
    put32le(file, 48, 108);
    put32le(file, 52, 2);
    put16le(file, 56, 1);
    put32le(file, 72, 1024);
    put32le(file, 76, 768);
    put32le(file, 80, 320);
    put32le(file, 84, 240);
    QByteArray eof(20, '\0');
    put32le(eof, 0, 14);
    put32le(eof, 4, 20);
    put32le(eof, 12, 16);
    put32le(eof, 16, 20);
    return file + eof;
}

} // namespace pictile::testing
