#include "forms/fAbout.h"

#include "platform/AccessibleControls.h"
#include "platform/Desktop.h"
#include "platform/ErrorReport.h"
#include "ui_fAbout.h"

#include <QKeyEvent>
#include <QMouseEvent>

TfrmAbout::TfrmAbout(pictile::platform::Desktop& desktop, QByteArray workingDirectory, QWidget* owner)
    : QDialog(owner), ui(std::make_unique<Ui::TfrmAbout>()), desktop(desktop),
      workingDirectory(std::move(workingDirectory)) {
    pictile::platform::installAccessibility();
    ui->setupUi(this);
    // For the keyboard and screen readers the link is a control of its own: the Tab key reaches it after
    // OK, Return or Space opens it as a click does, and a reader meets a link. A click gives it no focus,
    // so that Return still presses OK after the mouse opened the page. The spare label is no object.
    pictile::platform::presentAsLink(ui->lblURL);
    pictile::platform::leaveOutHiddenChildren(this);
    ui->lblURL->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(ui->Button1, ui->lblURL);
    ui->Button1->setFocus();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(354, 210);
    setWindowIcon(QIcon(QStringLiteral(":/pictile.ico")));
    // Arial at 16 pixels; a metric-compatible face where Arial itself is not installed.
    for (QWidget* control : std::initializer_list<QWidget*>{ui->Label2, ui->Label4, ui->Label5, ui->Label1,
                                                            ui->lblURL, ui->Button1}) {
        QFont font = control->font();
        font.setFamilies(
            {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        font.setPixelSize(16);
        control->setFont(font);
    }
    // White behind black text; the link is blue until pressed.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);
    // The labels take the width of their texts (the empty spare keeps its design width); the link keeps its
    // own.
    for (QLabel* label : {ui->Label2, ui->Label5, ui->Label1})
        label->resize(label->sizeHint().width(), label->height());
    setLinkColour(QColor(0, 0, 255));
    ui->lblURL->installEventFilter(this);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { done(1); });
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Once per showing, before the player sees the box: switching away and back changes nothing.
    if (!activated) {
        activated = true;
        // At the centre of the screen, not of the window that owns it; again once the frame is known.
        centring.centre(*this, desktop.screenSize(), false);
        pictile::platform::guarded(desktop, this, [this] { FormActivate(); });
    }
}

void TfrmAbout::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    centring.settle(*this);
}

void TfrmAbout::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    centring.settle(*this);
}

void TfrmAbout::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        centring.settle(*this);
}

void TfrmAbout::FormActivate() {
    ui->Label1->setText(versionText);
    ui->Label1->resize(ui->Label1->sizeHint().width(), ui->Label1->height());
    for (QLabel* label : {ui->Label1, ui->Label2, ui->Label4, ui->Label5, ui->lblURL})
        label->move((width() - label->width()) / 2, label->y());
}

void TfrmAbout::keyPressEvent(QKeyEvent* event) {
    // Enter presses OK; Escape does nothing: the box has no cancel button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->lblURL) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool opens =
                key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
            if (opens && !(key->modifiers() & ~Qt::KeypadModifier)) {
                if (!key->isAutoRepeat()) {
                    pictile::platform::guarded(desktop, this, [this] { lblURLMouseDown(); });
                    pictile::platform::guarded(desktop, this, [this] { lblURLClick(); });
                    pictile::platform::guarded(desktop, this, [this] { lblURLMouseUp(); });
                }
                return true;
            }
        }
        // The second press of a double click comes as the double click alone: a press like any other for
        // the colour, but its release ends a double click, not a second click.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            secondPressOfDoubleClick = event->type() == QEvent::MouseButtonDblClick;
            pictile::platform::guarded(desktop, this, [this] { lblURLMouseDown(); });
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A click is a left press and release both over the link; it runs while the link is still red.
            if (mouse->button() == Qt::LeftButton && !secondPressOfDoubleClick &&
                ui->lblURL->rect().contains(mouse->position().toPoint()))
                pictile::platform::guarded(desktop, this, [this] { lblURLClick(); });
            secondPressOfDoubleClick = false;
            pictile::platform::guarded(desktop, this, [this] { lblURLMouseUp(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::lblURLMouseDown() {
    setLinkColour(QColor(255, 0, 0));
}

void TfrmAbout::lblURLMouseUp() {
    setLinkColour(QColor(0, 0, 255));
}

void TfrmAbout::lblURLClick() {
    desktop.shellOpen(ui->lblURL->text().toUtf8(), workingDirectory);
}

void TfrmAbout::setLinkColour(const QColor& colour) {
    QPalette palette = ui->lblURL->palette();
    palette.setColor(QPalette::WindowText, colour);
    ui->lblURL->setPalette(palette);
}
