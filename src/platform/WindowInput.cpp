#include "platform/WindowInput.h"

#include "platform/Desktop.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace pictile::platform {

HeldKeys::HeldKeys() {
    qApp->installEventFilter(this);
}

HeldKeys::~HeldKeys() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void HeldKeys::note(const QKeyEvent& event) {
    if (event.key() == 0)
        return;
    Key& key = keys_[event.key()];
    if (event.type() == QEvent::KeyRelease) {
        key.down = false;
        key.releasedAt = event.timestamp();
    } else if (!key.down) {
        // A press seen again on its way up to a parent changes nothing: the key went down once.
        key.down = true;
        key.pressedAt = event.timestamp();
    }
}

bool HeldKeys::isRepeat(const QKeyEvent& press) {
    if (press.isAutoRepeat())
        return true;
    // Usually seen already, on its way in; noting it twice changes nothing.
    note(press);
    const Key key = keys_.value(press.key());
    const quint64 at = press.timestamp();
    // Down since an earlier press: the key was never let go. A time stamp of 0 is no time at all (events
    // made by the program itself, or by a test), and tells nothing.
    if (key.down && key.pressedAt != at)
        return true;
    return at != 0 && key.releasedAt == at;
}

void HeldKeys::modalWindowCame() {
    for (auto key = keys_.cbegin(); key != keys_.cend(); ++key)
        if (key->down)
            heldOverModal_.insert(key.key());
}

bool HeldKeys::heldOverModal(const QKeyEvent& press) {
    if (!heldOverModal_.contains(press.key()))
        return false;
    const bool repeat = isRepeat(press);
    // Pressed anew, or back where no modal window is up (the window's own watch takes it from there): the
    // key is an ordinary one again.
    if (repeat && QApplication::activeModalWidget())
        return true;
    heldOverModal_.remove(press.key());
    return false;
}

bool HeldKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (heldOverModal(*static_cast<QKeyEvent*>(event)))
            return true;
        note(*static_cast<QKeyEvent*>(event));
        break;
    case QEvent::KeyRelease:
        note(*static_cast<QKeyEvent*>(event));
        break;
    // Blocked windows are told one by one as a modal window comes up: the first of them finds the keys
    // still down.
    case QEvent::WindowBlocked:
        modalWindowCame();
        forget();
        break;
    case QEvent::ApplicationDeactivate:
        forget();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

ModalInputBlock::ModalInputBlock(Desktop& desktop, QWidget& window) : desktop_(desktop), window_(window) {
    qApp->installEventFilter(this);
}

ModalInputBlock::~ModalInputBlock() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ModalInputBlock::blocking() const {
    return desktop_.modalWindowUp();
}

void ModalInputBlock::cover(QWidget& window) {
    covered_.append(&window);
}

bool ModalInputBlock::windowsOwn(const QObject* receiver) const {
    // Up the parents to a window covered; a menu is a window of its own but belongs to the one that holds
    // it, while any other window on the way (a box the window owns) keeps its input.
    for (const QObject* object = receiver; object; object = object->parent()) {
        if (object == &window_ || covered_.contains(object))
            return true;
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget))
            return false;
    }
    return false;
}

bool ModalInputBlock::eventFilter(QObject* watched, QEvent* event) {
    if (!blocking())
        return false;
    switch (event->type()) {
    // Releases pass: what a release ends never began while the box was up, and others watch them.
    case QEvent::KeyPress:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return windowsOwn(watched);
    // A drag is refused, so that its source learns that nothing was taken.
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (!windowsOwn(watched))
            return false;
        static_cast<QDropEvent*>(event)->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return true;
    default:
        return false;
    }
}

} // namespace pictile::platform
