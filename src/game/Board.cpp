#include "game/Board.h"
#include "game/Random.h"

#include <utility>

namespace pictile::game {

void Board::fitPicture(std::int32_t width, std::int32_t height) {
    partsW = width / kazu;
    partsH = height / kazu;
    fullW = kazu * partsW;
    fullH = kazu * partsH;
}

void Board::ShufflePieces(Random& random) {
    // The marks sit at each piece's home position, so a local grid covers every board size.
    std::array<std::array<bool, maxKazu>, maxKazu> used{};
    for (std::int32_t i = 0; i < kazu2; ++i) {
        std::int32_t p;
        do {
            p = random.draw() % kazu2;
        } while (used[p / kazu][p % kazu]);
        cells_[i / kazu][i % kazu] = p;
        used[p / kazu][p % kazu] = true;
    }
}

void Board::swapCells(int row1, int col1, int row2, int col2) {
    std::swap(cells_[row1][col1], cells_[row2][col2]);
}

bool Board::IsComplete() const {
    for (int r = 0; r < kazu; ++r)
        for (int c = 0; c < kazu; ++c)
            if (!isHome(r, c))
                return false;
    return true;
}

} // namespace pictile::game
