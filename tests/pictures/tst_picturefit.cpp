// Fitting a picture to a bound: the size, the area reduction, and the loader's fitted JPEG and bitmap paths.
#include "pictures/ExifOrientation.h"
#include "pictures/PictureFit.h"
#include "pictures/PictureLoader.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <cmath>
#include <cstdint>

using pictile::pictures::AreaReduction;
using pictile::pictures::fittedSize;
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

    // The loader's fitted paths: the size is fittedSize of the upright picture; a picture that fits comes
    // out exactly as without a bound.
    void loadsFitted_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("bound");
        QTest::newRow("JPEG, 1/4 scale") << "a.jpg" << QSize(3000, 2000) << QSize(700, 500);
        QTest::newRow("JPEG, 7/8 scale") << "b.jpg" << QSize(1000, 800) << QSize(900, 800);
        QTest::newRow("JPEG, 1/8 scale, odd sizes") << "c.jpg" << QSize(4001, 2999) << QSize(300, 300);
        QTest::newRow("JPEG panorama") << "p.jpg" << QSize(8000, 16) << QSize(1280, 960);
        // Fitted to 1280 x 90: at 7/8 the height covers it (90 rows) but not the width (1273 columns).
        QTest::newRow("JPEG strip, only 8/8 covers both sides") << "t.jpg" << QSize(1454, 102) << QSize(1280, 960);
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
        QTest::newRow("JPEG at 3/8, then reduced") << "r.jpg" << QSize(2400, 1600) << QSize(800, 800);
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
              "+940x480", "940x+480", "940x480\n", "940x480x2", "32768x480", "940x0"}) {
            probe.start(QStringLiteral(PICTURE_PROBE), {QStringLiteral("--fit"), QLatin1String(size), path});
            QVERIFY(probe.waitForFinished());
            QVERIFY2(probe.exitCode() == 2, size);
        }
    }
};

QTEST_GUILESS_MAIN(TestPictureFit)
#include "tst_picturefit.moc"
