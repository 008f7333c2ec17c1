#include "game/KeyCursor.h"

#include "game/Board.h"

#include <algorithm>

namespace pictile::game {

Grid cursorGrid(int kazu, int pictureW, int pictureH) {
    if (kazu < 1 || kazu > Board::kMaxKazu)
        return {};
    return {kazu, pictureW / kazu, pictureH / kazu};
}

CursorMove KeyCursor::show(const Grid& grid, const std::optional<Cell>& picked) {
    // A picture smaller than the grid has cells of no size: there is nothing to put the cursor on.
    if (!grid.hasCells() || shown_)
        return CursorMove::NoEffect;
    if (picked)
        cell_ = *picked;
    if (!grid.contains(cell_))
        cell_ = {};
    shown_ = true;
    return CursorMove::Shown;
}

CursorMove KeyCursor::move(const Grid& grid, CursorKey key, const std::optional<Cell>& picked) {
    if (!grid.hasCells())
        return CursorMove::NoEffect;
    // The key that brings the cursor back only shows it.
    if (!shown_)
        return show(grid, picked);
    Cell to = cell_;
    switch (key) {
    case CursorKey::Left:
        to.col = std::max(0, to.col - 1);
        break;
    case CursorKey::Right:
        to.col = std::min(grid.kazu - 1, to.col + 1);
        break;
    case CursorKey::Up:
        to.row = std::max(0, to.row - 1);
        break;
    case CursorKey::Down:
        to.row = std::min(grid.kazu - 1, to.row + 1);
        break;
    case CursorKey::Home:
        to.col = 0;
        break;
    case CursorKey::End:
        to.col = grid.kazu - 1;
        break;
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
