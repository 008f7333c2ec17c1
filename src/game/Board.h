#pragma once
#include <array>
#include <cstdint>

namespace pictile::game {

class Random;

// The puzzle's data: which piece each cell shows, and the geometry that maps pieces and cells to pixels.
// Piece p belongs in row p / kazu, column p % kazu. Only the top-left kazu x kazu corner of the grid is
// ever read; the rest keeps whatever an earlier, larger game left there.
class Board {
public:
    static constexpr int maxKazu = 20;

    std::int32_t kazu = 0;   // pieces per side, 1 to maxKazu
    std::int32_t kazu2 = 0;  // kazu * kazu
    std::int32_t partsW = 0; // one piece, in pixels
    std::int32_t partsH = 0;
    std::int32_t fullW = 0; // the board, in pixels: kazu pieces
    std::int32_t fullH = 0;

    std::int32_t at(int row, int col) const { return cells_[row][col]; }

    void setKazu(std::int32_t k) {
        kazu = k;
        kazu2 = k * k;
    }
    // Piece and board sizes for a picture of width x height: remainders belong to no piece.
    void fitPicture(std::int32_t width, std::int32_t height);

    // Deals every piece of the corner exactly once, in reading order, each by drawing until a piece not
    // yet dealt turns up.
    void ShufflePieces(Random& random);
    void swapCells(int row1, int col1, int row2, int col2);
    static bool isHome(std::int32_t piece, int row, int col, std::int32_t kazu) {
        return piece % kazu == col && piece / kazu == row;
    }
    bool isHome(int row, int col) const { return isHome(cells_[row][col], row, col, kazu); }
    bool IsComplete() const;

private:
    std::array<std::array<std::int32_t, maxKazu>, maxKazu> cells_{};
};

} // namespace pictile::game
