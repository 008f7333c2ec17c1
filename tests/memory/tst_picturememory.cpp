// The picture copy that the view draws into: same pixels, memory of its own, whatever the source's layout.

#include "SamplePicture.h"
#include "memory/PictureMemory.h"

#include <QTest>

using pictile::memory::copyPicture;

class TestPictureMemory : public QObject {
    Q_OBJECT

    QByteArray padded_;

private slots:
    void initTestCase() {
        padded_.resize((30 * 4 + 24) * 20);
        for (qsizetype i = 0; i < padded_.size(); ++i)
            padded_[i] = char(i % 4 == 3 ? 0xFF : i * 7);
    }

    void copyPictureIsIndependent_data() {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("small") << samplePicture(30, 20);
        QTest::newRow("large, huge-page memory") << samplePicture(1200, 800);
        QTest::newRow("other format") << samplePicture(30, 20).convertToFormat(QImage::Format_ARGB32);
        // Rows further apart than their pixels need, as in a picture over memory of its own.
        QTest::newRow("padded rows") << QImage(reinterpret_cast<const uchar*>(padded_.constData()), 30, 20,
                                               30 * 4 + 24, QImage::Format_RGB32);
    }

    void copyPictureIsIndependent() {
        QFETCH(QImage, picture);
        const QImage pristine = picture.copy();
        QImage copy = copyPicture(picture);
        QCOMPARE(copy.format(), QImage::Format_RGB32);
        QCOMPARE(copy, picture.convertToFormat(QImage::Format_RGB32));
        QVERIFY(copy.constBits() != picture.constBits());
        copy.setPixel(0, 0, qRgb(9, 8, 7));
        QCOMPARE(picture, pristine);
        QCOMPARE(copy.pixel(0, 0), qRgb(9, 8, 7));
    }
};

QTEST_GUILESS_MAIN(TestPictureMemory)
#include "tst_picturememory.moc"
