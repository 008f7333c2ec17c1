// A baseline photo with restart markers decoded in two parts on two threads: the same picture as a decode
// on one thread, and as the same photo without markers, fitted and at full size; and a file whose markers
// or data are odd decoded or refused exactly as on one thread, with no thread left behind.

#include "JpegFixture.h"
#include "pictures/JpegReader.h"
#include "pictures/JpegSplitDecode.h"
#include "platform/Errors.h"

#include <QDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <thread>

using pictile::pictures::jpeg::setSplitDecoding;
using pictile::pictures::jpeg::splitCounts;
using Encoding = pictile::testing::JpegOptions;

namespace {

// Smooth shading in every channel with grain and edges, the colour changing from row to row, so that the
// chroma upsampling at the parts' seam has something to blend.
QImage photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t h = (std::uint32_t(x) * 0x9E3779B1u) ^ (std::uint32_t(y) * 0x85EBCA77u);
            const int grain = int((h ^ (h >> 15)) % 17) - 8;
            const int edge = (x / 9 + y / 5) % 2 ? 50 : 0;
            row[x] = qRgb(std::clamp(x * 255 / width + grain, 0, 255),
                          std::clamp((y * 7) % 256 / 2 + edge + grain, 0, 255),
                          std::clamp(255 - y * 255 / height - grain, 0, 255));
        }
    }
    return image;
}

Encoding withRestarts(Encoding e, int rows, int mcus = 0) {
    e.restartRows = rows;
    e.restartMcus = mcus;
    return e;
}

// What a read gives: the picture, or the refusal's class and text.
struct Read {
    QImage image;
    QString refusal;
    bool operator==(const Read& o) const { return image == o.image && refusal == o.refusal; }
};

// The fixtures are small: a decode of a few hundred thousand pixels is split as a photo's is.
constexpr qint64 kSplitFrom = 1 << 14;

Read readWith(bool split, const QByteArray& file, QSize bound) {
    setSplitDecoding(split, kSplitFrom);
    Read r;
    try {
        r.image = pictile::pictures::readJpegUpright(file, bound);
    } catch (const pictile::InvalidGraphic& e) {
        r.refusal = QStringLiteral("invalid: ") + QString::fromUtf8(e.what());
    } catch (const pictile::Error& e) {
        r.refusal = QStringLiteral("error: ") + QString::fromUtf8(e.what());
    }
    setSplitDecoding(true, kSplitFrom);
    return r;
}

QString describe(const Read& r) {
    return r.refusal.isEmpty()
               ? QStringLiteral("a picture of %1 x %2").arg(r.image.width()).arg(r.image.height())
               : r.refusal;
}

// The threads of this process, as the kernel lists them.
int threads() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The threads before a decode. A thread that has been joined can still be listed for a moment, until the
// kernel has let go of it: the fewest seen over a short while.
int settledThreads() {
    int fewest = threads();
    for (int i = 0; i < 10; ++i) {
        QThread::msleep(2);
        fewest = std::min(fewest, threads());
    }
    return fewest;
}

// How many decodes since `before` kept both of their parts.
long long keptSince(const pictile::pictures::jpeg::SplitCounts& before) {
    return splitCounts().kept - before.kept;
}

bool twoCores() {
    return std::thread::hardware_concurrency() >= 2;
}

// Where the scan's data starts: after the start-of-scan segment.
qsizetype scanData(const QByteArray& file) {
    qsizetype at = 2;
    while (at + 4 <= file.size() && uchar(file[at]) == 0xFF) {
        const int marker = uchar(file[at + 1]);
        const qsizetype length = uchar(file[at + 2]) << 8 | uchar(file[at + 3]);
        at += 2 + length;
        if (marker == 0xDA)
            return at;
    }
    return -1;
}

// Where each restart marker of the scan's data is: in the data, 0xFF is followed by 0 or by a marker.
QList<qsizetype> restartMarkers(const QByteArray& file) {
    QList<qsizetype> found;
    for (qsizetype at = scanData(file); at >= 0 && at + 1 < file.size(); ++at)
        if (uchar(file[at]) == 0xFF && uchar(file[at + 1]) >= 0xD0 && uchar(file[at + 1]) <= 0xD7)
            found << at;
    return found;
}

// The restart interval's field of the DRI segment.
qsizetype restartField(const QByteArray& file) {
    const qsizetype at = file.indexOf(QByteArray("\xFF\xDD\x00\x04", 4));
    return at < 0 ? -1 : at + 4;
}

QByteArray segment(int marker, const QByteArray& body) {
    QByteArray s;
    s += char(0xFF);
    s += char(marker);
    s += char((body.size() + 2) >> 8);
    s += char((body.size() + 2) & 0xFF);
    return s + body;
}

} // namespace

class TestJpegSplitDecode : public QObject {
    Q_OBJECT

private slots:
    void sameAsWithoutMarkers_data();
    void sameAsWithoutMarkers();
    void oddFilesAsOnOneThread_data();
    void oddFilesAsOnOneThread();
    void failingReadThrownOn_data();
    void failingReadThrownOn();
};

Q_DECLARE_METATYPE(Encoding)

void TestJpegSplitDecode::sameAsWithoutMarkers_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Encoding>("plain");
    QTest::addColumn<Encoding>("marked");
    QTest::addColumn<bool>("upright"); // with an EXIF block that turns the picture a quarter

    Encoding e420;
    Encoding e422;
    e422.lumaH = 2;
    e422.lumaV = 1;
    Encoding e444;
    e444.lumaH = e444.lumaV = 1;
    Encoding e440;
    e440.lumaH = 1;
    e440.lumaV = 2;
    Encoding grey;
    grey.space = JCS_GRAYSCALE;
    QTest::newRow("4:2:0, a marker every row") << QSize(640, 480) << e420 << withRestarts(e420, 1) << false;
    QTest::newRow("4:2:0, partial last blocks") << QSize(643, 487) << e420 << withRestarts(e420, 1) << false;
    QTest::newRow("4:2:0, a marker every two rows")
        << QSize(640, 480) << e420 << withRestarts(e420, 2) << false;
    QTest::newRow("4:2:0, a marker every row's MCUs")
        << QSize(640, 480) << e420 << withRestarts(e420, 0, 40) << false;
    QTest::newRow("4:2:0, a marker every half row")
        << QSize(640, 480) << e420 << withRestarts(e420, 0, 20) << false;
    QTest::newRow("4:2:2") << QSize(501, 333) << e422 << withRestarts(e422, 1) << false;
    QTest::newRow("4:4:4") << QSize(333, 250) << e444 << withRestarts(e444, 1) << false;
    QTest::newRow("4:4:0") << QSize(333, 501) << e440 << withRestarts(e440, 1) << false;
    QTest::newRow("grey") << QSize(300, 203) << grey << withRestarts(grey, 1) << false;
    QTest::newRow("upright from its side") << QSize(480, 640) << e420 << withRestarts(e420, 1) << true;
}

// Full size and fitted at each of libjpeg's scales (a bound that takes 8/8 reduces the full-size rows): the
// picture decoded in two parts is the one the same photo without markers gives on one thread, and so is the
// marked file's on one thread.
void TestJpegSplitDecode::sameAsWithoutMarkers() {
    QFETCH(QSize, size);
    QFETCH(Encoding, plain);
    QFETCH(Encoding, marked);
    QFETCH(bool, upright);
    const QImage picture = photo(size.width(), size.height());
    QByteArray withMarkers = pictile::testing::jpegFixture(picture, marked);
    QByteArray without = pictile::testing::jpegFixture(picture, plain);
    QVERIFY(restartMarkers(withMarkers).size() >= 8);
    QVERIFY(restartMarkers(without).isEmpty());
    if (upright) {
        // Orientation 6: the picture is stored turned a quarter to the left.
        const QByteArray tiff("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
        const QByteArray exif = segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
        withMarkers.insert(2, exif);
        without.insert(2, exif);
    }
    const int w = size.width(), h = size.height();
    const QList<QSize> bounds = {QSize(),
                                 QSize(w * 15 / 16, h * 15 / 16), // 8/8, then reduced
                                 QSize(w * 5 / 8, h * 5 / 8),
                                 QSize(w * 4 / 9, h * 4 / 9),
                                 QSize(w * 3 / 10, h * 3 / 10),
                                 QSize(w / 7, h / 7),
                                 QSize(w / 12, h / 12)};
    for (const QSize bound : bounds) {
        const QSize turned = upright && bound.isValid() ? bound.transposed() : bound;
        const auto before = splitCounts();
        const Read split = readWith(true, withMarkers, turned);
        const long long kept = keptSince(before);
        const Read one = readWith(false, withMarkers, turned);
        const Read reference = readWith(false, without, turned);
        const QString where = QStringLiteral("bound %1 x %2").arg(bound.width()).arg(bound.height());
        QVERIFY2(reference.refusal.isEmpty(), qPrintable(where + QStringLiteral(": ") + reference.refusal));
        QVERIFY2(split == reference, qPrintable(where + QStringLiteral(": two parts differ from the photo "
                                                                       "without markers")));
        QVERIFY2(one == reference, qPrintable(where + QStringLiteral(": one thread differs")));
        if (twoCores())
            QVERIFY2(kept == 1, qPrintable(where + QStringLiteral(": not decoded in two parts")));
    }
}

void TestJpegSplitDecode::oddFilesAsOnOneThread_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("mayKeep"); // whether both parts may be kept: the oddity is not one at all

    // 640 x 480 in 4:2:0: 30 rows of MCUs, a marker after each; the file parts after the 16th.
    const QByteArray good = pictile::testing::jpegFixture(photo(640, 480), withRestarts(Encoding(), 1));
    const QList<qsizetype> markers = restartMarkers(good);
    QCOMPARE(markers.size(), 29);
    const qsizetype dri = restartField(good);
    QVERIFY(dri > 0);
    const auto renumbered = [&](int index, int number) {
        QByteArray f = good;
        f[markers[index] + 1] = char(0xD0 + number);
        return f;
    };
    const auto without = [&](int index) { return QByteArray(good).remove(markers[index], 2); };
    const auto interval = [&](int mcus) {
        QByteArray f = good;
        f[dri] = char(mcus >> 8);
        f[dri + 1] = char(mcus & 0xFF);
        return f;
    };
    const auto cut = [&](qsizetype at) { return good.left(at); };
    const auto garbled = [&](qsizetype from, qsizetype to) {
        QByteArray f = good;
        for (qsizetype at = from; at < to; ++at)
            f[at] = char((at * 37) % 0xF0);
        return f;
    };

    QTest::newRow("whole") << good << true;
    QTest::newRow("a marker out of sequence above the part's") << renumbered(3, 6) << false;
    QTest::newRow("the marker the part starts after out of sequence") << renumbered(15, 0) << false;
    QTest::newRow("the part's first marker out of sequence") << renumbered(16, 7) << false;
    QTest::newRow("a marker out of sequence in the part") << renumbered(22, 2) << false;
    QTest::newRow("a marker missing above the part's") << without(4) << false;
    QTest::newRow("the marker the part starts after missing") << without(15) << false;
    QTest::newRow("a marker missing in the part") << without(24) << false;
    QTest::newRow("the last marker missing") << without(28) << false;
    QTest::newRow("a marker twice") << QByteArray(good).insert(markers[10], good.mid(markers[10], 2))
                                    << false;
    QByteArray noMarkers = good;
    for (qsizetype i = markers.size() - 1; i >= 0; --i)
        noMarkers.remove(markers[i], 2);
    QTest::newRow("an interval, but no marker in the data") << noMarkers << false;
    QByteArray noInterval = good;
    noInterval.remove(dri - 4, 6);
    QTest::newRow("markers in the data, but no interval") << noInterval << false;
    QTest::newRow("an interval of two rows, a marker every row") << interval(80) << false;
    QTest::newRow("an interval of half a row, a marker every row") << interval(20) << false;
    QTest::newRow("an interval of one MCU, a marker every row") << interval(1) << false;
    QByteArray inSegment = good;
    inSegment.insert(2, segment(0xFE, QByteArray("\xFF\xD0\xFF\xD1\xFF\xDA\x00\x08\xFF\xD9\xFF\xD7", 12)));
    QTest::newRow("markers inside a segment before the frame") << inSegment << true;
    QByteArray standalone = good;
    standalone.insert(2, QByteArray("\xFF\xD0", 2));
    QTest::newRow("a restart marker among the headers") << standalone << false;
    QTest::newRow("data garbled above the part's") << garbled(markers[5] + 2, markers[6] - 4) << true;
    QTest::newRow("data garbled in the part") << garbled(markers[20] + 2, markers[21] - 4) << true;
    QTest::newRow("cut above the part's") << cut(markers[8] + 40) << false;
    QTest::newRow("cut at the part's marker") << cut(markers[15] + 2) << false;
    QTest::newRow("cut in the part") << cut(markers[25] + 40) << false;
    QTest::newRow("cut just before the end marker") << cut(good.size() - 3) << false;
    QTest::newRow("without its end marker") << cut(good.size() - 2) << false;
    // A few bytes the last MCU's bit reader takes in as data, as it takes its padding: no oddity to libjpeg.
    QTest::newRow("three stray bytes before the end marker")
        << QByteArray(good).insert(good.size() - 2, QByteArray("\x01\x02\x03", 3)) << true;
    // More than it reads ahead, which it then skips with a warning.
    QTest::newRow("stray bytes before the end marker")
        << QByteArray(good).insert(good.size() - 2, QByteArray(300, '\x01')) << false;
    QTest::newRow("a second scan after the first")
        << QByteArray(good).insert(good.size() - 2, good.mid(scanData(good) - 14, 14 + 40)) << false;
    Encoding progressive = withRestarts(Encoding(), 1);
    progressive.progressive = true;
    QTest::newRow("progressive, a marker every row")
        << pictile::testing::jpegFixture(photo(640, 480), progressive) << false;
    Encoding arithmetic = withRestarts(Encoding(), 1);
    arithmetic.arithmetic = true;
    QTest::newRow("arithmetic coding, a marker every row")
        << pictile::testing::jpegFixture(photo(640, 480), arithmetic) << false;
    QTest::newRow("trailing bytes after the end marker") << good + QByteArray("\x00\x11\xFF\xD0", 4) << true;
}

// Whatever is odd about a file's markers or data, the read gives what it gives on one thread: the same
// picture or the same refusal, never rows of two decoders that disagree; and where the oddity is real, the
// parts are not kept. No thread is left running, whether the read succeeds or is refused.
void TestJpegSplitDecode::oddFilesAsOnOneThread() {
    QFETCH(QByteArray, file);
    QFETCH(bool, mayKeep);
    for (const QSize bound : {QSize(), QSize(250, 250)}) {
        const int threadsBefore = settledThreads();
        const auto before = splitCounts();
        const Read split = readWith(true, file, bound);
        const long long kept = keptSince(before);
        QTRY_VERIFY_WITH_TIMEOUT(threads() <= threadsBefore, 2000);
        const Read one = readWith(false, file, bound);
        QVERIFY2(
            split == one,
            qPrintable(QStringLiteral("two parts: %1; one thread: %2").arg(describe(split), describe(one))));
        if (!mayKeep)
            QCOMPARE(kept, 0);
    }
}

void TestJpegSplitDecode::failingReadThrownOn_data() {
    QTest::addColumn<double>("where"); // the failing read's place, as a part of the file
    for (const double where : {0.0, 0.25, 0.5, 0.75, 0.999})
        QTest::addRow("at %g", where) << where;
}

// A read that fails, above the parts' seam or below it, is thrown on as on one thread, once the second
// thread is gone.
void TestJpegSplitDecode::failingReadThrownOn() {
    QFETCH(double, where);
    const QByteArray file = pictile::testing::jpegFixture(photo(900, 700), withRestarts(Encoding(), 1));
    const qint64 failAt = qint64(double(file.size() - 1) * where);
    const pictile::pictures::ReadAt read = [&](qint64 at, char* into, qint64 length) -> qint64 {
        if (failAt >= at && failAt < at + length)
            throw pictile::Error("the disk went away");
        const qint64 got = std::clamp<qint64>(file.size() - at, 0, length);
        std::copy_n(file.constData() + std::min<qint64>(at, file.size()), got, into);
        return got;
    };
    setSplitDecoding(true, kSplitFrom);
    for (const QSize bound : {QSize(), QSize(300, 300)}) {
        const int threadsBefore = settledThreads();
        try {
            pictile::pictures::readJpegUpright(read, file.size(), bound);
            QFAIL("the failing read went unnoticed");
        } catch (const pictile::InvalidGraphic& e) {
            QFAIL(qPrintable(
                QStringLiteral("taken for a broken picture: %1").arg(QString::fromUtf8(e.what()))));
        } catch (const pictile::Error& e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("the disk went away"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(threads() <= threadsBefore, 2000);
    }
}

QTEST_GUILESS_MAIN(TestJpegSplitDecode)
#include "tst_jpegsplitdecode.moc"
