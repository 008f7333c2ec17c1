#include "game/KeyCursor.h"

#include "game/Board.h"

#include <algorithm>

namespace pictile::game {

CursorGrid cursorGrid(int kazu, int pictureW, int pictureH) {
    if (kazu < 1 || kazu > Board::maxKazu)
        return {};
    return {kazu, pictureW / kazu, pictureH / kazu};
}

CursorMove KeyCursor::show(const CursorGrid& grid, const std::optional<CursorCell>& picked) {
    // A picture smaller than the grid has cells of no size: there is nothing to put the cursor on.
    if (grid.cellW <= 0 || grid.cellH <= 0 || shown_)
        return CursorMove::NoEffect;
    if (picked)
        cell_ = *picked;
    if (cell_.col < 0 || cell_.row < 0 || cell_.col >= grid.kazu || cell_.row >= grid.kazu)
        cell_ = {};
    shown_ = true;
    return CursorMove::Shown;
}

CursorMove KeyCursor::move(const CursorGrid& grid, CursorKey key, const std::optional<CursorCell>& picked) {
    if (grid.cellW <= 0 || grid.cellH <= 0)
        return CursorMove::NoEffect;
    // The key that brings the cursor back only shows it.
    if (!shown_)
        return show(grid, picked);
    CursorCell to = cell_;
    switch (key) {
    case CursorKey::Left: to.col = std::max(0, to.col - 1); break;
    case CursorKey::Right: to.col = std::min(grid.kazu - 1, to.col + 1); break;
    case CursorKey::Up: to.row = std::max(0, to.row - 1); break;
    case CursorKey::Down: to.row = std::min(grid.kazu - 1, to.row + 1); break;
    case CursorKey::Home: to.col = 0; break;
    case CursorKey::End: to.col = grid.kazu - 1; break;
    }
    // At an edge nothing changes, and nothing is repainted or announced: a held key costs nothing there.
    if (to == cell_)
        return CursorMove::NoEffect;
    cell_ = to;
    return CursorMove::Moved;
}

bool KeyCursor::hide() {
    const bool was = shown_;
    shown_ = false;
    return was;
}

} // namespace pictile::game
