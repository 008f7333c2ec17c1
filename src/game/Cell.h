#pragma once
#include <optional>

namespace pictile::game {

// A cell of the board's grid: its row and its column, from 0. Every routine that takes a cell's place
// takes the row first.
struct Cell {
    int row = 0;
    int col = 0;
    bool operator==(const Cell&) const = default;
};

// A rectangle of the picture's pixels: its top-left corner and its size.
struct CellRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CellRect&) const = default;
};

// A grid of kazu x kazu cells over a picture, each cellW x cellH pixels from the picture's top-left
// corner; the remainders at the right and the bottom belong to no cell.
struct Grid {
    int kazu = 0;
    int cellW = 0;
    int cellH = 0;
    bool operator==(const Grid&) const = default;

    // A picture narrower or lower than the grid has cells of no size: there is nothing to point at then.
    bool hasCells() const { return kazu > 0 && cellW > 0 && cellH > 0; }
    bool contains(Cell cell) const {
        return cell.row >= 0 && cell.col >= 0 && cell.row < kazu && cell.col < kazu;
    }
    CellRect cellRect(int row, int col) const { return {col * cellW, row * cellH, cellW, cellH}; }
    // The cell a pixel lies in; none for a pixel outside every cell.
    std::optional<Cell> cellAt(int x, int y) const {
        if (!hasCells() || x < 0 || y < 0)
            return std::nullopt;
        const Cell cell{y / cellH, x / cellW};
        return contains(cell) ? std::optional<Cell>(cell) : std::nullopt;
    }
};

} // namespace pictile::game
