/*
 * Checks the bitmap reader's two entry points, readBmp for the pixels and readBmpSize for the size
 * alone, from three sources. Hand-built files, put together through BitmapFile and the small
 * builders here, feed the data-driven decodes and refuses tests: the first expects an RGB32 image
 * of a given size and given pixels, the second an InvalidGraphic carrying one exact message. Files
 * of a bitmap suite on disk are compared with a decode from an external convert tool, read back as
 * binary PPM, and every bad file needs a verdict in a table here. The last tests pin the built-in
 * picture's bytes and decode, check the icon, and check that the generator tools rewrite both
 * resources byte for byte.
 */
#include "BitmapFile.h"
#include "pictures/BmpReader.h"
#include "platform/Errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using pictile::InvalidGraphic;
using pictile::pictures::readBmp;
using pictile::pictures::readBmpSize;

namespace {

// goodSuite skips when this path is not executable; badSuite then only leaves out its pixel
// comparison.
const QString kConvert = QStringLiteral("/usr/bin/convert");

// PICTILE_SHARED_DIR comes from the build; the tests read "g" for files that must decode and "b"
// for files that each need a verdict.
QString suiteDir(const char* which) {
    return QStringLiteral(PICTILE_SHARED_DIR "/bmpsuite/") + QLatin1String(which);
}

// A file that cannot be opened gives an empty array, which the reader is then handed as if it were
// an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Reads straight from the array's bytes, so at plus 2 here (plus 4 in get32) must still lie within
// b.
quint16 get16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 get32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// The files of these tests, put together field by field.
using Bmp = pictile::testing::BitmapFile;

// Each colour, given as 0xRRGGBB, becomes the 4-byte table entry blue, green, red, zero: 0x102030
// is written 30 20 10 00.
QByteArray rgbQuads(const QList<quint32>& colours) {
    QByteArray t;
    for (quint32 c : colours) {
        t.append(char(c & 0xFF));
        t.append(char(c >> 8 & 0xFF));
        t.append(char(c >> 16 & 0xFF));
        t.append('\0');
    }
    return t;
}

// Hex bytes; spaces only group them for the reader (fromHex skips them).
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Pixels top row first, as 0xRRGGBB.
QList<quint32> pixelsOf(const QImage& image) {
    // Alpha is masked off so that comparisons see only the colour, whatever alpha pixel() reports.
    QList<quint32> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out << (image.pixel(x, y) & 0xFFFFFF);
    return out;
}

// ImageMagick's decode of a file, as RGB32; a null image when it fails.
QImage referenceDecode(const QString& path) {
    // Asks the tool for 8-bit binary PPM on standard output and allows it 60 seconds; a timeout, a
    // crash or a nonzero exit gives the null image.
    QProcess p;
    p.start(kConvert, {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("ppm:-")});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    const QByteArray ppm = p.readAllStandardOutput();
    // P6 <width> <height> <maxval> then one whitespace byte and the samples.
    QList<int> fields;
    // Parsing starts past the two-byte magic; each pass skips whitespace and reads one decimal
    // field, until width, height and maxval are read or the data runs out.
    qsizetype at = 2;
    if (!ppm.startsWith("P6"))
        return {};
    while (fields.size() < 3 && at < ppm.size()) {
        while (at < ppm.size() && QChar(ppm[at]).isSpace())
            ++at;
        qsizetype end = at;
        while (end < ppm.size() && !QChar(ppm[end]).isSpace())
            ++end;
        fields << ppm.mid(at, end - at).toInt();
        at = end;
    }
    // Exactly one whitespace byte separates maxval from the samples.
    ++at;
    // A maxval of 255 means one byte a sample; the product is taken in qsizetype so width times
    // height times 3 cannot overflow int, and a 127 x 64 picture needs 24384 sample bytes. Extra
    // bytes after them are allowed.
    if (fields.size() != 3 || fields[2] != 255 || ppm.size() - at < qsizetype(fields[0]) * fields[1] * 3)
        return {};
    QImage image(fields[0], fields[1], QImage::Format_RGB32);
    const uchar* s = reinterpret_cast<const uchar*>(ppm.constData()) + at;
    // Samples come as red, green, blue with the top row first, the same order the image is filled
    // in.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x, s += 3)
            image.setPixel(x, y, qRgb(s[0], s[1], s[2]));
    return image;
}

// First differing pixel, for a readable failure.
QString firstDifference(const QImage& got, const QImage& expected) {
    // A size mismatch is reported before any pixel; otherwise the first differing pixel in row
    // order, with alpha masked and both colours as six zero-padded hex digits.
    if (got.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(got.width())
            .arg(got.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if ((got.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(got.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0'))
                    .arg(expected.pixel(x, y) & 0xFFFFFF, 6, 16, QChar('0'));
    // An empty string means the pictures agree; callers test isEmpty.
    return {};
}

// A file counts as refused only when readBmp throws InvalidGraphic with exactly this message;
// decoding without a throw, or another message, counts as not refused, and exceptions of other
// types leave the test.
bool isRefused(const QByteArray& file) {
    try {
        readBmp(file);
    } catch (const InvalidGraphic& e) {
        return QByteArray(e.what()) == "Bitmap image is not valid";
    }
    return false;
}

// A 24-bit file of the given pixels (top row first).
Bmp rgb24(int width, int height, const QList<quint32>& topDown) {
    // Rows are padded to a multiple of 4 bytes and stored bottom row first, each pixel as blue,
    // green, red: width 3 needs 9 bytes, rounded up to 12. topDown must hold width times height
    // colours.
    Bmp b;
    b.width = width;
    b.height = height;
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    b.pixels = QByteArray(rowBytes * height, '\0');
    for (int y = 0; y < height; ++y) {
        // The top row, y = 0, lands in the last stored row, since a positive height is read
        // bottom-up.
        char* row = b.pixels.data() + (height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const quint32 c = topDown[y * width + x];
            row[3 * x] = char(c & 0xFF);
            row[3 * x + 1] = char(c >> 8 & 0xFF);
            row[3 * x + 2] = char(c >> 16 & 0xFF);
        }
    }
    return b;
}

// The default table has four entries, so any index from 4 up is past it, which the refusal rows
// rely on.
const QList<quint32> kFour{0x102030, 0xFF0000, 0x00FF00, 0x0000FF};

// coloursUsed is set to the table's length, so the file's table holds exactly these entries;
// pixels are taken as given, row padding included.
Bmp paletted(int depth, int width, int height, const QByteArray& pixels,
             const QList<quint32>& colours = kFour) {
    Bmp b;
    b.depth = depth;
    b.width = width;
    b.height = height;
    b.coloursUsed = quint32(colours.size());
    b.table = rgbQuads(colours);
    b.pixels = pixels;
    return b;
}

Bmp rle(int depth, int width, int height, const QByteArray& stream) {
    Bmp b = paletted(depth, width, height, stream);
    // Any depth other than 8 gets compression 2, so rle(4, ...) gives RLE4.
    b.compression = depth == 8 ? 1 : 2;
    return b;
}

// The masks are listed red, green, blue, then alpha when there is a fourth, as the expected
// colours of the rows that use them show.
Bmp fields(int depth, const QList<quint32>& masks, const QByteArray& pixels, int width = 1) {
    Bmp b;
    b.depth = depth;
    b.width = width;
    b.compression = 3;
    b.masks = masks;
    b.pixels = pixels;
    return b;
}

// b is taken by value, so each row edits its own copy and a one-field change can sit inline in the
// row.
template <typename F> Bmp with(Bmp b, F change) {
    change(b);
    return b;
}

// The first `length` bytes of a file whose bfSize does not give the cut away (0 is tolerated), so only
// the missing bytes can be what refuses it.
QByteArray cut(Bmp b, qsizetype length) {
    b.fileSize = 0;
    return b.bytes().left(length);
}

// 1-bit picture of the given size with all its pixel data present (zeros), for the size limits.
QByteArray blank1Bit(qint64 width, qint64 height) {
    // Built with a zero size, then given the real sides as 64-bit values; each row is padded to 32
    // bits, so width 32767 needs (32767 + 31) / 32 * 4 = 4096 bytes, and a negative height still
    // gets its absolute number of rows.
    Bmp b = paletted(1, 0, 0, {}, {0x000000, 0xFFFFFF});
    b.width = width;
    b.height = height;
    const qint64 rows = height < 0 ? -height : height;
    b.pixels = QByteArray((width + 31) / 32 * 4 * rows, '\0');
    return b.bytes();
}

} // namespace

class TestBmpReader : public QObject {
    Q_OBJECT

private slots:
    // --- hand-built files ---------------------------------------------------------------------------------

    void decodes_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<quint32>>("pixels"); // top row first; empty: only the size is checked

        const QList<quint32> four{0x112233, 0x445566, 0x778899, 0xAABBCC};
        // rgb24 stores the bottom row first under a positive height, so reading bottom-up gives
        // the list back in order.
        QTest::addRow("24 bit bottom-up") << rgb24(2, 2, four).bytes() << QSize(2, 2) << four;
        {
            // The list is given with its two rows swapped, which puts four's top row first in
            // storage; with height -2 that first stored row is read as the top, giving four again.
            Bmp b = rgb24(2, 2, {four[2], four[3], four[0], four[1]});
            b.height = -2;
            QTest::addRow("24 bit top-down") << b.bytes() << QSize(2, 2) << four;
        }
        // Rows padded to 4 bytes: width 3 needs 3 bytes of padding a row at 24 bits.
        QTest::addRow("24 bit padded rows")
            << rgb24(3, 2, {1, 2, 3, 4, 5, 6}).bytes() << QSize(3, 2) << QList<quint32>{1, 2, 3, 4, 5, 6};
        {
            Bmp b;
            b.depth = 32;
            b.width = 2;
            // The second pixel's fourth byte is nonzero and still leaves no trace in its colour.
            b.pixels = hex("332211 00 665544 80");
            QTest::addRow("32 bit, fourth byte ignored")
                << b.bytes() << QSize(2, 1) << QList<quint32>{0x112233, 0x445566};
        }
        {
            Bmp b;
            b.depth = 16;
            b.width = 5;
            // 5-5-5 by default; full scale is 255, the top bit is no colour.
            b.pixels = hex("ff7f 007c 0100 0080 1042 0000");
            QTest::addRow("16 bit default 5-5-5")
                << b.bytes() << QSize(5, 1) << QList<quint32>{0xFFFFFF, 0xFF0000, 0x000008, 0, 0x848484};
        }
        QTest::addRow("16 bit 5-6-5")
            << fields(16, {0xF800, 0x07E0, 0x001F}, hex("00f8 e007 2000 1f00 0080 0000"), 5).bytes()
            << QSize(5, 1) << QList<quint32>{0xFF0000, 0x00FF00, 0x000400, 0x0000FF, 0x840000};
        // Channels of 1, 2 and 3 bits: 1 -> 255; 10b -> 10101010b; 101b -> 10110110b.
        QTest::addRow("32 bit narrow channels replicate")
            << fields(32, {0x1, 0x6, 0x38}, hex("2d000000 00000000"), 2).bytes() << QSize(2, 1)
            << QList<quint32>{0xFFAAB6, 0};
        // 10-bit channels keep their top 8 bits.
        QTest::addRow("32 bit wide channels truncate")
            << fields(32, {0x3FF00000, 0x000FFC00, 0x000003FF}, hex("ff0f3012")).bytes() << QSize(1, 1)
            << QList<quint32>{0x4800FF};
        QTest::addRow("32 bit unusual mask order")
            << fields(32, {0xFF000000, 0x00000FF0, 0x00FF0000}, hex("a0cb34e5")).bytes() << QSize(1, 1)
            << QList<quint32>{0xE5BA34};
        {
            // Compression 6 with four masks in a plain 40-byte header; the pixel has every bit
            // set, the alpha bit included, and still reads as white.
            Bmp b = fields(16, {0x7C00, 0x03E0, 0x001F, 0x8000}, hex("ffff0000"));
            b.compression = 6;
            QTest::addRow("alpha bitfields after a 40-byte header")
                << b.bytes() << QSize(1, 1) << QList<quint32>{0xFFFFFF};
        }
        // The same 5-6-5 picture with its masks held in each larger header size the reader must
        // accept.
        for (quint32 size : {52u, 56u, 108u, 124u}) {
            Bmp b = fields(16, {0xF800, 0x07E0, 0x001F}, hex("1f000000"));
            b.headerSize = size;
            QTest::addRow("masks in a %u-byte header", size)
                << b.bytes() << QSize(1, 1) << QList<quint32>{0xFF};
        }
        {
            Bmp b = fields(32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, hex("332211 00"));
            b.headerSize = 124;
            // The 124-byte header carries an alpha mask, yet the fourth byte does not reach the
            // result.
            QTest::addRow("v5 alpha mask, alpha ignored")
                << b.bytes() << QSize(1, 1) << QList<quint32>{0x112233};
        }
        {
            // The 8-bit pixels 03 and 02 pick kFour's last two entries, blue and green; the
            // 64-byte header must be accepted.
            Bmp b = paletted(8, 2, 1, hex("0302 0000"));
            b.headerSize = 64;
            QTest::addRow("OS/2 2.x header") << b.bytes() << QSize(2, 1) << QList<quint32>{0xFF, 0xFF00};
        }
        {
            // A 12-byte header has 3-byte table entries. At one bit a pixel, most significant
            // first, a first byte of 81 gives pixels 1 0 0 0 0 0 0 1 and the top bit of the next
            // byte gives the ninth, with entry 1 white.
            Bmp b;
            b.headerSize = 12;
            b.depth = 1;
            b.width = 9;
            b.table = hex("000000 ffffff");
            b.pixels = hex("8180 0000");
            QTest::addRow("core header, 3-byte colours, 1 bit MSB first")
                << b.bytes() << QSize(9, 1) << QList<quint32>{0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF};
        }
        // Two pixels a byte, high nibble first: indices 1, 2 and 3 pick red, green and blue, and
        // the nibble after them is padding.
        QTest::addRow("4 bit") << paletted(4, 3, 1, hex("1230 0000")).bytes() << QSize(3, 1)
                               << QList<quint32>{0xFF0000, 0x00FF00, 0x0000FF};
        // The padding nibble of a row is no pixel, so its value is not checked against the table.
        QTest::addRow("4 bit padding not an index")
            << paletted(4, 1, 1, hex("1f000000")).bytes() << QSize(1, 1) << QList<quint32>{0xFF0000};
        // With a one-entry table every bit after the first is padding, so the set padding bits
        // must not count as index 1.
        QTest::addRow("1 bit padding not an index") << paletted(1, 1, 1, hex("7f000000"), {0x123456}).bytes()
                                                    << QSize(1, 1) << QList<quint32>{0x123456};
        // coloursUsed 0 at 8 bits stands for 256 entries, so the full table must be present, and
        // index 255 reads its last entry.
        QTest::addRow("8 bit, full table implied by 0")
            << with(paletted(8, 1, 1, hex("ff000000"), QList<quint32>(256, 0x010203)),
                    [](Bmp& b) { b.coloursUsed = 0; })
                   .bytes()
            << QSize(1, 1) << QList<quint32>{0x010203};
        // More entries than 8 bits can index: the rest are there, and ignored.
        QTest::addRow("8 bit, 300 table entries")
            << paletted(8, 1, 1, hex("ff000000"), QList<quint32>(300, 0x0A0B0C)).bytes() << QSize(1, 1)
            << QList<quint32>{0x0A0B0C};
        // The two-entry table must be skipped to reach the 24-bit pixels.
        QTest::addRow("24 bit with a colour table to skip") << with(rgb24(1, 1, {0xABCDEF}),
                                                                    [](Bmp& b) {
                                                                        b.coloursUsed = 2;
                                                                        b.table = rgbQuads({1, 2});
                                                                    })
                                                                   .bytes()
                                                            << QSize(1, 1) << QList<quint32>{0xABCDEF};
        QTest::addRow("16 bit bitfields with a colour table to skip")
            << with(fields(16, {0x7C00, 0x03E0, 0x001F}, hex("1f000000")),
                    [](Bmp& b) {
                        b.coloursUsed = 256;
                        b.table = rgbQuads(QList<quint32>(256, 0x777777));
                    })
                   .bytes()
            << QSize(1, 1) << QList<quint32>{0x0000FF};
        // Fields that writers get wrong and that carry nothing the pixels need.
        QTest::addRow("size image 0") << with(rgb24(1, 1, {7}), [](Bmp& b) { b.sizeImage = 0; }).bytes()
                                      << QSize(1, 1) << QList<quint32>{7};
        // sizeImage 3 is one short of the 4-byte padded row, yet the pixels are read by width and
        // depth.
        QTest::addRow("size image short of the padding")
            << with(rgb24(1, 1, {7}), [](Bmp& b) { b.sizeImage = 3; }).bytes() << QSize(1, 1)
            << QList<quint32>{7};
        QTest::addRow("file size 0") << with(rgb24(1, 1, {7}), [](Bmp& b) { b.fileSize = 0; }).bytes()
                                     << QSize(1, 1) << QList<quint32>{7};
        // Bytes after the pixels are ignored.
        QTest::addRow("trailing bytes")
            << rgb24(1, 1, {7}).bytes() + QByteArray(100, 'x') << QSize(1, 1) << QList<quint32>{7};
        QTest::addRow("gap between table and pixels")
            << with(paletted(8, 1, 1, QByteArray(16, '\0') + hex("03000000")),
                    [](Bmp& b) {
                        // 14 bytes of file header, 40 of info header, 16 of table (four entries of
                        // 4) and 16 gap bytes make 86; the pixel row is the last 4 bytes, whose
                        // index 3 is blue.
                        b.offBits = 14 + 40 + 16 + 16;
                        b.sizeImage = 4;
                    })
                   .bytes()
            << QSize(1, 1) << QList<quint32>{0x0000FF};

        // RLE8, 4 x 3. Bottom row: a run of 3, end of line; middle: a literal of 3 (padded) and a run of 1;
        // top: a move of 2 to the right, a run of 2, end of bitmap. Pixels never reached are colour 0.
        const QByteArray rle8 = hex("0301 0000 0003 020301 00 0102 0000 0002 0200 0203 0001");
        // The expected list is top row first, while the stream starts at the bottom row.
        QTest::addRow("RLE8") << rle(8, 4, 3, rle8).bytes() << QSize(4, 3)
                              << QList<quint32>{0x102030, 0x102030, 0x0000FF, 0x0000FF, //
                                                0x00FF00, 0x0000FF, 0xFF0000, 0x00FF00, //
                                                0xFF0000, 0xFF0000, 0xFF0000, 0x102030};
        // One end of line after the last row, before end of bitmap, is accepted; a second one is
        // refused below.
        QTest::addRow("RLE8 end of line after the last row")
            << rle(8, 1, 1, hex("0102 0000 0001")).bytes() << QSize(1, 1) << QList<quint32>{0x00FF00};
        // End of bitmap before any pixel leaves all four pixels at index 0, kFour's first colour.
        QTest::addRow("RLE8 end of bitmap early")
            << rle(8, 2, 2, hex("0001")).bytes() << QSize(2, 2) << QList<quint32>(4, 0x102030);
        // The move goes one right and one up from the bottom-left pixel, so the run of one blue
        // pixel lands at the top right.
        QTest::addRow("RLE8 move up") << rle(8, 2, 2, hex("0002 0101 0103 0001")).bytes() << QSize(2, 2)
                                      << QList<quint32>{0x102030, 0x0000FF, 0x102030, 0x102030};
        // Nothing after end of bitmap is read.
        QTest::addRow("RLE8 bytes after end of bitmap ignored")
            << rle(8, 1, 1, hex("0101 0001 ffff")).bytes() << QSize(1, 1) << QList<quint32>{0xFF0000};
        // RLE4: a run alternates its two nibbles; a literal of 3 takes 2 bytes, already even.
        QTest::addRow("RLE4") << rle(4, 6, 1, hex("0312 0003 3210 0001")).bytes() << QSize(6, 1)
                              << QList<quint32>{0xFF0000, 0x00FF00, 0xFF0000, 0x0000FF, 0x00FF00, 0xFF0000};
        // Five nibbles take 3 bytes, and a zero byte pads the literal to an even length; the fifth
        // pixel is index 0.
        QTest::addRow("RLE4 literal of 5 padded")
            << rle(4, 5, 1, hex("0005 123100 00 0001")).bytes() << QSize(5, 1)
            << QList<quint32>{0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000, 0x102030};
        // A run of one uses only the high nibble, so the low one may be anything.
        QTest::addRow("RLE4 run of 1, unused nibble")
            << rle(4, 1, 1, hex("011f 0001")).bytes() << QSize(1, 1) << QList<quint32>{0xFF0000};

        // The largest sides there are.
        QTest::addRow("width 32767") << rgb24(32767, 1, QList<quint32>(32767, 0x0C0B0A)).bytes()
                                     << QSize(32767, 1) << QList<quint32>(32767, 0x0C0B0A);
        // The tallest side allowed, stored top-down.
        QTest::addRow("height 32767 top-down")
            << with(rgb24(1, 32767, QList<quint32>(32767, 0x0C0B0A)), [](Bmp& b) { b.height = -32767; })
                   .bytes()
            << QSize(1, 32767) << QList<quint32>(32767, 0x0C0B0A);
    }

    // Every row must decode to RGB32 of the given size, and readBmpSize must report that same
    // size.
    void decodes() {
        QFETCH(QByteArray, file);
        QFETCH(QSize, size);
        QFETCH(QList<quint32>, pixels);
        QImage image;
        try {
            image = readBmp(file);
        } catch (const InvalidGraphic&) {
            QFAIL("refused");
        }
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.size(), size);
        QCOMPARE(readBmpSize(file), size);
        if (!pixels.isEmpty())
            QCOMPARE(pixelsOf(image), pixels);
    }

    // Every row must throw InvalidGraphic with the message isRefused checks.
    void refuses_data() {
        QTest::addColumn<QByteArray>("file");

        // 2 x 2 at 24 bits: rows of 6 bytes padded to 8, so 16 bytes of pixels end the file.
        const QByteArray good = rgb24(2, 2, {1, 2, 3, 4}).bytes();
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("file header only") << good.left(14);
        QTest::addRow("signature BA") << QByteArray(good).replace(0, 2, "BA");
        QTest::addRow("signature bm") << QByteArray(good).replace(0, 2, "bm");
        // A bfSize larger than the file is refused, while bfSize 0 decodes.
        QTest::addRow("file size past the end")
            << with(rgb24(1, 1, {7}), [](Bmp& b) { b.fileSize = 63; }).bytes();

        // None of these is a header size the reader accepts; 12, 40, 52, 56, 64, 108 and 124
        // decode in decodes.
        for (quint32 size : {0u, 11u, 13u, 39u, 41u, 66u, 128u, 0xFFFFFFFFu})
            QTest::addRow("header size %u", size)
                << with(rgb24(1, 1, {7}), [size](Bmp& b) { b.headerSize = size; }).bytes();
        // Keeps the 14-byte file header and 30 of the 40 info header bytes.
        QTest::addRow("header past the end") << cut(rgb24(2, 2, {1, 2, 3, 4}), 14 + 30);
        // A 124-byte header cut off after 100 of its bytes.
        QTest::addRow("v5 header past the end")
            << cut(with(rgb24(1, 1, {7}), [](Bmp& b) { b.headerSize = 124; }), 14 + 100);

        // Planes other than 1 are refused.
        for (quint32 planes : {0u, 2u, 30000u})
            QTest::addRow("planes %u", planes)
                << with(rgb24(1, 1, {7}), [planes](Bmp& b) { b.planes = planes; }).bytes();
        // These depths are refused; 1, 4, 8, 16, 24 and 32 decode in decodes.
        for (quint32 depth : {0u, 2u, 3u, 7u, 12u, 48u, 64u})
            QTest::addRow("depth %u", depth)
                << with(rgb24(1, 1, {7}), [depth](Bmp& b) { b.depth = depth; }).bytes();
        // The 12-byte header is refused at 16 and 32 bits.
        for (quint32 depth : {16u, 32u})
            QTest::addRow("core header, depth %u", depth) << with(rgb24(1, 1, {7}), [depth](Bmp& b) {
                                                                 b.headerSize = 12;
                                                                 b.depth = depth;
                                                             }).bytes();

        // Compressions 0, 1, 2, 3 and 6 decode in decodes; these do not, one of them with only the
        // top bit set.
        for (quint32 c : {4u, 5u, 7u, 11u, 0x80000000u})
            QTest::addRow("compression %u", c)
                << with(rgb24(1, 1, {7}), [c](Bmp& b) { b.compression = c; }).bytes();
        // Bitfields are refused at 24 bits, and at 8 bits below; they decode at 16 and 32.
        QTest::addRow("bitfields at 24 bits") << with(rgb24(1, 1, {7}), [](Bmp& b) {
                                                     b.compression = 3;
                                                     b.masks = {0xFF0000, 0xFF00, 0xFF};
                                                 }).bytes();
        QTest::addRow("bitfields at 8 bits") << with(paletted(8, 1, 1, hex("00000000")), [](Bmp& b) {
                                                    b.compression = 3;
                                                    b.masks = {0xE0, 0x1C, 0x3};
                                                }).bytes();
        // Each RLE kind is tied to its depth: RLE8 to 8 bits, RLE4 to 4.
        QTest::addRow("RLE8 at 4 bits")
            << with(rle(4, 1, 1, hex("0101 0001")), [](Bmp& b) { b.compression = 1; }).bytes();
        QTest::addRow("RLE4 at 8 bits")
            << with(rle(8, 1, 1, hex("0101 0001")), [](Bmp& b) { b.compression = 2; }).bytes();
        // RLE with a negative height is refused.
        QTest::addRow("RLE top-down")
            << with(rle(8, 1, 1, hex("0101 0001")), [](Bmp& b) { b.height = -1; }).bytes();
        // OS/2 2.x's compression 3 is Huffman coding, not bitfields.
        QTest::addRow("OS/2 2.x compression 3")
            << with(fields(16, {0x7C00, 0x03E0, 0x001F}, hex("00000000")), [](Bmp& b) {
                   b.headerSize = 64;
               }).bytes();

        // Sides must be positive; a negative height is accepted only as the top-down sign.
        QTest::addRow("width 0") << with(rgb24(1, 1, {7}), [](Bmp& b) { b.width = 0; }).bytes();
        QTest::addRow("height 0") << with(rgb24(1, 1, {7}), [](Bmp& b) { b.height = 0; }).bytes();
        QTest::addRow("width negative") << with(rgb24(1, 1, {7}), [](Bmp& b) { b.width = -1; }).bytes();
        // The 12-byte header holds its width in 16 bits, and 0 is refused there too.
        QTest::addRow("core header width 0") << with(rgb24(1, 1, {7}), [](Bmp& b) {
                                                    b.headerSize = 12;
                                                    b.width = 0;
                                                }).bytes();

        const QList<quint32> m565{0xF800, 0x07E0, 0x001F};
        // Each of the three colour masks must be nonzero, disjoint from the others, one unbroken
        // run of bits and within the pixel's bits, and these rows break each rule in turn.
        QTest::addRow("red mask 0") << fields(16, {0, 0x07E0, 0x001F}, hex("00000000")).bytes();
        QTest::addRow("blue mask 0") << fields(32, {0xFF0000, 0xFF00, 0}, hex("00000000")).bytes();
        QTest::addRow("masks overlap") << fields(16, {0xFC00, 0x07E0, 0x001F}, hex("00000000")).bytes();
        QTest::addRow("mask not contiguous") << fields(16, {0xF801, 0x07E0, 0x001E}, hex("00000000")).bytes();
        QTest::addRow("mask wider than the pixel")
            << fields(16, {0x1F0000, 0x07E0, 0x001F}, hex("00000000")).bytes();
        // An alpha mask that shares the blue mask's low byte is refused too.
        QTest::addRow("alpha mask overlaps")
            << with(fields(32, {0xFF0000, 0xFF00, 0xFF, 0xFF0000FF}, hex("00000000")), [](Bmp& b) {
                   b.headerSize = 108;
               }).bytes();
        // 14 + 40 + 8 keeps only two of the three 4-byte masks.
        QTest::addRow("masks past the end") << cut(fields(16, m565, {}), 14 + 40 + 8);

        // The colour table must sit between the headers and the pixels.
        QTest::addRow("table into the pixels")
            << with(paletted(8, 1, 1, hex("00000000")), [](Bmp& b) { b.offBits = 14 + 40 + 12; }).bytes();
        // Keeps 8 of the four-entry table's 16 bytes.
        QTest::addRow("table past the end") << cut(paletted(8, 1, 1, hex("00000000")), 14 + 40 + 8);
        // 2^30 entries of 4 bytes come to 2^32 bytes, which a 32-bit product gives as 0; the file
        // must still be refused.
        QTest::addRow("table of 2^30 entries (wraps to 0 in 32 bits)")
            << with(paletted(8, 1, 1, hex("00000000")), [](Bmp& b) { b.coloursUsed = 0x40000000; }).bytes();
        // The largest count the field can hold.
        QTest::addRow("table of 2^32-1 entries")
            << with(paletted(8, 1, 1, hex("00000000")), [](Bmp& b) { b.coloursUsed = 0xFFFFFFFF; }).bytes();
        // coloursUsed claims two entries but only one is written, so the claimed table runs into
        // the pixels.
        QTest::addRow("table at 24 bits into the pixels") << with(rgb24(1, 1, {7}), [](Bmp& b) {
                                                                 b.coloursUsed = 2;
                                                                 b.table = rgbQuads({1});
                                                             }).bytes();
        // coloursUsed 0 at 8 bits asks for 256 entries, but only kFour's 4 are there.
        QTest::addRow("8 bit, implied full table missing")
            << with(paletted(8, 1, 1, hex("00000000")), [](Bmp& b) { b.coloursUsed = 0; }).bytes();
        // The 12-byte header has no colour count, so a 1-bit picture needs 2 entries of 3 bytes, 6
        // in all, and only 3 are present.
        QTest::addRow("core header table short") << with(paletted(1, 1, 1, hex("00000000")), [](Bmp& b) {
                                                        b.headerSize = 12;
                                                        b.table = hex("000000");
                                                    }).bytes();
        // offBits 34 points inside the 40-byte info header.
        QTest::addRow("pixels start inside the header")
            << with(rgb24(1, 1, {7}), [](Bmp& b) { b.offBits = 14 + 20; }).bytes();

        // Indices past the table.
        QTest::addRow("8 bit index past the table") << paletted(8, 2, 1, hex("0104 0000")).bytes();
        // Index 4 is one past kFour's last entry, at 4 bits as at 8 and at 1.
        QTest::addRow("4 bit index past the table") << paletted(4, 2, 1, hex("0400 0000")).bytes();
        QTest::addRow("1 bit index past the table") << paletted(1, 2, 1, hex("40000000"), {0x123456}).bytes();
        // 3 pixels at 8 bits pad to a 4-byte row; the bottom row, stored first, is all index 0 and
        // only the top row's last pixel is 4, so the check must reach the final pixel.
        QTest::addRow("8 bit index past the table, last pixel of the last row")
            << paletted(8, 3, 2, hex("00000000 000004 00")).bytes();

        // Pixel data beyond the file.
        QTest::addRow("pixels start past the end")
            << with(rgb24(1, 1, {7}), [](Bmp& b) { b.offBits = 1000; }).bytes();
        // Dropping 1 byte loses the last stored row's padding and dropping 8 a whole row; with
        // bfSize 0 only the missing bytes can refuse.
        QTest::addRow("last row's padding missing") << cut(rgb24(2, 2, {1, 2, 3, 4}), good.size() - 1);
        QTest::addRow("a row missing") << cut(rgb24(2, 2, {1, 2, 3, 4}), good.size() - 8);
        // sizeImage 5 claims more than the 4 bytes of pixels present.
        QTest::addRow("size image past the end")
            << with(rgb24(1, 1, {7}), [](Bmp& b) { b.sizeImage = 5; }).bytes();

        // RLE: runs must stay in their row and the image, and the stream must end with end of bitmap.
        QTest::addRow("RLE8 run past the row") << rle(8, 4, 1, hex("0501 0001")).bytes();
        // A full row leaves no room, and a run does not wrap into the next row.
        QTest::addRow("RLE8 run after a full row") << rle(8, 4, 1, hex("0401 0101 0001")).bytes();
        QTest::addRow("RLE8 literal past the row") << rle(8, 4, 1, hex("0005 0101010101 00 0001")).bytes();
        // Moves must stay within the row's width and must not go above the top row.
        QTest::addRow("RLE8 move past the row") << rle(8, 4, 2, hex("0002 0500 0001")).bytes();
        QTest::addRow("RLE8 move past the top") << rle(8, 4, 2, hex("0002 0003 0001")).bytes();
        // After end of line on a 1-row picture the position is above the top, so a run or a second
        // end of line there is refused.
        QTest::addRow("RLE8 run above the top") << rle(8, 1, 1, hex("0101 0000 0101 0001")).bytes();
        QTest::addRow("RLE8 end of line above the top") << rle(8, 1, 1, hex("0101 0000 0000 0001")).bytes();
        // The stream must end with a complete end-of-bitmap pair.
        QTest::addRow("RLE8 no end of bitmap") << rle(8, 1, 1, hex("0101")).bytes();
        QTest::addRow("RLE8 odd byte at the end") << rle(8, 1, 1, hex("0101 00")).bytes();
        // An escape's operands must all be present.
        QTest::addRow("RLE8 move cut off") << rle(8, 2, 2, hex("0002 01")).bytes();
        QTest::addRow("RLE8 literal cut off") << rle(8, 4, 1, hex("0004 010101")).bytes();
        // Indices in runs and literals are checked against the table just as plain pixels are.
        QTest::addRow("RLE8 run index past the table") << rle(8, 1, 1, hex("0104 0001")).bytes();
        QTest::addRow("RLE8 literal index past the table")
            << rle(8, 4, 1, hex("0003 010401 00 0001")).bytes();
        // A run alternates its two nibbles, so with length 2 the second nibble, 15, is used and is
        // past the table.
        QTest::addRow("RLE4 second nibble past the table") << rle(4, 2, 1, hex("021f 0001")).bytes();
        QTest::addRow("RLE4 literal nibble past the table") << rle(4, 3, 1, hex("0003 1f10 0001")).bytes();
        // A run of 4 pixels in a row 3 wide.
        QTest::addRow("RLE4 run past the row") << rle(4, 3, 1, hex("0411 0001")).bytes();
        // sizeImage 5 claims more stream than the file holds.
        QTest::addRow("RLE stream longer than the file")
            << with(rle(8, 1, 1, hex("0101 0001")), [](Bmp& b) { b.sizeImage = 5; }).bytes();
        // sizeImage 2 covers only the first pair, so the end-of-bitmap pair lies past the stream's
        // stated size.
        QTest::addRow("RLE end of bitmap past the stream's size")
            << with(rle(8, 1, 1, hex("0101 0001")), [](Bmp& b) { b.sizeImage = 2; }).bytes();

        // Sides: the limit, and values that overflow 32-bit arithmetic.
        QTest::addRow("width 32768") << rgb24(32768, 1, QList<quint32>(32768, 0)).bytes();
        // One past the 32767 accepted in decodes, either way up.
        QTest::addRow("height 32768") << rgb24(1, 32768, QList<quint32>(32768, 0)).bytes();
        QTest::addRow("height -32768")
            << with(rgb24(1, 32768, QList<quint32>(32768, 0)), [](Bmp& b) { b.height = -32768; }).bytes();
        // -2^31 has no positive counterpart in 32 bits.
        QTest::addRow("height -2^31")
            << with(rgb24(1, 1, {7}), [](Bmp& b) { b.height = -2147483648LL; }).bytes();
        QTest::addRow("sides 2^31-1")
            << with(rgb24(1, 1, {7}), [](Bmp& b) { b.width = b.height = 0x7FFFFFFF; }).bytes();
        // 65537 leaves 1 in its low 16 bits, so keeping only those would read a 1 x 1 picture.
        QTest::addRow("sides 65536+1 (1 in 16 bits)")
            << with(rgb24(1, 1, {7}), [](Bmp& b) { b.width = b.height = 65537; }).bytes();
        // The 12-byte header's 16-bit sides can hold 65535, past the 32767 limit.
        QTest::addRow("core header 65535 x 65535") << with(rgb24(1, 1, {7}), [](Bmp& b) {
                                                          b.headerSize = 12;
                                                          b.width = b.height = 65535;
                                                      }).bytes();
    }

    void refuses() {
        QFETCH(QByteArray, file);
        QVERIFY(isRefused(file));
    }

    // Limits checked with all pixel data present, so nothing but the limit can refuse. readBmpSize takes
    // no pixel memory, which lets the 256-megapixel edge be tried exactly.
    void sizeLimits_data() {
        // Each side may be up to 32767 and the area up to 16384 x 16384 = 268435456 pixels: 32767
        // x 8192 = 268427264 fits, while 16384 x 16385 = 268451840 and 32767 x 8193 = 268460031 do
        // not, whatever the sign of the height.
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        QTest::addColumn<bool>("valid");
        QTest::addRow("32767 x 1") << qint64(32767) << qint64(1) << true;
        QTest::addRow("32768 x 1") << qint64(32768) << qint64(1) << false;
        QTest::addRow("1 x 32767") << qint64(1) << qint64(32767) << true;
        QTest::addRow("1 x 32768") << qint64(1) << qint64(32768) << false;
        QTest::addRow("1 x -32767") << qint64(1) << qint64(-32767) << true;
        QTest::addRow("1 x -32768") << qint64(1) << qint64(-32768) << false;
        QTest::addRow("16384 x 16384, 256 MP exactly") << qint64(16384) << qint64(16384) << true;
        QTest::addRow("16384 x 16385") << qint64(16384) << qint64(16385) << false;
        QTest::addRow("32767 x 8192") << qint64(32767) << qint64(8192) << true;
        QTest::addRow("32767 x -8193") << qint64(32767) << qint64(-8193) << false;
    }

    void sizeLimits() {
        QFETCH(qint64, width);
        QFETCH(qint64, height);
        QFETCH(bool, valid);
        const QByteArray file = blank1Bit(width, height);
        if (valid) {
            // A valid negative height is reported as its absolute value.
            QCOMPARE(readBmpSize(file), QSize(int(width), int(std::abs(height))));
        } else {
            // This fails unless readBmpSize throws InvalidGraphic; unlike isRefused it does not
            // check the message.
            QVERIFY_THROWS_EXCEPTION(InvalidGraphic, readBmpSize(file));
        }
    }

    // A header claiming 400 megapixels is refused from the header: at once, with or without its data.
    void hugeHeaderRefusedAtOnce() {
        // 20000 x 20000 is 400000000 pixels; this file carries only 100 bytes of them, while
        // blank1Bit gives every row its (20000 + 31) / 32 * 4 = 2500 bytes, 50000000 in all.
        Bmp b = paletted(1, 20000, 20000, QByteArray(100, '\0'), {0, 0xFFFFFF});
        const QByteArray shortFile = b.bytes();
        const QByteArray fullFile = blank1Bit(20000, 20000);
        QElapsedTimer timer;
        timer.start();
        // Both refusals run under the one timer, so together they must finish within a second.
        QVERIFY(isRefused(shortFile));
        QVERIFY(isRefused(fullFile));
        // Decoding 400 megapixels into 1.6 GB takes seconds; checking a header takes microseconds.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed()) + " ms"));
    }

    // --- bmpsuite -----------------------------------------------------------------------------------------

    void goodSuite_data() {
        QTest::addColumn<QString>("path");
        const QDir dir(suiteDir("g"));
        // Sorted by name for a stable row order; an empty directory adds one row with an empty
        // path, which goodSuite turns into a skip rather than a run of no rows.
        const QStringList names = dir.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
        if (names.isEmpty())
            QTest::addRow("suite missing") << QString();
        for (const QString& name : names)
            QTest::addRow("%s", qPrintable(name)) << dir.filePath(name);
    }

    // Every good file decodes to what ImageMagick makes of it. They agree on all of them, the RLE files'
    // unreached pixels included (none of the good RLE files leaves any).
    void goodSuite() {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("bmpsuite not found beside the checkout");
        // The tool is checked for each row, so without it every good file is skipped.
        if (!QFileInfo(kConvert).isExecutable())
            QSKIP("no /usr/bin/convert for a reference decode");
        QImage image;
        try {
            // The whole file is read into memory and decoded from bytes, as the hand-built rows
            // are.
            image = readBmp(readAll(path));
        } catch (const InvalidGraphic&) {
            QFAIL("refused");
        }
        const QImage reference = referenceDecode(path);
        QVERIFY2(!reference.isNull(), "ImageMagick could not decode it");
        const QString difference = firstDifference(image, reference);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void badSuite_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("why");
        // Decided file by file; a file added to the suite fails until it is given a verdict here.
        struct Verdict {
            // decodes says the file must decode; why becomes the failure message when a file that
            // should be refused is not.
            bool decodes;
            const char* why;
        };
        // Keyed by file name; a file missing from the map gets an empty reason, which badSuite
        // fails.
        const QMap<QString, Verdict> verdicts{
            // The pixel density says how large a pixel is on paper and nothing about the pixels: everything
            // the
            // picture needs is there and true.
            {"baddens1.bmp", {true, "only the pixel density is odd"}},
            {"baddens2.bmp", {true, "only the pixel density is odd"}},
            {"badbitcount.bmp", {false, "30000 bits per pixel"}},
            {"badbitssize.bmp", {false, "biSizeImage claims 2 GB of pixels in a 1 KB file"}},
            {"badfilesize.bmp", {false, "bfSize claims 2 GB, the file is 1 KB"}},
            {"badheadersize.bmp", {false, "a 66-byte info header: no such header"}},
            {"badpalettesize.bmp", {false, "biClrUsed 305402420: the table runs far past the file"}},
            {"badplanes.bmp", {false, "30000 planes"}},
            {"badrle.bmp", {false, "a run of 32 starting 14 pixels before the end of the row"}},
            {"badrle4.bmp", {false, "a run of 32 starting 20 pixels before the end of the row"}},
            {"badrlebis.bmp", {false, "a move 145 pixels to the right in a picture 127 wide"}},
            {"badrleter.bmp", {false, "a move 145 pixels right and 1 up in a picture 127 wide"}},
            {"badrle4bis.bmp", {false, "a move 145 pixels to the right in a picture 127 wide"}},
            {"badrle4ter.bmp", {false, "a move 145 pixels right and 1 up in a picture 127 wide"}},
            {"badwidth.bmp", {false, "a negative width"}},
            {"pal8badindex.bmp", {false, "a 101-entry table and pixels that index past it"}},
            {"reallybig.bmp", {false, "3000000 x 2000000 pixels, and bfSize claims 2 GB"}},
            {"rgb16-880.bmp", {false, "a blue mask of 0: a bitfields picture needs all three channels"}},
            {"rletopdown.bmp", {false, "RLE with a negative height: only uncompressed bitmaps are top-down"}},
            {"shortfile.bmp", {false, "the file ends 211 bytes into 1024 bytes of pixels"}},
        };
        const QDir dir(suiteDir("b"));
        const QStringList names = dir.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
        if (names.isEmpty())
            QTest::addRow("suite missing") << QString() << false << QString();
        for (const QString& name : names) {
            const auto v = verdicts.constFind(name);
            if (v == verdicts.cend())
                QTest::addRow("%s", qPrintable(name)) << dir.filePath(name) << false << QString();
            else
                QTest::addRow("%s", qPrintable(name))
                    << dir.filePath(name) << v->decodes << QString::fromLatin1(v->why);
        }
    }

    void badSuite() {
        QFETCH(QString, path);
        QFETCH(bool, decodes);
        QFETCH(QString, why);
        if (path.isEmpty())
            QSKIP("bmpsuite not found beside the checkout");
        QVERIFY2(!why.isEmpty(), "no verdict decided for this file");
        const QByteArray file = readAll(path);
        QElapsedTimer timer;
        timer.start();
        // Only files marked to decode take this branch; they must come out 127 x 64, and are
        // compared with the tool's decode only when the tool is there.
        if (decodes) {
            const QImage image = readBmp(file);
            QCOMPARE(image.size(), QSize(127, 64));
            if (QFileInfo(kConvert).isExecutable()) {
                const QString difference = firstDifference(image, referenceDecode(path));
                QVERIFY2(difference.isEmpty(), qPrintable(difference));
            }
        } else {
            QVERIFY2(isRefused(file), qPrintable(why));
        }
        // Small files: anything slow here is a loop that lost its way.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed()) + " ms"));
    }

    // --- the built-in picture and the icon --------------------------------------------------------------

    void builtinLayout() {
        // The file is 14 + 40 header bytes, 12 of masks and 1024 of table (256 entries of 4), 1090
        // in all, then 300 rows of 400 pixels at 2 bytes, 240000 bytes with no padding since 800
        // is a multiple of 4: 241090.
        const QByteArray f = readAll(QStringLiteral(PICTILE_SOURCE_DIR "/resources/builtin.bmp"));
        QCOMPARE(f.size(), 241090);
        QCOMPARE(f.left(2), QByteArray("BM"));
        QCOMPARE(get32(f, 2), 241090u); // bfSize
        QCOMPARE(get32(f, 6), 0u);      // reserved
        QCOMPARE(get32(f, 10), 1090u);  // bfOffBits: 14 + 40 + 3 masks + 256 entries
        QCOMPARE(get32(f, 14), 40u);    // BITMAPINFOHEADER
        QCOMPARE(get32(f, 18), 400u);
        QCOMPARE(get32(f, 22), 300u); // positive: bottom-up
        QCOMPARE(get16(f, 26), quint16(1));
        QCOMPARE(get16(f, 28), quint16(16));
        QCOMPARE(get32(f, 30), 3u);      // BI_BITFIELDS
        QCOMPARE(get32(f, 34), 240000u); // 300 rows of 800 bytes
        // A 256-entry table before bitfield pixels, to be skipped as in the decodes rows with a
        // table to skip.
        QCOMPARE(get32(f, 46), 256u);    // biClrUsed
        QCOMPARE(get32(f, 54), 0x7C00u);
        QCOMPARE(get32(f, 58), 0x03E0u);
        QCOMPARE(get32(f, 62), 0x001Fu);
        // The top bit of every pixel is clear.
        for (qsizetype at = 1090; at < f.size(); at += 2)
            QVERIFY2((get16(f, at) & 0x8000) == 0, qPrintable(QString::number(at)));
    }

    // The decoded picture is the file's own 5-bit channels widened so that 31 is 255, row by row from the
    // bottom; and it is no flat picture: every one of the smallest pieces the game cuts differs from the
    // rest.
    void builtinDecodes() {
        const QByteArray f = readAll(QStringLiteral(PICTILE_SOURCE_DIR "/resources/builtin.bmp"));
        const QImage image = readBmp(f);
        QCOMPARE(image.size(), QSize(400, 300));
        // widen copies the top 3 bits of a 5-bit value below it: 31 gives 248 | 7 = 255 and 16
        // gives 128 | 4 = 132.
        auto widen = [](unsigned v) { return (v << 3) | (v >> 2); };
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                // Image row y is stored row 299 - y counted from the pixel start, at 800 bytes a
                // row and 2 a pixel.
                const quint16 v = get16(f, 1090 + (299 - y) * 800 + 2 * x);
                // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, as the masks
                // above say.
                const QRgb expected = qRgb(widen(v >> 10 & 31), widen(v >> 5 & 31), widen(v & 31));
                if (image.pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
            }
        }
        // The picture is cut into 20 x 20 pieces of 20 x 15 pixels; each piece's bytes, 15 rows of
        // 20 pixels at 4 bytes, go into a set, and 400 distinct entries mean no two pieces match.
        QSet<QByteArray> pieces;
        for (int py = 0; py < 20; ++py) {
            for (int px = 0; px < 20; ++px) {
                QByteArray piece;
                for (int y = 0; y < 15; ++y)
                    piece.append(reinterpret_cast<const char*>(image.constScanLine(py * 15 + y)) +
                                     px * 20 * 4,
                                 20 * 4);
                pieces.insert(piece);
            }
        }
        QCOMPARE(pieces.size(), 400);
    }

    void generatorsReproduceResources_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("resource");
        QTest::addRow("make-builtin") << QStringLiteral("make-builtin") << QStringLiteral("builtin.bmp");
        QTest::addRow("make-icon") << QStringLiteral("make-icon") << QStringLiteral("pictile.ico");
    }

    void generatorsReproduceResources() {
        QFETCH(QString, tool);
        QFETCH(QString, resource);
        // Each tool is built under PICTILE_BINARY_DIR and is given the output path as its only
        // argument.
        const QString program = QStringLiteral(PICTILE_BINARY_DIR "/tools/") + tool;
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath(resource);
        QProcess p;
        p.start(program, {out});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray made = readAll(out);
        QVERIFY(!made.isEmpty());
        // Byte-for-byte equality, so even a changed header field fails.
        QVERIFY2(made == readAll(QStringLiteral(PICTILE_SOURCE_DIR "/resources/") + resource),
                 "the committed file is not what the generator writes");
    }

    void iconLoads() {
        const QString path = QStringLiteral(PICTILE_SOURCE_DIR "/resources/pictile.ico");
        const QByteArray f = readAll(path);
        // The offsets follow the icon file layout: type at 2, image count at 4, and the first
        // 16-byte directory entry from 6, whose bit count lies 6 bytes in.
        QCOMPARE(get16(f, 2), quint16(1));     // an icon
        QCOMPARE(get16(f, 4), quint16(1));     // one image
        QCOMPARE(get16(f, 6 + 6), quint16(4)); // 4 bits per pixel in the directory
        QImageReader reader(path, "ico");
        QCOMPARE(reader.imageCount(), 1);
        const QImage icon = reader.read();
        QVERIFY2(!icon.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(icon.size(), QSize(32, 32));
        QSet<QRgb> colours;
        // Fully transparent pixels are counted apart; the rest must give 8 to 16 distinct colours,
        // no more than 4 bits can index.
        int transparent = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb c = icon.pixel(x, y);
                if (qAlpha(c) == 0)
                    ++transparent;
                else
                    colours.insert(c);
            }
        }
        QVERIFY(colours.size() <= 16);
        QVERIFY(colours.size() >= 8); // a picture, not a blot
        QVERIFY(transparent > 0);     // the mask is read: the lifted tile leaves corners free
    }
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestBmpReader)
#include "tst_bmpreader.moc"
