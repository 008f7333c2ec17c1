// The program's entry: the application object, the windows, the event loop.

#include "forms/fExample.h"
#include "forms/fMain.h"
#include "platform/ErrorReport.h"
#include "platform/QtDesktop.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    pictile::platform::preferXcbPlatform();
    try {
        QApplication app(argc, argv);
        // Qt has taken its own options out; what is left after the program's name is a picture to open,
        // as a file manager's "Open With" names one.
        const QStringList arguments = QCoreApplication::arguments();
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
            if (arguments.size() > 1)
                frmMain.openPictureOnceShown(arguments.at(1));
            QApplication::exec();
        });
    } catch (...) {
        // Nothing is left to report to: the application object itself could not be made.
    }
    return 0;
}
