/*
 * Tests the icon and metafile checks in two parts. refuseIconOrMetafile must throw a conversion
 * error carrying its kind's text for a valid file, and an invalid-graphic error otherwise.
 * headMayBeValid judges only the first kIconMetafileHeadBytes of a file. Data-driven rows start
 * from well-formed icon, metafile and enhanced-metafile bytes and damage one header field at a
 * time with patched16 and patched32. The head check is then held against the full validators, so
 * that it never refuses a file they accept.
 */
#include "IconMetafile.h"
#include "pictures/IconMetafile.h"
#include "pictures/PictureLoader.h"
#include "platform/Errors.h"

#include <QTest>
#include <QtEndian>

// The icon and metafile checks on their own: the refusals decodePicture hands on, and the look at a large
// file's first bytes that refuses junk before the file is read.

using pictile::pictures::PictureKind;
using namespace pictile::testing;

namespace {

// Takes the bytes by value, so the shared fixture in the data function stays untouched and each
// row gets its own damaged copy with a little-endian 16-bit value written at `at`.
QByteArray patched16(QByteArray b, qsizetype at, quint16 v) {
    put16le(b, at, v);
    return b;
}
// The 32-bit twin of patched16, used for the wider fields of enhanced metafiles and icon directory
// entries.
QByteArray patched32(QByteArray b, qsizetype at, quint32 v) {
    put32le(b, at, v);
    return b;
}

} // namespace

class TestIconMetafile : public QObject {
    Q_OBJECT

private slots:
    // A valid file cannot become a bitmap (the conversion error, with the kind's own text); any other is no
    // picture of its kind.
    void refusals_data() {
        QTest::addColumn<PictureKind>("kind");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("conversion");
        QTest::addColumn<QString>("text");
        const QByteArray icon = iconFile({iconBitmap()});
        QTest::newRow("icon") << PictureKind::Icon << icon << true
                              << "An icon cannot be converted to a bitmap.";
        // Offset 2 of an icon header is its type: 2 makes the file a cursor, which is no valid
        // icon.
        QTest::newRow("broken icon") << PictureKind::Icon << patched16(icon, 2, 2) << false
                                     << "Icon image is not valid";
        QTest::newRow("metafile") << PictureKind::Metafile << standardMetafile() << true
                                  << "A metafile cannot be converted to a bitmap.";
        QTest::newRow("placeable metafile") << PictureKind::Metafile << placeableMetafile() << true
                                            << "A metafile cannot be converted to a bitmap.";
        QTest::newRow("broken metafile")
            << PictureKind::Metafile << placeableMetafile(0x1234) << false << "Metafile is not valid";
        QTest::newRow("enhanced metafile") << PictureKind::EnhancedMetafile << enhancedMetafile() << true
                                           << "A metafile cannot be converted to a bitmap.";
        QTest::newRow("broken enhanced metafile")
            << PictureKind::EnhancedMetafile << patched32(enhancedMetafile(), 52, 1) << false
            << "Enhanced metafile is not valid";
        QTest::newRow("an icon taken for an enhanced metafile")
            << PictureKind::EnhancedMetafile << icon << false << "Enhanced metafile is not valid";
        // A kind outside the three checked here is refused as unsupported, even for a valid icon.
        QTest::newRow("a kind of another room")
            << PictureKind::Jpeg << icon << false << "Unsupported picture file";
    }
    void refusals() {
        QFETCH(PictureKind, kind);
        QFETCH(QByteArray, file);
        QFETCH(bool, conversion);
        QFETCH(QString, text);
        // Each row must end in one of the two catches, and the catch must agree with the row's
        // conversion flag. A call that returns without throwing falls through to QFAIL.
        try {
            pictile::pictures::refuseIconOrMetafile(kind, file);
        } catch (const pictile::ConversionError& e) {
            QVERIFY2(conversion, e.what());
            QCOMPARE(QString::fromUtf8(e.what()), text);
            return;
        } catch (const pictile::InvalidGraphic& e) {
            QVERIFY2(!conversion, e.what());
            QCOMPARE(QString::fromUtf8(e.what()), text);
            return;
        }
        QFAIL("neither error");
    }

    // The fixed fields of the header, on the first kIconMetafileHeadBytes of a file: never false for a file
    // that the whole check takes, false for junk that shows there.
    void headCheck_data() {
        QTest::addColumn<PictureKind>("kind");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("mayBeValid");
        // Two images, so the directory has two 16-byte entries starting at offset 6; offset 18 is
        // the first entry's image offset.
        const QByteArray icon = iconFile({iconBitmap(), iconBitmap()});
        const QByteArray wmf = standardMetafile();
        const QByteArray placeable = placeableMetafile();
        const QByteArray emf = enhancedMetafile();
        QTest::newRow("icon") << PictureKind::Icon << icon << true;
        QTest::newRow("metafile") << PictureKind::Metafile << wmf << true;
        // Metafile type 2 is a file on disk and type 1 one in memory; both must pass, while type 3
        // below must not.
        QTest::newRow("metafile on disk") << PictureKind::Metafile << patched16(wmf, 0, 2) << true;
        QTest::newRow("placeable metafile") << PictureKind::Metafile << placeable << true;
        QTest::newRow("enhanced metafile") << PictureKind::EnhancedMetafile << emf << true;
        // What the head cannot tell: a broken image, a wrong checksum, a size past the file.
        QTest::newRow("icon: image past the end")
            << PictureKind::Icon << patched32(icon, 18, quint32(icon.size())) << true;
        QTest::newRow("placeable: wrong checksum")
            << PictureKind::Metafile << placeableMetafile(0x1234) << true;
        QTest::newRow("enhanced: longer than the file")
            << PictureKind::EnhancedMetafile << patched32(emf, 48, 5000) << true;

        QTest::newRow("icon: empty") << PictureKind::Icon << QByteArray() << false;
        QTest::newRow("icon: cut before its count") << PictureKind::Icon << icon.left(5) << false;
        QTest::newRow("icon: reserved not 0") << PictureKind::Icon << patched16(icon, 0, 1) << false;
        QTest::newRow("icon: a cursor") << PictureKind::Icon << patched16(icon, 2, 2) << false;
        QTest::newRow("icon: no images") << PictureKind::Icon << patched16(icon, 4, 0) << false;
        // 17 bytes is one fewer than the 18-byte standard header.
        QTest::newRow("metafile: header cut short") << PictureKind::Metafile << wmf.left(17) << false;
        QTest::newRow("metafile: type 3") << PictureKind::Metafile << patched16(wmf, 0, 3) << false;
        QTest::newRow("metafile: header size 8") << PictureKind::Metafile << patched16(wmf, 2, 8) << false;
        // The placeable header is 22 bytes long, so the standard header's size field sits at 22 +
        // 2.
        QTest::newRow("placeable: broken standard header")
            << PictureKind::Metafile << patched16(placeable, 22 + 2, 10) << false;
        QTest::newRow("placeable: nothing after it") << PictureKind::Metafile << placeable.left(22) << false;
        QTest::newRow("enhanced: header cut short") << PictureKind::EnhancedMetafile << emf.left(87) << false;
        QTest::newRow("enhanced: type 2") << PictureKind::EnhancedMetafile << patched32(emf, 0, 2) << false;
        QTest::newRow("enhanced: no signature")
            << PictureKind::EnhancedMetafile << patched32(emf, 40, 0x20464D45) << false;
        // The head check answers true for a kind it does not judge, leaving the refusal to other
        // code.
        QTest::newRow("a JPEG's head, for another room")
            << PictureKind::Jpeg << QByteArray("\xFF\xD8", 2) << true;
    }
    void headCheck() {
        QFETCH(PictureKind, kind);
        QFETCH(QByteArray, file);
        QFETCH(bool, mayBeValid);
        // left() returns the whole array when it is shorter than the head size, so short and empty
        // files are checked as they are.
        const QByteArray head = file.left(pictile::pictures::kIconMetafileHeadBytes);
        QCOMPARE(pictile::pictures::headMayBeValid(kind, head), mayBeValid);
        // Any kind other than Icon or Metafile falls to the enhanced-metafile validator.
        const bool valid = kind == PictureKind::Icon       ? pictile::pictures::isValidIcon(file)
                           : kind == PictureKind::Metafile ? pictile::pictures::isValidMetafile(file)
                                                           : pictile::pictures::isValidEnhancedMetafile(file);
        // The implication runs one way only: a valid whole file requires a passing head, but a
        // passing head proves nothing about the rest.
        if (valid)
            QVERIFY(mayBeValid);
    }
};

// Runs the tests without a GUI application, since none of them draws.
QTEST_GUILESS_MAIN(TestIconMetafile)
#include "tst_iconmetafile.moc"
