// bench_swap [--runs N]
//
// One swap on a 20 x 20 board of a 24-megapixel picture, as the player makes it: the second press of a
// swap copies all 400 pieces into the view and repaints it at once. Its floor, measured in the same run, is
// one memcpy of the picture's bytes into memory that is already touched. Also the peak resident memory of
// the real window after opening the picture and starting a game, above the idle window, against the
// picture's bytes. The window runs in a child process of its own, so that making the test picture counts
// in neither figure. Runs on Qt's offscreen platform unless a display is set.

#include "PeakMemory.h"
#include "ScriptedDesktop.h"
#include "forms/fExample.h"
#include "forms/fMain.h"
#include "platform/ImageControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int measure(const QString& file, int runs);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 15;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
        runs = std::max(3, args[at + 1].toInt());
    if (const qsizetype at = args.indexOf(QStringLiteral("--child")); at >= 0 && at + 1 < args.size())
        return measure(args[at + 1], runs);

    QTemporaryDir dir;
    {
        QImage photo(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < kWidth; ++x)
                line[x] = qRgb(x * 255 / kWidth, y * 255 / kHeight, (x ^ y) & 0xFF);
        }
        photo.save(dir.filePath(QStringLiteral("photo.bmp")), "BMP");
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), dir.filePath(QStringLiteral("photo.bmp")), QStringLiteral("--runs"),
                 QString::number(runs)});
    if (!child.waitForFinished(300000))
        return 2;
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    return child.exitCode();
}

int measure(const QString& file, int runs) {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    desktop.executable = QFile::encodeName(dir.filePath(QStringLiteral("Pictile")));
    desktop.screen = QSize(kWidth + 200, kHeight + 200);
    TfrmMain window(desktop);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    QCoreApplication::processEvents();
    const qint64 idle = peakResidentKiB();
    desktop.filesToChoose.enqueue(file);
    window.findChild<QAction*>(QStringLiteral("mnuGameOpen"))->trigger();
    window.findChild<QAction*>(QStringLiteral("mnuGameD20"))->trigger();
    window.findChild<QAction*>(QStringLiteral("mnuGameStart"))->trigger();
    auto* view = window.findChild<pictile::platform::ImageControl*>(QStringLiteral("imgMain"));
    const auto& board = window.gameBoard();
    if (board.kazu != 20 || view->size() != QSize(kWidth, kHeight))
        return 2;

    auto centre = [&](int cell) {
        return QPoint(cell % 20 * board.partsW + board.partsW / 2, cell / 20 * board.partsH + board.partsH / 2);
    };
    std::vector<double> swaps;
    for (int i = 0; i < runs; ++i) {
        QTest::mouseClick(view, Qt::LeftButton, {}, centre(i));
        QCoreApplication::processEvents(); // the pick's frame is painted at the next cycle, not in the swap
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(view, Qt::LeftButton, {}, centre(399 - i));
        swaps.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }

    const qint64 playing = peakResidentKiB();

    std::vector<double> repaints;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        view->refresh();
        repaints.push_back(timer.nsecsElapsed() / 1e6);
    }

    const size_t bytes = size_t(kWidth) * kHeight * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
    std::vector<double> copies;
    for (int i = 0; i < runs; ++i) {
        from[size_t(i)] = static_cast<unsigned char>(i);
        QElapsedTimer timer;
        timer.start();
        std::memcpy(to.data(), from.data(), bytes);
        copies.push_back(timer.nsecsElapsed() / 1e6);
    }
    const volatile unsigned char sink = to[bytes / 2];
    (void)sink;

    const double swap = median(swaps), copy = median(copies);
    std::printf("%-48s %10s\n", "figure (median of runs)", "ms");
    std::printf("%-48s %10.2f\n", "one swap, 20 x 20 board, 6000 x 4000 picture", swap);
    std::printf("%-48s %10.2f\n", "  of which the view's repaint", median(repaints));
    std::printf("%-48s %10.2f\n", "floor: memcpy of the picture's 96 MB", copy);
    std::printf("%-48s %10.2f   (target <= 1.5)\n", "ratio", swap / copy);
    const double picture = double(kWidth) * kHeight * 4 / 1024;
    std::printf("\n%-48s %10s\n", "peak resident memory", "MiB");
    std::printf("%-48s %10.1f\n", "idle window", idle / 1024.0);
    std::printf("%-48s %10.1f\n", "after the Open, the game start and a swap", playing / 1024.0);
    std::printf("%-48s %10.2f   (target <= 3.2)\n", "(peak - idle) / picture's bytes", (playing - idle) / picture);
    return 0;
}
