#include "PoisonedStream.h"
#include "pictures/JpegSource.h"

#include <QTest>

#include <algorithm>
#include <cstring>
#include <vector>

// The one walk over a JPEG file's markers, on files made by hand byte by byte: which markers it meets,
// where, with which lengths, and where each scan's data ends.

using namespace pictile::pictures::jpeg;

namespace {

// What the walk meets, written out: "E1@2:16" a marker (hex), its offset and its segment's length; "D0@4"
// one without a segment; "rD0@17" a restart marker inside a scan's data; "~23" where a scan's data ended.
QString walkOf(Stream& stream, qint64 capacity, qint64 size, qint64 limit) {
    std::vector<unsigned char> room(std::size_t(capacity + stream.poison));
    ByteWindow window = {room.data(), capacity, 0, 0, readStream, &stream};
    MarkerWalk walk(window, size, 2, limit);
    QStringList out;
    bool inData = false;
    for (Marker m; walk.next(m);) {
        if (inData && !m.inScan) {
            out << QStringLiteral("~%1").arg(walk.dataEnd());
            inData = false;
        }
        QString text = QStringLiteral("%1%2@%3")
                           .arg(m.inScan ? "r" : "")
                           .arg(m.code, 2, 16, QLatin1Char('0'))
                           .arg(m.offset)
                           .toUpper()
                           .replace(QLatin1Char('R'), QLatin1Char('r'));
        if (m.length >= 0)
            text += QStringLiteral(":%1").arg(m.length);
        out << text;
        inData = inData || m.code == kStartOfScan;
    }
    if (inData)
        out << QStringLiteral("~%1").arg(walk.dataEnd());
    return out.join(QLatin1Char(' '));
}

const QByteArray kStart = bytes({0xFF, 0xD8});
// A scan header of one component, 10 bytes: the scan's data starts 10 bytes after its marker.
const QByteArray kScan = bytes({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});

} // namespace

class TestJpegSource : public QObject {
    Q_OBJECT

private slots:
    // Each file is walked through windows of every size from one byte up to the whole file, so that every
    // marker, length, fill byte, stuffed byte and restart marker sits at a window's end in some case.
    void walk_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("size");  // -1: the file's own; 0: not known to the walk
        QTest::addColumn<qint64>("limit"); // -1: none
        QTest::addColumn<QString>("expected");

        QTest::newRow("markers without segments")
            << kStart + bytes({0xFF, 0x01, 0xFF, 0xD0, 0xFF, 0xD7, 0xFF, 0xD8, 0xFF, 0xD9}) << qint64(-1)
            << qint64(-1) << "01@2 D0@4 D7@6 D8@8 D9@10";
        QTest::newRow("segments by their lengths")
            << kStart + bytes({0xFF, 0xE0, 0x00, 0x04, 0xFF, 0xD9, 0xFF, 0xFE, 0x00, 0x02, 0xFF, 0xD9})
            << qint64(-1) << qint64(-1) << "E0@2:4 FE@8:2 D9@12";
        QTest::newRow("fill bytes") << kStart + bytes({0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xFF, 0xD9})
                                    << qint64(-1) << qint64(-1) << "E0@4:2 D9@9";
        QTest::newRow("stray bytes and 0xFF 0x00 between segments")
            << kStart + bytes({0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9})
            << qint64(-1) << qint64(-1) << "E0@7:2 D9@11";
        // libjpeg reads a length short of its own two bytes as an empty segment.
        QTest::newRow("lengths short of themselves")
            << kStart + bytes({0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0x01, 0xFF, 0xD9}) << qint64(-1)
            << qint64(-1) << "FE@2:0 FE@6:1 D9@10";
        QTest::newRow("a segment running past the file")
            << kStart + bytes({0xFF, 0xE1, 0x00, 0x40, 0x01, 0x02, 0xFF, 0xD9}) << qint64(-1) << qint64(-1)
            << "E1@2:64";
        QTest::newRow("a length cut by the file's end")
            << kStart + bytes({0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xE1, 0x00}) << qint64(-1)
            << qint64(-1) << "E0@2:4";
        QTest::newRow("a marker cut by the file's end")
            << kStart + bytes({0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xFF}) << qint64(-1) << qint64(-1) << "E0@2:2";

        // Inside a scan's data: 0xFF 0x00 is a stuffed byte, a restart marker belongs to the data, fill bytes
        // before the marker that ends it are data, and any other marker ends it.
        QTest::newRow("restart markers and stuffed bytes in a scan")
            << kStart + kScan +
                   bytes({0x11, 0xFF, 0x00, 0x22, 0xFF, 0xD0, 0x33, 0xFF, 0xD1, 0x44, 0xFF, 0xFF, 0xD9})
            << qint64(-1) << qint64(-1) << "DA@2:8 rD0@16 rD1@19 ~23 D9@23";
        QTest::newRow("restart markers outside a scan")
            << kStart + bytes({0xFF, 0xD3}) + kScan + bytes({0x11, 0xFF, 0xD4, 0x22}) + bytes({0xFF, 0xD9})
            << qint64(-1) << qint64(-1) << "D3@2 DA@4:8 rD4@15 ~18 D9@18";
        QTest::newRow("two scans") << kStart + kScan + bytes({0x11, 0x22}) + kScan +
                                          bytes({0x33, 0xFF, 0x00}) + bytes({0xFF, 0xD9})
                                   << qint64(-1) << qint64(-1) << "DA@2:8 ~14 DA@14:8 ~27 D9@27";
        QTest::newRow("a scan's data ended by TEM")
            << kStart + kScan + bytes({0x11, 0xFF, 0x01, 0x22, 0xFF, 0xD9}) << qint64(-1) << qint64(-1)
            << "DA@2:8 ~13 01@13 D9@16";
        QTest::newRow("a scan's data running to the file's end")
            << kStart + kScan + bytes({0x11, 0x22, 0x33}) << qint64(-1) << qint64(-1) << "DA@2:8 ~15";
        QTest::newRow("a scan's data ending in 0xFF")
            << kStart + kScan + bytes({0x11, 0xFF}) << qint64(-1) << qint64(-1) << "DA@2:8 ~14";
        QTest::newRow("a scan's header running past the file")
            << kStart + bytes({0xFF, 0xDA, 0x00, 0x20, 0x01}) << qint64(-1) << qint64(-1) << "DA@2:32 ~7";

        // The size the walk is given is the file's end, whatever lies behind it.
        QTest::newRow("bytes past the size")
            << kStart + bytes({0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9}) << qint64(7) << qint64(-1) << "E0@2:2";
        QTest::newRow("a size not known")
            << kStart + bytes({0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xFF, 0xD9, 0xFF, 0xE1}) << qint64(0)
            << qint64(-1) << "E0@2:4 D9@9";

        // A marker is looked for before the limit only: its first 0xFF decides, fill bytes included.
        const QByteArray limited = kStart + bytes({0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xFF, 0xE1, 0x00,
                                                   0x02, 0x12, 0xFF, 0xD9});
        QTest::newRow("a limit at a marker") << limited << qint64(-1) << qint64(8) << "E0@2:4";
        QTest::newRow("a limit inside its fill bytes")
            << limited << qint64(-1) << qint64(9) << "E0@2:4 E1@9:2";
        QTest::newRow("a limit at a stray byte") << limited << qint64(-1) << qint64(13) << "E0@2:4 E1@9:2";
        QTest::newRow("a limit at the marker after it")
            << limited << qint64(-1) << qint64(14) << "E0@2:4 E1@9:2";
        QTest::newRow("a limit past that marker")
            << limited << qint64(-1) << qint64(15) << "E0@2:4 E1@9:2 D9@14";
    }
    void walk() {
        QFETCH(QByteArray, file);
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        QFETCH(QString, expected);
        Stream stream{file, 8};
        const qint64 walkSize = size < 0 ? file.size() : size == 0 ? MarkerWalk::kUnknownSize : size;
        const qint64 walkLimit = limit < 0 ? MarkerWalk::kUnknownSize : limit;
        for (qint64 capacity = 1; capacity <= file.size() + 1; ++capacity)
            QVERIFY2(walkOf(stream, capacity, walkSize, walkLimit) == expected,
                     qPrintable(QStringLiteral("a window of %1 bytes: %2")
                                    .arg(capacity)
                                    .arg(walkOf(stream, capacity, walkSize, walkLimit))));
    }

    // A walk entered inside a scan's data goes through it as after the scan's header.
    void entersScanData() {
        Stream stream{kStart + kScan + bytes({0x11, 0xFF, 0xD0, 0x22, 0xFF, 0x00, 0xFF, 0xD1, 0xFF, 0xD9}),
                      8};
        std::vector<unsigned char> room(16 + 8);
        ByteWindow window = {room.data(), 16, 0, 0, readStream, &stream};
        MarkerWalk walk(window, stream.bytes.size());
        walk.enterScan(15); // past the first restart
        Marker m;
        QVERIFY(walk.next(m));
        QCOMPARE(m.code, 0xD1);
        QCOMPARE(m.offset, qint64(18));
        QVERIFY(m.inScan);
        QVERIFY(walk.next(m));
        QCOMPARE(m.code, kEndOfImage);
        QVERIFY(!m.inScan);
        QCOMPARE(walk.dataEnd(), qint64(20));
        QVERIFY(!walk.next(m));
    }

    // Which markers carry a segment, and which start a frame, over every code.
    void markerKinds() {
        for (int code = 0; code < 256; ++code) {
            const bool alone = code == 0x01 || (code >= 0xD0 && code <= 0xD9);
            QCOMPARE(hasSegment(code), !alone);
            QCOMPARE(isRestartMarker(code), code >= 0xD0 && code <= 0xD7);
            const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
            QCOMPARE(isFrameMarker(code), frame);
        }
    }
};

QTEST_GUILESS_MAIN(TestJpegSource)
#include "tst_jpegsource.moc"
