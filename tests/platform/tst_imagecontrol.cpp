#include "platform/ImageControl.h"

#include <QTest>

using pictile::platform::Canvas;
using pictile::platform::ImageControl;

namespace {

QImage numbered(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 7 & 0xFF, y * 11 & 0xFF, (x ^ y) * 13 & 0xFF));
    return image;
}

// Counts paints, to tell an immediate repaint from one scheduled for later.
class CountingControl : public ImageControl {
public:
    int paints = 0;
    QRegion painted; // the region of the last paint

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        painted = e->region();
        ImageControl::paintEvent(e);
    }
};

QString wrongPixel(int x, int y, QRgb is, QRgb expected) {
    return QStringLiteral("pixel %1,%2 is %3, expected %4").arg(x).arg(y).arg(is, 8, 16).arg(expected, 8, 16);
}

// Puts a 40 x 30 control on the screen and waits out its first paints, which are not counted.
bool showSettled(CountingControl& control) {
    control.setPicture(numbered(40, 30));
    control.resize(40, 30);
    control.show();
    if (!QTest::qWaitForWindowExposed(&control))
        return false;
    QCoreApplication::processEvents();
    control.paints = 0;
    return true;
}

} // namespace

class TestImageControl : public QObject {
    Q_OBJECT

private slots:
    // The pen's outline, checked pixel by pixel against the plain rule: a pixel of the rectangle is
    // covered when it lies within the pen's width of an edge. Thin and clipped rectangles are where a
    // band-by-band drawing goes wrong (pixels covered twice, or outside the bitmap).
    void rectangleCoversTheRing_data() {
        QTest::addColumn<QRect>("edges"); // left, top, right, bottom packed as x, y, width, height
        QTest::addColumn<int>("penWidth");
        QTest::newRow("cell 1px") << QRect(2, 3, 10, 8) << 1;
        QTest::newRow("cell 2px") << QRect(2, 3, 10, 8) << 2;
        QTest::newRow("one column") << QRect(5, 2, 1, 9) << 2;
        QTest::newRow("two columns") << QRect(5, 2, 2, 9) << 2;
        QTest::newRow("three rows") << QRect(1, 4, 12, 3) << 2;
        QTest::newRow("wider pen than cell") << QRect(4, 4, 3, 3) << 5;
        QTest::newRow("clipped left and top") << QRect(-3, -2, 8, 7) << 2;
        QTest::newRow("clipped right and bottom") << QRect(12, 10, 10, 10) << 2;
        QTest::newRow("outside") << QRect(30, 30, 5, 5) << 1;
        QTest::newRow("empty") << QRect(4, 4, 0, 5) << 1;
    }
    void rectangleCoversTheRing() {
        QFETCH(QRect, edges);
        QFETCH(int, penWidth);
        const int l = edges.x(), t = edges.y(), r = edges.x() + edges.width(), b = edges.y() + edges.height();
        const QImage original = numbered(16, 14);
        auto covered = [&](int x, int y) {
            const bool inside = x >= l && x < r && y >= t && y < b;
            return inside && (x < l + penWidth || x >= r - penWidth || y < t + penWidth || y >= b - penWidth);
        };

        for (auto mode : {Canvas::PenMode::Not, Canvas::PenMode::Copy}) {
            ImageControl control;
            control.setPicture(original);
            Canvas& canvas = control.canvas();
            canvas.brush.style = Canvas::BrushStyle::Clear;
            canvas.pen.width = penWidth;
            canvas.pen.mode = mode;
            canvas.pen.color = QColor(0, 0, 255);
            canvas.rectangle(l, t, r, b);
            const QImage& result = control.picture();
            QCOMPARE(result.size(), original.size());
            for (int y = 0; y < original.height(); ++y) {
                for (int x = 0; x < original.width(); ++x) {
                    const QRgb before = original.pixel(x, y);
                    QRgb expected = before;
                    if (covered(x, y))
                        expected = mode == Canvas::PenMode::Not ? (before ^ 0x00FFFFFFu) : qRgb(0, 0, 255);
                    if (result.pixel(x, y) != expected)
                        QFAIL(qPrintable(wrongPixel(x, y, result.pixel(x, y), expected)));
                }
            }
        }
    }

    void neighbouringFramesTouchWithoutOverlap() {
        ImageControl control;
        QImage white(20, 10, QImage::Format_RGB32);
        white.fill(Qt::white);
        control.setPicture(white);
        Canvas& canvas = control.canvas();
        canvas.brush.style = Canvas::BrushStyle::Clear;
        canvas.pen.color = QColor(0, 0, 255);
        canvas.rectangle(0, 0, 10, 10);
        canvas.pen.color = QColor(255, 0, 255);
        canvas.rectangle(10, 0, 20, 10);
        QCOMPARE(control.picture().pixel(9, 5), qRgb(0, 0, 255));
        QCOMPARE(control.picture().pixel(10, 5), qRgb(255, 0, 255));
        QCOMPARE(control.picture().pixel(8, 5), qRgb(255, 255, 255));
        QCOMPARE(control.picture().pixel(11, 5), qRgb(255, 255, 255));
    }

    void solidBrushFillsInside() {
        ImageControl control;
        control.setPicture(numbered(10, 10));
        Canvas& canvas = control.canvas();
        canvas.brush = {QColor(1, 2, 3), Canvas::BrushStyle::Solid};
        canvas.pen = {QColor(4, 5, 6), 1, Canvas::PenMode::Copy};
        canvas.rectangle(1, 1, 6, 6);
        QCOMPARE(control.picture().pixel(1, 1), qRgb(4, 5, 6));
        QCOMPARE(control.picture().pixel(3, 3), qRgb(1, 2, 3));
        QCOMPARE(control.picture().pixel(6, 6), numbered(10, 10).pixel(6, 6));
    }

    // A copy between bitmaps never reads or writes outside either; what lies outside is left alone.
    void copyIsClippedToBothBitmaps_data() {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("from");
        QTest::newRow("inside") << QPoint(1, 2) << QRect(3, 4, 4, 3);
        QTest::newRow("past the source") << QPoint(0, 0) << QRect(7, 8, 6, 6);
        QTest::newRow("before the source") << QPoint(2, 2) << QRect(-3, -2, 6, 6);
        QTest::newRow("past the target") << QPoint(6, 5) << QRect(0, 0, 6, 6);
        QTest::newRow("before the target") << QPoint(-4, -1) << QRect(1, 1, 6, 6);
        QTest::newRow("nothing overlaps") << QPoint(20, 20) << QRect(0, 0, 3, 3);
        QTest::newRow("empty") << QPoint(0, 0) << QRect(0, 0, 0, 4);
    }
    void copyIsClippedToBothBitmaps() {
        QFETCH(QPoint, to);
        QFETCH(QRect, from);
        ImageControl source;
        const QImage src = numbered(10, 12);
        source.setPicture(src);
        ImageControl target;
        QImage blank(8, 7, QImage::Format_RGB32);
        blank.fill(qRgb(9, 9, 9));
        target.setPicture(blank);

        target.canvas().copyRect(to.x(), to.y(), source, from);

        for (int y = 0; y < blank.height(); ++y) {
            for (int x = 0; x < blank.width(); ++x) {
                const QPoint s(x - to.x() + from.x(), y - to.y() + from.y());
                const bool copied = from.contains(s) && src.rect().contains(s);
                QCOMPARE(target.picture().pixel(x, y), copied ? src.pixel(s) : qRgb(9, 9, 9));
            }
        }
        QCOMPARE(source.picture(), src);
    }

    // A batch of copies ends exactly as the same copies one after the other: clipped ones, ones whose
    // targets overlap (the later wins), runs sharing rows and runs that do not.
    void batchEqualsCopiesInTurn() {
        const QList<Canvas::Blit> blits{
            {QPoint(0, 0), QRect(3, 3, 5, 4)},    {QPoint(5, 0), QRect(0, 0, 5, 4)},
            {QPoint(3, 0), QRect(6, 8, 5, 4)},    {QPoint(14, 0), QRect(2, 2, 6, 4)},
            {QPoint(-2, 4), QRect(0, 4, 6, 3)},   {QPoint(4, 4), QRect(8, 9, 6, 5)},
            {QPoint(0, 10), QRect(-3, -1, 6, 6)}, {QPoint(20, 20), QRect(0, 0, 3, 3)},
        };
        ImageControl source;
        source.setPicture(numbered(12, 14));
        ImageControl one, batch;
        QImage blank(16, 13, QImage::Format_RGB32);
        blank.fill(qRgb(9, 9, 9));
        one.setPicture(blank);
        batch.setPicture(blank);
        for (const auto& b : blits)
            one.canvas().copyRect(b.to.x(), b.to.y(), source, b.from);
        batch.canvas().copyRects(source, blits);
        QCOMPARE(batch.picture(), one.picture());
        QVERIFY(batch.picture() != blank);
    }

    void drawingNeverChangesAPictureItWasGiven() {
        const QImage picture = numbered(12, 12);
        ImageControl control;
        control.setPicture(picture);
        control.canvas().rectangle(0, 0, 12, 12);
        QCOMPARE(picture, numbered(12, 12));
        QVERIFY(control.picture() != picture);
    }

    void firstDrawingMakesABitmapOfTheControlsSize() {
        ImageControl source;
        source.setPicture(numbered(50, 50));
        ImageControl control;
        control.resize(30, 20);
        QVERIFY(control.picture().isNull());
        control.canvas().copyRect(0, 0, source, QRect(0, 0, 50, 50));
        QCOMPARE(control.picture().size(), QSize(30, 20));
        QCOMPARE(control.picture().pixel(29, 19), numbered(50, 50).pixel(29, 19));
    }

    // Refresh paints at once; a rectangle asks for a paint at the next cycle; a copy asks for none.
    void repaintTiming() {
        CountingControl control;
        QVERIFY(showSettled(control));

        control.refresh();
        QCOMPARE(control.paints, 1);

        control.canvas().copyRect(0, 0, control, QRect(5, 5, 10, 10));
        QCoreApplication::processEvents();
        QCOMPARE(control.paints, 1);

        control.canvas().rectangle(0, 0, 10, 10);
        QCOMPARE(control.paints, 1);
        QTRY_COMPARE(control.paints, 2);
    }

    // A refresh of a region paints that region at once, and only that: cells far apart do not drag the
    // whole stretch between them along.
    void refreshOfARegion() {
        CountingControl control;
        QVERIFY(showSettled(control));

        const QRegion cells = QRegion(2, 3, 5, 4) + QRegion(30, 20, 6, 5);
        control.refresh(cells);
        QCOMPARE(control.paints, 1);
        QCOMPARE(control.painted, cells);
    }

    // Every rectangle of a painted region shows the bitmap's pixels, and the window's colour past the
    // bitmap; pixels outside the region are left alone.
    void paintsEveryRectangleOfTheRegion() {
        ImageControl control;
        const QImage picture = numbered(40, 30);
        control.setPicture(picture);
        control.resize(50, 30);
        const QColor window = control.palette().window().color();
        const QRgb untouched = qRgb(1, 2, 3);
        QImage shown(50, 30, QImage::Format_RGB32);
        shown.fill(untouched);
        const QRegion region = QRegion(2, 3, 5, 4) + QRegion(36, 20, 10, 5);
        // render() puts the region's bounding rectangle at the target offset.
        control.render(&shown, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 50; ++x) {
                const QRgb expected = !region.contains(QPoint(x, y)) ? untouched
                                      : x < 40                       ? picture.pixel(x, y)
                                                                     : window.rgb();
                if (shown.pixel(x, y) != expected)
                    QFAIL(qPrintable(wrongPixel(x, y, shown.pixel(x, y), expected)));
            }
        }
    }

    // The keyboard cursor's ring: two pixels wide, clear of a cell's outer two pixels while the cell is
    // large enough, and still inside the cell when it is not.
    void keyCursorRing_data() {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<QRegion>("ring");
        const QRect big(10, 20, 30, 25);
        QTest::newRow("large cell") << big
                                    << QRegion(big.adjusted(2, 2, -2, -2)) -
                                           QRegion(big.adjusted(4, 4, -4, -4));
        QTest::newRow("5 x 5: what the frames leave") << QRect(0, 0, 5, 5) << QRegion(QRect(2, 2, 1, 1));
        QTest::newRow("4 x 4: over the outer frame") << QRect(0, 0, 4, 4) << QRegion(QRect(1, 1, 2, 2));
        QTest::newRow("one pixel") << QRect(3, 3, 1, 1) << QRegion(QRect(3, 3, 1, 1));
        QTest::newRow("empty") << QRect() << QRegion();
    }
    void keyCursorRing() {
        QFETCH(QRect, cell);
        QFETCH(QRegion, ring);
        QCOMPARE(ImageControl::keyCursorRing(cell), ring);
        QVERIFY((ring - QRegion(cell)).isEmpty());
    }

    // The cursor is drawn over the bitmap on the screen and never into it; moving it repaints the cell it
    // leaves and the cell it reaches, at the next paint cycle, and setting it where it is repaints nothing.
    void keyCursorIsAnOverlay() {
        CountingControl control;
        QVERIFY(showSettled(control));
        const QImage picture = control.picture();
        const QRect a(0, 0, 20, 15), b(20, 15, 20, 15);
        control.setKeyCursor(a);
        QCOMPARE(control.paints, 0);
        QTRY_COMPARE(control.paints, 1);
        QCOMPARE(control.painted, QRegion(a));
        control.setKeyCursor(b);
        QTRY_COMPARE(control.paints, 2);
        QCOMPARE(control.painted, QRegion(a) + QRegion(b));
        control.setKeyCursor(b);
        QCoreApplication::processEvents();
        QCOMPARE(control.paints, 2);
        QCOMPARE(control.picture(), picture);

        const QImage shown = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRegion ring = ImageControl::keyCursorRing(b);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const QRgb is = shown.pixel(x, y);
                if (!ring.contains(QPoint(x, y)) && is != picture.pixel(x, y))
                    QFAIL(qPrintable(wrongPixel(x, y, is, picture.pixel(x, y))));
                if (ring.contains(QPoint(x, y)) && is != qRgb(0, 0, 0) && is != qRgb(255, 255, 255))
                    QFAIL(qPrintable(QStringLiteral("ring pixel %1,%2 is %3").arg(x).arg(y).arg(is, 8, 16)));
            }
        control.setKeyCursor(QRect());
        QCOMPARE(control.grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
    }

    void showsItsBitmapUnscaledAndCut() {
        ImageControl control;
        const QImage picture = numbered(40, 30);
        control.setPicture(picture);
        control.resize(25, 30);
        const QImage shown = control.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(25, 30));
        QCOMPARE(shown, picture.copy(0, 0, 25, 30));
    }
};

QTEST_MAIN(TestImageControl)
#include "tst_imagecontrol.moc"
