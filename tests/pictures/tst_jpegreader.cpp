#include "JpegFixture.h"
#include "PeakMemory.h"
#include "pictures/JpegReader.h"
#include "platform/Errors.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

using pictile::InvalidGraphic;
using pictile::pictures::readJpeg;

namespace {

const QString kConvert = QStringLiteral("/usr/bin/convert");

// A picture with smooth areas, edges and grain, so that every part of the decoder has work to do.
QImage samplePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t h = (std::uint32_t(x) * 0x9E3779B1u) ^ (std::uint32_t(y) * 0x85EBCA77u);
            const int grain = int((h ^ (h >> 15)) % 23) - 11;
            const int r = x * 255 / std::max(1, width - 1);
            const int g = (x / 7 + y / 5) % 2 ? 200 : 40;
            const int b = y * 255 / std::max(1, height - 1);
            row[x] = qRgb(std::clamp(r + grain, 0, 255), std::clamp(g + grain, 0, 255),
                          std::clamp(b - grain, 0, 255));
        }
    }
    return image;
}

// The reader's fixtures: libjpeg's 4:2:0 unless the test asks for more.
using Encoding = pictile::testing::JpegOptions;

Encoding progressiveEncoding() {
    Encoding e;
    e.progressive = true;
    return e;
}

QByteArray encode(const QImage& picture, const Encoding& e) {
    return pictile::testing::jpegFixture(picture, e);
}

// Four-channel pictures, C, M, Y, K bytes a pixel as they go into the file. `space` is JCS_CMYK or JCS_YCCK
// (which libjpeg writes from CMYK input); `adobe` says whether the Adobe marker is written.
QByteArray encodeCmyk(const QByteArray& samples, int width, int height, J_COLOR_SPACE space, bool adobe) {
    pictile::testing::JpegRows rows{width, height, 4, JCS_CMYK, [&](int y, unsigned char* row) {
                                        std::copy_n(samples.constData() + qsizetype(y) * width * 4, width * 4,
                                                    reinterpret_cast<char*>(row));
                                    }};
    Encoding e;
    e.space = space;
    e.adobeMarker = adobe;
    e.quality = 100;
    e.lumaH = e.lumaV = 1;
    return pictile::testing::jpegBytes(rows, e);
}

// A 16 x 16 picture of zero samples in any number of components, in colour spaces encodeCmyk and encode
// don't cover, at libjpeg's default quality.
QByteArray encodeBlank(int components, J_COLOR_SPACE space, bool progressive) {
    pictile::testing::JpegRows rows{16, 16, components, space, [components](int, unsigned char* row) {
                                        std::fill_n(row, 16 * components, 0);
                                    }};
    Encoding e;
    e.quality = 75;
    e.progressive = progressive;
    return pictile::testing::jpegBytes(rows, e);
}

// A progressive scan script of exactly `count` scans (at least 2): one DC scan for all three components,
// then single-component AC scans, one coefficient at a time, each split into successive-approximation
// steps as needed to reach the count.
std::vector<jpeg_scan_info> scanScript(int count) {
    std::vector<jpeg_scan_info> scans;
    scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
    constexpr int kPairs = 3 * 63;
    const int ac = count - 1;
    for (int pair = 0; pair < kPairs; ++pair) {
        const int steps = ac / kPairs + (pair < ac % kPairs ? 1 : 0);
        if (steps == 0)
            continue;
        const int component = pair / 63;
        const int k = 1 + pair % 63;
        scans.push_back({1, {component, 0, 0, 0}, k, k, 0, steps - 1});
        for (int bit = steps - 1; bit >= 1; --bit)
            scans.push_back({1, {component, 0, 0, 0}, k, k, bit, bit - 1});
    }
    return scans;
}

// Where a marker segment of the given type starts (its 0xFF), walking the header segments; -1 if none.
qsizetype findSegment(const QByteArray& jpeg, uchar marker) {
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar type = uchar(jpeg[at + 1]);
        if (type == marker)
            return at;
        if (type == 0xDA)
            return -1;
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    }
    return -1;
}

qsizetype findFrame(const QByteArray& jpeg) {
    for (uchar sof : {0xC0, 0xC1, 0xC2}) {
        const qsizetype at = findSegment(jpeg, sof);
        if (at >= 0)
            return at;
    }
    return -1;
}

// The file with the frame header claiming another size (the data stays as it was).
QByteArray withSize(QByteArray jpeg, quint16 width, quint16 height) {
    const qsizetype frame = findFrame(jpeg);
    Q_ASSERT(frame >= 0);
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

// Every scan of the file: its SOS segment and the entropy-coded data after it, up to the next marker.
QList<QByteArray> scansOf(const QByteArray& jpeg) {
    QList<QByteArray> scans;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar type = uchar(jpeg[at + 1]);
        if (type == 0xD9)
            break;
        qsizetype end = at + 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
        if (type == 0xDA) {
            while (end + 1 < jpeg.size()) {
                const uchar next = uchar(jpeg[end + 1]);
                if (uchar(jpeg[end]) == 0xFF && next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
                    break;
                ++end;
            }
            scans.append(jpeg.mid(at, end - at));
        }
        at = end;
    }
    return scans;
}

// The file up to its last scan, that scan `copies` times, and the end marker. The tables in force for the
// last scan stay in force for its copies.
QByteArray withLastScanRepeated(const QByteArray& jpeg, int copies) {
    const QList<QByteArray> scans = scansOf(jpeg);
    Q_ASSERT(!scans.isEmpty());
    const qsizetype last = jpeg.lastIndexOf(scans.last());
    return jpeg.left(last) + scans.last().repeated(copies) + QByteArray("\xFF\xD9", 2);
}

// Where the file's last scan starts.
qsizetype lastScanStart(const QByteArray& jpeg) {
    return jpeg.lastIndexOf(scansOf(jpeg).last());
}

// A colour 4:4:4 file of the picture with a scan script of our own.
QByteArray encodeScans(const QImage& picture, std::vector<jpeg_scan_info> scans) {
    Encoding e;
    e.lumaH = e.lumaV = 1;
    e.scans = std::move(scans);
    return encode(picture, e);
}

// P5 (grey) and P6 (colour) with 8-bit samples, as djpeg and ImageMagick write them.
QImage parsePnm(const QByteArray& bytes) {
    static const QRegularExpression header(QStringLiteral("^(P[56])\\s+(\\d+)\\s+(\\d+)\\s+255\\s"));
    const QRegularExpressionMatch m = header.match(QString::fromLatin1(bytes.left(64)));
    if (!m.hasMatch())
        return {};
    const bool grey = m.captured(1) == QLatin1String("P5");
    const int width = m.captured(2).toInt();
    const int height = m.captured(3).toInt();
    const qsizetype start = m.capturedLength(0);
    const int channels = grey ? 1 : 3;
    if (bytes.size() < start + qsizetype(width) * height * channels)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + start);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, p += channels)
            row[x] = grey ? qRgb(p[0], p[0], p[0]) : qRgb(p[0], p[1], p[2]);
    }
    return image;
}

// The same file decoded by djpeg, or failing that by ImageMagick: both use the system libjpeg with its
// default settings, as the reader does, so their pixels must be ours exactly. Null when neither is there.
QImage referenceDecode(const QByteArray& jpeg, const QString& folder) {
    const QString in = folder + QStringLiteral("/reference.jpg");
    const QString out = folder + QStringLiteral("/reference.pnm");
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
        return {};
    file.close();
    QFile::remove(out);
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    QProcess process;
    if (!djpeg.isEmpty())
        process.start(djpeg, {QStringLiteral("-outfile"), out, in});
    else if (QFile::exists(kConvert))
        process.start(kConvert, {in, QStringLiteral("ppm:") + out});
    else
        return {};
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QFile result(out);
    return result.open(QIODevice::ReadOnly) ? parsePnm(result.readAll()) : QImage();
}

bool fourthBytesOpaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[x * 4 + 3] != 0xFF)
                return false;
    }
    return true;
}

// The first pixel where two pictures differ, for the failure message.
QString firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("at %1,%2: %3 and %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'));
    return {};
}

// Largest difference of any channel between two pictures of one size.
int maxChannelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

QString invalidReason(const QByteArray& jpeg) {
    try {
        readJpeg(jpeg);
    } catch (const InvalidGraphic& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(decoded)");
}

// Comment segments of `bytes` bytes in all (none, or at least 4), each at most the largest a length allows.
QByteArray comments(qint64 bytes) {
    QByteArray out;
    while (bytes > 0) {
        qint64 n = std::min<qint64>(bytes, 4 + 65533);
        if (bytes - n > 0 && bytes - n < 4)
            n -= 4;
        const qint64 length = n - 2;
        out += QByteArray("\xFF\xFE", 2) + char(length >> 8) + char(length & 0xFF) + QByteArray(n - 4, 'c');
        bytes -= n;
    }
    return out;
}

// `jpeg` with `filler` right after its start marker.
QByteArray withAfterStart(const QByteArray& jpeg, const QByteArray& filler) {
    return jpeg.left(2) + filler + jpeg.mid(2);
}

// A reader of `file` that counts what it is asked for and what it gives.
struct CountingReader {
    const QByteArray& file;
    qint64 bytes = 0;
    int reads = 0;
    pictile::pictures::ReadAt reader() {
        return [this](qint64 at, char* into, qint64 length) -> qint64 {
            const qint64 got = std::clamp<qint64>(file.size() - at, 0, length);
            std::copy_n(file.constData() + std::min<qint64>(at, file.size()), got, into);
            bytes += got;
            ++reads;
            return got;
        };
    }
};

} // namespace

Q_DECLARE_METATYPE(Encoding)

class TestJpegReader : public QObject {
    Q_OBJECT

private slots:
    void decodesAsLibjpegDoes_data();
    void decodesAsLibjpegDoes();
    void cmyk_data();
    void cmyk();
    void cmykFromImageMagick();
    void refusesBrokenFiles_data();
    void refusesBrokenFiles();
    void opensWithoutEndMarker_data();
    void opensWithoutEndMarker();
    void sizeLimits_data();
    void sizeLimits();
    void oversizedHeaderTakesNoMemory();
    void decoderMemoryLimit_data();
    void decoderMemoryLimit();
    void scanLimit_data();
    void scanLimit();
    void scanWorkBound_data();
    void scanWorkBound();
    void toleratesRepairableDamage_data();
    void toleratesRepairableDamage();
    void copiesShareAndDetach_data();
    void copiesShareAndDetach();
    void largePicturesGetHugePages();
    void readFailureIsThrownOn_data();
    void readFailureIsThrownOn();
    void fileShorterThanItsSize();
    void markersAtTheWindowsEdge();
    void largeSegmentsSkippedUnread_data();
    void largeSegmentsSkippedUnread();

private:
    QTemporaryDir dir_;
};

void TestJpegReader::decodesAsLibjpegDoes_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Encoding>("encoding");

    Encoding e;
    QTest::newRow("4:2:0, whole blocks") << QSize(64, 48) << e;
    QTest::newRow("4:2:0, partial blocks") << QSize(37, 23) << e;
    QTest::newRow("one pixel") << QSize(1, 1) << e;
    e.lumaH = 2, e.lumaV = 1;
    QTest::newRow("4:2:2") << QSize(45, 31) << e;
    e.lumaH = 1, e.lumaV = 2;
    QTest::newRow("4:4:0") << QSize(45, 31) << e;
    e.lumaH = 4, e.lumaV = 1;
    QTest::newRow("4:1:1") << QSize(70, 20) << e;
    e.lumaH = 1, e.lumaV = 1;
    QTest::newRow("4:4:4") << QSize(50, 40) << e;
    Encoding restart;
    restart.restartRows = 1;
    QTest::newRow("restart markers") << QSize(90, 70) << restart;
    Encoding progressive;
    progressive.progressive = true;
    QTest::newRow("progressive") << QSize(101, 67) << progressive;
    Encoding grey;
    grey.space = JCS_GRAYSCALE;
    grey.lumaH = grey.lumaV = 1;
    QTest::newRow("greyscale") << QSize(33, 21) << grey;
    grey.progressive = true;
    QTest::newRow("greyscale, progressive") << QSize(33, 21) << grey;
    Encoding rgb;
    rgb.space = JCS_RGB;
    rgb.lumaH = rgb.lumaV = 1;
    QTest::newRow("RGB components") << QSize(40, 30) << rgb;
    // Past 2 MiB of pixels the reader takes huge-page memory: the other allocation path.
    QTest::newRow("large, huge-page memory") << QSize(1500, 1000) << Encoding();
    // Read a window at a time, by the decoder and by the walk over the scans ahead of it.
    QTest::newRow("progressive, many times the reading windows")
        << QSize(1500, 1000) << progressiveEncoding();
    QTest::newRow("wide") << QSize(4000, 3) << Encoding();
    QTest::newRow("tall") << QSize(3, 4000) << Encoding();
}

void TestJpegReader::decodesAsLibjpegDoes() {
    QFETCH(QSize, size);
    QFETCH(Encoding, encoding);
    const QByteArray jpeg = encode(samplePicture(size.width(), size.height()), encoding);
    const QImage reference = referenceDecode(jpeg, dir_.path());
    if (reference.isNull())
        QSKIP("neither djpeg (libjpeg-turbo-progs) nor /usr/bin/convert can decode the reference");

    const QImage image = readJpeg(jpeg);
    QCOMPARE(image.format(), QImage::Format_RGB32);
    QCOMPARE(image.size(), size);
    QVERIFY2(image == reference, qPrintable(firstDifference(image, reference)));
    // RGB32 wants 0xff in the unused byte; painting code may rely on it.
    QVERIFY(fourthBytesOpaque(image));
}

void TestJpegReader::cmyk_data() {
    QTest::addColumn<int>("space");
    QTest::addColumn<bool>("adobe");
    QTest::addColumn<bool>("invertedInFile");

    QTest::newRow("CMYK, no Adobe marker: plain inks") << int(JCS_CMYK) << false << false;
    QTest::newRow("CMYK, Adobe marker: inverted inks") << int(JCS_CMYK) << true << true;
    QTest::newRow("YCCK, Adobe marker: inverted inks") << int(JCS_YCCK) << true << true;
}

// Flat patches of known inks, each comfortably larger than a block, checked at their centres.
void TestJpegReader::cmyk() {
    QFETCH(int, space);
    QFETCH(bool, adobe);
    QFETCH(bool, invertedInFile);

    struct Patch {
        int c, m, y, k;
        QRgb expected;
    };
    const QList<Patch> patches = {
        {0, 0, 0, 0, qRgb(255, 255, 255)},      {255, 255, 255, 255, qRgb(0, 0, 0)},
        {0, 255, 255, 0, qRgb(255, 0, 0)},      {255, 0, 255, 0, qRgb(0, 255, 0)},
        {255, 255, 0, 0, qRgb(0, 0, 255)},      {0, 0, 0, 128, qRgb(127, 127, 127)},
        {64, 128, 192, 32, qRgb(167, 111, 55)}, {200, 30, 100, 100, qRgb(33, 137, 94)},
    };
    constexpr int kPatch = 32;
    const int width = kPatch * int(patches.size());
    const int height = kPatch;
    QByteArray samples(qsizetype(width) * height * 4, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Patch& p = patches[x / kPatch];
            const int inks[4] = {p.c, p.m, p.y, p.k};
            for (int i = 0; i < 4; ++i)
                samples[(qsizetype(y) * width + x) * 4 + i] = char(invertedInFile ? 255 - inks[i] : inks[i]);
        }
    const QImage image = readJpeg(encodeCmyk(samples, width, height, J_COLOR_SPACE(space), adobe));
    QCOMPARE(image.format(), QImage::Format_RGB32);
    QCOMPARE(image.size(), QSize(width, height));
    QVERIFY(fourthBytesOpaque(image));
    for (int i = 0; i < patches.size(); ++i) {
        const QRgb got = image.pixel(i * kPatch + kPatch / 2, kPatch / 2);
        const QRgb want = patches[i].expected;
        const int worst = std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                    std::abs(qBlue(got) - qBlue(want))});
        // Quality 100 keeps flat patches within a step or two; the YCCK round trip adds one or two more.
        QVERIFY2(worst <= 4, qPrintable(QStringLiteral("patch %1: %2, expected %3")
                                            .arg(i)
                                            .arg(got, 8, 16, QLatin1Char('0'))
                                            .arg(want, 8, 16, QLatin1Char('0'))));
    }
}

// ImageMagick writes CMYK as Photoshop does (Adobe marker, inverted inks) and reads it back with the same
// arithmetic, so its own decode is the reference.
void TestJpegReader::cmykFromImageMagick() {
    if (!QFile::exists(kConvert))
        QSKIP("ImageMagick is not installed");
    const QString source = dir_.filePath(QStringLiteral("im-source.ppm"));
    const QString cmyk = dir_.filePath(QStringLiteral("im-cmyk.jpg"));
    const QString back = dir_.filePath(QStringLiteral("im-back.ppm"));
    QVERIFY(samplePicture(96, 64).save(source));
    QCOMPARE(QProcess::execute(kConvert, {source, QStringLiteral("-colorspace"), QStringLiteral("CMYK"),
                                          QStringLiteral("-quality"), QStringLiteral("95"), cmyk}),
             0);
    QCOMPARE(QProcess::execute(kConvert, {cmyk, QStringLiteral("-colorspace"), QStringLiteral("sRGB"),
                                          QStringLiteral("ppm:") + back}),
             0);
    QFile cmykFile(cmyk);
    QVERIFY(cmykFile.open(QIODevice::ReadOnly));
    const QByteArray jpeg = cmykFile.readAll();
    QVERIFY2(jpeg.contains("Adobe"),
             "ImageMagick no longer writes the Adobe marker: the row tests nothing new");
    QFile backFile(back);
    QVERIFY(backFile.open(QIODevice::ReadOnly));
    const QImage reference = parsePnm(backFile.readAll());
    QVERIFY(!reference.isNull());

    const QImage image = readJpeg(jpeg);
    QCOMPARE(image.size(), reference.size());
    QVERIFY2(maxChannelDifference(image, reference) <= 1, qPrintable(firstDifference(image, reference)));
}

// Each row names the reason it must be refused for (a fragment of libjpeg's message or ours), so that a row
// cannot pass by failing for something else.
void TestJpegReader::refusesBrokenFiles_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");

    const QByteArray good = encode(samplePicture(64, 48), Encoding());
    const QByteArray progressive = encode(samplePicture(64, 48), progressiveEncoding());
    const qsizetype firstScan = good.indexOf("\xFF\xDA");
    QVERIFY(firstScan > 0);

    QTest::newRow("empty") << QByteArray() << QStringLiteral("Empty input");
    QTest::newRow("start marker only") << QByteArray("\xFF\xD8", 2) << QStringLiteral("Premature end");
    QTest::newRow("a bitmap") << QByteArray("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0", 14) + QByteArray(44, '\0')
                              << QStringLiteral("Not a JPEG");
    QTest::newRow("text") << QByteArray("This is not a picture at all, just some words.")
                          << QStringLiteral("Not a JPEG");
    QTest::newRow("cut in the headers") << good.left(firstScan - 20) << QStringLiteral("Premature end");
    QTest::newRow("cut after the scan header")
        << good.left(firstScan + 14) << QStringLiteral("Premature end");
    QTest::newRow("cut in the middle of the data")
        << good.left(good.size() / 2) << QStringLiteral("Premature end");
    // The decoder has every row; only reading on to the end marker finds the file cut short.
    QTest::newRow("cut in a segment after the last scan")
        << good.left(good.size() - 2) + QByteArray("\xFF\xFE\x00\x10"
                                                   "abc",
                                                   7)
        << QStringLiteral("Premature end");
    QTest::newRow("progressive, cut between scans")
        << progressive.left(progressive.indexOf("\xFF\xDA", progressive.indexOf("\xFF\xDA") + 2))
        << QStringLiteral("Premature end");
    QTest::newRow("progressive, cut in a scan")
        << progressive.left(progressive.size() * 3 / 4) << QStringLiteral("Premature end");
    // Without the end marker, a file is whole only when its last scan is: these lack whole scans.
    QTest::newRow("progressive, cut before its last scan")
        << progressive.left(lastScanStart(progressive)) << QStringLiteral("Premature end");
    const QByteArray perComponent = encodeScans(
        samplePicture(64, 48), {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}});
    QTest::newRow("one scan a component, cut before the last scan")
        << perComponent.left(lastScanStart(perComponent)) << QStringLiteral("Premature end");
    Encoding restarts;
    restarts.restartRows = 1;
    const QByteArray restarted = encode(samplePicture(64, 48), restarts);
    qsizetype lastRestart = restarted.size() - 2;
    while (lastRestart > 0 &&
           !(uchar(restarted[lastRestart]) == 0xFF && (uchar(restarted[lastRestart + 1]) & 0xF8) == 0xD0))
        --lastRestart;
    QVERIFY(lastRestart > 0);
    QTest::newRow("restart markers, cut before a restart marker")
        << restarted.left(lastRestart) << QStringLiteral("Premature end");
    QTest::newRow("restart markers, cut after a restart marker")
        << restarted.left(lastRestart + 2) << QStringLiteral("Premature end");

    // A refinement scan sent twice refines bits that are already there: libjpeg only warns, and a file
    // made of such scans would have the decoder redo the picture again and again.
    const QByteArray refined = encodeScans(samplePicture(64, 48), {{3, {0, 1, 2}, 0, 0, 0, 0},
                                                                   {1, {0}, 1, 63, 0, 1},
                                                                   {1, {1}, 1, 63, 0, 0},
                                                                   {1, {2}, 1, 63, 0, 0},
                                                                   {1, {0}, 1, 63, 1, 0}});
    // libjpeg takes a frame whose components share one id, each scan selector naming the first of them;
    // the reader's own walk over the scan headers must not count the others as well.
    QByteArray sharedId = progressive;
    const qsizetype frame = findFrame(sharedId);
    for (int c = 0; c < 3; ++c)
        sharedId[frame + 10 + 3 * c] = 1;
    for (qsizetype at = sharedId.indexOf("\xFF\xDA"); at >= 0; at = sharedId.indexOf("\xFF\xDA", at + 2))
        for (int i = 0; i < uchar(sharedId[at + 4]); ++i)
            sharedId[at + 5 + 2 * i] = 1;
    QTest::newRow("components sharing one id") << sharedId << QStringLiteral("Inconsistent progression");
    QTest::newRow("a refinement scan sent twice")
        << withLastScanRepeated(refined, 2) << QStringLiteral("Inconsistent progression");

    // 12-bit samples: the frame header's precision byte says 12.
    QByteArray twelve = good;
    twelve[findFrame(twelve) + 4] = 12;
    QTest::newRow("12-bit precision") << twelve << QStringLiteral("precision");

    QByteArray noSize = good;
    qToBigEndian(quint16(0), noSize.data() + findFrame(noSize) + 5);
    QTest::newRow("zero height") << noSize << QStringLiteral("Empty JPEG image");

    // Two components make no colour space the reader knows.
    QTest::newRow("two components") << encodeBlank(2, JCS_UNKNOWN, false) << QStringLiteral("colour space");

    QByteArray badTable = good;
    const qsizetype dht = findSegment(badTable, 0xC4);
    QVERIFY(dht > 0);
    badTable[dht + 5] = char(0xFF); // the first code-length count: more codes than there can be
    QTest::newRow("impossible Huffman table") << badTable << QStringLiteral("Huffman table");
}

void TestJpegReader::refusesBrokenFiles() {
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    const QString got = invalidReason(file);
    QVERIFY2(got.contains(reason, Qt::CaseInsensitive), qPrintable(got));
}

void TestJpegReader::opensWithoutEndMarker_data() {
    QTest::addColumn<QByteArray>("whole");

    const QImage picture = samplePicture(64, 48);
    QTest::newRow("baseline") << encode(picture, Encoding());
    QTest::newRow("progressive") << encode(picture, progressiveEncoding());
    Encoding restarts;
    restarts.restartRows = 1;
    QTest::newRow("restart markers") << encode(picture, restarts);
    Encoding grey;
    grey.space = JCS_GRAYSCALE;
    grey.lumaH = grey.lumaV = 1;
    grey.progressive = true;
    QTest::newRow("greyscale, progressive") << encode(picture, grey);
    QTest::newRow("one scan a component")
        << encodeScans(picture, {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}});
}

// Cameras and some tools write files whose image data is whole but which lack the end marker.
void TestJpegReader::opensWithoutEndMarker() {
    QFETCH(QByteArray, whole);
    QVERIFY(whole.endsWith("\xFF\xD9"));
    const QByteArray cut = whole.left(whole.size() - 2);
    QImage image;
    try {
        image = readJpeg(cut);
    } catch (const InvalidGraphic& e) {
        QFAIL(e.what());
    }
    QCOMPARE(image, readJpeg(whole));
}

void TestJpegReader::sizeLimits_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("refusedBySize");

    QTest::newRow("65500 x 65500") << 65500 << 65500 << true;
    QTest::newRow("32768 wide") << 32768 << 16 << true;
    QTest::newRow("32768 tall") << 16 << 32768 << true;
    QTest::newRow("16385 x 16384, past 256 megapixels") << 16385 << 16384 << true;
    QTest::newRow("32767 wide") << 32767 << 16 << false;
    QTest::newRow("16384 x 16384, 256 megapixels exactly") << 16384 << 16384 << false;
}

// The frame header of a small file made to claim another size, and the end marker cut off: past the limits
// it is refused for its size; within them it passes that check and fails only when its data runs out. (With
// the end marker in place libjpeg would fill the missing rows with grey and deliver a picture.)
void TestJpegReader::sizeLimits() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, refusedBySize);
    const QByteArray small = encode(samplePicture(32, 32), Encoding());
    const QByteArray jpeg = withSize(small.left(small.size() - 2), quint16(width), quint16(height));
    const QString reason = invalidReason(jpeg);
    QCOMPARE(reason.contains(QLatin1String("larger than 32767 pixels on a side or 256 megapixels")),
             refusedBySize);
    if (!refusedBySize)
        QVERIFY2(reason.contains(QLatin1String("Premature end")), qPrintable(reason));
}

// 65500 x 65500 would be 16 GiB of pixels. The refusal comes from the header alone: the process's peak memory
// does not move.
void TestJpegReader::oversizedHeaderTakesNoMemory() {
    const QByteArray jpeg = withSize(encode(samplePicture(32, 32), Encoding()), 65500, 65500);
    const qint64 before = peakResidentKiB();
    if (before < 0)
        QSKIP("no /proc/self/status");
    QVERIFY_THROWS_EXCEPTION(InvalidGraphic, readJpeg(jpeg));
    QVERIFY2(peakResidentKiB() - before < 1024,
             qPrintable(QStringLiteral("peak grew by %1 KiB").arg(peakResidentKiB() - before)));
}

void TestJpegReader::decoderMemoryLimit_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // A progressive file holds every coefficient until its last scan, 2 bytes a sample: four components at
    // full resolution at 256 megapixels need 2 GiB, and every picture within the limits must open.
    const QByteArray cmyk = encodeBlank(4, JCS_CMYK, true);
    Encoding full = progressiveEncoding();
    full.lumaH = full.lumaV = 1;
    const QByteArray colour444 = encode(samplePicture(32, 32), full);
    const QByteArray colour420 = encode(samplePicture(32, 32), progressiveEncoding());
    QTest::newRow("progressive CMYK 4:4:4, 16384 x 16384") << cmyk << 16384 << 16384;
    QTest::newRow("progressive CMYK 4:4:4, 32767 x 8192") << cmyk << 32767 << 8192;
    QTest::newRow("progressive colour 4:4:4, 14000 x 14000") << colour444 << 14000 << 14000;
    QTest::newRow("progressive colour 4:2:0, 16384 x 16384") << colour420 << 16384 << 16384;
}

// The file claims the size and is cut inside its first scan, so that it fails as soon as the decoder has
// taken its memory: for want of data, not of memory.
void TestJpegReader::decoderMemoryLimit() {
    QFETCH(QByteArray, file);
    QFETCH(int, width);
    QFETCH(int, height);
    const QByteArray jpeg =
        withSize(file.left(file.indexOf("\xFF\xDA") + 20), quint16(width), quint16(height));
    const QString reason = invalidReason(jpeg);
    QVERIFY2(reason.contains(QLatin1String("Premature end")), qPrintable(reason));
}

void TestJpegReader::scanLimit_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("refused");

    const QImage picture = samplePicture(48, 32);
    const auto withScans = [&](int count) {
        Encoding e;
        e.lumaH = e.lumaV = 1;
        e.scans = scanScript(count);
        return encode(picture, e);
    };
    QTest::newRow("10 scans") << withScans(10) << false;
    QTest::newRow("500 scans") << withScans(500) << false;
    QTest::newRow("501 scans") << withScans(501) << true;
    QTest::newRow("568 scans") << withScans(568) << true;

    // The usual bomb: one scan of a small file repeated thousands of times. libjpeg only warns that the
    // progression makes no sense and would go on redoing the picture.
    QTest::newRow("a scan repeated 5000 times")
        << withLastScanRepeated(encode(picture, progressiveEncoding()), 5000) << true;
}

void TestJpegReader::scanLimit() {
    QFETCH(QByteArray, file);
    QFETCH(bool, refused);
    if (refused) {
        QCOMPARE(invalidReason(file).contains(QLatin1String("more than 500 scans")), true);
        return;
    }
    const QImage image = readJpeg(file);
    const QImage reference = referenceDecode(file, dir_.path());
    if (reference.isNull())
        QSKIP("no reference decoder");
    QVERIFY2(image == reference, qPrintable(firstDifference(image, reference)));
}

void TestJpegReader::scanWorkBound_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("refused");

    // A smooth picture (its blocks hold little beyond DC, so the scan structure is all the cost there is).
    const auto smooth = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(
                    x, y,
                    qRgb(64 + x * 127 / std::max(1, width - 1), 64 + y * 127 / std::max(1, height - 1), 128));
        return image;
    };
    // 512 x 512 in colour at 4:4:4 and 499 scans, most of them one scan repeated: the work a scan costs
    // against the size of the picture is what the 1.3 MB files of 16384 x 16384 have, whose scans would take
    // a minute and more to decode. No row passes 500 scans, and libjpeg has no word against any but the
    // refinements; each must be refused for its work alone, before it is done.
    const QImage picture = smooth(512, 512);
    const std::vector<jpeg_scan_info> dc = {{3, {0, 1, 2}, 0, 0, 0, 0}};
    const auto script = [&](std::vector<jpeg_scan_info> more) {
        std::vector<jpeg_scan_info> scans = dc;
        scans.insert(scans.end(), more.begin(), more.end());
        return scans;
    };
    const auto to499 = [](const QByteArray& jpeg) {
        return withLastScanRepeated(jpeg, 499 - int(scansOf(jpeg).size()) + 1);
    };
    const QByteArray plainAc =
        encodeScans(picture, script({{1, {0}, 1, 63, 0, 0}, {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0}}));
    QTest::newRow("plain AC scans, full band") << to499(plainAc) << true;
    QTest::newRow("full-band refinement scans")
        << to499(encodeScans(picture, script({{1, {0}, 1, 63, 0, 1},
                                              {1, {1}, 1, 63, 0, 1},
                                              {1, {2}, 1, 63, 0, 1},
                                              {1, {2}, 1, 63, 1, 0}})))
        << true;
    // A scan of DC alone still visits every block (3.3x). One of a single AC coefficient does as well, but
    // at this size its 496 copies cost 2.7x, where either verdict is right: it opens.
    QTest::newRow("AC scans of one coefficient (2.7x)")
        << to499(encodeScans(picture,
                             script({{1, {0}, 1, 63, 0, 0}, {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 1, 0, 0}})))
        << false;
    QTest::newRow("DC scans of one component (3.3x)")
        << to499(encodeScans(
               picture,
               {{2, {0, 1}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}, {1, {1}, 1, 63, 0, 0}, {1, {2}, 0, 0, 0, 0}}))
        << true;
    // Well within the bound: a few bands sent again, which libjpeg takes as they come.
    QTest::newRow("plain AC scans, a band sent 4 times") << withLastScanRepeated(plainAc, 4) << false;
    QTest::newRow("libjpeg's own progression") << encode(picture, progressiveEncoding()) << false;

    // The cases that decide the bound, each with the time djpeg takes against a normal progressive file of
    // the same picture, measured by bench/bench_scanwork on a picture of this kind: every file within 2x
    // must open, none past 3x. Scripts of many scans that cost little, on a smooth picture and on thin ones,
    // whose every block is a row of MCUs of its own:
    const auto grey = [](const QImage& image, std::vector<jpeg_scan_info> scans, bool arithmetic = false,
                         int restartMcus = 0) {
        Encoding e;
        e.space = JCS_GRAYSCALE;
        e.lumaH = e.lumaV = 1;
        e.scans = std::move(scans);
        e.arithmetic = arithmetic;
        e.restartMcus = restartMcus;
        return encode(image, e);
    };
    std::vector<jpeg_scan_info> oneCoefficient = {{1, {0}, 0, 0, 0, 0}};
    for (int k = 1; k < 64; ++k)
        oneCoefficient.push_back({1, {0}, k, k, 0, 0});
    std::vector<jpeg_scan_info> bitPlanes = {{1, {0}, 0, 0, 0, 10}};
    for (int a = 10; a >= 1; --a)
        bitPlanes.push_back({1, {0}, 0, 0, a, a - 1});
    bitPlanes.push_back({1, {0}, 1, 63, 0, 10});
    for (int a = 10; a >= 1; --a)
        bitPlanes.push_back({1, {0}, 1, 63, a, a - 1});
    std::vector<jpeg_scan_info> coefficientPlanes = {{1, {0}, 0, 0, 0, 0}};
    for (int k = 1; k < 64; ++k) {
        coefficientPlanes.push_back({1, {0}, k, k, 0, 6});
        for (int a = 6; a >= 1; --a)
            coefficientPlanes.push_back({1, {0}, k, k, a, a - 1});
    }
    const QImage vga = smooth(640, 480);
    QTest::newRow("grey 640 x 480, one AC coefficient a scan (1.1-1.2x)")
        << grey(vga, oneCoefficient) << false;
    QTest::newRow("grey 640 x 480, bit planes to Al 0 (1.1-1.2x)") << grey(vga, bitPlanes) << false;
    QTest::newRow("grey 640 x 480, bit planes, arithmetic, a restart every block (1.3-1.5x)")
        << grey(vga, bitPlanes, true, 1) << false;
    QTest::newRow("grey 1 x 16000, one AC coefficient a scan (1.0-1.2x)")
        << grey(smooth(1, 16000), oneCoefficient) << false;
    QTest::newRow("grey 16000 x 1, bit planes (1.0-1.1x)") << grey(smooth(16000, 1), bitPlanes) << false;
    // Past the bound: each coefficient's bit planes in scans of their own (442 scans), arithmetic-coded.
    QTest::newRow("grey 640 x 480, a coefficient's bit planes a scan, arithmetic (3.5-5.8x)")
        << grey(vga, coefficientPlanes, true) << true;
    // Each coefficient's bit planes again, on a thin picture: 442 scans of 2000 blocks, each of them one
    // coefficient wide, which cost little more than the blocks' visits (2.1-2.2x, where either verdict is
    // right: it opens).
    QTest::newRow("grey 16000 x 1, a coefficient's bit planes a scan (2.1-2.2x)")
        << grey(smooth(16000, 1), coefficientPlanes) << false;
    // An arithmetic restart starts every context's statistics again: a band sent again with a restart every
    // block costs far more than the same band sent as often without.
    const QByteArray flatAc = grey(vga, {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}}, true, 1);
    QTest::newRow(
        "grey 640 x 480, an AC band sent again, 50 scans, arithmetic, a restart every block (3.5-4.1x)")
        << withLastScanRepeated(flatAc, 49) << true;
    // A Huffman restart at every block is dear as well once there are hundreds of scans: a 4:2:0 picture's
    // last AC band sent again to 499 scans, each of its 1200 blocks behind a marker of its own (3.2-3.3x;
    // the same without restarts, 2.0x, opens).
    Encoding colourRestarts;
    colourRestarts.restartMcus = 1;
    colourRestarts.scans = {
        {3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}, {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0}};
    const QByteArray colourAc = encode(vga, colourRestarts);
    QTest::newRow("4:2:0 640 x 480, an AC band sent again, 499 scans, a restart every block (3.2-3.3x)")
        << withLastScanRepeated(colourAc, 496) << true;
    // Few scans, but arithmetic-coded data is dear: a photo's full AC band sent again and again.
    const QByteArray photoAc =
        grey(samplePicture(640, 480), {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}}, true, 1);
    QTest::newRow("grey photo 640 x 480, an AC band sent 5 times, arithmetic, a restart every block (4.7x)")
        << withLastScanRepeated(photoAc, 5) << true;
}

void TestJpegReader::scanWorkBound() {
    QFETCH(QByteArray, file);
    QFETCH(bool, refused);
    const QString reason = invalidReason(file);
    if (refused) {
        QVERIFY2(reason.contains(QLatin1String("times the work of a normal progressive file")),
                 qPrintable(reason));
        return;
    }
    QCOMPARE(reason, QStringLiteral("(decoded)"));
    const QImage reference = referenceDecode(file, dir_.path());
    if (reference.isNull())
        QSKIP("no reference decoder");
    QVERIFY2(readJpeg(file) == reference, qPrintable(firstDifference(readJpeg(file), reference)));
}

void TestJpegReader::toleratesRepairableDamage_data() {
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<QByteArray>("original");

    const QByteArray good = encode(samplePicture(64, 48), Encoding());
    const qsizetype dht = findSegment(good, 0xC4);
    QVERIFY(dht > 0);
    QTest::newRow("stray bytes before a marker")
        << good.left(dht) + QByteArray("\x12\x34\x56") + good.mid(dht) << good;
    QTest::newRow("bytes after the end marker") << good + QByteArray("trailing rubbish") << good;
    QByteArray comment = good;
    comment.insert(2, QByteArray("\xFF\xFE\x00\x07hello", 9));
    QTest::newRow("a comment segment") << comment << good;
}

// libjpeg warns about these and reads on; the picture is the same.
void TestJpegReader::toleratesRepairableDamage() {
    QFETCH(QByteArray, damaged);
    QFETCH(QByteArray, original);
    QCOMPARE(readJpeg(damaged), readJpeg(original));
}

void TestJpegReader::copiesShareAndDetach_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("small, ordinary memory") << QSize(40, 30);
    QTest::newRow("large, huge-page memory") << QSize(1200, 800);
}

// The picture's memory comes with a cleanup function instead of from Qt: copies must still share it until
// one is written, and every copy must outlive the others safely (the sanitizer build checks the frees).
void TestJpegReader::copiesShareAndDetach() {
    QFETCH(QSize, size);
    const QByteArray jpeg = encode(samplePicture(size.width(), size.height()), Encoding());
    QImage original = readJpeg(jpeg);
    const QImage pristine = original.copy();

    QImage shared = original;
    QCOMPARE(shared.constBits(), original.constBits());

    QImage written = original;
    written.setPixel(0, 0, qRgb(1, 2, 3));
    QVERIFY(written.constBits() != original.constBits());
    QCOMPARE(original, pristine);
    QCOMPARE(written.pixel(0, 0), qRgb(1, 2, 3));

    // The last holder writes in place.
    original = QImage();
    const uchar* before = shared.constBits();
    shared.setPixel(1, 1, qRgb(4, 5, 6));
    QCOMPARE(shared.constBits(), before);
    QCOMPARE(shared.pixel(1, 1), qRgb(4, 5, 6));
    QCOMPARE(shared.pixel(2, 2), pristine.pixel(2, 2));
}

// Whether the kernel gives huge pages is its business; when it does (the default on Debian: "madvise"),
// a large picture must sit in them, or the advice was lost on the way.
void TestJpegReader::largePicturesGetHugePages() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's allocator places memory its own way");
#endif
    QFile enabled(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!enabled.open(QIODevice::ReadOnly) || enabled.readAll().contains("[never]"))
        QSKIP("transparent huge pages are off");
    const QImage image = readJpeg(encode(samplePicture(2048, 1536), Encoding()));
    const auto address = reinterpret_cast<quintptr>(image.constBits());
    QCOMPARE(address % (quintptr(2) << 20), quintptr(0));

    QFile maps(QStringLiteral("/proc/self/smaps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    bool inside = false;
    qint64 hugeKiB = -1;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        static const QRegularExpression range(QStringLiteral("^([0-9a-f]+)-([0-9a-f]+) "));
        const QRegularExpressionMatch m = range.match(QString::fromLatin1(line));
        if (m.hasMatch()) {
            inside = m.captured(1).toULongLong(nullptr, 16) <= address &&
                     address < m.captured(2).toULongLong(nullptr, 16);
            continue;
        }
        if (inside && line.startsWith("AnonHugePages:"))
            hugeKiB = line.mid(14).trimmed().split(' ').first().toLongLong();
    }
    QVERIFY2(hugeKiB > 0, qPrintable(QStringLiteral("AnonHugePages: %1 kB").arg(hugeKiB)));
}

// The file is read as it is decoded, so a read can fail anywhere: in the headers, in the walk over the scans
// ahead of the decoder, in the middle of the image data or at its last byte. What the read threw comes
// through as it was, after the decoder has let go of its memory (the sanitizer build sees any leak).
void TestJpegReader::readFailureIsThrownOn_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("where"); // the failing read's place, as a part of the file
    const QByteArray baseline = encode(samplePicture(900, 700), Encoding());
    const QByteArray progressive = encode(samplePicture(900, 700), progressiveEncoding());
    QVERIFY(baseline.size() > (256 << 10) && progressive.size() > (256 << 10));
    for (double where : {0.0, 0.0001, 0.5, 0.9999})
        QTest::addRow("baseline, at %g", where) << baseline << where;
    for (double where : {0.0001, 0.5, 0.9999})
        QTest::addRow("progressive, at %g", where) << progressive << where;
}

void TestJpegReader::readFailureIsThrownOn() {
    QFETCH(QByteArray, file);
    QFETCH(double, where);
    const qint64 failAt = qint64(double(file.size() - 1) * where);
    const pictile::pictures::ReadAt read = [&](qint64 at, char* into, qint64 length) -> qint64 {
        if (failAt >= at && failAt < at + length)
            throw pictile::Error("the disk went away");
        const qint64 got = std::clamp<qint64>(file.size() - at, 0, length);
        std::copy_n(file.constData() + std::min<qint64>(at, file.size()), got, into);
        return got;
    };
    try {
        pictile::pictures::readJpegUpright(read, file.size());
        QFAIL("the failing read went unnoticed");
    } catch (const InvalidGraphic& e) {
        QFAIL(qPrintable(QStringLiteral("taken for a broken picture: %1").arg(QString::fromUtf8(e.what()))));
    } catch (const pictile::Error& e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("the disk went away"));
    }
}

// A file that ends before the size it was opened with (a reader that gives less than it was asked for, and
// not at the end) is no picture, whichever reader meets the gap first: the walk over a progressive file's
// scans or the decoder.
void TestJpegReader::fileShorterThanItsSize() {
    for (const bool progressive : {false, true}) {
        const QByteArray file =
            encode(samplePicture(900, 700), progressive ? progressiveEncoding() : Encoding());
        const qint64 gap = file.size() / 2;
        const pictile::pictures::ReadAt read = [&](qint64 at, char* into, qint64 length) -> qint64 {
            const qint64 got = std::clamp<qint64>(std::min<qint64>(file.size(), gap) - at, 0, length);
            std::copy_n(file.constData() + std::min<qint64>(at, file.size()), got, into);
            return got;
        };
        QVERIFY_THROWS_EXCEPTION(InvalidGraphic, pictile::pictures::readJpegUpright(read, file.size()));
    }
}

// The file is read a window of 256 KiB at a time. Each byte of the headers and the first of the data, and the
// end of a comment segment that libjpeg skips (within what it holds, or past it while it still holds part of
// the segment), is made to sit at the first window's end, or just before or after it: the picture is the one
// that the same file without the comments gives, read whole in one window. The sanitizer build sees any read
// past the window.
void TestJpegReader::markersAtTheWindowsEdge() {
    constexpr qint64 kWindow = 256 << 10;
    Encoding restarts = progressiveEncoding();
    restarts.restartMcus = 1;
    for (const Encoding& e : {Encoding(), restarts}) {
        const QByteArray plain = encode(samplePicture(64, 48), e);
        const QImage want = readJpeg(plain);
        const qsizetype headers = findSegment(plain, 0xDA) + 16;
        QVERIFY(headers > 16 && plain.size() < kWindow);
        // Where the file's own bytes after its start marker begin.
        for (qint64 at = kWindow - headers; at <= kWindow + 8; ++at) {
            const QByteArray file = withAfterStart(plain, comments(at - 2));
            CountingReader counting{file};
            QImage got;
            try {
                got = pictile::pictures::readJpegUpright(counting.reader(), file.size());
            } catch (const InvalidGraphic& e) {
                QFAIL(qPrintable(QStringLiteral("the picture's headers at %1: %2").arg(at).arg(e.what())));
            }
            QVERIFY2(got == want, qPrintable(QStringLiteral("the picture's headers at %1: %2")
                                                 .arg(at)
                                                 .arg(firstDifference(got, want))));
        }
    }
}

// A segment is at most 64 KiB and the window 256 KiB: a file of a thousand large comments must not be read
// whole for them. Where a skip leaves the window, only a little of the file is read from where it lands.
void TestJpegReader::largeSegmentsSkippedUnread_data() {
    QTest::addColumn<Encoding>("encoding");
    QTest::newRow("baseline") << Encoding();
    QTest::newRow("progressive: the walk over the scans skips them as well") << progressiveEncoding();
}

void TestJpegReader::largeSegmentsSkippedUnread() {
    QFETCH(Encoding, encoding);
    const QByteArray plain = encode(samplePicture(64, 48), encoding);
    const QByteArray file = withAfterStart(plain, comments(qint64(1008) * (4 + 65533)));
    QVERIFY(file.size() > 66000000);
    CountingReader counting{file};
    QCOMPARE(pictile::pictures::readJpegUpright(counting.reader(), file.size()), readJpeg(plain));
    QVERIFY2(counting.bytes < file.size() / 4,
             qPrintable(QStringLiteral("%1 bytes read in %2 reads").arg(counting.bytes).arg(counting.reads)));
}

QTEST_GUILESS_MAIN(TestJpegReader)
#include "tst_jpegreader.moc"
