#pragma once
#include "ui_fAbout.h"

#include "platform/ScreenCentring.h"

#include <QDialog>

namespace pictile::platform {
class Desktop;
}

// The About box: made afresh for each showing, so every showing starts from its design.
class TfrmAbout : public QDialog, private Ui::TfrmAbout {
    Q_OBJECT
public:
    // workingDirectory: where the web page's handler starts, the program's own directory.
    TfrmAbout(pictile::platform::Desktop& desktop, QByteArray workingDirectory, QWidget* owner);

    QString versionText;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate();
    void lblURLMouseDown();
    void lblURLMouseUp();
    void lblURLClick();
    void setLinkColour(const QColor& colour);

    pictile::platform::Desktop& desktop;
    QByteArray workingDirectory;
    pictile::platform::ScreenCentring centring;
    bool activated = false;
    bool secondPressOfDoubleClick = false;
};
