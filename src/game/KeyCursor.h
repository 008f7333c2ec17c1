#pragma once
#include "game/Cell.h"

#include <optional>

namespace pictile::game {

// The grid the keyboard cursor moves on, of a board of kazu x kazu over a picture of the given size: no
// grid at all for a kazu the board cannot hold, cells of no size when the picture is narrower or lower
// than the grid.
Grid cursorGrid(int kazu, int pictureW, int pictureH);

// The keys the cursor knows.
enum class CursorKey { Left, Right, Up, Down, Home, End };

// What a key did: it brought the cursor up where it was hidden, moved it to another cell, or changed
// nothing (an edge, or a grid with nothing to show); nothing needs drawing or announcing then.
enum class CursorMove { Shown, Moved, NoEffect };

// The keyboard cursor's rules, without any window: a cell of the grid that the keys move, one cell at a
// time and never round an edge. The first key after the cursor was hidden only shows it: on the picked
// cell when there is one, else where it was, else (that cell being outside the grid) at the top-left.
class KeyCursor {
public:
    KeyCursor() = default;
    KeyCursor(bool shown, Cell cell) : shown_(shown), cell_(cell) {}

    bool isShown() const { return shown_; }
    // Where the cursor is, or was when last shown.
    Cell cell() const { return cell_; }

    CursorMove move(const Grid& grid, CursorKey key, const std::optional<Cell>& picked);
    // Brings a hidden cursor up as the first key would; a shown one stays where it is.
    CursorMove show(const Grid& grid, const std::optional<Cell>& picked);
    // Takes the cursor away, keeping its cell for the next showing. True when it was shown.
    bool hide();

private:
    bool shown_ = false;
    Cell cell_;
};

} // namespace pictile::game
