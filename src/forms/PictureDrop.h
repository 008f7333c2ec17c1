#pragma once
#include "platform/CommandLine.h"

#include <QtGlobal>
#include <optional>

class QDropEvent;

namespace pictile::forms {

// A drop the main window takes: what it names, and how it is taken.
struct PictureDrop {
    platform::PictureArgument picture; // the file to open, or the refusal a missing file gets
    Qt::DropAction action;             // never a move: the source keeps its file
};

// What a drag over the main window (or its drop) would open, or nothing when the window refuses it: while a
// modal window is up (a message box, the file dialog, the About box), when it carries anything but one URI
// of a file list, and when its source offers neither a copy nor a link.
std::optional<PictureDrop> pictureDrop(const QDropEvent& event);

} // namespace pictile::forms
