#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace pictile::platform {

class Desktop;

// Which key presses are a key held down rather than pressed anew. The toolkit marks a repeat of the X
// server only when the server's release and press of it already wait together in the queue, so most
// repeats come unmarked; and a key that answered a message box is still down when the box has gone, its
// repeats and its release reaching the window behind it. Watching every key of the application (the box's
// too), a press is a repeat when the toolkit says so, when its key is down (no release since its press), or
// when it carries the very time stamp of the key's last release: the server sends each repeat as a release
// and a press of one instant, and no finger lifts and presses again within one millisecond.
class HeldKeys : public QObject {
public:
    HeldKeys();
    ~HeldKeys() override;

    // Whether a press is a key held down. Asked as the press is delivered.
    bool isRepeat(const QKeyEvent& press);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        bool down = false;
        quint64 pressedAt = 0;
        quint64 releasedAt = 0;
    };
    void note(const QKeyEvent& event);
    // A release can go where nobody sees it: to another program once this one has lost the keyboard, or to a
    // window that a modal box has just blocked, whose input the toolkit drops unseen. What is known of the
    // keys then goes, so that no key is taken for held that was let go.
    void forget() { keys_.clear(); }
    QHash<int, Key> keys_;
};

// While one of the program's modal windows is up (Desktop::modalWindowUp), drops the input that is on its
// way to a window: its controls, its menu bar, its menus (shown or hidden), its items' shortcuts and the
// drags over it (refused, so that their sources keep what they offer). The modal windows it owns, and what
// they hold, keep theirs. The one place the windows ask whether a modal window is up.
class ModalInputBlock : public QObject {
public:
    ModalInputBlock(Desktop& desktop, QWidget& window);
    ~ModalInputBlock() override;

    // Whether input is blocked now: what a command asks that reached its item all the same (a menu's key
    // typed before the box came up, run from inside the box's event loop), and what a picture waiting to
    // open asks before its box would come up over another.
    bool blocking() const;
    // Another window whose input goes nowhere while a modal window is up, as the window's own (the example
    // window beside it).
    void cover(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool windowsOwn(const QObject* receiver) const;
    Desktop& desktop_;
    QWidget& window_;
    QList<QPointer<QObject>> covered_;
};

} // namespace pictile::platform
