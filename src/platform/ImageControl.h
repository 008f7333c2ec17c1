#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QPainter;

namespace pictile::platform {

class ImageControl;

// The drawing surface of an image control: one pen and one brush that keep their settings from one
// drawing to the next, as the game's drawing code expects.
class Canvas {
public:
    enum class PenMode { Copy, Not };
    enum class BrushStyle { Solid, Clear };
    struct Pen {
        QColor color = Qt::black;
        int width = 1;
        PenMode mode = PenMode::Copy;
    };
    struct Brush {
        QColor color = Qt::white;
        BrushStyle style = BrushStyle::Solid;
    };

    Pen pen;
    Brush brush;

    // The outline of [left, right) x [top, bottom) drawn with the pen, inward from the edges, so a 1-pixel
    // frame lies on the rectangle's outermost pixels and frames of neighbouring cells never overlap. In
    // PenMode::Not every covered pixel is complemented exactly once, however wide the pen. A solid brush
    // fills what the pen leaves inside. Schedules a repaint of the control.
    void rectangle(int left, int top, int right, int bottom);

    // Copies a rectangle of another control's bitmap (or this one's) to (x, y) of this bitmap, clipped to
    // both bitmaps; nothing outside either is read or written. Schedules no repaint: like a raw bitmap
    // copy, it reaches the screen with the next repaint.
    void copyRect(int x, int y, const ImageControl& source, const QRect& sourceRect);

    // Many copies from one other control, with the same result as copyRect() for each in turn. Copies that
    // share their target rows run row by row, so a board of pieces is written in one sweep down the
    // bitmap instead of piece by piece.
    struct Blit {
        QPoint to;
        QRect from;
    };
    void copyRects(const ImageControl& source, const QList<Blit>& blits);

private:
    friend class ImageControl;
    explicit Canvas(ImageControl& owner) : owner_(owner) {}
    // The part of a copy that lies inside both bitmaps: false when nothing does.
    static bool clip(const QImage& from, const QImage& to, QPoint& at, QRect& sourceRect);
    ImageControl& owner_;
};

// An image control: owns a bitmap (Format_RGB32) and shows it unscaled from its top-left corner, cut to
// the control's size. The control's size and its bitmap's size are independent.
class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent = nullptr);

    // The picture the control holds; null until it is given one or drawn on.
    const QImage& picture() const { return bitmap_; }
    // Takes a copy of a picture. Copies share pixels until one side is written, so this is cheap.
    void setPicture(const QImage& picture);

    // A control without a bitmap makes itself one of its current size when it is first drawn on.
    Canvas& canvas();

    // Repaints the control from its bitmap at once.
    void refresh();
    // Repaints only the given part of the control at once; the rest shows what it showed. For a drawing
    // that changed a few cells of a large bitmap, this costs what the cells cost, not what the bitmap does.
    void refresh(const QRegion& region);

    // The context menu shown when the right button is released over the control after a press on it.
    void setPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    // Called from a press handler whose press means something else (it started a game, say): the
    // release that follows opens no context menu.
    void cancelPopup() { popupArmed_ = false; }

    // The keyboard cursor: a ring drawn over one cell of the bitmap at paint time, never into the bitmap,
    // so that the pixels the game draws are the same with or without it. It lies inside the cell, clear of
    // the cell's outer two pixels where the game draws its own frames, and is dashed in black and white,
    // so that it shows on any picture. An empty cell takes it away. Only the old and the new cell are
    // repainted, at the next paint cycle.
    void setKeyCursor(const QRect& cell);
    const QRect& keyCursor() const { return keyCursor_; }
    // The pixels the ring covers for a cell: the band two pixels wide just inside its outer two pixels,
    // or, in a cell too small for that, what is left of the cell inside as much of them as it can keep.
    static QRegion keyCursorRing(const QRect& cell);

signals:
    // Every button press, the second press of a double click included.
    void mouseDown(Qt::MouseButton button, QPoint position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class Canvas;
    QImage& writableBitmap();
    static void paintKeyCursor(QPainter& painter, const QRect& cell);

    QImage bitmap_;
    Canvas canvas_{*this};
    QPointer<QMenu> popupMenu_;
    bool popupArmed_ = false;
    QRect keyCursor_;
};

} // namespace pictile::platform
