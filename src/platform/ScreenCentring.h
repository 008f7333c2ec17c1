#pragma once
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace pictile::platform {

class Desktop;

// Places a top-level window by its outer edge, frame included. A window manager adds its frame only after
// the window is on the screen and tells of it some time later, and some take the frame away while the
// window is hidden, so that the platform then reports none: asked for the frame's place, the platform
// would put the inside of the window there. So the window is placed by its inside, with the best frame at
// hand (what the window has on the screen now, else what it had when last seen, else what the caller
// expects), and placed once more when the frame it really got is known. After that the window stays
// wherever the player puts it.
class FramePlacement {
public:
    // Where the frame's top-left corner goes, for the window's outer size.
    using Rule = std::function<QPoint(QSize outer)>;

    FramePlacement();
    FramePlacement(const FramePlacement&) = delete;
    FramePlacement& operator=(const FramePlacement&) = delete;

    // Before or after the window is shown; expectedFrame stands in while the window's own is unknown.
    void place(QWidget& window, Rule rule, QMargins expectedFrame = {});
    // From the window's move, resize and activation events (the placement also looks by itself).
    void settle(QWidget& window);
    // The window sits where placed, by the frame it really has, or waiting for a frame is no use any more.
    bool settled() const { return !pending_; }
    // Runs `then` once settled(): at once if it is.
    void whenSettled(std::function<void()> then);

private:
    void apply(QWidget& window, QMargins frame);
    void finish();
    void look();

    QPointer<QWidget> window_;
    Rule rule_;
    bool pending_ = false;
    int tries_ = 0;
    QMargins frame_;    // the frame the last placing went by
    QMargins lastSeen_; // the window's frame when last known on the screen
    QPoint wanted_;     // where the inside went by that frame
    QTimer look_;       // a frame that arrives unannounced: no event of the window's tells of it
    int looks_ = 0;
    std::vector<std::function<void()>> then_;
};

// Centres a top-level window on the screen by its outer size, frame included.
class ScreenCentring {
public:
    // Halves truncate toward zero; keepOnScreen raises a negative place to 0.
    void centre(QWidget& window, QSize screen, bool keepOnScreen);
    // From the window's move, resize and activation events.
    void settle(QWidget& window);
    bool settled() const { return placement_.settled(); }
    void whenSettled(std::function<void()> then) { placement_.whenSettled(std::move(then)); }

private:
    FramePlacement placement_;
};

// The largest picture a window can show with the whole window on the screen: the part of the screen that
// windows may take (`available`; the whole `screen` when that is unknown), less the window's frame and what
// the window adds around the picture inside it (`chrome`: menu bar, status bar). A frame not known yet
// (null) is taken for a little more than common window managers draw, a caption bar of 32 pixels and
// borders of 6, so that the window fits all the same; a picture a few pixels smaller than it might have
// been is the price. However small the screen, a picture keeps at least one pixel each way.
QSize fitBound(QSize available, QSize screen, QMargins frame, QSize chrome);

// A main window's place on the screen: centred by its outer size when first shown (never above or left of
// the screen's corner) and whenever asked, and placed again by the frame it really gets, from its own show,
// move, resize and activation events, which it watches itself.
class WindowCentring : public QObject {
public:
    WindowCentring(QWidget& window, Desktop& desktop);

    // Centred now on the screen; keepOnScreen raises a negative place to 0.
    void centre(bool keepOnScreen);
    bool settled() const { return centring_.settled(); }
    void whenSettled(std::function<void()> then) { centring_.whenSettled(std::move(then)); }
    // fitBound() for this window on its screen, by its frame as the window manager reports it.
    QSize fitBound(QSize chrome) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    Desktop& desktop_;
    ScreenCentring centring_;
    bool centredOnce_ = false;
};

} // namespace pictile::platform
