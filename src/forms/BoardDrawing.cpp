#include "forms/BoardDrawing.h"

#include "platform/ImageControl.h"

#include <QList>
#include <algorithm>
#include <utility>

namespace pictile::forms {

using platform::Canvas;

BoardDrawing::BoardDrawing(platform::ImageControl& view, const platform::ImageControl& source,
                           const game::Board& board)
    : view_(view), source_(source), board_(board) {}

bool BoardDrawing::cellsDrawable() const {
    // Between a change of difficulty or picture and the next game, pieces can lie partly outside the
    // source, and such a cell keeps older pixels where nothing is copied: no look tells what it shows.
    const int k = board_.kazu();
    if (k < 1 || k > game::Board::kMaxKazu || board_.partsW() <= 0 || board_.partsH() <= 0)
        return false;
    const QSize view = view_.picture().size();
    const QSize source = source_.picture().size();
    if (k * board_.partsW() > std::min(view.width(), source.width()) ||
        k * board_.partsH() > std::min(view.height(), source.height()))
        return false;
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c)
            if (board_.at(r, c) < 0 || board_.at(r, c) >= k * k)
                return false;
    return true;
}

BoardDrawing::ViewGrid BoardDrawing::currentGrid() const {
    const QImage& view = view_.picture();
    const QImage& source = source_.picture();
    return {board_.kazu(),      board_.partsW(), board_.partsH(), view.constBits(),
            source.constBits(), view.size(),     source.size()};
}

bool BoardDrawing::byCells() {
    if (viewKnown_ && !drawEveryCell_ && currentGrid() == drawnGrid_ && cellsDrawable())
        return true;
    // What was asked for on the old grid is drawn before the full redraw. Bringing cells up
    // on a changed grid as well would show nothing different today (the whole drawing that follows covers
    // every cell), but it would read the looks against a grid they do not describe.
    if (viewKnown_ && currentGrid() == drawnGrid_)
        viewDirty_ += bringCellsUp();
    viewKnown_ = false;
    return false;
}

bool BoardDrawing::recordPieces() {
    if (!byCells())
        return false;
    const int k = board_.kazu();
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c)
            wantedLooks_[r][c] = {board_.at(r, c), kNoFrame, false};
    return true;
}

bool BoardDrawing::recordFrames(const std::function<QRgb(int row, int col)>& frameOf) {
    if (!byCells())
        return false;
    const int k = board_.kazu();
    // A frame laid over the inverting one is no look a cell can have; such a view takes a full redraw.
    bool representable = true;
    for (int r = 0; r < k && representable; ++r)
        for (int c = 0; c < k && representable; ++c)
            representable = frameOf(r, c) == kNoFrame || !wantedLooks_[r][c].selected;
    if (!representable) {
        viewDirty_ += bringCellsUp();
        viewKnown_ = false;
        return false;
    }
    QRgb last = kNoFrame;
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c) {
            if (const QRgb frame = frameOf(r, c); frame != kNoFrame)
                last = wantedLooks_[r][c].frame = frame;
        }
    }
    // The pen and brush end as a full redraw leaves them.
    if (last != kNoFrame) {
        Canvas& canvas = view_.canvas();
        canvas.brush.style = Canvas::BrushStyle::Clear;
        canvas.pen.color = QColor::fromRgb(last);
    }
    return true;
}

bool BoardDrawing::toggleSelection(int row, int col) {
    if (col < 0 || row < 0 || col >= board_.kazu() || row >= board_.kazu() || !byCells())
        return false;
    wantedLooks_[row][col].selected = !wantedLooks_[row][col].selected;
    return true;
}

void BoardDrawing::drewWhole() {
    if (drawEveryCell_ || !cellsDrawable())
        return;
    // Every cell has just been drawn from its piece: from here on the view is known cell by cell.
    const int k = board_.kazu();
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c)
            drawnLooks_[r][c] = wantedLooks_[r][c] = {board_.at(r, c), kNoFrame, false};
    drawnGrid_ = currentGrid();
    viewKnown_ = true;
    viewDirty_ += QRect(0, 0, k * board_.partsW(), k * board_.partsH());
}

void BoardDrawing::forgetView() {
    viewKnown_ = false;
    viewDirty_ = QRegion();
}

QRegion BoardDrawing::bringCellsUp() {
    Canvas& canvas = view_.canvas();
    // Until every cell is drawn the view is unknown: an error on the way leaves it to the whole drawing.
    viewKnown_ = false;
    const Canvas::Pen pen = canvas.pen;
    const Canvas::Brush brush = canvas.brush;
    const int k = board_.kazu();
    const int w = board_.partsW();
    const int h = board_.partsH();
    auto sourceOf = [&](std::int32_t p) { return QRect(p % k * w, p / k * h, w, h); };
    auto frame = [&](int r, int c, Canvas::PenMode mode, int width, QRgb colour) {
        canvas.pen = {QColor::fromRgb(colour), width, mode};
        canvas.rectangle(c * w, r * h, (c + 1) * w, (r + 1) * h);
    };

    // Cells that show another piece are copied first, in one sweep; their frames follow below.
    QList<Canvas::Blit> pieces;
    QRegion changed;
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c) {
            const CellLook& want = wantedLooks_[r][c];
            const CellLook& have = drawnLooks_[r][c];
            if (want == have)
                continue;
            changed += QRect(c * w, r * h, w, h);
            // A frame taken away leaves the piece's own pixels; those of the one-pixel ring are copied back.
            if (want.piece != have.piece)
                pieces.append({QPoint(c * w, r * h), sourceOf(want.piece)});
        }
    }
    canvas.copyRects(source_, pieces);
    canvas.brush.style = Canvas::BrushStyle::Clear;
    for (int r = 0; r < k; ++r) {
        for (int c = 0; c < k; ++c) {
            const CellLook& want = wantedLooks_[r][c];
            CellLook& have = drawnLooks_[r][c];
            if (want == have)
                continue;
            if (want.piece == have.piece) {
                // The ring comes off wherever the look changes, also where the cell stays picked and the ring
                // is put back below. Taking it off only where it leaves would draw the same today, since
                // nothing else of a picked cell's look can change (no frame is laid over the ring:
                // recordFrames leaves such a view to a full redraw); this way does not depend on it.
                if (have.selected)
                    frame(r, c, Canvas::PenMode::Not, 2, 0);
                if (have.frame != kNoFrame && want.frame == kNoFrame) {
                    const QRect from = sourceOf(want.piece);
                    const int x = c * w, y = r * h;
                    canvas.copyRect(x, y, source_, QRect(from.left(), from.top(), w, 1));
                    canvas.copyRect(x, y + h - 1, source_, QRect(from.left(), from.bottom(), w, 1));
                    canvas.copyRect(x, y, source_, QRect(from.left(), from.top(), 1, h));
                    canvas.copyRect(x + w - 1, y, source_, QRect(from.right(), from.top(), 1, h));
                    have.frame = kNoFrame;
                }
                have.selected = false;
            } else {
                // The new piece's pixels cover the old frame and ring: the cell starts bare, and a frame it
                // is to have is drawn below even if the old piece had the same one. Keeping the old frame
                // state would draw the same today, as a swap shows its pieces before its frames are recorded;
                // it would not once both changed in one step.
                have.frame = kNoFrame;
                have.selected = false;
            }
            if (want.frame != have.frame && want.frame != kNoFrame)
                frame(r, c, Canvas::PenMode::Copy, 1, want.frame);
            if (want.selected)
                frame(r, c, Canvas::PenMode::Not, 2, 0);
            have = want;
        }
    }
    canvas.pen = pen;
    canvas.brush = brush;
    viewKnown_ = true;
    return changed;
}

void BoardDrawing::showView(bool now) {
    if (!viewKnown_ && now) {
        // A full redraw: the whole view repainted.
        viewDirty_ = QRegion();
        view_.refresh();
        return;
    }
    QRegion changed = viewKnown_ ? bringCellsUp() : QRegion();
    changed += std::exchange(viewDirty_, QRegion());
    if (changed.isEmpty())
        return;
    if (now)
        view_.refresh(changed);
    else
        view_.update(changed);
}

} // namespace pictile::forms
