#include "platform/WindowMemory.h"

#include <QBackingStore>
#include <QWidget>
#include <QtMath>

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

bool windowMemoryAvailable(const QWidget& window, QSize size) {
    const QBackingStore* const present = window.backingStore();
    const qint64 held = present ? backingStoreBytes(window, present->size()) : 0;
    return addressSpaceFor(backingStoreBytes(window, size) - held);
}

} // namespace pictile::platform
