#include "platform/WindowMemory.h"

#include <QBackingStore>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>

namespace pictile::platform {

qint64 backingStoreBytes(const QWidget& window, QSize size) {
    if (size.isEmpty())
        return 0;
    // Device pixels as Qt counts them for a scaled window: each side scaled and rounded up.
    const qreal ratio = window.devicePixelRatioF();
    const qint64 width = qCeil(size.width() * ratio);
    const qint64 height = qCeil(size.height() * ratio);
    return width * height * 4;
}

bool addressSpaceFor(qint64 bytes) {
    if (bytes <= 0)
        return true;
    if (quint64(bytes) > SIZE_MAX)
        return false;
    // Address space only: no page is committed or touched, as a segment that the window system maps is not
    // until it is drawn into.
    void* const reserved = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED)
        return false;
    munmap(reserved, size_t(bytes));
    return true;
}

namespace {

qint64 growth(const QWidget& window, QSize size) {
    const QBackingStore* const present = window.backingStore();
    const qint64 held = present ? backingStoreBytes(window, present->size()) : 0;
    return std::max<qint64>(0, backingStoreBytes(window, size) - held);
}

} // namespace

bool windowMemoryAvailable(const QWidget& window, QSize size) {
    return addressSpaceFor(growth(window, size));
}

bool windowMemoryAvailable(const QList<WindowSize>& windows) {
    qint64 bytes = 0;
    for (const WindowSize& each : windows)
        if (each.window)
            bytes += growth(*each.window, each.size);
    return addressSpaceFor(bytes);
}

} // namespace pictile::platform
