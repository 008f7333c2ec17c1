#include "platform/ImageControl.h"
#include "memory/PictureMemory.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cstring>
#include <utility>

namespace pictile::platform {

namespace {

// Fills or complements one band of the bitmap; the band is already inside it.
void paintBand(QImage& image, const QRect& band, const Canvas::Pen& pen) {
    if (band.isEmpty())
        return;
    const QRgb colour = 0xFF000000u | (pen.color.rgb() & 0xFFFFFFu);
    for (int y = band.top(); y <= band.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = band.left(); x <= band.right(); ++x)
            line[x] = pen.mode == Canvas::PenMode::Not ? (line[x] ^ 0x00FFFFFFu) : colour;
    }
}

} // namespace

void Canvas::rectangle(int left, int top, int right, int bottom) {
    QImage& image = owner_.writableBitmap();
    const QRect bounds = image.rect();
    const QRect outer = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (outer.isEmpty())
        return;
    const int w = std::max(1, pen.width);
    // The pen covers the ring between the rectangle and the rectangle shrunk by the pen width. It is cut
    // into four bands that do not overlap, so no pixel is complemented twice.
    const int innerTop = std::min(top + w, bottom);
    const int innerBottom = std::max(bottom - w, innerTop);
    const int innerLeft = std::min(left + w, right);
    const int innerRight = std::max(right - w, innerLeft);
    const QRect bands[] = {
        QRect(QPoint(left, top), QPoint(right - 1, innerTop - 1)),
        QRect(QPoint(left, innerBottom), QPoint(right - 1, bottom - 1)),
        QRect(QPoint(left, innerTop), QPoint(innerLeft - 1, innerBottom - 1)),
        QRect(QPoint(innerRight, innerTop), QPoint(right - 1, innerBottom - 1)),
    };
    for (const QRect& band : bands)
        paintBand(image, band & bounds, pen);
    if (brush.style == BrushStyle::Solid) {
        const QRect inside =
            QRect(QPoint(innerLeft, innerTop), QPoint(innerRight - 1, innerBottom - 1)) & bounds;
        if (!inside.isEmpty())
            paintBand(image, inside, Pen{brush.color, 1, PenMode::Copy});
    }
    owner_.update(outer);
}

bool Canvas::clip(const QImage& from, const QImage& to, QPoint& at, QRect& sourceRect) {
    QRect src = sourceRect & from.rect();
    if (src.isEmpty())
        return false;
    const QRect dst = QRect(at + src.topLeft() - sourceRect.topLeft(), src.size());
    const QRect clippedDst = dst & to.rect();
    if (clippedDst.isEmpty())
        return false;
    src.translate(clippedDst.topLeft() - dst.topLeft());
    src.setSize(clippedDst.size());
    at = clippedDst.topLeft();
    sourceRect = src;
    return true;
}

void Canvas::copyRect(int x, int y, const ImageControl& source, const QRect& sourceRect) {
    const QImage& from = source.bitmap_;
    QImage& to = owner_.writableBitmap();
    QPoint at(x, y);
    QRect src = sourceRect;
    if (!clip(from, to, at, src))
        return;
    const qsizetype bytes = qsizetype(src.width()) * 4;
    // From and to may be one bitmap; copy rows in the order that never reads an overwritten row.
    const bool upward = &from == &to && at.y() > src.top();
    for (int i = 0; i < src.height(); ++i) {
        const int row = upward ? src.height() - 1 - i : i;
        const uchar* in = from.constScanLine(src.top() + row) + qsizetype(src.left()) * 4;
        uchar* out = to.scanLine(at.y() + row) + qsizetype(at.x()) * 4;
        std::memmove(out, in, size_t(bytes));
    }
}

void Canvas::copyRects(const ImageControl& source, const QList<Blit>& blits) {
    if (&source == &owner_) {
        for (const Blit& blit : blits)
            copyRect(blit.to.x(), blit.to.y(), source, blit.from);
        return;
    }
    const QImage& from = source.bitmap_;
    QImage& to = owner_.writableBitmap();
    QList<Blit> clipped;
    clipped.reserve(blits.size());
    for (Blit blit : blits)
        if (clip(from, to, blit.to, blit.from))
            clipped.append(blit);
    if (clipped.isEmpty())
        return;
    const uchar* inBase = from.constBits();
    const qsizetype inStride = from.bytesPerLine();
    uchar* outBase = to.bits();
    const qsizetype outStride = to.bytesPerLine();
    // Runs of copies with the same target rows go row by row: for each row, every copy of the run in its
    // given order, so overlapping targets end as they would one copy after the other.
    for (qsizetype first = 0; first < clipped.size();) {
        qsizetype last = first + 1;
        while (last < clipped.size() && clipped[last].to.y() == clipped[first].to.y() &&
               clipped[last].from.height() == clipped[first].from.height())
            ++last;
        for (int row = 0; row < clipped[first].from.height(); ++row) {
            for (qsizetype i = first; i < last; ++i) {
                const Blit& b = clipped[i];
                std::memcpy(outBase + (b.to.y() + row) * outStride + qsizetype(b.to.x()) * 4,
                            inBase + (b.from.top() + row) * inStride + qsizetype(b.from.left()) * 4,
                            size_t(b.from.width()) * 4);
            }
        }
        first = last;
    }
}

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {
    // The control paints every pixel of itself (the bitmap, and the window's colour beyond it), so Qt
    // need not clear a large view before each repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageControl::setPicture(const QImage& picture) {
    bitmap_ =
        picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    update();
}

Canvas& ImageControl::canvas() {
    writableBitmap();
    return canvas_;
}

QImage& ImageControl::writableBitmap() {
    // A picture still shared with its owners gets its own pixels before the first drawing. Copied into
    // fresh huge-page memory, a large photo takes a fraction of what Qt's own detach spends on page faults.
    if (!bitmap_.isNull() && !bitmap_.isDetached())
        bitmap_ = pictile::memory::copyPicture(bitmap_);
    if (bitmap_.isNull() && !size().isEmpty()) {
        bitmap_ = QImage(size(), QImage::Format_RGB32);
        bitmap_.fill(Qt::white);
    }
    return bitmap_;
}

void ImageControl::refresh() {
    repaint();
}

void ImageControl::refresh(const QRegion& region) {
    repaint(region);
}

void ImageControl::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Rectangle by rectangle: the bounding rectangle of a few scattered cells can be the whole view.
    const QRegion shown = event->region() & bitmap_.rect();
    for (const QRect& area : shown)
        painter.drawImage(area.topLeft(), bitmap_, area);
    for (const QRect& r : event->region() - shown)
        painter.fillRect(r, palette().window());
    if (!keyCursor_.isEmpty() && event->region().intersects(keyCursor_))
        paintKeyCursor(painter, keyCursor_);
}

QRegion ImageControl::keyCursorRing(const QRect& cell) {
    if (cell.isEmpty())
        return {};
    // Frames of the game cover a cell's outer two pixels; the ring keeps off them as far as the cell
    // allows, and is two pixels wide where it can be.
    int inset = 2;
    while (inset > 0 && (cell.width() <= 2 * inset || cell.height() <= 2 * inset))
        --inset;
    const QRect outer = cell.adjusted(inset, inset, -inset, -inset);
    const QRect inner = outer.adjusted(2, 2, -2, -2);
    return inner.isEmpty() ? QRegion(outer) : QRegion(outer) - QRegion(inner);
}

void ImageControl::paintKeyCursor(QPainter& painter, const QRect& cell) {
    // White under black dashes: one of the two stands out on any colour. The dashes run along each band
    // of the ring, 4 pixels on and 4 off.
    const QRegion ring = keyCursorRing(cell);
    for (const QRect& band : ring) {
        painter.fillRect(band, Qt::white);
        const bool across = band.width() >= band.height();
        const int length = across ? band.width() : band.height();
        for (int at = 0; at < length; at += 8) {
            const int dash = std::min(4, length - at);
            painter.fillRect(across ? QRect(band.left() + at, band.top(), dash, band.height())
                                    : QRect(band.left(), band.top() + at, band.width(), dash),
                             Qt::black);
        }
    }
}

void ImageControl::setKeyCursor(const QRect& cell) {
    if (cell == keyCursor_)
        return;
    const QRect old = std::exchange(keyCursor_, cell);
    update(QRegion(old) + QRegion(cell));
}

void ImageControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        popupArmed_ = true;
    // On a scaled screen a press lands between picture pixels (device pixel 265 is 132.5 at factor 2) and
    // belongs to the picture pixel drawn under it: round down. Qt rounds a child widget's position to the
    // nearest whole pixel, but the position in the window keeps the fraction; take it from there when the
    // two agree (events made up for a widget alone carry no window position).
    QPointF at = event->position();
    const QPointF inWindow = event->scenePosition() - QPointF(mapTo(window(), QPoint(0, 0)));
    if (qAbs(inWindow.x() - at.x()) < 1 && qAbs(inWindow.y() - at.y()) < 1)
        at = inWindow;
    emit mouseDown(event->button(), QPoint(qFloor(at.x()), qFloor(at.y())));
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton)
        return;
    const bool armed = popupArmed_;
    popupArmed_ = false;
    if (armed && popupMenu_ && rect().contains(event->position().toPoint()))
        popupMenu_->popup(event->globalPosition().toPoint());
}

} // namespace pictile::platform
