#include "forms/PictureDrop.h"

#include <QApplication>
#include <QDropEvent>

namespace pictile::forms {

std::optional<PictureDrop> pictureDrop(const QDropEvent& event) {
    // Qt already keeps a drag away from a window that a modal one blocks; the window asks all the same, so
    // that its answer does not rest on the way the events reached it.
    if (QApplication::activeModalWidget())
        return std::nullopt;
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

} // namespace pictile::forms
