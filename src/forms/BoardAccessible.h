#pragma once
#include "game/Cell.h"

#include <QAccessible>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace pictile::forms {

// What the board's accessible table asks of whoever tells of the board: the grid, each cell's texts, the
// pick and the keyboard cursor. Everything is read when a screen reader asks, never kept.
class BoardCellsSource {
public:
    // Cells a side; 0 while the grid has no cells to show (a picture smaller than the grid).
    virtual int boardSide() const = 0;
    // A cell's rectangle in the view's pixels.
    virtual QRect boardCellRect(game::Cell cell) const = 0;
    // A cell's name: where it is and which piece lies there.
    virtual QString boardCellName(game::Cell cell) const = 0;
    // What just happened at a cell (a pick, a swap), or where the pick waits: its accessible description.
    virtual QString boardCellDescription(game::Cell cell) const = 0;
    virtual bool boardCellPicked(game::Cell cell) const = 0;
    // The keyboard cursor's cell while it is shown.
    virtual std::optional<game::Cell> boardCursor() const = 0;

protected:
    ~BoardCellsSource() = default;
};

// The view shows a board: assistive technology sees it as a table of the source's cells (role Table,
// each cell a child of role Cell with its own name, description and selected state for the pick). The
// source must stay alive until the view is told of another, or of none (nullptr).
void setBoardCells(QWidget* view, const BoardCellsSource* source);

// An event for screen readers at a cell of the view's board: the keyboard's cell took the focus
// (QAccessible::Focus), a cell's name, description or selected state changed (NameChanged,
// DescriptionChanged, SelectionAdd, SelectionRemove). Nothing while no assistive technology listens.
void announceBoardCell(QWidget* view, QAccessible::Event type, game::Cell cell);

} // namespace pictile::forms
