#pragma once
#include "platform/ScreenCentring.h"

#include <QDialog>

#include <memory>

namespace pictile::platform {
class Desktop;
}
namespace Ui {
class TfrmAbout;
}

// The About box: made afresh for each showing, so every showing starts from its design.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // workingDirectory: where the web page's handler starts, the program's own directory.
    TfrmAbout(pictile::platform::Desktop& desktop, QByteArray workingDirectory, QWidget* owner);
    ~TfrmAbout() override;

    QString versionText;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls of fAbout.ui, made by setupUi; the generated header stays out of this one.
    std::unique_ptr<Ui::TfrmAbout> ui;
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
