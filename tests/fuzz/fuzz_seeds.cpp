// fuzz-seeds SEEDS RESOURCES: writes the seeds of the fuzz targets, a folder of small files for each under
// SEEDS (SEEDS/fuzz_jpeg, SEEDS/fuzz_bmp, ...): every kind of file its reader takes, each a few hundred
// bytes to a few KiB, so that a run of seconds starts from the ground the reader covers and mutates from
// there. RESOURCES is the source tree's resources/ folder, whose built-in bitmap and click clip are seeds
// too. Everything is made here, from nothing: no picture, clip or settings file comes from elsewhere.

#include "BitmapFile.h"
#include "IconMetafile.h"
#include "JpegFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QtEndian>

#include <cstdio>

namespace {

using pictile::testing::JpegOptions;

QString seedsRoot;
int failures = 0;

void save(const char* target, const QString& name, const QByteArray& bytes) {
    const QString folder = seedsRoot + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz-seeds: cannot write %s\n", qPrintable(file.fileName()));
        ++failures;
    }
}

// The bytes of a literal, NULs included.
template <qsizetype N> QByteArray literal(const char (&s)[N]) {
    return QByteArray(s, N - 1);
}

void put16(QByteArray& b, qsizetype at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

// Smooth shading with a few sharp edges: something for every coefficient of a block to code.
QRgb shade(int x, int y) {
    const int edge = ((x / 5) + (y / 3)) % 2 ? 60 : 0;
    return qRgb((x * 23 + edge) & 0xFF, (y * 37) & 0xFF, (x * y * 5 + 90 - edge) & 0xFF);
}

// ---- JPEG ----

// The shading at quality 80, in RGB or (with the file greyscale) grey rows.
QByteArray jpeg(int width, int height, JpegOptions options) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, shade(x, y));
    options.quality = 80;
    return pictile::testing::jpegFixture(picture, options);
}

// The shading's inverse in CMYK rows, with a black channel of its own, at quality 80.
QByteArray cmykJpeg(int width, int height, JpegOptions options) {
    const auto row = [width](int y, unsigned char* at) {
        for (int x = 0; x < width; ++x, at += 4) {
            const QRgb p = shade(x, y);
            at[0] = uchar(255 - qRed(p));
            at[1] = uchar(255 - qGreen(p));
            at[2] = uchar(255 - qBlue(p));
            at[3] = uchar((x * 11) & 0x7F);
        }
    };
    options.quality = 80;
    return pictile::testing::jpegBytes({width, height, 4, JCS_CMYK, row}, options);
}

// An APP1 EXIF segment whose first directory holds the orientation, in either byte order, inserted after
// the start marker.
QByteArray withExif(QByteArray file, int orientation, bool bigEndian) {
    QByteArray tiff = bigEndian ? literal("MM\0\x2A\0\0\0\x08") : literal("II\x2A\0\x08\0\0\0");
    const auto u16 = [&](quint16 v) {
        tiff += bigEndian ? QByteArray(1, char(v >> 8)) + char(v & 0xFF)
                          : QByteArray(1, char(v & 0xFF)) + char(v >> 8);
    };
    const auto u32 = [&](quint32 v) {
        u16(bigEndian ? quint16(v >> 16) : quint16(v & 0xFFFF));
        u16(bigEndian ? quint16(v & 0xFFFF) : quint16(v >> 16));
    };
    u16(2);      // entries
    u16(0x010F); // Make, ASCII, 6 bytes at an offset
    u16(2);
    u32(6);
    u32(8 + 2 + 2 * 12 + 4);
    u16(0x0112); // Orientation, SHORT, 1, in place
    u16(3);
    u32(1);
    u16(quint16(orientation));
    u16(0);
    u32(0); // no next directory
    tiff += literal("Seed\0\0");
    const QByteArray body = literal("Exif\0\0") + tiff;
    QByteArray segment = literal("\xFF\xE1");
    segment += char((body.size() + 2) >> 8);
    segment += char((body.size() + 2) & 0xFF);
    file.insert(2, segment + body);
    return file;
}

void jpegSeeds() {
    const auto both = [](const QString& name, const QByteArray& file) { save("fuzz_jpeg", name, file); };
    JpegOptions k;
    both("baseline-420.jpg", jpeg(23, 17, k));
    k.lumaH = k.lumaV = 1;
    both("baseline-444.jpg", jpeg(16, 9, k));
    k = {};
    k.restartRows = 1;
    both("restarts.jpg", jpeg(40, 24, k));
    // Large enough to be decoded in two parts on two threads: 14 rows of MCUs in 4:2:0, 16 in grey, the
    // part starting after the eighth marker.
    both("restarts-two-parts-420.jpg", jpeg(128, 224, k));
    k.space = JCS_GRAYSCALE;
    both("restarts-two-parts-grey.jpg", jpeg(128, 128, k));
    k = {};
    k.progressive = true;
    both("progressive.jpg", jpeg(33, 21, k));
    k.arithmetic = true;
    both("progressive-arithmetic.jpg", jpeg(21, 13, k));
    k = {};
    k.arithmetic = true;
    k.restartRows = 1;
    both("arithmetic-restarts.jpg", jpeg(24, 20, k));
    k = {};
    k.space = JCS_GRAYSCALE;
    both("grey.jpg", jpeg(19, 11, k));
    k.progressive = true;
    both("grey-progressive.jpg", jpeg(19, 11, k));
    k = {};
    k.space = JCS_RGB;
    both("rgb.jpg", jpeg(12, 12, k));
    k = {};
    both("cmyk.jpg", cmykJpeg(14, 10, k));
    k.space = JCS_YCCK;
    both("ycck.jpg", cmykJpeg(14, 10, k));
    k.progressive = true;
    both("ycck-progressive.jpg", cmykJpeg(9, 9, k));

    // Turned by EXIF, in both byte orders: the upright read and the fitted path take these.
    const QByteArray plain = jpeg(30, 20, JpegOptions());
    JpegOptions progressive;
    progressive.progressive = true;
    const QByteArray layered = jpeg(20, 30, progressive);
    for (const int orientation : {3, 5, 6, 8}) {
        const QString n = QString::number(orientation);
        both(QStringLiteral("exif-%1-le.jpg").arg(n), withExif(plain, orientation, false));
        both(QStringLiteral("exif-%1-be-progressive.jpg").arg(n), withExif(layered, orientation, true));
    }

    // The EXIF walker only reads what comes before the first scan: the markers of such files, each
    // orientation in each byte order, and one with a second EXIF segment after the first.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const bool bigEndian : {false, true}) {
            const QByteArray file = withExif(plain, orientation, bigEndian);
            save("fuzz_exif", QStringLiteral("exif-%1-%2.jpg").arg(orientation).arg(bigEndian ? "be" : "le"),
                 file.left(file.indexOf("\xFF\xDA") + 2));
        }
    }
    const QByteArray twice = withExif(withExif(plain, 8, true), 6, false);
    save("fuzz_exif", QStringLiteral("exif-twice.jpg"), twice.left(twice.indexOf("\xFF\xDA") + 2));
}

// ---- BMP ----

// A bitmap file: the file header, an information header of headerSize bytes (12: the core header), then
// `table` (colour table or masks) and the pixels.
QByteArray bmp(int headerSize, int width, int height, int depth, quint32 compression, const QByteArray& table,
               const QByteArray& pixels, const QList<quint32>& headerMasks = {}) {
    pictile::testing::BitmapFile file;
    file.headerSize = quint32(headerSize);
    file.width = width;
    file.height = height;
    file.depth = quint32(depth);
    file.compression = compression;
    file.pixelsPerMetre = 2835;
    if (depth <= 8)
        file.coloursUsed = quint32(table.size() / 4);
    if (headerSize >= 108)
        file.colourSpaceType = 0x73524742; // 'sRGB'
    file.masks = headerMasks;
    file.table = table;
    file.pixels = pixels;
    return file.bytes();
}

QByteArray palette(int entries, int bytesEach = 4) {
    QByteArray table;
    for (int i = 0; i < entries; ++i) {
        const QRgb c = shade(i, i * 3);
        table += char(qBlue(c));
        table += char(qGreen(c));
        table += char(qRed(c));
        if (bytesEach == 4)
            table += '\0';
    }
    return table;
}

// Rows padded to 4 bytes, every byte a pattern (any index is inside a full colour table).
QByteArray rows(int width, int height, int depth) {
    const int stride = (width * depth + 31) / 32 * 4;
    QByteArray pixels(stride * height, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char((i * 37 + i / stride * 11) & 0xFF);
    return pixels;
}

QByteArray masks(std::initializer_list<quint32> values) {
    QByteArray bytes(qsizetype(values.size()) * 4, '\0');
    qsizetype at = 0;
    for (const quint32 v : values) {
        put32(bytes, at, v);
        at += 4;
    }
    return bytes;
}

void bmpSeeds() {
    const int w = 7, h = 5;
    save("fuzz_bmp", "1-bit.bmp", bmp(40, w, h, 1, 0, palette(2), rows(w, h, 1)));
    save("fuzz_bmp", "4-bit.bmp", bmp(40, w, h, 4, 0, palette(16), rows(w, h, 4)));
    save("fuzz_bmp", "8-bit.bmp", bmp(40, w, h, 8, 0, palette(256), rows(w, h, 8)));
    save("fuzz_bmp", "8-bit-core.bmp", bmp(12, w, h, 8, 0, palette(256, 3), rows(w, h, 8)));
    save("fuzz_bmp", "16-bit-555.bmp", bmp(40, w, h, 16, 0, {}, rows(w, h, 16)));
    save("fuzz_bmp", "16-bit-565.bmp", bmp(40, w, h, 16, 3, masks({0xF800, 0x07E0, 0x001F}), rows(w, h, 16)));
    save("fuzz_bmp", "24-bit.bmp", bmp(40, w, h, 24, 0, {}, rows(w, h, 24)));
    save("fuzz_bmp", "24-bit-top-down.bmp", bmp(40, w, -h, 24, 0, {}, rows(w, h, 24)));
    save("fuzz_bmp", "24-bit-core.bmp", bmp(12, w, h, 24, 0, {}, rows(w, h, 24)));
    save("fuzz_bmp", "24-bit-with-table.bmp", bmp(40, w, h, 24, 0, palette(4), rows(w, h, 24)));
    save("fuzz_bmp", "32-bit.bmp", bmp(40, w, h, 32, 0, {}, rows(w, h, 32)));
    save("fuzz_bmp", "32-bit-v5-bitfields.bmp",
         bmp(124, w, -h, 32, 3, {}, rows(w, h, 32), {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}));
    save("fuzz_bmp", "16-bit-v4-bitfields.bmp",
         bmp(108, w, h, 16, 3, {}, rows(w, h, 16), {0x7C00, 0x03E0, 0x001F, 0x8000}));
    // RLE8 and RLE4: runs, absolute runs, a move, line ends and the end of the bitmap.
    const QByteArray rle8 = literal("\x03\x01\x00\x04\x10\x20\x30\x40\x00\x00"
                                    "\x07\x05\x00\x00"
                                    "\x00\x02\x02\x01\x02\x09\x00\x00"
                                    "\x07\xFF\x00\x01");
    save("fuzz_bmp", "rle8.bmp", bmp(40, w, h, 8, 1, palette(256), rle8));
    const QByteArray rle4 = literal("\x07\x12\x00\x00"
                                    "\x00\x05\x34\x56\x70\x00\x00\x00"
                                    "\x00\x02\x01\x01\x04\xAB\x00\x00"
                                    "\x00\x01");
    save("fuzz_bmp", "rle4.bmp", bmp(40, w, h, 4, 2, palette(16), rle4));
}

// ---- icons and metafiles ----

void headerSeeds() {
    using namespace pictile::testing;
    save("fuzz_picture_headers", "bitmap.ico", iconFile({iconBitmap()}));
    save("fuzz_picture_headers", "png.ico", iconFile({literal("\x89PNG\r\n\x1a\n\0\0\0\rIHDR")}));
    save("fuzz_picture_headers", "standard.wmf", standardMetafile());
    save("fuzz_picture_headers", "placeable.wmf", placeableMetafile());
    QByteArray emf(88, '\0');
    put32(emf, 0, 1);
    put32(emf, 4, 96);
    put32(emf, 16, 100);
    put32(emf, 20, 100);
    put32(emf, 40, 0x464D4520);
    put32(emf, 44, 0x10000);
    put32(emf, 48, 116);
    put32(emf, 52, 2);
    put32(emf, 60, 4);
    put32(emf, 64, 88);
    emf += literal("P\0i\0c\0\0\0");
    QByteArray eof(20, '\0');
    put32(eof, 0, 14);
    put32(eof, 4, 20);
    put32(eof, 16, 20);
    save("fuzz_picture_headers", "described.emf", emf + eof);
    // Names too: the same bytes are read as a path for its extension.
    save("fuzz_picture_headers", "path", QByteArray("/home/me/my.pics/12:30 beach.JPG"));
}

// ---- settings and clips ----

void iniSeeds() {
    // The target reads a section, a key and a value to write, then a section and key to look at, each ended
    // by a backslash and one more character, then the file.
    const QByteArray ask = "General\\ Sound\\ 1\\ General\\ Difficulty\\ ";
    save("fuzz_ini", "plain.ini", ask + "[General]\r\nSound=0\r\nVoice=1\r\nDifficulty=3\r\n");
    save("fuzz_ini", "odd.ini",
         ask + "; comment\n[general]\n  sound = \"0\" "
               "\r[General]\nSound=2\n[Other\nkey\n=v\nDifficulty=0x10\r\n");
    save("fuzz_ini", "new-section.ini",
         "Pictile\\ Fit\\  yes \\ General\\ Voice\\ [General]\r\nVoice=-7\r\n");
    QByteArray utf16 = literal("\xFF\xFE");
    for (const char c : QByteArray("[General]\r\nSound=1\r\n"))
        utf16 += QByteArray(1, c) + '\0';
    save("fuzz_ini", "utf16.ini", ask + utf16);
}

// A RIFF WAVE file: a format chunk of fmtSize bytes, chunks before the data, and the samples.
QByteArray wave(int channels, int rate, int bits, int fmtSize, const QByteArray& before, int frames) {
    QByteArray fmt(8 + fmtSize, '\0');
    fmt.replace(0, 4, "fmt ");
    put32(fmt, 4, quint32(fmtSize));
    put16(fmt, 8, 1);
    put16(fmt, 10, quint16(channels));
    put32(fmt, 12, quint32(rate));
    put32(fmt, 16, quint32(rate * channels * bits / 8));
    put16(fmt, 20, quint16(channels * bits / 8));
    put16(fmt, 22, quint16(bits));
    QByteArray samples(frames * channels * bits / 8, '\0');
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = char((i * 29) & 0xFF);
    QByteArray data = literal("data\0\0\0\0");
    put32(data, 4, quint32(samples.size()));
    QByteArray file = literal("RIFF\0\0\0\0WAVE") + fmt + before + data + samples;
    put32(file, 4, quint32(file.size() - 8));
    return file;
}

void waveSeeds() {
    save("fuzz_wave", "8-bit-mono.wav", wave(1, 8000, 8, 16, {}, 24));
    save("fuzz_wave", "16-bit-stereo.wav", wave(2, 44100, 16, 16, {}, 12));
    const QByteArray fact = literal("fact\x04\0\0\0\x0c\0\0\0");
    const QByteArray list = literal("LIST\x06\0\0\0INFOab");
    save("fuzz_wave", "fmt-18-fact-list.wav", wave(1, 22050, 16, 18, fact + list, 10));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "fuzz-seeds: cannot read %s\n", qPrintable(path));
        ++failures;
        return {};
    }
    return file.readAll();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz-seeds SEEDS RESOURCES\n");
        return 2;
    }
    seedsRoot = QFile::decodeName(argv[1]);
    const QString resources = QFile::decodeName(argv[2]);
    jpegSeeds();
    bmpSeeds();
    headerSeeds();
    iniSeeds();
    waveSeeds();
    save("fuzz_bmp", "builtin.bmp", readFile(resources + QStringLiteral("/builtin.bmp")));
    save("fuzz_wave", "click.wav", readFile(resources + QStringLiteral("/click.wav")));
    return failures == 0 ? 0 : 1;
}
