#pragma once
#include "game/Cell.h"

#include <array>
#include <cstdint>

namespace pictile::game {

class Random;

// The puzzle's data: which piece each cell shows, and the geometry that maps pieces and cells to pixels.
// Piece p belongs in row p / kazu, column p % kazu. Only the top-left kazu x kazu corner of the grid is
// ever read; the rest keeps whatever an earlier, larger game left there. The sizes are the board's own:
// read them here, set them only through the board.
class Board {
public:
    static constexpr int kMaxKazu = 20;

    std::int32_t kazu() const { return kazu_; }     // pieces per side, 1 to kMaxKazu
    std::int32_t kazu2() const { return kazu2_; }   // kazu * kazu
    std::int32_t partsW() const { return partsW_; } // one piece, in pixels
    std::int32_t partsH() const { return partsH_; }
    std::int32_t fullW() const { return fullW_; } // the board, in pixels: kazu pieces
    std::int32_t fullH() const { return fullH_; }

    std::int32_t at(int row, int col) const { return cells_[row][col]; }

    // The cells as pixels: where a cell lies, and which cell a pixel is in.
    Grid grid() const { return {kazu_, partsW_, partsH_}; }
    CellRect cellRect(int row, int col) const { return grid().cellRect(row, col); }
    std::optional<Cell> cellAt(int x, int y) const { return grid().cellAt(x, y); }

    void setKazu(std::int32_t k) {
        kazu_ = k;
        kazu2_ = k * k;
    }
    // Piece and board sizes for a picture of width x height: remainders belong to no piece.
    void fitPicture(std::int32_t width, std::int32_t height);
    // The pieces alone sized for an area of width x height, the board's size left as it is.
    void sizePieces(std::int32_t width, std::int32_t height) {
        partsW_ = width / kazu_;
        partsH_ = height / kazu_;
    }

    // Deals every piece of the corner exactly once, in reading order, each by drawing until a piece not
    // yet dealt turns up.
    void ShufflePieces(Random& random);
    void swapCells(int row1, int col1, int row2, int col2);
    static bool isHome(std::int32_t piece, int row, int col, std::int32_t kazu) {
        return piece % kazu == col && piece / kazu == row;
    }
    bool isHome(int row, int col) const { return isHome(cells_[row][col], row, col, kazu_); }
    bool IsComplete() const;

private:
    std::int32_t kazu_ = 0;
    std::int32_t kazu2_ = 0;
    std::int32_t partsW_ = 0;
    std::int32_t partsH_ = 0;
    std::int32_t fullW_ = 0;
    std::int32_t fullH_ = 0;
    std::array<std::array<std::int32_t, kMaxKazu>, kMaxKazu> cells_{};
};

} // namespace pictile::game
