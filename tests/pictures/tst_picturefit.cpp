// Fitting a picture to a bound: the size, the area reduction, and the loader's fitted JPEG and bitmap paths.
#include "JpegFixture.h"
#include "pictures/ExifOrientation.h"
#include "pictures/PictureFit.h"
#include "pictures/PictureLoader.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using pictile::pictures::AreaReduction;
using pictile::pictures::fittedSize;
using pictile::pictures::jpegDecodeScale;
using pictile::pictures::JpegSampling;
using pictile::pictures::loadPicture;
using pictile::pictures::reducePicture;

namespace {

// Peak signal-to-noise ratio of b against a over the three colour channels, in dB.
double psnr(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(p[x]) - qRed(q[x]), dg = qGreen(p[x]) - qGreen(q[x]),
                      db = qBlue(p[x]) - qBlue(q[x]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The same over a part of both pictures.
double psnr(const QImage& a, const QImage& b, const QRect& part) {
    return psnr(a.copy(part), b.copy(part));
}

// The first of the fitted lines (of `target`) that the last partial block of a side of `side` pixels
// reaches, in blocks of `block` pixels (8 x the sampling factor of the first component, which covers the
// blocks of every component); `target` when the side is whole blocks.
int firstPaddedLine(int side, int target, int block) {
    if (side % block == 0)
        return target;
    return int(qint64(side / block * block) * target / side);
}

// A photo's worth of detail at every scale: smooth shading, fine stripes near the limit of what a reduced
// picture can hold, sharp edges and grain. Nearest-neighbour sampling aliases the stripes and keeps the
// grain; averaging smooths both away, as a proper reduction does.
QImage detailedPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 27) - 16;
            const double stripes = 60 * std::sin(x * 0.9 + y * 0.35);
            const int edge = ((x / 97) + (y / 61)) % 2 ? 50 : -50;
            const int r = int(120 + 80.0 * x / width + stripes) + grain;
            const int g = int(110 + 90.0 * y / height) + edge + grain;
            const int b = int(128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.017) - stripes / 2) + grain;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

// Value noise: a hashed lattice, smoothly interpolated. Three octaves of it, a little grain and light that
// changes across the picture give the detail a photo has, down to neighbouring pixels that differ by tens of
// levels, and columns (or rows) of a strip a few pixels across that differ as a whole.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ h >> 15;
}

double valueNoise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = std::uint32_t(fx), iy = std::uint32_t(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const auto at = [seed](std::uint32_t i, std::uint32_t j) { return hash(i, j, seed) / 4294967296.0; };
    const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

QImage photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double broad = valueNoise(x / 70.0, y / 70.0, 1);
            const double fine = valueNoise(x / 7.0, y / 7.0, 2);
            const double finest = valueNoise(x / 1.7, y / 1.7, 4);
            const double grain = hash(std::uint32_t(x), std::uint32_t(y), 3) % 17 - 8.0;
            const double r = 20 + 110 * broad + 40 * fine + 100.0 * x / width + grain;
            const double g = 30 + 80 * fine + 40 * broad + 100 * finest + grain;
            const double b = 190 - 130 * broad + 60.0 * y / height + grain;
            line[x] = qRgb(int(std::clamp(r, 0.0, 255.0)), int(std::clamp(g, 0.0, 255.0)),
                           int(std::clamp(b, 0.0, 255.0)));
        }
    }
    return image;
}

// `picture` as a JPEG of quality 90 written by libjpeg, its first component sampled `luma` times the others'
// both ways (2: 4:2:0, 1: 4:4:4). libjpeg fills out the last blocks by repeating the last pixel; with
// `blackPadding` they are filled with black instead, as other encoders (or a crop that never decoded the
// picture) leave them.
QByteArray photoJpeg(const QImage& picture, int luma, bool blackPadding) {
    pictile::testing::JpegOptions options;
    options.lumaH = options.lumaV = luma;
    options.blackPadding = blackPadding;
    return pictile::testing::jpegFixture(picture, options);
}

// The largest difference in any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])),
                                std::abs(qGreen(p[x]) - qGreen(q[x])), std::abs(qBlue(p[x]) - qBlue(q[x]))});
    }
    return largest;
}

// Black text on white, drawn without fonts: lines of letters, each a random 5 x 7 pattern of 2 x 2 dots
// with a dot's space between letters and a letter's height between lines, the way small print looks.
QImage blackText(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    std::uint32_t seed = 777;
    for (int top = 4; top + 14 <= height; top += 22)
        for (int left = 4; left + 10 <= width; left += 12) {
            seed = seed * 1664525u + 1013904223u;
            if (seed >> 29 == 0)
                continue; // a space
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column) {
                    seed = seed * 1664525u + 1013904223u;
                    if (seed >> 31)
                        for (int y = 0; y < 2; ++y)
                            for (int x = 0; x < 2; ++x)
                                image.setPixel(left + column * 2 + x, top + row * 2 + y, qRgb(0, 0, 0));
                }
        }
    return image;
}

// Upright stripes 5 pixels wide in turn red, green, blue and yellow.
QImage colourStripes(int width, int height) {
    static const QRgb colours[4] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220),
                                    qRgb(240, 220, 20)};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = colours[x / 5 % 4];
    }
    return image;
}

QImage uniform(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class TestPictureFit : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString save(const QImage& image, const QString& name, int quality = 95) {
        const QString path = dir.filePath(name);
        return image.save(path, nullptr, quality) ? path : QString();
    }

private slots:
    void fittedSizes_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("fits") << QSize(800, 600) << QSize(1880, 960) << QSize(800, 600);
        QTest::newRow("exactly the bound") << QSize(1880, 960) << QSize(1880, 960) << QSize(1880, 960);
        QTest::newRow("no bound") << QSize(6000, 4000) << QSize() << QSize(6000, 4000);
        QTest::newRow("height decides") << QSize(6000, 4000) << QSize(1880, 960) << QSize(1440, 960);
        QTest::newRow("width decides") << QSize(6000, 4000) << QSize(1000, 960) << QSize(1000, 667);
        QTest::newRow("portrait") << QSize(4000, 6000) << QSize(1880, 960) << QSize(640, 960);
        QTest::newRow("one side too large") << QSize(2000, 100) << QSize(1880, 960) << QSize(1880, 94);
        QTest::newRow("panorama keeps a pixel") << QSize(30000, 2) << QSize(1280, 960) << QSize(1280, 1);
        QTest::newRow("tall strip keeps a pixel") << QSize(2, 30000) << QSize(1280, 960) << QSize(1, 960);
        QTest::newRow("no screen at all") << QSize(640, 480) << QSize(0, 0) << QSize(1, 1);
        QTest::newRow("largest allowed") << QSize(32767, 8192) << QSize(1880, 960) << QSize(1880, 470);
    }
    void fittedSizes() {
        QFETCH(QSize, picture);
        QFETCH(QSize, bound);
        QFETCH(QSize, fitted);
        QCOMPARE(fittedSize(picture, bound), fitted);
    }

    // The scale a JPEG is decoded at to be fitted: the smallest of 1/8, 2/8, 4/8 and 8/8 whose sides cover
    // the fitted size, 8/8 when a partial last block reaches more than a 64th of the fitted lines.
    void decodeScales_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("fitted");
        QTest::addColumn<int>("luma"); // sampling factor of the first component both ways
        QTest::addColumn<int>("scale");
        QTest::newRow("exactly 2/8") << QSize(6000, 4000) << QSize(1500, 1000) << 2 << 2;
        QTest::newRow("1/8") << QSize(12000, 9000) << QSize(1333, 1000) << 2 << 1;
        QTest::newRow("4/8 where 3/8 covers") << QSize(4032, 3024) << QSize(1333, 1000) << 2 << 4;
        QTest::newRow("8/8 where 5/8 covers") << QSize(1600, 1600) << QSize(1000, 1000) << 2 << 8;
        QTest::newRow("8/8 where 7/8 covers") << QSize(1024, 800) << QSize(896, 700) << 1 << 8;
        QTest::newRow("a pixel short of 2/8") << QSize(5999, 3999) << QSize(1500, 1000) << 2 << 4;
        QTest::newRow("the width decides") << QSize(832, 16) << QSize(640, 12) << 1 << 8;
        // Partial last blocks of a photo reach its last fitted lines only: decoded scaled.
        QTest::newRow("4000 x 3000, chroma 4 rows of a block")
            << QSize(4000, 3000) << QSize(1333, 1000) << 2 << 4;
        QTest::newRow("4000 x 2252, 6 lines of 1000") << QSize(4000, 2252) << QSize(1776, 1000) << 2 << 4;
        QTest::newRow("8160 x 6120") << QSize(8160, 6120) << QSize(1333, 1000) << 2 << 2;
        QTest::newRow("4:4:4, a 64th of the lines") << QSize(6001, 203) << QSize(1880, 64) << 1 << 4;
        QTest::newRow("a panorama's last block in one column of 500")
            << QSize(32761, 64) << QSize(500, 1) << 1 << 1;
        // Reaching further: full size.
        QTest::newRow("4:2:0, 4 lines of 64") << QSize(6001, 203) << QSize(1880, 64) << 2 << 8;
        QTest::newRow("the only column") << QSize(34, 4794) << QSize(1, 141) << 1 << 8;
        QTest::newRow("a picture within one block") << QSize(3001, 1) << QSize(1880, 1) << 2 << 8;
        QTest::newRow("5 lines high") << QSize(20001, 57) << QSize(1880, 5) << 2 << 8;
    }
    void decodeScales() {
        QFETCH(QSize, picture);
        QFETCH(QSize, fitted);
        QFETCH(int, luma);
        QFETCH(int, scale);
        const JpegSampling sampling[3] = {{luma, luma}, {1, 1}, {1, 1}};
        QCOMPARE(jpegDecodeScale(picture, fitted, sampling), scale);
        // A greyscale file of the same size has blocks of 8 pixels.
        if (luma == 1)
            QCOMPARE(jpegDecodeScale(picture, fitted, std::span(sampling, 1)), scale);
    }

    // Each reduced pixel is the mean of the source area it covers, parts of pixels counted by their part.
    void areaAverages() {
        // 3 -> 2 across: the middle pixel is split between both.
        QImage row(3, 1, QImage::Format_RGB32);
        row.setPixel(0, 0, qRgb(0, 30, 255));
        row.setPixel(1, 0, qRgb(90, 30, 255));
        row.setPixel(2, 0, qRgb(180, 30, 255));
        const QImage two = reducePicture(row, QSize(2, 1));
        QCOMPARE(two.pixel(0, 0), qRgb(30, 30, 255));  // (0 + 90 / 2) / 1.5
        QCOMPARE(two.pixel(1, 0), qRgb(150, 30, 255)); // (90 / 2 + 180) / 1.5
        // 2 x 4 -> 1 x 1, and -> 1 x 3 down (each target row takes 4/3 source rows).
        QImage block(2, 4, QImage::Format_RGB32);
        const int values[4][2] = {{0, 30}, {60, 90}, {120, 150}, {180, 210}};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2; ++x)
                block.setPixel(x, y, qRgb(values[y][x], 0, 0));
        QCOMPARE(qRed(reducePicture(block, QSize(1, 1)).pixel(0, 0)), 105);
        const QImage three = reducePicture(block, QSize(1, 3));
        // Rows 0..4/3: means 15, 75 weighted 1 and 1/3 -> 30; 4/3..8/3: 75 x 2/3, 135 x 2/3 -> 105; last 180.
        QCOMPARE(qRed(three.pixel(0, 0)), 30);
        QCOMPARE(qRed(three.pixel(0, 1)), 105);
        QCOMPARE(qRed(three.pixel(0, 2)), 180);
        // A mean between two values goes to the nearer: 3 -> 1 across, means of 10 2/3, 10 1/3 and 200 2/3.
        QImage third(3, 1, QImage::Format_RGB32);
        third.setPixel(0, 0, qRgb(10, 10, 200));
        third.setPixel(1, 0, qRgb(11, 10, 201));
        third.setPixel(2, 0, qRgb(11, 11, 201));
        QCOMPARE(reducePicture(third, QSize(1, 1)).pixel(0, 0), qRgb(11, 10, 201));
        // The same down, where the rows' sums are divided: 3 rows -> 1.
        QCOMPARE(reducePicture(third.transformed(QTransform(0, 1, 1, 0, 0, 0)), QSize(1, 1)).pixel(0, 0),
                 qRgb(11, 10, 201));
        // Flat colour stays exactly that colour, whatever the ratio; the same size is the picture itself.
        const QImage flat = uniform(1001, 777, qRgb(13, 200, 77));
        QCOMPARE(reducePicture(flat, QSize(333, 101)), uniform(333, 101, qRgb(13, 200, 77)));
        QCOMPARE(reducePicture(flat, flat.size()).constBits(), flat.constBits());
    }

    // Rows at a scale: each scaled pixel stands for the part of the picture it covers, the last in each
    // direction for less than the others.
    void scaledRowsWeighed() {
        // 11 pixels at 1/8: 2 scaled pixels, the first for 8 of them, the second for 3. To 1 x 1: the mean
        // (8 x 10 + 3 x 120) / 11 = 40, where equal weights would give 65.
        QImage row(2, 1, QImage::Format_RGB32);
        row.setPixel(0, 0, qRgb(10, 0, 0));
        row.setPixel(1, 0, qRgb(120, 0, 0));
        QImage one(1, 1, QImage::Format_RGB32);
        AreaReduction reduction;
        QVERIFY(reduction.start(QSize(11, 1), 1, 8, QSize(1, 1), one.bits(), one.bytesPerLine()));
        reduction.addRow(reinterpret_cast<const quint32*>(row.constScanLine(0)));
        QCOMPARE(qRed(one.pixel(0, 0)), 40);
        // 13 x 13 at 3/8: 5 x 5 scaled pixels of 8/3 each, the last of 7/3; to 2 x 2 each target pixel takes
        // 6.5: 2 and 7/16 scaled pixels. Down, the rows as across: the last row and column weigh 7/8 of one.
        QCOMPARE(AreaReduction::scaledSize(QSize(13, 13), 3, 8), QSize(5, 5));
        QImage scaled(5, 5, QImage::Format_RGB32);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                scaled.setPixel(x, y, qRgb(x == 4 ? 200 : 0, y == 4 ? 160 : 0, 50));
        QImage two(2, 2, QImage::Format_RGB32);
        QVERIFY(reduction.start(QSize(13, 13), 3, 8, QSize(2, 2), two.bits(), two.bytesPerLine()));
        for (int y = 0; y < 5; ++y)
            reduction.addRow(reinterpret_cast<const quint32*>(scaled.constScanLine(y)));
        // The right column's 200 over 7/3 of the right half's 6.5 pixels: 71.8; the left half has none of it.
        QCOMPARE(two.pixel(0, 0), qRgb(0, 0, 50));
        QCOMPARE(two.pixel(1, 0), qRgb(72, 0, 50));
        QCOMPARE(two.pixel(0, 1), qRgb(0, 57, 50));
        QCOMPARE(two.pixel(1, 1), qRgb(72, 57, 50));
    }

    // A reduction in two bands, each by its own reduction (as a JPEG decoded in two parts on two threads
    // reduces its rows): the first writes the target rows above `split`, the second the rest from the source
    // rows they are made of; together the picture that one reduction of every row gives, bit for bit.
    void reducesInTwoBands_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("scale"); // of 8
        QTest::addColumn<QSize>("target");
        QTest::addColumn<bool>("baseline");
        // Each case on the processor's fastest path and on the baseline one, as scaledRowsMatchTheirAreas.
        for (const bool baseline : {false, true}) {
            const char* path = baseline ? "baseline" : "fastest";
            QTest::addRow("the same size down, %s", path) << QSize(40, 64) << 2 << QSize(10, 16) << baseline;
            QTest::addRow("3/8 to an uneven height, %s", path)
                << QSize(403, 302) << 3 << QSize(133, 100) << baseline;
            QTest::addRow("1/8, partial last block, %s", path)
                << QSize(97, 203) << 1 << QSize(11, 17) << baseline;
            QTest::addRow("full size to a third, %s", path)
                << QSize(61, 91) << 8 << QSize(20, 30) << baseline;
            QTest::addRow("full size, one row less, %s", path)
                << QSize(30, 40) << 8 << QSize(29, 39) << baseline;
        }
    }

    void reducesInTwoBands() {
        QFETCH(QSize, picture);
        QFETCH(int, scale);
        QFETCH(QSize, target);
        QFETCH(bool, baseline);
        const QSize scaledSize = AreaReduction::scaledSize(picture, scale, 8);
        QImage scaled(scaledSize, QImage::Format_RGB32);
        for (int y = 0; y < scaled.height(); ++y)
            for (int x = 0; x < scaled.width(); ++x)
                scaled.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (x * y) & 0xFF, (y * 53) & 0xFF));
        const auto row = [&scaled](int y) {
            return reinterpret_cast<const quint32*>(scaled.constScanLine(y));
        };
        QImage whole(target, QImage::Format_RGB32);
        AreaReduction::useBaselineOnly(baseline);
        const auto restore = qScopeGuard([] { AreaReduction::useBaselineOnly(false); });
        AreaReduction one;
        QVERIFY(one.start(picture, scale, 8, target, whole.bits(), whole.bytesPerLine()));
        for (int y = 0; y < scaled.height(); ++y)
            one.addRow(row(y));
        for (int split = 1; split < target.height(); ++split) {
            QImage banded(target, QImage::Format_RGB32);
            banded.fill(Qt::magenta);
            AreaReduction upper, lower;
            QVERIFY(upper.start(picture, scale, 8, target, banded.bits(), banded.bytesPerLine()));
            QVERIFY(lower.start(picture, scale, 8, target, banded.bits(), banded.bytesPerLine()));
            upper.endAtRow(split);
            lower.startAtRow(split);
            const auto [from, to] = lower.sourceRowsOf(split);
            QVERIFY(from < to && to <= scaled.height());
            // The upper band needs the source rows up to those of its last row, and no more.
            for (int y = 0; y < upper.sourceRowsOf(split - 1).second; ++y)
                upper.addRow(row(y));
            for (int y = from; y < scaled.height(); ++y)
                lower.addRow(row(y));
            QVERIFY2(banded == whole, qPrintable(QStringLiteral("split before target row %1").arg(split)));
        }
    }

    // Against the definition, pixel by pixel: each target pixel's mean over the area it covers, every scaled
    // pixel's rectangle clipped to the picture and intersected with it, in floating point.
    // Each case on the processor's fastest path and on the baseline one (the same where it has no other).
    void scaledRowsMatchTheirAreas_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("scale"); // of 8
        QTest::addColumn<QSize>("target");
        QTest::addColumn<bool>("baseline");
        for (const bool baseline : {false, true}) {
            const char* path = baseline ? "baseline" : "fastest";
            QTest::addRow("1/8, both sides partial, %s", path)
                << QSize(203, 97) << 1 << QSize(20, 9) << baseline;
            QTest::addRow("3/8, a scaled pixel as large as a target's, %s", path)
                << QSize(61, 45) << 3 << QSize(22, 16) << baseline;
            QTest::addRow("5/8, odd everything, %s", path) << QSize(77, 53) << 5 << QSize(31, 29) << baseline;
            QTest::addRow("8/8, to a strip, %s", path) << QSize(101, 7) << 8 << QSize(13, 1) << baseline;
            QTest::addRow("3/8, three columns to one, %s", path)
                << QSize(3, 150) << 3 << QSize(1, 11) << baseline;
            // Rows wider than the sixteen bytes a step, and weights past 16 bits (3/8 to 12287 rows: a
            // source row is 8 x 12287 units, with no divisor in common with the 3 x 32767 of the extent),
            // which the baseline path gathers without vectors.
            QTest::addRow("4/8, a photo's proportions, %s", path)
                << QSize(403, 301) << 4 << QSize(135, 100) << baseline;
            QTest::addRow("3/8, weights past 16 bits, %s", path)
                << QSize(5, 32767) << 3 << QSize(1, 12287) << baseline;
            // A target pixel's sum past 2^31 (903 x 12003 units, 255 a channel): across in doubles, not in
            // 32-bit integers as every row above on the fastest path.
            QTest::addRow("3/8, sums past 31 bits, %s", path)
                << QSize(301, 4001) << 3 << QSize(101, 1499) << baseline;
        }
    }
    void scaledRowsMatchTheirAreas() {
        QFETCH(QSize, picture);
        QFETCH(int, scale);
        QFETCH(QSize, target);
        QFETCH(bool, baseline);
        const QSize size = AreaReduction::scaledSize(picture, scale, 8);
        const QImage scaled = detailedPicture(size.width(), size.height());
        QImage reduced(target, QImage::Format_RGB32);
        AreaReduction reduction;
        AreaReduction::useBaselineOnly(baseline);
        const bool started =
            reduction.start(picture, scale, 8, target, reduced.bits(), reduced.bytesPerLine());
        AreaReduction::useBaselineOnly(false);
        QVERIFY(started);
        for (int y = 0; y < size.height(); ++y)
            reduction.addRow(reinterpret_cast<const quint32*>(scaled.constScanLine(y)));
        // In the picture's pixels: scaled pixel i spans [8i / scale, 8(i + 1) / scale), target pixel j spans
        // [j side / target, (j + 1) side / target).
        const auto overlap = [scale](int i, int j, int side, int count) {
            const double a = std::max(8.0 * i / scale, double(j) * side / count);
            const double b = std::min({8.0 * (i + 1) / scale, double(j + 1) * side / count, double(side)});
            return std::max(0.0, b - a);
        };
        for (int ty = 0; ty < target.height(); ++ty)
            for (int tx = 0; tx < target.width(); ++tx) {
                double sum[3] = {0, 0, 0};
                // Only the scaled pixels that can meet the target pixel, one more each side.
                const auto span = [scale](int j, int side, int count, int limit) {
                    const int from = std::max(0, int(std::floor(double(j) * side / count * scale / 8)) - 1);
                    const int to =
                        std::min(limit, int(std::ceil(double(j + 1) * side / count * scale / 8)) + 1);
                    return std::pair(from, to);
                };
                const auto [fromY, toY] = span(ty, picture.height(), target.height(), size.height());
                const auto [fromX, toX] = span(tx, picture.width(), target.width(), size.width());
                for (int y = fromY; y < toY; ++y)
                    for (int x = fromX; x < toX; ++x) {
                        const double w = overlap(x, tx, picture.width(), target.width()) *
                                         overlap(y, ty, picture.height(), target.height());
                        const QRgb p = scaled.pixel(x, y);
                        sum[0] += w * qRed(p);
                        sum[1] += w * qGreen(p);
                        sum[2] += w * qBlue(p);
                    }
                const double area =
                    double(picture.width()) / target.width() * picture.height() / target.height();
                const QRgb got = reduced.pixel(tx, ty);
                const int channels[3] = {qRed(got), qGreen(got), qBlue(got)};
                for (int c = 0; c < 3; ++c)
                    QVERIFY2(std::abs(channels[c] - sum[c] / area) <= 0.5 + 1e-6,
                             qPrintable(QStringLiteral("(%1, %2) channel %3: %4 against %5")
                                            .arg(tx)
                                            .arg(ty)
                                            .arg(c)
                                            .arg(channels[c])
                                            .arg(sum[c] / area)));
            }
    }

    // A fitted JPEG of any shape, from one pixel wide to one pixel high, against the exact area average of
    // its full-size decode, all to one bound: as close as a normal photo comes. Every target needs a reduced
    // decode. The last block in a direction whose side is no multiple of the blocks' covers part of the
    // picture and part padding: weighed as a whole scaled pixel, or with the padding blended in by the
    // scaled decode, it coloured the edges of thin pictures, and whole pictures one or a few pixels across.
    void fitsEveryShape_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<int>("luma"); // sampling, 2: 4:2:0, 1: 4:4:4
        QTest::addColumn<bool>("blackPadding");
        const QSize screen(1880, 960);
        QTest::newRow("1 x N") << QSize(1, 4001) << screen << 2 << false;
        QTest::newRow("N x 1") << QSize(3001, 1) << screen << 2 << false;
        QTest::newRow("3 x 32767") << QSize(3, 32767) << screen << 2 << false;
        QTest::newRow("3 x 32767 to one pixel") << QSize(3, 32767) << QSize(1, 1) << 2 << false;
        QTest::newRow("9 x 4001") << QSize(9, 4001) << screen << 2 << false;
        QTest::newRow("17 x 3000") << QSize(17, 3000) << screen << 2 << false;
        QTest::newRow("20001 x 57") << QSize(20001, 57) << screen << 2 << false;
        QTest::newRow("panorama 4:2:0") << QSize(6001, 203) << screen << 2 << false;
        QTest::newRow("panorama 4:4:4") << QSize(6001, 203) << screen << 1 << false;
        // A block of padding a pixel wide within a long panorama's last fitted column, a 65th of it: decoded
        // at 1/8, and the padding moves that column by 4 at most.
        QTest::newRow("panorama at 1/8, its last block partial")
            << QSize(32761, 64) << QSize(500, 960) << 1 << false;
        QTest::newRow("panorama at 1/8, padded with black")
            << QSize(32761, 64) << QSize(500, 960) << 1 << true;
        // Two columns of 34 in a block of padding: in every fitted pixel, a 17th of it.
        QTest::newRow("strip padded with black, 4:4:4") << QSize(34, 4794) << QSize(1880, 141) << 1 << true;
        // Fitted to 640 x 12 from whole blocks: the height is covered at 6/8, the width only at 7/8; a scale
        // chosen by one side would stretch the other.
        QTest::newRow("strip, the width needing the larger scale")
            << QSize(832, 16) << QSize(640, 480) << 1 << false;
        QTest::newRow("normal photo") << QSize(2400, 1600) << QSize(640, 480) << 2 << false;
        QTest::newRow("photo, sides no multiple of 16") << QSize(2399, 1597) << QSize(640, 480) << 2 << false;
        QTest::newRow("photo padded with black") << QSize(2399, 1597) << QSize(640, 480) << 2 << true;
        QTest::newRow("9 x 4001 padded with black") << QSize(9, 4001) << screen << 2 << true;
        QTest::newRow("panorama 4:4:4 padded with black") << QSize(6001, 203) << screen << 1 << true;
    }
    void fitsEveryShape() {
        // The rows whose last fitted lines are stated apart: padded with black, and decoded scaled since
        // the full-size decode is kept for pictures whose padding reaches more than a 64th of their lines.
        static const QStringList edgeApart = {QStringLiteral("photo padded with black"),
                                              QStringLiteral("panorama 4:4:4 padded with black")};
        QFETCH(QSize, size);
        QFETCH(QSize, bound);
        QFETCH(int, luma);
        QFETCH(bool, blackPadding);
        const QString path = dir.filePath(QStringLiteral("shape.jpg"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(photoJpeg(photo(size.width(), size.height()), luma, blackPadding));
        out.close();
        const QImage full = loadPicture(path);
        QCOMPARE(full.size(), size);
        const QSize target = fittedSize(size, bound);
        QVERIFY(target != size);
        const QImage fitted = loadPicture(path, bound);
        QCOMPARE(fitted.size(), target);
        const QImage exact = reducePicture(full, target);
        // Padded with black and decoded scaled, the fitted lines that the last partial blocks reach are
        // stated apart: the rest keeps the bound of every shape.
        const JpegSampling sampling[3] = {{luma, luma}, {1, 1}, {1, 1}};
        const bool padded = edgeApart.contains(QTest::currentDataTag());
        if (padded)
            QVERIFY(blackPadding && jpegDecodeScale(size, target, sampling) < 8);
        const int block = 8 * luma;
        const int column = padded ? firstPaddedLine(size.width(), target.width(), block) : target.width();
        const int row = padded ? firstPaddedLine(size.height(), target.height(), block) : target.height();
        const QRect inside(0, 0, column, row);
        const double quality = psnr(exact, fitted, inside);
        const int largest = largestDifference(exact.copy(inside), fitted.copy(inside));
        qInfo("%d x %d -> %d x %d: %.1f dB, largest difference %d over %d x %d", size.width(), size.height(),
              target.width(), target.height(), quality, largest, inside.width(), inside.height());
        QVERIFY2(quality >= 35.0 && largest <= 16,
                 qPrintable(QStringLiteral("%1 dB, largest difference %2").arg(quality).arg(largest)));
        if (column < target.width() || row < target.height()) {
            double edge = 99;
            if (column < target.width())
                edge = std::min(
                    edge, psnr(exact, fitted, QRect(column, 0, target.width() - column, target.height())));
            if (row < target.height())
                edge =
                    std::min(edge, psnr(exact, fitted, QRect(0, row, target.width(), target.height() - row)));
            qInfo("the last %d columns, %d rows: %.1f dB", target.width() - column, target.height() - row,
                  edge);
            // The scaled inverse transform blends the block's black samples into the pixels it makes of
            // the block's real ones: a panorama's last fitted row (3 real rows and 5 black in its last
            // block, 4/8) comes out 19.7 dB from its exact average, a photo's last lines (4:2:0, one black
            // chroma sample of 8 down, 7 luma columns across, 4/8) 28.1 dB. A file that real encoders do
            // not write; a picture whose blocks reach further into its fitted size is decoded at full size.
            QVERIFY2(edge >= 18.0, qPrintable(QString::number(edge)));
        }
    }

    // The sizes phones write, photos as cjpeg writes them (quality 90, 4:2:0, the last blocks padded by
    // repeating the edge),
    // fitted as the game fits them to a 1880 x 1000 screen: as exact against the area average of the full
    // decode as a photo comes, and as exact at the last row and column as over the whole. Each is made
    // smaller, to keep the test fast, with the same partial last blocks (its sides the same modulo 16) and a
    // bound as much smaller, so that it is decoded at the same scale.
    void fitsPhoneSizes_data() {
        QTest::addColumn<QSize>("phone");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("bound");
        const auto row = [](int w, int h, int k) {
            QTest::addRow("%d x %d", w, h)
                << QSize(w, h) << QSize(w % 16 + w / 16 / k * 16, h % 16 + h / 16 / k * 16)
                << QSize(int(std::lround(1880.0 / k)), int(std::lround(1000.0 / k)));
        };
        row(4000, 3000, 4);
        row(4080, 3060, 4);
        row(4000, 2252, 2);
        row(5999, 3999, 5);
        row(8160, 6120, 7);
        row(12000, 9000, 10);
        row(4032, 3024, 4);
        row(5472, 3648, 4);
        row(6000, 4000, 5);
    }
    void fitsPhoneSizes() {
        QFETCH(QSize, phone);
        QFETCH(QSize, size);
        QFETCH(QSize, bound);
        const JpegSampling sampling[3] = {{2, 2}, {1, 1}, {1, 1}};
        const QSize target = fittedSize(size, bound);
        const int scale = jpegDecodeScale(size, target, sampling);
        QCOMPARE(scale, jpegDecodeScale(phone, fittedSize(phone, QSize(1880, 1000)), sampling));
        QVERIFY(scale < 8);
        const QString path = dir.filePath(QStringLiteral("phone.jpg"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        pictile::testing::JpegOptions options;
        options.lumaH = options.lumaV = 2;
        out.write(
            pictile::testing::jpegBytes(pictile::testing::photoRows(size.width(), size.height()), options));
        out.close();
        const QImage fitted = loadPicture(path, bound);
        QCOMPARE(fitted.size(), target);
        const QImage exact = reducePicture(loadPicture(path), target);
        const double whole = psnr(exact, fitted);
        const double lastRow = psnr(exact, fitted, QRect(0, target.height() - 1, target.width(), 1));
        const double lastColumn = psnr(exact, fitted, QRect(target.width() - 1, 0, 1, target.height()));
        qInfo("%d x %d -> %d x %d at %d/8: %.1f dB, last row %.1f dB, last column %.1f dB", size.width(),
              size.height(), target.width(), target.height(), scale, whole, lastRow, lastColumn);
        QVERIFY2(whole >= 37.0, qPrintable(QString::number(whole)));
        // A single line's figure scatters by a dB or so over its few hundred pixels.
        QVERIFY2(std::min(lastRow, lastColumn) >= std::max(37.0, whole - 2.0),
                 qPrintable(QStringLiteral("%1, %2").arg(lastRow).arg(lastColumn)));
    }

    // Fine detail, where the scaled inverse transforms ring (they are sharper filters than an average):
    // black text and 5-pixel colour stripes, fitted at ratios that 5/8 and 7/8 would cover, come from a
    // full-size decode, exact; at 4/8 where 3/8 would cover, closer to the exact average than 3/8 came.
    void fineDetail_data() {
        QTest::addColumn<bool>("text");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<int>("scale");
        QTest::addColumn<double>("least"); // dB
        QTest::newRow("text where 5/8 covers") << true << QSize(1600, 1200) << QSize(940, 705) << 8 << 99.0;
        QTest::newRow("stripes where 7/8 covers")
            << false << QSize(1000, 800) << QSize(860, 688) << 8 << 99.0;
        // Measured: 49.7 and 28.5 dB.
        QTest::newRow("text where 3/8 covers") << true << QSize(2400, 1800) << QSize(850, 638) << 4 << 45.0;
        QTest::newRow("stripes where 3/8 covers")
            << false << QSize(2400, 1800) << QSize(850, 638) << 4 << 27.0;
    }
    void fineDetail() {
        QFETCH(bool, text);
        QFETCH(QSize, size);
        QFETCH(QSize, bound);
        QFETCH(int, scale);
        QFETCH(double, least);
        const QSize target = fittedSize(size, bound);
        const JpegSampling sampling[3] = {{2, 2}, {1, 1}, {1, 1}};
        QCOMPARE(jpegDecodeScale(size, target, sampling), scale);
        const QString path = dir.filePath(QStringLiteral("detail.jpg"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const QImage picture =
            text ? blackText(size.width(), size.height()) : colourStripes(size.width(), size.height());
        out.write(photoJpeg(picture, 2, false));
        out.close();
        const QImage fitted = loadPicture(path, bound);
        QCOMPARE(fitted.size(), target);
        const QImage exact = reducePicture(loadPicture(path), target);
        const double quality = psnr(exact, fitted);
        qInfo("%d x %d -> %d x %d at %d/8: %.1f dB, largest difference %d", size.width(), size.height(),
              target.width(), target.height(), scale, quality, largestDifference(exact, fitted));
        QVERIFY2(quality >= least, qPrintable(QString::number(quality)));
    }

    // The loader's fitted paths: the size is fittedSize of the upright picture; a picture that fits comes
    // out exactly as without a bound.
    void loadsFitted_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("bound");
        QTest::newRow("JPEG, 1/4 scale") << "a.jpg" << QSize(3000, 2000) << QSize(700, 500);
        QTest::newRow("JPEG, 8/8 where 7/8 covers") << "b.jpg" << QSize(1000, 800) << QSize(900, 800);
        QTest::newRow("JPEG, 1/8 scale, odd sizes") << "c.jpg" << QSize(4001, 2999) << QSize(300, 300);
        QTest::newRow("JPEG panorama") << "p.jpg" << QSize(8000, 16) << QSize(1280, 960);
        // Fitted to 1280 x 90: at 7/8 the height covers it (90 rows) but not the width (1273 columns).
        QTest::newRow("JPEG strip, only 8/8 covers both sides")
            << "t.jpg" << QSize(1454, 102) << QSize(1280, 960);
        QTest::newRow("JPEG that fits") << "d.jpg" << QSize(640, 480) << QSize(640, 480);
        QTest::newRow("bitmap") << "e.bmp" << QSize(1500, 1000) << QSize(700, 700);
        QTest::newRow("bitmap panorama") << "f.bmp" << QSize(30000, 2) << QSize(1280, 960);
        QTest::newRow("bitmap that fits") << "g.bmp" << QSize(300, 200) << QSize(1280, 960);
    }
    void loadsFitted() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QSize, bound);
        const QString path = save(detailedPicture(size.width(), size.height()), name);
        QVERIFY(!path.isEmpty());
        const QImage fitted = loadPicture(path, bound);
        QCOMPARE(fitted.size(), fittedSize(size, bound));
        QCOMPARE(fitted.format(), QImage::Format_RGB32);
        if (fitted.size() == size)
            QCOMPARE(fitted, loadPicture(path));
    }

    // A photo stored turned or mirrored is fitted upright: the bound applies to the picture as it is shown,
    // so for the orientations that store it on its side (5 to 8) the bound is turned before decoding.
    void storedPhotoIsFittedUpright_data() {
        QTest::addColumn<int>("orientation");
        // What turns the upright picture into the one stored for each orientation (the inverse of the turn
        // that shows it upright).
        QTest::addColumn<QTransform>("stored");
        QTest::newRow("1: upright") << 1 << QTransform();
        QTest::newRow("2: mirrored") << 2 << QTransform::fromScale(-1, 1);
        QTest::newRow("3: half turn") << 3 << QTransform().rotate(180);
        QTest::newRow("4: mirrored upside down") << 4 << QTransform::fromScale(1, -1);
        QTest::newRow("5: on its side, transposed") << 5 << QTransform(0, 1, 1, 0, 0, 0);
        QTest::newRow("6: on its side, to turn clockwise") << 6 << QTransform().rotate(-90);
        QTest::newRow("7: on its side, transversed") << 7 << QTransform(0, -1, -1, 0, 0, 0);
        QTest::newRow("8: on its side, to turn anticlockwise") << 8 << QTransform().rotate(90);
    }
    void storedPhotoIsFittedUpright() {
        QFETCH(int, orientation);
        QFETCH(QTransform, stored);
        QImage upright = detailedPicture(600, 900);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 200; ++x)
                upright.setPixel(x, y, qRgb(0, 0, 255)); // top-left corner marked
        const QImage picture = upright.transformed(stored);
        QCOMPARE(pictile::pictures::orientUpright(picture, orientation), upright);
        QByteArray file;
        QBuffer buffer(&file);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "JPEG", 95));
        // One EXIF entry, big-endian: the orientation.
        QByteArray exif("\xFF\xE1\x00\x22"
                        "Exif\0\0MM\x00\x2A\x00\x00\x00\x08\x00\x01"
                        "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00",
                        36);
        exif[29] = char(orientation);
        file.insert(2, exif);
        const QString path = dir.filePath(QStringLiteral("stored%1.jpg").arg(orientation));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        const QImage fitted = loadPicture(path, QSize(400, 300));
        QCOMPARE(fitted.size(), QSize(200, 300));
        QVERIFY(qBlue(fitted.pixel(10, 10)) > 200 && qRed(fitted.pixel(10, 10)) < 60);
        QVERIFY(qBlue(fitted.pixel(190, 290)) < 230 || qRed(fitted.pixel(190, 290)) > 60);
    }

    // What is refused without a bound is refused with one, with the same error.
    void refusalsStay_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        detailedPicture(2000, 1500).save(&buffer, "JPEG", 90);
        QTest::newRow("cut inside the image data") << jpeg.left(jpeg.size() / 2) << "cut.jpg";
        QTest::newRow("empty") << QByteArray() << "empty.jpg";
        QByteArray huge = jpeg;
        // The frame header's height set to 40000: past the limit, refused before pixel memory is taken.
        const qsizetype sof = huge.indexOf("\xFF\xC0");
        QVERIFY(sof > 0);
        huge[sof + 5] = char(40000 >> 8);
        huge[sof + 6] = char(40000 & 0xFF);
        QTest::newRow("past the pixel limit") << huge << "huge.jpg";
    }
    void refusalsStay() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        const QString path = dir.filePath(name);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        QString plain, fitted;
        try {
            loadPicture(path);
        } catch (const pictile::InvalidGraphic& e) {
            plain = QString::fromUtf8(e.what());
        }
        try {
            loadPicture(path, QSize(300, 200));
        } catch (const pictile::InvalidGraphic& e) {
            fitted = QString::fromUtf8(e.what());
        }
        QVERIFY(!plain.isEmpty());
        QCOMPARE(fitted, plain);
    }

    // The fitted picture against a reference reduced from the full-size decode with Qt's smooth scaling
    // (an area filter when reducing): it must come closer than nearest-neighbour sampling of the same
    // full-size picture can.
    void qualityAgainstAnAreaFilter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("bound");
        QTest::newRow("JPEG at 1/4, then reduced") << "q.jpg" << QSize(4000, 3000) << QSize(940, 705);
        QTest::newRow("JPEG at 4/8 where 3/8 covers, then reduced")
            << "r.jpg" << QSize(2400, 1600) << QSize(800, 800);
        QTest::newRow("bitmap") << "s.bmp" << QSize(2400, 1600) << QSize(700, 700);
    }
    void qualityAgainstAnAreaFilter() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QSize, bound);
        const QString path = save(detailedPicture(size.width(), size.height()), name);
        const QImage full = loadPicture(path);
        const QImage fitted = loadPicture(path, bound);
        const QSize target = fittedSize(size, bound);
        QCOMPARE(fitted.size(), target);
        const QImage reference = full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                     .convertToFormat(QImage::Format_RGB32);
        const QImage nearest = full.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                   .convertToFormat(QImage::Format_RGB32);
        const double ours = psnr(reference, fitted);
        const double sampled = psnr(reference, nearest);
        qInfo("%s: fitted %.1f dB, nearest neighbour %.1f dB", qPrintable(name), ours, sampled);
        QVERIFY2(ours >= 28.0, qPrintable(QString::number(ours)));
        QVERIFY2(sampled < 28.0, qPrintable(QString::number(sampled)));
    }

    // picture-probe --fit loads as the game does with the option on, and says so.
    void probeFits() {
        const QString path = save(detailedPicture(3000, 2000), QStringLiteral("probe.jpg"));
        const QString ppm = dir.filePath(QStringLiteral("out.ppm"));
        QProcess probe;
        probe.start(QStringLiteral(PICTURE_PROBE),
                    {QStringLiteral("--fit"), QStringLiteral("940x480"), path, ppm});
        QVERIFY(probe.waitForFinished());
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(probe.readAllStandardOutput(), QByteArray("ok 720x480\n"));
        QCOMPARE(QImage(ppm).convertToFormat(QImage::Format_RGB32), loadPicture(path, QSize(940, 480)));
        // Without --fit, as before; a malformed size is a wrong command line.
        probe.start(QStringLiteral(PICTURE_PROBE), {path});
        QVERIFY(probe.waitForFinished());
        QCOMPARE(probe.readAllStandardOutput(), QByteArray("ok 3000x2000\n"));
        for (const char* size :
             {"940", "0x480", "x480", "940x", "-5x4", "1e3x4", "940x480 ", " 940x480", "940 x480", "940x 480",
              "+940x480", "940x+480", "940x480\n", "940x480x2", "32768x480", "940x0",
              // Six digits on a side, though their value is a side: no more than five are a side.
              "000940x480", "940x000480"}) {
            probe.start(QStringLiteral(PICTURE_PROBE), {QStringLiteral("--fit"), QLatin1String(size), path});
            QVERIFY(probe.waitForFinished());
            QVERIFY2(probe.exitCode() == 2, size);
        }
    }
};

QTEST_GUILESS_MAIN(TestPictureFit)
#include "tst_picturefit.moc"
