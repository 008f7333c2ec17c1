#pragma once
#include "platform/CommandLine.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDropEvent;
class QWidget;

namespace pictile::platform {
class Desktop;
class ModalInputBlock;
class WindowCentring;
} // namespace pictile::platform

namespace pictile::forms {

// A drop the main window takes: what it names, and how it is taken.
struct PictureDrop {
    platform::PictureArgument picture; // the file to open, or the refusal a missing file gets
    Qt::DropAction action;             // never a move: the source keeps its file
};

// What a drag over the main window (or its drop) would open, or nothing when the window refuses it: when it
// carries anything but one URI of a file list, and when its source offers neither a copy nor a link. (While
// a modal window is up the input block refuses every drag before the window sees it.)
std::optional<PictureDrop> pictureDrop(const QDropEvent& event);

// The picture waiting to open in the main window: the one named at start-up, or one dropped on the window.
// It opens from the event loop as a menu command would, once the window is on the screen and sits centred
// by the frame the window manager really gave it (a refused picture leaves the window where it is, and its
// box must find it there), and never while a modal window is up: it waits until the window is unblocked.
// Watches the window's drags and drops itself.
class PendingPicture : public QObject {
public:
    // What the Open command does once its dialog has given a file, refusals and error boxes included.
    using Open = std::function<void(const QByteArray& path)>;

    PendingPicture(QWidget& window, platform::Desktop& desktop, const platform::ModalInputBlock& input,
                   platform::WindowCentring& centring, Open open);

    // Opens `path` once the window is on the screen. A refusal, when given, stands for what was named
    // instead of a local file (a web address): the general error report shows it, as it shows a missing
    // file's. The path is the file system's bytes: a name that is no UTF-8 still opens.
    void openOnceShown(const QByteArray& path, const QString& refusal = {});
    bool waiting() const { return path_.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openSoon();
    void openNow();
    // A drag over the window or its drop: taken or ignored; a drop taken waits to open.
    void dragOver(QDropEvent& event, bool dropped);

    QWidget& window_;
    platform::Desktop& desktop_;
    const platform::ModalInputBlock& input_;
    platform::WindowCentring& centring_;
    Open open_;
    std::optional<QByteArray> path_;
    QString refusal_;
};

} // namespace pictile::forms
