// bench_swap [--runs N] [--no-large]
//
// What one press costs on a 20 x 20 board, as the player makes it: a pick (its cell inverted and painted at
// the next cycle), a swap (the changed cells copied and repainted at once), and the start of a game (every
// piece copied, the whole view repainted). Their floor, measured in the same run, is one memcpy of the
// picture's bytes into memory that is already touched. The same presses drawn the way that copies every
// piece at every step are measured beside them. Then the peak resident memory of the real window after
// opening the picture, starting a game and playing, above the idle window, against the picture's bytes.
// A 24-megapixel picture first, then a 100-megapixel one (left out with --no-large). Each picture is
// played in a child process of its own, so that making the test picture counts in neither figure. Runs
// on Qt's offscreen platform unless a display is set.

#include "PeakMemory.h"
#include "ScriptedDesktop.h"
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
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timed(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int measure(const QString& file, QSize size, int runs, bool withMemory);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 15;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
        runs = std::max(3, args[at + 1].toInt());
    if (const qsizetype at = args.indexOf(QStringLiteral("--child")); at >= 0 && at + 3 < args.size())
        return measure(args[at + 1], QSize(args[at + 2].toInt(), args[at + 3].toInt()), runs,
                       args.contains(QStringLiteral("--memory")));

    QList<QSize> sizes{{6000, 4000}};
    if (!args.contains(QStringLiteral("--no-large")))
        sizes << QSize(10000, 10000);
    for (const QSize& size : sizes) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("photo.bmp"));
        {
            QImage photo(size, QImage::Format_RGB32);
            for (int y = 0; y < size.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
                for (int x = 0; x < size.width(); ++x)
                    line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0xFF);
            }
            if (!photo.save(file, "BMP"))
                return 2;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList childArgs{QStringLiteral("--child"),     file,
                              QString::number(size.width()), QString::number(size.height()),
                              QStringLiteral("--runs"),      QString::number(runs)};
        if (size == sizes.first())
            childArgs << QStringLiteral("--memory");
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        if (!child.waitForFinished(600000))
            return 2;
        std::fputs(child.readAllStandardOutput().constData(), stdout);
        if (child.exitCode() != 0)
            return child.exitCode();
    }
    return 0;
}

int measure(const QString& file, QSize size, int runs, bool withMemory) {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    desktop.executable = QFile::encodeName(dir.filePath(QStringLiteral("Pictile")));
    desktop.screen = size + QSize(200, 200);
    TfrmMain window(desktop);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    QCoreApplication::processEvents();
    const qint64 idle = peakResidentKiB();
    desktop.filesToChoose.enqueue(file);
    window.findChild<QAction*>(QStringLiteral("mnuGameOpen"))->trigger();
    window.findChild<QAction*>(QStringLiteral("mnuGameD20"))->trigger();
    QAction* start = window.findChild<QAction*>(QStringLiteral("mnuGameStart"));
    start->trigger();
    QCoreApplication::processEvents();
    auto* view = window.findChild<pictile::platform::ImageControl*>(QStringLiteral("imgMain"));
    const auto& board = window.gameBoard();
    if (board.kazu() != 20 || view->size() != size)
        return 2;

    auto centre = [&](int cell) {
        return QPoint(cell % 20 * board.partsW() + board.partsW() / 2,
                      cell / 20 * board.partsH() + board.partsH() / 2);
    };
    // A press and what it leaves to paint at the next cycle, as the player waits for both.
    auto press = [&](int cell) {
        QTest::mouseClick(view, Qt::LeftButton, {}, centre(cell));
        QCoreApplication::processEvents();
    };
    struct Figures {
        double pick, swap, start;
    };
    auto play = [&](bool everyCell) {
        window.setDrawEveryCell(everyCell);
        std::vector<double> picks, swaps, starts;
        for (int i = 0; i < runs; ++i) {
            picks.push_back(timed([&] { press(i); }));
            swaps.push_back(timed([&] { press(399 - i); }));
        }
        // The start message is answered at once by the scripted desktop.
        for (int i = 0; i < runs; ++i)
            starts.push_back(timed([&] {
                start->trigger();
                QCoreApplication::processEvents();
            }));
        return Figures{median(picks), median(swaps), median(starts)};
    };
    const Figures cells = play(false);
    const Figures every = play(true);
    window.setDrawEveryCell(false);
    window.findChild<QAction*>(QStringLiteral("mnuAssistanceIncorrect"))->trigger();
    std::vector<double> framedSwaps;
    for (int i = 0; i < runs; ++i) {
        press(i);
        framedSwaps.push_back(timed([&] { press(399 - i); }));
    }
    const double framedSwap = median(framedSwaps);

    const qint64 playing = peakResidentKiB();

    const size_t bytes = size_t(size.width()) * size.height() * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
    std::vector<double> copies;
    for (int i = 0; i < runs; ++i) {
        from[size_t(i)] = static_cast<unsigned char>(i);
        copies.push_back(timed([&] { std::memcpy(to.data(), from.data(), bytes); }));
    }
    const volatile unsigned char sink = to[bytes / 2];
    (void)sink;
    const double copy = median(copies);

    const double mp = double(size.width()) * size.height() / 1e6;
    std::printf("20 x 20 board, %d x %d picture (%.0f MP), median of %d runs\n", size.width(), size.height(),
                mp, runs);
    std::printf("%-44s %10s %8s   %10s %8s\n", "figure", "ms", "ratio", "every cell", "ratio");
    auto row = [&](const char* name, double ours, double old, const char* target) {
        std::printf("%-44s %10.2f %8.4f   %10.2f %8.4f   %s\n", name, ours, ours / copy, old, old / copy,
                    target);
    };
    row("one pick (press, and its paint)", cells.pick, every.pick, "(target <= 0.05)");
    row("one swap (press, and its paint)", cells.swap, every.swap, "(target <= 0.05)");
    row("start of a game (whole board, repaint)", cells.start, every.start, "(no slower than every cell)");
    std::printf("%-44s %10.2f %8.4f\n", "one swap, assistance framing the cells not home", framedSwap,
                framedSwap / copy);
    std::printf("%-44s %10.2f\n", "floor: memcpy of the picture's bytes", copy);
    if (withMemory) {
        const double picture = double(bytes) / 1024;
        std::printf("\n%-48s %10s\n", "peak resident memory", "MiB");
        std::printf("%-48s %10.1f\n", "idle window", idle / 1024.0);
        std::printf("%-48s %10.1f\n", "after the Open, game starts, picks and swaps", playing / 1024.0);
        std::printf("%-48s %10.2f   (target <= 3.2)\n", "(peak - idle) / picture's bytes",
                    (playing - idle) / picture);
    }
    std::printf("\n");
    return 0;
}
