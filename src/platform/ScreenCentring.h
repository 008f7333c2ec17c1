#pragma once
#include <QMargins>
#include <QSize>

class QWidget;

namespace pictile::platform {

// Centres a top-level window on the screen by its outer size, frame included. A window manager adds its
// frame only after the window is on the screen, and tells of it some time later, so a centring may have
// had to go by a frame it did not know yet: settle() centres again once the frame is known. After that
// the window stays wherever the player puts it.
class ScreenCentring {
public:
    // Halves truncate toward zero; keepOnScreen raises a negative place to 0.
    void centre(QWidget& window, QSize screen, bool keepOnScreen);
    // From the window's move, resize and activation events.
    void settle(QWidget& window, QSize screen);

private:
    bool pending_ = false;
    bool keepOnScreen_ = false;
    QMargins frame_; // the frame the last centring went by
};

} // namespace pictile::platform
