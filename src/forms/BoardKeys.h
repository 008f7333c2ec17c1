#pragma once
#include "forms/BoardNarration.h"
#include "game/Cell.h"
#include "game/KeyCursor.h"
#include "platform/WindowInput.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QKeyEvent;
class QMainWindow;
class QWidget;

namespace pictile::game {
class Board;
}
namespace pictile::platform {
class Desktop;
class ImageControl;
} // namespace pictile::platform

namespace pictile::forms {

// What the board's keys ask of the window that shows the board. The presses go through the window's own
// handlers, so that a key does exactly what a click does.
class BoardKeysHost {
public:
    // The grid the keys move on: the game's, or while no game runs the next game's (the difficulty over
    // the current picture). During a game both are the same.
    virtual game::Grid keyGrid() const = 0;
    // The cell picked and waiting for its partner, while a game runs.
    virtual std::optional<game::Cell> pickedCell() const = 0;
    virtual bool isPlaying() const = 0;
    virtual int stepCount() const = 0;
    // A left press on a cell, as the mouse gives it.
    virtual void pressCell(game::Cell cell) = 0;
    // A right press at a point of the view, with the context menu there when a game runs.
    virtual void contextMenuAt(QPoint at) = 0;
    // A key's character, to the window's own key handler: 0 once it took the key.
    virtual void keyPress(char& key) = 0;

protected:
    ~BoardKeysHost() = default;
};

// The board's keys: the keyboard cursor (a cell of the grid that the arrow keys move and Space or Return
// presses, drawn by the view over its bitmap, never into it), the Menu key and Shift+F10, seen before
// any control of the window (a key preview on the window and each of its children) and in the other
// windows it watches. A key held down presses once; while a menu has the keyboard the keys are the menu's.
class BoardKeys : public QObject {
public:
    // What a key is to the board.
    enum class Action { None, Move, Press, ContextMenu };
    static Action actionOf(int key, Qt::KeyboardModifiers modifiers);

    BoardKeys(BoardKeysHost& host, QMainWindow& window, platform::ImageControl& view,
              const game::Board& board, platform::Desktop& desktop);

    // The key preview: on the window and on every control in it now.
    void watchWindow();
    // Another window (the example window) whose keys play the board as this window's do. While a modal
    // window is up no key of it is anyone's.
    void watch(QWidget* other);

    // A key pressed: true when it was the board's, whether or not it changed anything.
    bool keyDown(int key, Qt::KeyboardModifiers modifiers, bool repeated);

    std::optional<game::Cell> cursorCell() const;
    // Takes the cursor away (the player took the mouse, the grid changed, the game ended).
    void hideCursor();
    const BoardNarration& narration() const { return narration_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void act(Action action, int key, bool repeated);
    void moveCursor(game::CursorKey key);
    void pressCursor();
    void showCursor();
    void contextMenuKey();
    bool otherWindowKey(const QKeyEvent& event);
    bool previewKey(QObject* watched, const QKeyEvent& event);
    bool menusHaveTheKeyboard() const;

    BoardKeysHost& host_;
    QMainWindow& window_;
    platform::ImageControl& view_;
    platform::Desktop& desktop_;
    game::KeyCursor cursor_;
    BoardNarration narration_;
    platform::HeldKeys heldKeys_;
    QList<QPointer<QWidget>> others_;
};

} // namespace pictile::forms
