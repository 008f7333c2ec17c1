#include "forms/fExample.h"
#include "forms/fMain.h"
#include "ui_fExample.h"

#include <QCloseEvent>
#include <QPainter>

TfrmExample::TfrmExample(const TfrmMain& frmMain, QWidget* parent) : QWidget(parent), frmMain(frmMain) {
    // The form holds no control to keep: only the window's own properties.
    Ui::TfrmExample().setupUi(this);
    // An ordinary window with a close box only: no minimise or maximise box, never on top.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // Nothing but the picture is drawn, and only where it lies: the rest shows the window's background.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TfrmExample::setClientSize(const QSize& size) {
    setFixedSize(size);
}

void TfrmExample::placeBeside(const QWidget& main, int screenHeight) {
    const QRect outer = main.frameGeometry();
    const QRect inside = main.geometry();
    const QMargins mainFrame(inside.left() - outer.left(), inside.top() - outer.top(),
                             outer.right() - inside.right(), outer.bottom() - inside.bottom());
    placement.place(
        *this,
        [left = outer.left() + outer.width(), screenHeight](QSize size) {
            return QPoint(left, (screenHeight - size.height()) / 2);
        },
        mainFrame);
}

void TfrmExample::paintEvent(QPaintEvent* event) {
    FormPaint(event);
}

void TfrmExample::FormPaint(QPaintEvent* event) {
    const QImage& pic = frmMain.picture();
    const QRect area = event->rect() & pic.rect();
    if (area.isEmpty())
        return;
    QPainter painter(this);
    painter.drawImage(area.topLeft(), pic, area);
}

void TfrmExample::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted())
        FormClose();
}

void TfrmExample::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        emit minimisedOrRestored();
    if (event->type() == QEvent::ActivationChange)
        placement.settle(*this);
}

void TfrmExample::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placement.settle(*this);
}

void TfrmExample::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placement.settle(*this);
}

void TfrmExample::FormClose() {
    emit closedByPlayer();
}
