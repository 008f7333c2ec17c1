#pragma once
#include <QRect>
#include <QString>

#include <optional>

class QAction;
class QWidget;

namespace pictile::forms {

// A cell of the board as assistive technology knows it: a row and a column, from 0.
struct BoardCellPlace {
    int row = 0;
    int col = 0;
    bool operator==(const BoardCellPlace&) const = default;
};

// What the board's accessible table asks of the window that owns the board: the grid, each cell's texts,
// the pick and the keyboard cursor. Everything is read when a screen reader asks, never kept.
class BoardCellsSource {
public:
    // Cells a side; 0 while the grid has no cells to show (a picture smaller than the grid).
    virtual int boardSide() const = 0;
    // A cell's rectangle in the view's pixels.
    virtual QRect boardCellRect(BoardCellPlace cell) const = 0;
    // A cell's name: where it is and which piece lies there.
    virtual QString boardCellName(BoardCellPlace cell) const = 0;
    // What just happened at a cell (a pick, a swap), or where the pick waits: its description.
    virtual QString boardCellNews(BoardCellPlace cell) const = 0;
    virtual bool boardCellPicked(BoardCellPlace cell) const = 0;
    // The keyboard cursor's cell while it is shown.
    virtual std::optional<BoardCellPlace> boardCursor() const = 0;

protected:
    ~BoardCellsSource() = default;
};

// Puts the program's own accessible interfaces before Qt's generic ones: the board's table of cells,
// containers that leave their hidden children out, menu items that never appear, the About box's link.
// Once per process; later calls do nothing. Call it before any window is built.
void installAccessibility();

// The view shows a board: assistive technology sees it as a table of the source's cells (role Table,
// each cell a child of role Cell with its own name, description and selected state for the pick). The
// source must stay alive until the view is told of another, or of none (nullptr).
void setBoardCells(QWidget* view, const BoardCellsSource* source);

// Children hidden on purpose (the diagnostics readout, a spare label) are no objects for assistive
// technology: they leave the container's accessible children.
void leaveOutHiddenChildren(QWidget* container);

// A label that is a link: assistive technology sees a link with a press action, which sends the label
// the Return key (the label's owner opens the link on it).
void presentAsLink(QWidget* label);

// Events for screen readers, in the view's terms: the keyboard's cell took the focus; a cell's name,
// description or selected state changed.
void boardCellFocused(QWidget* view, BoardCellPlace cell);
void boardCellRenamed(QWidget* view, BoardCellPlace cell);
void boardCellNewsChanged(QWidget* view, BoardCellPlace cell);
void boardCellSelection(QWidget* view, BoardCellPlace cell, bool selected);

// The menu items of a window that can never appear are made known as such to assistive technology:
// call it once they are hidden.
void settleNeverShownItems(QWidget* window);

// A menu item the player can never see: hidden, or inside a menu that never appears.
bool neverShown(const QAction* item);

} // namespace pictile::forms
