#pragma once
#include "forms/BoardAccessible.h"
#include "game/Cell.h"

#include <QAccessible>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace pictile::game {
class Board;
class KeyCursor;
} // namespace pictile::game

namespace pictile::forms {

class BoardKeysHost;

// What a screen reader is told of the board: each cell's name says where it is and which piece lies
// there; what the last press did at the keyboard cursor's cell (a pick, a swap), or where the pick waits,
// is that cell's accessible description. Read from the board, the window and the cursor when asked.
class BoardNarration : public BoardCellsSource {
public:
    // Where the events for screen readers go: to the view's accessible table, unless another listener is
    // given (as a test listens).
    using Listener = std::function<void(QAccessible::Event type, game::Cell cell)>;
    BoardNarration(QWidget& view, const game::Board& board, const BoardKeysHost& host,
                   const game::KeyCursor& cursor, Listener listener = {});

    // The cursor came up on a cell (or moved there): away from the pick, its description says where the
    // pick waits; the cell is announced as taking the focus, which screen readers follow and read out.
    void cursorShown(game::Cell cell);
    void cursorHidden() { description_.clear(); }
    // A press of the cursor's cell, the pick before it as given: what it did is announced there.
    void pressed(std::optional<game::Cell> pickedBefore, game::Cell cell);

    int boardSide() const override;
    QRect boardCellRect(game::Cell cell) const override;
    QString boardCellName(game::Cell cell) const override;
    QString boardCellDescription(game::Cell cell) const override;
    bool boardCellPicked(game::Cell cell) const override;
    std::optional<game::Cell> boardCursor() const override;

private:
    QString pendingPickNews() const;
    void announce(QAccessible::Event type, game::Cell cell);

    QWidget& view_;
    const game::Board& board_;
    const BoardKeysHost& host_;
    const game::KeyCursor& cursor_;
    Listener listener_;
    QString description_; // the cursor's cell's
};

} // namespace pictile::forms
