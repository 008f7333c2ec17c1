#include "platform/ScreenCentring.h"

#include "platform/Desktop.h"

#include <QEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace pictile::platform {

namespace {
// How often, and how long, to look for a frame that no event announces: a window manager frames a new
// window within a few tens of milliseconds; one that has not after a second frames nothing.
constexpr int kLookEveryMs = 20;
constexpr int kLooksAtMost = 50;
// A window manager that will not leave the window where it is put is not argued with for ever.
constexpr int kTriesAtMost = 3;

// The frame the platform reports for a window the player can see; none while it is hidden or not yet
// framed, when the report means nothing.
QMargins frameOnScreen(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (!window.isVisible() || !handle || !handle->isExposed())
        return {};
    return handle->frameMargins();
}
} // namespace

FramePlacement::FramePlacement() {
    look_.setInterval(kLookEveryMs);
    QObject::connect(&look_, &QTimer::timeout, [this] { look(); });
}

void FramePlacement::place(QWidget& window, Rule rule, QMargins expectedFrame) {
    window_ = &window;
    rule_ = std::move(rule);
    pending_ = true;
    tries_ = 0;
    looks_ = 0;
    QMargins frame = frameOnScreen(window);
    if (frame.isNull())
        frame = lastSeen_.isNull() ? expectedFrame : lastSeen_;
    look_.start();
    apply(window, frame);
}

void FramePlacement::apply(QWidget& window, QMargins frame) {
    frame_ = frame;
    const QPoint corner = rule_(window.size().grownBy(frame));
    wanted_ = corner + QPoint(frame.left(), frame.top());
    // By the inside: the window keeps that place when the window manager frames it.
    window.setGeometry(QRect(wanted_, window.size()));
}

void FramePlacement::settle(QWidget& window) {
    if (!pending_ || window_ != &window)
        return;
    const QMargins frame = frameOnScreen(window);
    if (frame.isNull())
        return; // not on the screen, or not framed yet
    lastSeen_ = frame;
    if (frame == frame_ && window.geometry().topLeft() == wanted_) {
        finish();
        return;
    }
    if (++tries_ > kTriesAtMost) {
        finish();
        return;
    }
    apply(window, frame);
}

void FramePlacement::look() {
    if (!window_) {
        finish();
        return;
    }
    settle(*window_);
    if (!pending_ || ++looks_ < kLooksAtMost)
        return;
    // Shown all this time and still unframed: the window manager frames nothing, and the place goes by no
    // frame.
    QWidget& window = *window_;
    const QWindow* handle = window.windowHandle();
    if (window.isVisible() && handle && handle->isExposed() && handle->frameMargins().isNull() &&
        !frame_.isNull())
        apply(window, {});
    finish();
}

void FramePlacement::finish() {
    pending_ = false;
    look_.stop();
    for (auto& then : std::exchange(then_, {}))
        then();
}

void FramePlacement::whenSettled(std::function<void()> then) {
    if (pending_)
        then_.push_back(std::move(then));
    else
        then();
}

void ScreenCentring::centre(QWidget& window, QSize screen, bool keepOnScreen) {
    placement_.place(window, [screen, keepOnScreen](QSize outer) {
        int left = (screen.width() - outer.width()) / 2;
        int top = (screen.height() - outer.height()) / 2;
        if (keepOnScreen) {
            left = std::max(0, left);
            top = std::max(0, top);
        }
        return QPoint(left, top);
    });
}

void ScreenCentring::settle(QWidget& window) {
    placement_.settle(window);
}

QSize fitBound(QSize available, QSize screen, QMargins frame, QSize chrome) {
    if (frame.isNull())
        frame = QMargins(6, 32, 6, 6);
    const QSize area = available.isEmpty() ? screen : available;
    return QSize(std::max(1, area.width() - frame.left() - frame.right() - chrome.width()),
                 std::max(1, area.height() - frame.top() - frame.bottom() - chrome.height()));
}

WindowCentring::WindowCentring(QWidget& window, Desktop& desktop) : window_(window), desktop_(desktop) {
    window.installEventFilter(this);
}

void WindowCentring::centre(bool keepOnScreen) {
    centring_.centre(window_, desktop_.screenSize(), keepOnScreen);
}

QSize WindowCentring::fitBound(QSize chrome) const {
    // Before the window has been on the screen its frame is not known yet (nor on platforms without
    // frames, where it is nothing).
    const QWindow* handle = window_.windowHandle();
    return platform::fitBound(desktop_.availableScreenSize(&window_), desktop_.screenSize(),
                              handle ? handle->frameMargins() : QMargins(), chrome);
}

bool WindowCentring::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // The first showing centres the window, never above or left of the screen's corner.
        if (!centredOnce_) {
            centredOnce_ = true;
            centre(true);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ActivationChange:
        centring_.settle(window_);
        break;
    default:
        break;
    }
    return false;
}

} // namespace pictile::platform
