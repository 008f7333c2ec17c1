#include "forms/BoardKeys.h"

#include "platform/Desktop.h"
#include "platform/ErrorReport.h"
#include "platform/ImageControl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>

#include <utility>

namespace pictile::forms {

namespace {

using game::CursorKey;

// The arrows of the keypad arrive as these keys too, with Num Lock off.
constexpr std::pair<int, CursorKey> kCursorKeys[] = {
    {Qt::Key_Left, CursorKey::Left}, {Qt::Key_Right, CursorKey::Right}, {Qt::Key_Up, CursorKey::Up},
    {Qt::Key_Down, CursorKey::Down}, {Qt::Key_Home, CursorKey::Home},   {Qt::Key_End, CursorKey::End},
};

} // namespace

BoardKeys::Action BoardKeys::actionOf(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Menu && held == Qt::NoModifier) || (key == Qt::Key_F10 && held == Qt::ShiftModifier))
        return Action::ContextMenu;
    // With Shift, Ctrl, Alt or Meta held these keys mean something else, or nothing, and pass on.
    if (held != Qt::NoModifier)
        return Action::None;
    for (const auto& [qtKey, cursorKey] : kCursorKeys)
        if (key == qtKey)
            return Action::Move;
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
        return Action::Press;
    return Action::None;
}

BoardKeys::BoardKeys(BoardKeysHost& host, QMainWindow& window, platform::ImageControl& view,
                     const game::Board& board, platform::Desktop& desktop)
    : host_(host), window_(window), view_(view), desktop_(desktop), narration_(view, board, host, cursor_) {}

void BoardKeys::watchWindow() {
    // The window sees every key before the control that has the focus.
    window_.installEventFilter(this);
    for (QWidget* child : window_.findChildren<QWidget*>())
        child->installEventFilter(this);
}

void BoardKeys::watch(QWidget* other) {
    others_ << other;
    other->installEventFilter(this);
}

bool BoardKeys::keyDown(int key, Qt::KeyboardModifiers modifiers, bool repeated) {
    const Action action = actionOf(key, modifiers);
    if (action == Action::None)
        return false;
    // Taken by the board even when its handler fails: no control with the focus sees it as well.
    platform::guarded(desktop_, &window_, [&] { act(action, key, repeated); });
    return true;
}

void BoardKeys::act(Action action, int key, bool repeated) {
    switch (action) {
    case Action::Move:
        for (const auto& [qtKey, cursorKey] : kCursorKeys)
            if (key == qtKey)
                moveCursor(cursorKey);
        break;
    // A key held down presses once, as a held mouse button does.
    case Action::Press:
        if (!repeated)
            pressCursor();
        break;
    case Action::ContextMenu:
        if (!repeated)
            contextMenuKey();
        break;
    case Action::None:
        break;
    }
}

std::optional<game::Cell> BoardKeys::cursorCell() const {
    return cursor_.isShown() ? std::optional<game::Cell>(cursor_.cell()) : std::nullopt;
}

void BoardKeys::moveCursor(CursorKey key) {
    if (cursor_.move(host_.keyGrid(), key, host_.pickedCell()) != game::CursorMove::NoEffect)
        showCursor();
}

void BoardKeys::pressCursor() {
    // While no game runs a press anywhere starts one, the cursor shown or not.
    if (!host_.isPlaying()) {
        host_.pressCell({0, 0});
        return;
    }
    // No press on a cell the player cannot see: the key shows the cursor first.
    if (!cursor_.isShown()) {
        if (cursor_.show(host_.keyGrid(), host_.pickedCell()) != game::CursorMove::NoEffect)
            showCursor();
        return;
    }
    const game::Cell cell = cursor_.cell();
    const std::optional<game::Cell> picked = host_.pickedCell();
    host_.pressCell(cell);
    // A press that ended the game hid the cursor; the completion box speaks for itself.
    if (cursor_.isShown())
        narration_.pressed(picked, cell);
}

void BoardKeys::showCursor() {
    const game::Cell cell = cursor_.cell();
    const game::CellRect rect = host_.keyGrid().cellRect(cell.row, cell.col);
    view_.setKeyCursor(QRect(rect.x, rect.y, rect.width, rect.height));
    narration_.cursorShown(cell);
}

void BoardKeys::hideCursor() {
    if (!cursor_.hide())
        return;
    view_.setKeyCursor(QRect());
    narration_.cursorHidden();
}

void BoardKeys::contextMenuKey() {
    // Where a right press would land: the middle of the cursor's cell, else of the board.
    QPoint at(view_.width() / 2, view_.height() / 2);
    if (cursor_.isShown()) {
        const game::CellRect rect = host_.keyGrid().cellRect(cursor_.cell().row, cursor_.cell().col);
        at = QRect(rect.x, rect.y, rect.width, rect.height).center();
    }
    host_.contextMenuAt(at);
}

bool BoardKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    for (const QPointer<QWidget>& other : std::as_const(others_))
        if (other == watched)
            return otherWindowKey(key);
    return previewKey(watched, key);
}

bool BoardKeys::previewKey(QObject* watched, const QKeyEvent& event) {
    // A key not taken by the control with the focus travels up to its parents: preview it once, where it
    // first arrives.
    QObject* firstReceiver = window_.focusWidget() ? static_cast<QObject*>(window_.focusWidget()) : &window_;
    if (watched != firstReceiver || menusHaveTheKeyboard())
        return false;
    if (keyDown(event.key(), event.modifiers(), heldKeys_.isRepeat(event)))
        return true;
    const QString text = event.text();
    if (text.size() != 1 || text[0].unicode() >= 0x80)
        return false;
    char key = char(text[0].unicode());
    platform::guarded(desktop_, &window_, [&] { host_.keyPress(key); });
    return key == 0;
}

bool BoardKeys::otherWindowKey(const QKeyEvent& event) {
    // While a modal window is up the input block keeps every key from the other window, as from this one.
    if (menusHaveTheKeyboard())
        return false;
    return keyDown(event.key(), event.modifiers(), heldKeys_.isRepeat(event));
}

bool BoardKeys::menusHaveTheKeyboard() const {
    // An open menu, or the menu bar holding the keyboard with an item highlighted (after Alt, or after a
    // menu closed by Escape): their keys move through the menus and leave them, and are nothing of the
    // window's. The menu bar may keep the focus once it has let go of its item; from then on the keys are
    // the window's again.
    return QApplication::activePopupWidget() != nullptr ||
           (window_.menuBar()->hasFocus() && window_.menuBar()->activeAction());
}

} // namespace pictile::forms
