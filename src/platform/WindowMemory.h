#pragma once
// The memory a window needs to be drawn. Qt paints a top-level window into a backing store of the window's
// size in device pixels: on X11 a shared memory segment that the program maps, or plain memory of the same
// size where that fails. Where neither can be had, Qt paints nothing and tells no one: the window stays
// blank while the program goes on. So the program asks before a window grows, and refuses what it could not
// show.

#include "platform/Desktop.h"

#include <QList>
#include <QSize>
#include <QtGlobal>

class QWidget;

namespace pictile::platform {

// The bytes of `window`'s backing store at `size` (in the window's own pixels): four bytes a device pixel.
qint64 backingStoreBytes(const QWidget& window, QSize size);

// Whether the program's address space has room for `bytes` more: a mapping of that size is taken and given
// back at once. Nothing is written to it, so it costs no memory, only the asking.
bool addressSpaceFor(qint64 bytes);

// Whether the top-level `window` can have the backing store it needs at `size`. Qt lets the window's present
// backing store go before it maps a larger one, so only the growth is asked for.
bool windowMemoryAvailable(const QWidget& window, QSize size);
// The same for several windows at once: room for all their growths together.
bool windowMemoryAvailable(const QList<WindowSize>& windows);

} // namespace pictile::platform
