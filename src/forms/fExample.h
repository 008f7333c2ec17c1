#pragma once
#include "ui_fExample.h"

#include "platform/ScreenCentring.h"

#include <QWidget>

class TfrmMain;

// The example window: the puzzle's picture, whole and unshuffled, beside the board. It lives for the whole
// run; closing it only hides it.
class TfrmExample : public QWidget, private Ui::TfrmExample {
    Q_OBJECT
public:
    explicit TfrmExample(const TfrmMain& frmMain, QWidget* parent = nullptr);

    // Client area of exactly this size; the player cannot resize the window.
    void setClientSize(const QSize& size);

    // Against the main window's right edge, vertically centred on a screen `screenHeight` high by its outer
    // height. Until this window has been on the screen its frame is unknown; the window manager gives it
    // the same frame as the main window's.
    void placeBeside(const QWidget& main, int screenHeight);

    // Shown and not minimised: the player can see it.
    bool seenByPlayer() const { return isVisible() && !isMinimized(); }

signals:
    // The player closed the window (close box, system menu, Alt+F4).
    void closedByPlayer();
    // Minimised or restored, by the player through the window manager or by the program.
    void minimisedOrRestored();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormPaint(QPaintEvent* event);
    void FormClose();

    const TfrmMain& frmMain;
    pictile::platform::FramePlacement placement;
};
