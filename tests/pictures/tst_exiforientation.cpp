#include "pictures/ExifOrientation.h"
#include "pictures/PictureLoader.h"

#include <QBuffer>
#include <QTest>
#include <QTransform>

#include <memory>

using pictile::pictures::exifOrientation;
using pictile::pictures::orientUpright;

namespace {

// A picture whose every 16 x 16 block has a colour of its own, wider than high: any turn or mirror moves
// some block to where another colour is expected, and the blocks stay whole through JPEG's 16-pixel MCUs.
QImage blocks(int columns = 6, int rows = 4) {
    QImage image(columns * 16, rows * 16, QImage::Format_RGB32);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QRgb colour = qRgb(30 + 40 * c, 40 + 60 * r, (c + r) % 2 ? 220 : 30);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    image.setPixel(c * 16 + x, r * 16 + y, colour);
        }
    return image;
}

// Pixels that tell their own place, for exact comparisons.
QImage numbered(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x >> 8) << 4 | (y >> 8)));
    return image;
}

// How a camera that was held as `orientation` says stores the upright picture, made with Qt's own turns and
// mirrors. QTransform::rotate(90) turns clockwise on the screen, whose y axis points down.
QImage storedAs(const QImage& upright, int orientation) {
    const QImage clockwise = upright.transformed(QTransform().rotate(90));
    const QImage anticlockwise = upright.transformed(QTransform().rotate(-90));
    switch (orientation) {
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return upright.mirrored(true, true);
    case 4:
        return upright.mirrored(false, true);
    case 5:
        return clockwise.mirrored(true, false);
    case 6:
        return anticlockwise;
    case 7:
        return anticlockwise.mirrored(true, false);
    case 8:
        return clockwise;
    default:
        return upright;
    }
}

void put16(QByteArray& out, bool intel, quint32 v) {
    intel ? out.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF))
          : out.append(char(v >> 8 & 0xFF)).append(char(v & 0xFF));
}
void put32(QByteArray& out, bool intel, quint32 v) {
    if (intel) {
        put16(out, true, v & 0xFFFF);
        put16(out, true, v >> 16);
    } else {
        put16(out, false, v >> 16);
        put16(out, false, v & 0xFFFF);
    }
}

struct Entry {
    quint16 tag = 0x0112;
    quint16 type = 3; // SHORT
    quint32 count = 1;
    quint32 value = 1;
};

// A TIFF structure as the EXIF segment holds it, with everything a damaged one could get wrong open to
// change.
struct Tiff {
    bool intel = false;
    QByteArray order; // "II" or "MM" from `intel` when empty
    quint16 magic = 42;
    quint32 directory = 8;
    int declaredEntries = -1; // the entries' own number when negative
    QList<Entry> entries{Entry{}};
    QList<Entry> thumbnailEntries; // a second directory, when not empty
    int cut = 0;                   // bytes cut off the end

    QByteArray bytes() const {
        QByteArray out = order.isEmpty() ? QByteArray(intel ? "II" : "MM") : order;
        put16(out, intel, magic);
        put32(out, intel, directory);
        auto writeDirectory = [&](const QList<Entry>& list, int declared, quint32 next) {
            put16(out, intel, quint32(declared < 0 ? list.size() : declared));
            for (const Entry& e : list) {
                put16(out, intel, e.tag);
                put16(out, intel, e.type);
                put32(out, intel, e.count);
                // A SHORT sits in the first two bytes of the value field, whatever the byte order.
                if (e.type == 3) {
                    put16(out, intel, e.value);
                    put16(out, intel, 0);
                } else {
                    put32(out, intel, e.value);
                }
            }
            put32(out, intel, next);
        };
        const quint32 second = thumbnailEntries.isEmpty() ? 0 : quint32(8 + 2 + entries.size() * 12 + 4);
        writeDirectory(entries, declaredEntries, second);
        if (!thumbnailEntries.isEmpty())
            writeDirectory(thumbnailEntries, -1, 0);
        out.chop(cut);
        return out;
    }
};

QByteArray segment(char marker, const QByteArray& body) {
    QByteArray out("\xFF");
    out.append(marker);
    put16(out, false, quint32(body.size() + 2));
    return out + body;
}

QByteArray exifSegment(const Tiff& tiff, const QByteArray& header = QByteArray("Exif\0\0", 6)) {
    return segment('\xE1', header + tiff.bytes());
}

QByteArray jpeg(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    return bytes;
}

// The segments go in right after the start-of-image marker, where cameras put them.
QByteArray withSegments(const QByteArray& file, const QByteArray& segments) {
    return file.left(2) + segments + file.mid(2);
}

Tiff orientationTag(int value, bool intel = false) {
    Tiff t;
    t.intel = intel;
    t.entries = {Entry{0x0112, 3, 1, quint32(value)}};
    return t;
}

// Every block shows its colour at its centre, within what JPEG at quality 95 may change.
bool sameBlocks(const QImage& got, const QImage& want, QString& why) {
    if (got.size() != want.size()) {
        why = QStringLiteral("size %1x%2, want %3x%4")
                  .arg(got.width())
                  .arg(got.height())
                  .arg(want.width())
                  .arg(want.height());
        return false;
    }
    for (int y = 8; y < want.height(); y += 16)
        for (int x = 8; x < want.width(); x += 16) {
            const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > 12 || qAbs(qGreen(a) - qGreen(b)) > 12 ||
                qAbs(qBlue(a) - qBlue(b)) > 12) {
                why =
                    QStringLiteral("block at %1,%2 is %3, want %4").arg(x).arg(y).arg(a, 6, 16).arg(b, 6, 16);
                return false;
            }
        }
    return true;
}

} // namespace

class TestExifOrientation : public QObject {
    Q_OBJECT

private slots:
    // The loader hands out the upright picture whenever the file's tag is sound, and the picture as stored
    // whenever it is missing or damaged. `upright` is what the camera saw; the file holds it as a camera
    // held as `expected` stores it, tagged with `segments`.
    void opensUpright_data() {
        QTest::addColumn<QByteArray>("segments");
        QTest::addColumn<int>("expected");
        for (int value = 1; value <= 8; ++value)
            for (bool intel : {false, true})
                QTest::addRow("%d, %s", value, intel ? "little-endian" : "big-endian")
                    << exifSegment(orientationTag(value, intel)) << value;

        Tiff among = orientationTag(8, true);
        among.entries.prepend(Entry{0x010F, 2, 4, 0x006D6143}); // Make: "Cam", held in the entry
        among.entries.append(Entry{0x011A, 5, 1, 200});         // XResolution, a RATIONAL elsewhere
        QTest::newRow("among other tags") << exifSegment(among) << 8;
        const QByteArray xmp = segment('\xE1', QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
        QTest::newRow("after an XMP segment") << xmp + exifSegment(orientationTag(6)) << 6;
        QTest::newRow("after a comment")
            << segment('\xFE', "made by a test") + exifSegment(orientationTag(6, true)) << 6;
        // Between segments the walk goes as the reader's libjpeg does: stray bytes and fill bytes are
        // skipped.
        QTest::newRow("after stray bytes") << QByteArray("\x12\x34", 2) + exifSegment(orientationTag(6)) << 6;
        QTest::newRow("after fill bytes")
            << QByteArray("\xFF\xFF", 2) + exifSegment(orientationTag(8, true)) << 8;

        // Read a window at a time: the segment comes after several windows' worth of others.
        QByteArray bulky;
        for (int i = 0; i < 6; ++i)
            bulky += segment('\xE2', QByteArray(60000, char('a' + i)));
        QTest::newRow("behind 360 KB of other segments") << bulky + exifSegment(orientationTag(6)) << 6;

        // The first EXIF segment is the picture's; a later one (an editor's leftover) is not.
        QTest::newRow("the first of two EXIF segments")
            << exifSegment(orientationTag(6)) + exifSegment(orientationTag(3, true)) << 6;
        Tiff untagged = orientationTag(6);
        untagged.entries = {Entry{0x010F, 2, 4, 0x43616D00}}; // Make only
        QTest::newRow("the first of two EXIF segments, with no orientation")
            << exifSegment(untagged) + exifSegment(orientationTag(8)) << 1;
        QTest::newRow("no EXIF segment") << QByteArray() << 1;
        for (int value : {0, 9, 0xFFFF})
            QTest::addRow("value %d", value) << exifSegment(orientationTag(value)) << 1;
        Tiff longType = orientationTag(6);
        longType.entries[0].type = 4;
        QTest::newRow("LONG, not SHORT") << exifSegment(longType) << 1;
        Tiff twoValues = orientationTag(6, true);
        twoValues.entries[0].count = 2;
        QTest::newRow("two values") << exifSegment(twoValues) << 1;
        Tiff mixedOrder = orientationTag(6);
        mixedOrder.order = "IM";
        QTest::newRow("byte order IM") << exifSegment(mixedOrder) << 1;
        Tiff magic = orientationTag(6);
        magic.magic = 43;
        QTest::newRow("not 42") << exifSegment(magic) << 1;
        Tiff far = orientationTag(6, true);
        far.directory = 4000;
        QTest::newRow("directory past the segment") << exifSegment(far) << 1;
        Tiff inside = orientationTag(6);
        inside.directory = 4;
        QTest::newRow("directory inside the header") << exifSegment(inside) << 1;
        Tiff cut = orientationTag(6);
        cut.entries.prepend(Entry{0x010F, 2, 4, 0x43616D00});
        cut.cut = 4 + 6; // the next-directory offset and half of the orientation entry
        QTest::newRow("entry cut by the segment's end") << exifSegment(cut) << 1;
        Tiff overcounted = orientationTag(6);
        overcounted.entries = {Entry{0x010F, 2, 4, 0x43616D00}};
        overcounted.declaredEntries = 5000;
        QTest::newRow("more entries than the segment holds") << exifSegment(overcounted) << 1;
        Tiff thumbnail = orientationTag(6);
        thumbnail.entries = {Entry{0x010F, 2, 4, 0x43616D00}};
        thumbnail.thumbnailEntries = {Entry{0x0112, 3, 1, 6}};
        QTest::newRow("only in the thumbnail's directory") << exifSegment(thumbnail) << 1;
        QTest::newRow("no Exif header") << exifSegment(orientationTag(6), QByteArray("Exif\0X", 6)) << 1;
        QTest::newRow("APP2, not APP1")
            << segment('\xE2', QByteArray("Exif\0\0", 6) + orientationTag(6).bytes()) << 1;
    }
    void opensUpright() {
        QFETCH(QByteArray, segments);
        QFETCH(int, expected);
        const QImage upright = blocks();
        const QByteArray file = withSegments(jpeg(storedAs(upright, expected)), segments);

        QCOMPARE(exifOrientation(file), expected);
        const QImage opened = pictile::pictures::decodePicture(pictile::pictures::PictureKind::Jpeg, file);
        QCOMPARE(opened.format(), QImage::Format_RGB32);
        QString why;
        QVERIFY2(sameBlocks(opened, upright, why), qPrintable(why));
    }

    // The turns themselves, pixel for pixel, on sizes that leave partial tiles on every edge and an odd
    // middle row; a copy that shares the pixels keeps its own.
    // `corner` is where the stored picture's first pixel belongs, in the words of the EXIF standard (for 6:
    // "the 0th row is the visual right-hand side, the 0th column the visual top"): 0 top left, 1 top right,
    // 2 bottom right, 3 bottom left.
    void turnsExactly_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("corner");
        const int corners[] = {0, 1, 2, 3, 0, 1, 2, 3};
        for (int value = 1; value <= 8; ++value)
            QTest::addRow("%d", value) << value << QSize(131, 69) << corners[value - 1];
        QTest::newRow("6, one row") << 6 << QSize(1, 70) << 1;
        QTest::newRow("8, one column") << 8 << QSize(70, 1) << 3;
        QTest::newRow("3, one pixel") << 3 << QSize(1, 1) << 0;
        QTest::newRow("out of range") << 9 << QSize(5, 3) << 0;
    }
    void turnsExactly() {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(int, corner);
        const QImage upright = numbered(size.width(), size.height());
        const QImage stored = orientation <= 8 ? storedAs(upright, orientation) : upright;
        const QImage kept = stored.copy();
        const QImage turned = orientUpright(stored, orientation);
        QCOMPARE(turned, upright);
        const int right = turned.width() - 1, bottom = turned.height() - 1;
        const QPoint at[] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
        QCOMPARE(turned.pixel(at[corner]), stored.pixel(0, 0));
        QCOMPARE(stored, kept);
    }

    // The walker on every prefix of a tagged file, each in a block of exactly its size, so that
    // AddressSanitizer sees any read past it.
    void walkerStaysInsideTheFile() {
        const QByteArray exif = exifSegment(orientationTag(6, true));
        const QByteArray file = withSegments(jpeg(blocks(1, 1)), exif);
        for (qsizetype n = 0; n <= file.size(); ++n) {
            const auto block = std::make_unique<char[]>(size_t(std::max<qsizetype>(n, 1)));
            std::copy(file.constData(), file.constData() + n, block.get());
            // The segment's length counts the bytes after the entry as well; the tag is read only once the
            // whole segment is in the file.
            const int want = n >= 2 + exif.size() ? 6 : 1;
            QCOMPARE(exifOrientation(QByteArray::fromRawData(block.get(), n)), want);
        }
    }
};

QTEST_GUILESS_MAIN(TestExifOrientation)
#include "tst_exiforientation.moc"
