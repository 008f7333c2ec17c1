// The program's entry: the application object, the windows, the event loop.

#include "forms/fExample.h"
#include "forms/fMain.h"
#include "platform/ErrorReport.h"
#include "platform/QtDesktop.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    // The window keeps its size on the screen as the desktop scales, but by whole factors only (1.5 down to
    // 1, 1.75 up to 2), so that every picture pixel stays an even, sharp square of device pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    try {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QString::fromLatin1(pictile::platform::applicationTitle));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictile.ico")));
        // The run ends with the main window, whatever other window is still open.
        QApplication::setQuitOnLastWindowClosed(false);
        pictile::platform::QtDesktop desktop;
        pictile::platform::guarded(desktop, nullptr, [&] {
            TfrmMain frmMain(desktop);
            // Created after the main window and so destroyed before it: it never paints a released picture.
            TfrmExample frmExample(frmMain);
            frmMain.setExampleWindow(&frmExample);
            QObject::connect(&frmMain, &TfrmMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
            frmMain.show();
            QApplication::exec();
        });
    } catch (...) {
        // Nothing is left to report to: the application object itself could not be made.
    }
    return 0;
}
