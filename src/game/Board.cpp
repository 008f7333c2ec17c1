/*
 * Board's sizing, dealing and solved-state check: fitPicture sizes pieces and the board from a
 * picture, ShufflePieces deals a fresh arrangement, and swapCells and IsComplete serve play.
 */
#include "game/Board.h"
#include "game/Random.h"

#include <utility>

namespace pictile::game {

// The board spans only whole pieces: width 1000 with kazu 3 gives partsW 333 and fullW 999.
void Board::fitPicture(std::int32_t width, std::int32_t height) {
    sizePieces(width, height);
    fullW_ = kazu_ * partsW_;
    fullH_ = kazu_ * partsH_;
}

void Board::ShufflePieces(Random& random) {
    // The marks sit at each piece's home position, so a local grid covers every board size.
    std::array<std::array<bool, kMaxKazu>, kMaxKazu> used{};
    for (std::int32_t i = 0; i < kazu2_; ++i) {
        std::int32_t p;
        do {
            // Redraws until it hits a piece not yet dealt.
            p = random.draw() % kazu2_;
        } while (used[p / kazu_][p % kazu_]);
        cells_[i / kazu_][i % kazu_] = p;
        used[p / kazu_][p % kazu_] = true;
    }
}

void Board::swapCells(int row1, int col1, int row2, int col2) {
    std::swap(cells_[row1][col1], cells_[row2][col2]);
}

bool Board::IsComplete() const {
    for (int r = 0; r < kazu_; ++r)
        for (int c = 0; c < kazu_; ++c)
            if (!isHome(r, c))
                return false;
    return true;
}

} // namespace pictile::game
