#include "PoisonedStream.h"
#include "pictures/JpegScanWork.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// The scan prices on frames made by hand: no file is decoded, so each case says only which scan it is and
// what it must be priced as.

using namespace pictile::pictures::jpeg;
using pictile::pictures::kMaxJpegScans;

namespace {

// The frame of a picture as libjpeg's header reading leaves it, as far as the prices look: the size, the
// components with their sampling and their blocks, and the coding.
struct Frame {
    jpeg_decompress_struct info{};
    jpeg_component_info components[MAX_COMPONENTS]{};
};

// A picture of `count` components, the first sampled `h` x `v` times the others (4:2:0 is 2 x 2).
std::unique_ptr<Frame> frame(int width, int height, int count, bool progressive, bool arithmetic = false,
                             int h = 1, int v = 1) {
    auto f = std::make_unique<Frame>();
    jpeg_decompress_struct& info = f->info;
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.num_components = count;
    info.progressive_mode = progressive;
    info.arith_code = arithmetic;
    info.jpeg_color_space = count == 3 ? JCS_YCbCr : count == 1 ? JCS_GRAYSCALE : JCS_CMYK;
    info.max_h_samp_factor = h;
    info.max_v_samp_factor = v;
    info.comp_info = f->components;
    for (int c = 0; c < count; ++c) {
        jpeg_component_info& component = f->components[c];
        component.component_id = c + 1;
        component.component_index = c;
        component.h_samp_factor = c == 0 ? h : 1;
        component.v_samp_factor = c == 0 ? v : 1;
        component.width_in_blocks = JDIMENSION((width * component.h_samp_factor + 8 * h - 1) / (8 * h));
        component.height_in_blocks = JDIMENSION((height * component.v_samp_factor + 8 * v - 1) / (8 * v));
    }
    return f;
}

const CodingPrices& pricesOf(bool arithmetic) {
    return arithmetic ? kArithmetic : kHuffman;
}

} // namespace

class TestJpegScanWork : public QObject {
    Q_OBJECT

private slots:
    // A scan's kind comes from where its band starts (DC or AC) and from Ah, the bit it refines from (0 for
    // a first scan), never from Al, the bit it brings the band to; it sets the price of the scan's blocks and
    // of each byte of its data, Huffman and arithmetic from their own tables. A one-component scan visits
    // that component's blocks, an interleaved one whole MCUs; a refinement also pays for each coefficient
    // of its band.
    void kindsAndPrices_data() {
        QTest::addColumn<bool>("arithmetic");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("components"); // 1: the grey 64 x 64 picture; 3: 4:2:0 colour, 32 x 32
        QTest::addColumn<int>("Ss");
        QTest::addColumn<int>("Se");
        QTest::addColumn<int>("Ah");
        QTest::addColumn<int>("Al");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("rows"); // MCU rows walked

        const auto row = [](const char* name, bool arithmetic, bool progressive, int components, int Ss,
                            int Se, int Ah, int Al, ScanKind kind, int blocks, int rows) {
            QTest::newRow(name) << arithmetic << progressive << components << Ss << Se << Ah << Al
                                << int(kind) << blocks << rows;
        };
        row("baseline scan", false, false, 1, 0, 63, 0, 0, ScanKind::Sequential, 64, 8);
        row("baseline scan, arithmetic", true, false, 1, 0, 63, 0, 0, ScanKind::Sequential, 64, 8);
        // A sequential file's scan header says Ss 0, Se 63 and nothing of bits, whatever it holds.
        row("sequential scan with odd bits in its header", false, false, 1, 0, 63, 3, 5, ScanKind::Sequential,
            64, 8);
        row("DC first scan at Al 1", false, true, 1, 0, 0, 0, 1, ScanKind::DcFirst, 64, 8);
        row("DC first scan at Al 1, arithmetic", true, true, 1, 0, 0, 0, 1, ScanKind::DcFirst, 64, 8);
        row("DC refinement from Ah 1 to Al 0", false, true, 1, 0, 0, 1, 0, ScanKind::DcRefine, 64, 8);
        row("DC refinement from Ah 1 to Al 0, arithmetic", true, true, 1, 0, 0, 1, 0, ScanKind::DcRefine, 64,
            8);
        row("AC first scan at Al 2", false, true, 1, 1, 63, 0, 2, ScanKind::AcFirst, 64, 8);
        row("AC first scan at Al 0", false, true, 1, 1, 5, 0, 0, ScanKind::AcFirst, 64, 8);
        row("AC first scan at Al 2, arithmetic", true, true, 1, 1, 63, 0, 2, ScanKind::AcFirst, 64, 8);
        row("AC refinement from Ah 1 to Al 0", false, true, 1, 1, 63, 1, 0, ScanKind::AcRefine, 64, 8);
        row("AC refinement from Ah 2 to Al 1", false, true, 1, 1, 63, 2, 1, ScanKind::AcRefine, 64, 8);
        row("AC refinement from Ah 1 to Al 0, arithmetic", true, true, 1, 1, 63, 1, 0, ScanKind::AcRefine, 64,
            8);
        row("AC refinement of one coefficient", false, true, 1, 5, 5, 3, 2, ScanKind::AcRefine, 64, 8);
        // 4:2:0, 32 x 32: two MCU rows of two MCUs, each of four luma blocks and one of each chroma.
        row("4:2:0, interleaved DC first scan", false, true, 3, 0, 0, 0, 1, ScanKind::DcFirst, 24, 2);
        row("4:2:0, interleaved baseline scan", false, false, 3, 0, 63, 0, 0, ScanKind::Sequential, 24, 2);
    }
    void kindsAndPrices() {
        QFETCH(bool, arithmetic);
        QFETCH(bool, progressive);
        QFETCH(int, components);
        QFETCH(int, Ss);
        QFETCH(int, Se);
        QFETCH(int, Ah);
        QFETCH(int, Al);
        QFETCH(int, kind);
        QFETCH(int, blocks);
        QFETCH(int, rows);

        QCOMPARE(int(scanKindOf(progressive, Ss, Ah)), kind);
        const auto f = components == 1 ? frame(64, 64, 1, progressive, arithmetic)
                                       : frame(32, 32, 3, progressive, arithmetic, 2, 2);
        const int all[] = {0, 1, 2};
        const CodingPrices& price = pricesOf(arithmetic);
        const long long refined = ScanKind(kind) == ScanKind::AcRefine
                                      ? (long long)blocks * (Se - Ss + 1) * price.refineCoefficient
                                      : 0;
        QCOMPARE(scanWork(f->info, all, components, Ss, Se, Ah, 0, arithmetic),
                 price.scan + rows * price.mcuRow + blocks * price.block[kind] + refined);

        ScanAccount account{};
        countData(account, progressive, all, components, Ss, Se, Ah, Al, 1000, 0, arithmetic);
        QCOMPARE(account.dataWork, 1000 * price.byte[kind]);
    }

    // Each restart marker is priced on its own (an arithmetic one dearer: it starts every context's
    // statistics again), one between each run of `interval` MCUs, and the marker's bytes with the padding
    // before it are taken off the data's, which they would otherwise be priced as.
    void restarts_data() {
        QTest::addColumn<bool>("arithmetic");
        QTest::addColumn<int>("interval");
        QTest::addColumn<unsigned long>("bytes");
        QTest::addColumn<unsigned long>("markers");
        QTest::addColumn<long long>("restarts"); // priced between the scan's 64 MCUs
        QTest::addColumn<long long>("dataBytes");

        QTest::newRow("none") << false << 0 << 1000ul << 0ul << 0LL << 1000LL;
        QTest::newRow("every MCU") << false << 1 << 1000ul << 63ul << 63LL << 1000LL - 63 * 3;
        QTest::newRow("every MCU, arithmetic") << true << 1 << 1000ul << 63ul << 63LL << 1000LL - 63 * 4;
        QTest::newRow("every 8 MCUs (a row)") << false << 8 << 1000ul << 7ul << 7LL << 1000LL - 7 * 3;
        QTest::newRow("every 64 MCUs: none inside the scan") << false << 64 << 1000ul << 0ul << 0LL << 1000LL;
        QTest::newRow("an interval longer than the scan") << false << 100 << 1000ul << 0ul << 0LL << 1000LL;
        QTest::newRow("markers and padding only") << false << 1 << 100ul << 63ul << 63LL << 0LL;
    }
    void restarts() {
        QFETCH(bool, arithmetic);
        QFETCH(int, interval);
        QFETCH(unsigned long, bytes);
        QFETCH(unsigned long, markers);
        QFETCH(long long, restarts);
        QFETCH(long long, dataBytes);

        const auto f = frame(64, 64, 1, true, arithmetic);
        const int only = 0;
        const CodingPrices& price = pricesOf(arithmetic);
        QCOMPARE(scanWork(f->info, &only, 1, 1, 63, 0, unsigned(interval), arithmetic) -
                     scanWork(f->info, &only, 1, 1, 63, 0, 0, arithmetic),
                 restarts * price.restart);
        ScanAccount account{};
        countData(account, true, &only, 1, 1, 63, 0, 0, bytes, markers, arithmetic);
        QCOMPARE(account.dataWork, dataBytes * price.byte[int(ScanKind::AcFirst)]);
    }

    // A normal file holds each bit of each coefficient once: the data of a scan that brings its band further
    // is credited to the normal file as well, that of a band sent again is not.
    void dataCreditedOnce() {
        const int only = 0;
        ScanAccount account{};
        countData(account, true, &only, 1, 1, 63, 0, 1, 1000, 0, false); // the band to bit 1
        QCOMPARE(account.normalData, 1000 * kNormalDataByte);
        countData(account, true, &only, 1, 1, 63, 0, 1, 1000, 0, false); // the same again
        QCOMPARE(account.normalData, 1000 * kNormalDataByte);
        countData(account, true, &only, 1, 1, 63, 2, 1, 1000, 0, false); // a refinement from a bit not sent
        QCOMPARE(account.normalData, 1000 * kNormalDataByte);
        countData(account, true, &only, 1, 1, 63, 1, 0, 1000, 0, false); // the refinement to bit 0
        QCOMPARE(account.normalData, 2000 * kNormalDataByte);
        countData(account, true, &only, 1, 1, 31, 1, 0, 1000, 0, false); // half of it again
        QCOMPARE(account.normalData, 2000 * kNormalDataByte);
    }

    // The walk over a file's markers prices every scan from its header, as libjpeg would read it, and its
    // data up to the next marker that is not a restart: through a window of every size from one byte up, so
    // that each marker, each restart, each stuffed byte and each fill byte sits at a window's end in some
    // case, with 0xFF behind the window for a walk that reads one byte past it.
    void walkThroughEveryWindow() {
        const QByteArray refinementData =
            bytes({0x12, 0xFF, 0x00, 0x34, 0x55, 0xFF, 0xD0, 0x56, 0x57, 0xFF, 0xFF, 0x00,
                   0x78, 0xFF, 0xD1, 0x9A, 0x9B, 0x9C, 0x9D, 0xFF, 0x00, 0xFF, 0x00, 0x9E});
        const QByteArray firstData = bytes({0xAB, 0xCD, 0xFF, 0x00, 0xEF});
        Stream stream;
        stream.bytes = bytes({0xFF, 0xD8}) +
                       bytes({0xFF, 0xFE, 0x00, 0x06, 0xFF, 0xDA, 0xFF, 0xD9}) + // a comment of markers
                       bytes({0xFF, 0xDD, 0x00, 0x04, 0x00, 0x02}) +             // a restart every 2 MCUs
                       bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x10}) + refinementData +
                       bytes({0xFF, 0xFF}) + // fill bytes before the marker
                       bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x02}) + firstData +
                       bytes({0xFF, 0xD9}) + bytes({0xFF, 0xDA, 0x00, 0x08}); // nothing after the end counts
        stream.poison = 8;
        const auto f = frame(64, 64, 1, true);
        const int only = 0;

        ScanAccount want{};
        want.work =
            scanWork(f->info, &only, 1, 1, 63, 1, 2, false) + scanWork(f->info, &only, 1, 1, 63, 0, 2, false);
        countData(want, true, &only, 1, 1, 63, 1, 0, (unsigned long)refinementData.size() + 2, 2, false);
        countData(want, true, &only, 1, 1, 63, 0, 2, (unsigned long)firstData.size(), 0, false);
        QCOMPARE(want.dataWork,
                 (long long)(refinementData.size() + 2 - 2 * 3) * kHuffman.byte[int(ScanKind::AcRefine)] +
                     (long long)firstData.size() * kHuffman.byte[int(ScanKind::AcFirst)]);

        for (qint64 capacity = 1; capacity <= stream.bytes.size() + 1; ++capacity) {
            std::vector<unsigned char> room(std::size_t(capacity + stream.poison));
            ByteWindow window = {room.data(), capacity, 0, 0, readStream, &stream};
            ScanAccount account{};
            account.normal = 1LL << 60; // no budget to speak of
            QCOMPARE(int(priceScans(account, f->info, window, stream.bytes.size())),
                     int(ScanVerdict::Within));
            QVERIFY2(account.work == want.work && account.dataWork == want.dataWork &&
                         account.normalData == want.normalData,
                     qPrintable(QStringLiteral("a window of %1 bytes: work %2, data %3, want %4, %5")
                                    .arg(capacity)
                                    .arg(account.work)
                                    .arg(account.dataWork)
                                    .arg(want.work)
                                    .arg(want.dataWork)));
        }
    }

    // The walk stops at the scan past the limit, whatever is left of the file; the budget is judged on the
    // whole file.
    void walkVerdicts() {
        const auto f = frame(64, 64, 1, true);
        const QByteArray scan = bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00, 0x11});
        for (const int scans : {kMaxJpegScans, kMaxJpegScans + 1}) {
            Stream stream;
            stream.bytes = bytes({0xFF, 0xD8}) + scan.repeated(scans) + bytes({0xFF, 0xD9});
            std::vector<unsigned char> room(4096);
            ByteWindow window = {room.data(), 4096, 0, 0, readStream, &stream};
            ScanAccount account{};
            account.normal = 1LL << 60; // no budget to speak of
            QCOMPARE(int(priceScans(account, f->info, window, stream.bytes.size())),
                     int(scans > kMaxJpegScans ? ScanVerdict::TooManyScans : ScanVerdict::Within));
            ScanAccount poor{};
            std::vector<unsigned char> room2(4096);
            ByteWindow again = {room2.data(), 4096, 0, 0, readStream, &stream};
            if (scans <= kMaxJpegScans)
                QCOMPARE(int(priceScans(poor, f->info, again, stream.bytes.size())),
                         int(ScanVerdict::OverBudget));
        }
    }
};

QTEST_GUILESS_MAIN(TestJpegScanWork)
#include "tst_jpegscanwork.moc"
