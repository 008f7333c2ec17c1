#pragma once
#include <optional>

namespace pictile::game {

// The grid the keyboard cursor moves on: kazu cells a side, each cellW x cellH pixels of the picture.
struct CursorGrid {
    int kazu = 0;
    int cellW = 0;
    int cellH = 0;
    bool operator==(const CursorGrid&) const = default;
};

// The grid of a board of kazu x kazu over a picture of the given size: no grid at all for a kazu the
// board cannot hold, cells of no size when the picture is narrower or lower than the grid.
CursorGrid cursorGrid(int kazu, int pictureW, int pictureH);

// A cell of the grid: a column and a row.
struct CursorCell {
    int col = 0;
    int row = 0;
    bool operator==(const CursorCell&) const = default;
};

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
    KeyCursor(bool shown, CursorCell cell) : shown_(shown), cell_(cell) {}

    bool isShown() const { return shown_; }
    // Where the cursor is, or was when last shown.
    CursorCell cell() const { return cell_; }

    CursorMove move(const CursorGrid& grid, CursorKey key, const std::optional<CursorCell>& picked);
    // Brings a hidden cursor up as the first key would; a shown one stays where it is.
    CursorMove show(const CursorGrid& grid, const std::optional<CursorCell>& picked);
    // Takes the cursor away, keeping its cell for the next showing. True when it was shown.
    bool hide();

private:
    bool shown_ = false;
    CursorCell cell_;
};

} // namespace pictile::game
