// The program's entry: the application object, the windows, the event loop.

#include "forms/fExample.h"
#include "forms/fMain.h"
#include "platform/CommandLine.h"
#include "platform/ErrorReport.h"
#include "platform/QtDesktop.h"

#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define PICTILE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PICTILE_LEAK_CHECK 1
#endif
#endif
#ifdef PICTILE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

void fileSizeLimitReached(int) {}

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, which ends the process unasked: a settings
// save at exit would kill the program without a word. Handled, the write fails with EFBIG instead and the
// save takes the way of any failed save (its error box, the old file kept). A handler rather than SIG_IGN:
// a handled signal goes back to its default in the programs we start (xdg-open), an ignored one would not.
void surviveFileSizeLimit() {
    struct sigaction action {};
    action.sa_handler = fileSizeLimitReached;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[]) {
    surviveFileSizeLimit();
    pictile::platform::preferXcbPlatform();
    // The window keeps its size on the screen as the desktop scales, but by whole factors only (1.5 down to
    // 1, 1.75 up to 2), so that every picture pixel stays an even, sharp square of device pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    try {
        // "--" ends the options: only what comes before it is the application object's to look at.
        const int end = pictile::platform::optionsEnd(argc, argv);
        int qtArgc = end;
        QApplication app(qtArgc, argv);
        // Qt has taken its own options out of what it was given; what is left, and what follows "--", names
        // a picture to open, as a file manager's "Open With" names one. Kept as the bytes it came as: QString
        // would turn a name that is no UTF-8 into one that names no file.
        QList<QByteArray> arguments;
        for (int i = 0; i < qtArgc; ++i)
            arguments.append(QByteArray(argv[i]));
        for (int i = end; i < argc; ++i)
            arguments.append(QByteArray(argv[i]));
        const pictile::platform::PictureArgument picture = pictile::platform::pictureArgument(arguments);
        QApplication::setApplicationName(QString::fromLatin1(pictile::platform::kApplicationTitle));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictile.ico")));
        // The run ends with the main window, whatever other window is still open.
        QApplication::setQuitOnLastWindowClosed(false);
        pictile::platform::QtDesktop desktop;
        pictile::platform::guarded(desktop, nullptr, [&] {
            TfrmMain frmMain(desktop);
            // Created after the main window and so destroyed before it: it never paints a released picture.
            TfrmExample frmExample(frmMain);
            frmMain.setExampleWindow(&frmExample);
            QObject::connect(&frmMain, &TfrmMain::closed, &app, &QCoreApplication::quit,
                             Qt::QueuedConnection);
            desktop.loadSoundAfterFirstPaint(&frmMain);
            frmMain.show();
            if (!picture.path.isEmpty() || !picture.refusal.isEmpty())
                frmMain.openPictureOnceShown(picture.path, picture.refusal);
            QApplication::exec();
        });
    } catch (...) {
        // Nothing is left to report to: the application object itself could not be made.
    }
    // Everything of the program's own is gone by now, the settings saved, the sound stopped and its thread
    // ended. What would still run are the libraries' static destructors, and Qt 6.4's PulseAudio backend
    // tears its server connection down in one of them from this thread while PulseAudio's own thread may
    // still be dispatching the server's last replies: after a burst of click sounds that aborted the
    // process now and then, inside libpulse. Nothing there has to happen before a process ends, so it
    // ends here, with its output flushed (and, in a sanitizer build, its leaks checked first).
    std::fflush(nullptr);
#ifdef PICTILE_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(0);
}
