#pragma once
// Collects the regions of the paints a widget gets, for tests that check what was repainted.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

namespace pictile::testing {

// Everything painted of a widget since `painted` was last cleared.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* widget_;
};

} // namespace pictile::testing
