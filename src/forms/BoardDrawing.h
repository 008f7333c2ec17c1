#pragma once
#include "game/Board.h"

#include <QImage>
#include <QRegion>
#include <QRgb>

#include <array>
#include <cstdint>
#include <functional>

namespace pictile::platform {
class ImageControl;
}

namespace pictile::forms {

// What the view shows of the board, cell by cell, so that a drawing step draws and repaints only the cells
// whose look it changes. The window's drawing routines copy every piece, frame every cell and invert the
// picked one; while the view is known cell by cell they hand their step here instead, which records the
// look each cell is to have. Bringing the cells up then gives the view the pixels the whole drawing would
// have given it, drawing only the cells whose wanted look differs from the drawn one.
//
// Built on the view (drawn on) and the source (the picture the pieces come from), and reading the board
// it is given: the window owns all three.
class BoardDrawing {
public:
    // No colour a frame is drawn in.
    static constexpr QRgb kNoFrame = ~QRgb(0);

    BoardDrawing(platform::ImageControl& view, const platform::ImageControl& source,
                 const game::Board& board);

    // Every drawing step copies and frames every cell, as if nothing were known of what the view shows:
    // what tests and benchmarks hold the drawing by cells against. Off unless asked for.
    void setDrawEveryCell(bool on) { drawEveryCell_ = on; }

    // Whether the board as it is now can be drawn cell by cell: each cell a whole piece of the source in a
    // whole cell of the view, so that its pixels depend on its look alone.
    bool cellsDrawable() const;

    // The drawing steps by cells. Each answers true when it has recorded its step; false when the view is
    // not known cell by cell, and then the caller makes a full redraw (anything recorded on the old grid
    // has been drawn first).
    // Every cell shows its piece, and nothing over it.
    bool recordPieces();
    // Frames the cells that frameOf gives a colour (else kNoFrame). The pen and brush end as the whole
    // drawing leaves them.
    bool recordFrames(const std::function<QRgb(int row, int col)>& frameOf);
    // Inverts the frame on a cell of the grid: inverting twice gives the pixels back.
    bool toggleSelection(int row, int col);

    // The board was just drawn whole from its pieces: from here on the view is known cell by cell, when
    // its cells can be.
    void drewWhole();
    // The board's grid changed (a new game, a difficulty, a picture): the view takes a full redraw next.
    void forgetView();
    // Brings the wanted cells up and shows what changed: repainted at once, or at the next paint cycle.
    void showView(bool now);

private:
    // What a cell of the view shows: a piece, then perhaps an assistance frame, then perhaps the inverting
    // selection frame, in that order.
    struct CellLook {
        std::int32_t piece = -1;
        QRgb frame = kNoFrame;
        bool selected = false;
        bool operator==(const CellLook&) const = default;
    };
    using CellLooks = std::array<std::array<CellLook, game::Board::kMaxKazu>, game::Board::kMaxKazu>;
    // The bitmaps and the grid that the looks were drawn on.
    struct ViewGrid {
        int kazu = 0, partsW = 0, partsH = 0;
        const uchar* view = nullptr;
        const uchar* source = nullptr;
        QSize viewSize, sourceSize;
        bool operator==(const ViewGrid&) const = default;
    };

    // Whether this step goes by cells; when it does not, whatever was recorded on the same grid is drawn
    // first and the view counts as unknown.
    bool byCells();
    ViewGrid currentGrid() const;
    // Draws the cells whose wanted look differs from the drawn one; answers the part of the view drawn.
    QRegion bringCellsUp();

    platform::ImageControl& view_;
    const platform::ImageControl& source_;
    const game::Board& board_;

    CellLooks drawnLooks_;  // what the view's pixels show, while viewKnown_
    CellLooks wantedLooks_; // what the drawing steps so far leave
    ViewGrid drawnGrid_;
    bool viewKnown_ = false;
    QRegion viewDirty_; // the dirty region: redrawn and not yet repainted
    bool drawEveryCell_ = false;
};

} // namespace pictile::forms
