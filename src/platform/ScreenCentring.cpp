#include "platform/ScreenCentring.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace pictile::platform {

void ScreenCentring::centre(QWidget& window, QSize screen, bool keepOnScreen) {
    const QWindow* handle = window.windowHandle();
    const QMargins frame = handle ? handle->frameMargins() : QMargins();
    const QSize outer = window.size().grownBy(frame);
    int left = (screen.width() - outer.width()) / 2;
    int top = (screen.height() - outer.height()) / 2;
    if (keepOnScreen) {
        left = std::max(0, left);
        top = std::max(0, top);
    }
    pending_ = true;
    keepOnScreen_ = keepOnScreen;
    frame_ = frame;
    // Placed by its inside, with the frame just read from the platform: the widget's own copy of the frame
    // can lag behind, and would put the inside of the window where its frame should be.
    window.setGeometry(QRect(QPoint(left + frame.left(), top + frame.top()), window.size()));
}

void ScreenCentring::settle(QWidget& window, QSize screen) {
    const QWindow* handle = window.windowHandle();
    if (!pending_ || !handle)
        return;
    const QMargins frame = handle->frameMargins();
    if (frame != frame_)
        centre(window, screen, keepOnScreen_);
    else if (!frame.isNull())
        pending_ = false;
}

} // namespace pictile::platform
