// bench_bare_window: the floor of bench_startup. A bare Qt Widgets window as small programs make one: a
// menu bar, a 400 x 300 picture and a status bar, and nothing else linked (no sound). It prints the
// monotonic clock at the picture's first paint in nanoseconds and ends at once. Run alone, it is a whole
// process from its start to its first frame, for timing from outside.

#include "FirstPaint.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using pictile::bench::FirstPaint;
using pictile::bench::nowNs;

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FirstPaint probe;
    QMainWindow window;
    QMenu* game = window.menuBar()->addMenu(QStringLiteral("&Game"));
    game->addAction(QStringLiteral("&Open..."));
    game->addAction(QStringLiteral("E&xit"));
    window.menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"));
    QImage picture(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgb(x * 255 / 399, y * 255 / 299, 128);
    }
    auto* view = new QLabel(&window);
    view->setPixmap(QPixmap::fromImage(picture));
    view->setFixedSize(400, 300);
    view->installEventFilter(&probe);
    window.setCentralWidget(view);
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.show();
    return QApplication::exec();
}
