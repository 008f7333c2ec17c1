#include "forms/PendingPicture.h"

#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/ScreenCentring.h"
#include "platform/WindowInput.h"

#include <QDropEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace pictile::forms {

std::optional<PictureDrop> pictureDrop(const QDropEvent& event) {
    // A move would have a file manager delete the player's file once the picture is taken: only a copy or
    // a link, whatever the source proposes.
    Qt::DropAction action;
    if (event.possibleActions() & Qt::CopyAction)
        action = Qt::CopyAction;
    else if (event.possibleActions() & Qt::LinkAction)
        action = Qt::LinkAction;
    else
        return std::nullopt;
    const QMimeData* data = event.mimeData();
    if (!data)
        return std::nullopt;
    std::optional<platform::PictureArgument> picture = platform::droppedPicture(*data);
    if (!picture)
        return std::nullopt;
    return PictureDrop{std::move(*picture), action};
}

PendingPicture::PendingPicture(QWidget& window, platform::Desktop& desktop,
                               const platform::ModalInputBlock& input, platform::WindowCentring& centring,
                               Open open)
    : window_(window), desktop_(desktop), input_(input), centring_(centring), open_(std::move(open)) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

void PendingPicture::openOnceShown(const QByteArray& path, const QString& refusal) {
    path_ = path;
    refusal_ = refusal;
    // Until a window manager has shown the window it places it where it likes, whatever the program asked:
    // the Open command's centring must come after that.
    if (window_.windowHandle() && window_.windowHandle()->isExposed()) {
        openSoon();
        return;
    }
    window_.winId(); // makes the window handle
    window_.windowHandle()->installEventFilter(this);
}

void PendingPicture::openSoon() {
    // Once the window sits centred; then from the event loop, as a menu command would run: not inside the
    // event that found the window shown, nor inside the drop.
    centring_.whenSettled([this] { QTimer::singleShot(0, this, [this] { openNow(); }); });
}

void PendingPicture::openNow() {
    // A modal window that came up meanwhile (a key pressed at once) keeps the picture waiting until it has
    // gone, when the window is unblocked: its box must not come up over the other.
    if (!path_ || input_.blocking())
        return;
    const QByteArray path = *std::exchange(path_, std::nullopt);
    const QString refusal = std::exchange(refusal_, QString());
    if (refusal.isEmpty())
        open_(path);
    else
        platform::guarded(desktop_, &window_, [&] { throw Error(refusal.toStdString()); });
}

void PendingPicture::dragOver(QDropEvent& event, bool dropped) {
    const std::optional<PictureDrop> drop = pictureDrop(event);
    if (!drop) {
        event.ignore();
        return;
    }
    event.setDropAction(drop->action);
    event.accept();
    if (!dropped)
        return;
    // Opened from the event loop once the drop is over, as a picture named at start-up is: the drag's
    // source is not kept waiting while a box says what became of it.
    path_ = drop->picture.path;
    refusal_ = drop->picture.refusal;
    openSoon();
}

bool PendingPicture::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.windowHandle() && event->type() == QEvent::Expose && path_) {
        watched->removeEventFilter(this);
        openSoon();
        return false;
    }
    if (watched != &window_)
        return false;
    switch (event->type()) {
    case QEvent::WindowUnblocked:
        if (path_)
            openSoon();
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        dragOver(*static_cast<QDropEvent*>(event), event->type() == QEvent::Drop);
        return true;
    default:
        return false;
    }
}

} // namespace pictile::forms
