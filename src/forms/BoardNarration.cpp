/*
 * Answers a screen reader's questions about the board's cells, and sends it accessibility events
 * as the keyboard cursor moves and cells are pressed. Names, rectangles and the pick are read
 * afresh from the host, the board and the cursor on every call. Only the cursor's cell's
 * description is stored, and cursorShown or pressed set it before announcing, so a reader that
 * fetches it on the event gets the new text.
 */
#include "forms/BoardNarration.h"

#include "forms/BoardKeys.h"
#include "game/Board.h"
#include "game/KeyCursor.h"

#include <utility>

namespace pictile::forms {

BoardNarration::BoardNarration(QWidget& view, const game::Board& board, const BoardKeysHost& host,
                               const game::KeyCursor& cursor, Listener listener)
    : view_(view), board_(board), host_(host), cursor_(cursor), listener_(std::move(listener)) {}

void BoardNarration::announce(QAccessible::Event type, game::Cell cell) {
    // An empty std::function tests false, so without a listener the events go to the view's
    // accessible table.
    if (listener_)
        listener_(type, cell);
    else
        announceBoardCell(&view_, type, cell);
}

void BoardNarration::cursorShown(game::Cell cell) {
    description_ = pendingPickNews();
    announce(QAccessible::Focus, cell);
}

void BoardNarration::pressed(std::optional<game::Cell> pickedBefore, game::Cell cell) {
    // A press that picked nothing and put nothing down (none is, while a game runs) has nothing to tell.
    if (pickedBefore.has_value() == host_.pickedCell().has_value())
        return;
    // The early return leaves exactly one side with a pick: none before means this press made one,
    // one before means it was put down or swapped.
    if (!pickedBefore) {
        description_ = QStringLiteral("Picked row %1, column %2").arg(cell.row + 1).arg(cell.col + 1);
        announce(QAccessible::SelectionAdd, cell);
    } else {
        const game::Cell picked = *pickedBefore;
        const int steps = host_.stepCount();
        // Example: 1 gives "1 step", 4 gives "4 steps".
        const QString count = steps == 1 ? QStringLiteral("1 step") : QStringLiteral("%1 steps").arg(steps);
        // The step count makes every swap's description new, even where a swap leaves the cell as it was.
        description_ =
            picked == cell
                ? QStringLiteral("Put down; ") + count
                : QStringLiteral("Swapped with row %1, column %2; ").arg(picked.row + 1).arg(picked.col + 1) +
                      count;
        // A swap changes the piece on both cells, so both names change; a put-down changes only
        // the pressed cell.
        announce(QAccessible::SelectionRemove, picked);
        if (picked != cell)
            announce(QAccessible::NameChanged, picked);
    }
    announce(QAccessible::NameChanged, cell);
    announce(QAccessible::DescriptionChanged, cell);
}

QString BoardNarration::pendingPickNews() const {
    const std::optional<game::Cell> picked = host_.pickedCell();
    // When the cursor sits on the pick, its name already ends in ", picked", so the description
    // adds nothing.
    if (!picked || *picked == cursor_.cell())
        return {};
    return QStringLiteral("Row %1, column %2 is picked").arg(picked->row + 1).arg(picked->col + 1);
}

int BoardNarration::boardSide() const {
    const game::Grid grid = host_.keyGrid();
    // A grid without cells reports a side of 0.
    return grid.hasCells() ? grid.kazu : 0;
}

QRect BoardNarration::boardCellRect(game::Cell cell) const {
    const game::CellRect rect = host_.keyGrid().cellRect(cell.row, cell.col);
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

QString BoardNarration::boardCellName(game::Cell cell) const {
    // Rows and columns are told one-based: cell (0, 2) reads "Row 1, column 3".
    QString text = QStringLiteral("Row %1, column %2").arg(cell.row + 1).arg(cell.col + 1);
    if (!host_.isPlaying())
        return text + QStringLiteral(", no game in progress");
    // The piece named by its home, the cell it belongs in: what a player who cannot see it needs to
    // know to send it there.
    const int piece = board_.at(cell.row, cell.col);
    // Pieces are numbered row by row from the home cell: with kazu 3, piece 5 is "row 2, column 3"
    // (5/3+1, 5%3+1).
    const int kazu = board_.kazu();
    if (board_.isHome(cell.row, cell.col))
        text += QStringLiteral(": piece home");
    else
        text +=
            QStringLiteral(": the piece of row %1, column %2").arg(piece / kazu + 1).arg(piece % kazu + 1);
    if (boardCellPicked(cell))
        text += QStringLiteral(", picked");
    return text;
}

QString BoardNarration::boardCellDescription(game::Cell cell) const {
    const std::optional<game::Cell> cursor = boardCursor();
    // Only the cursor's cell has a description; with the cursor hidden, no cell has one.
    return cursor && *cursor == cell ? description_ : QString();
}

bool BoardNarration::boardCellPicked(game::Cell cell) const {
    // Comparing the optional with a cell is false when nothing is picked.
    return host_.pickedCell() == cell;
}

std::optional<game::Cell> BoardNarration::boardCursor() const {
    return cursor_.isShown() ? std::optional<game::Cell>(cursor_.cell()) : std::nullopt;
}

} // namespace pictile::forms
