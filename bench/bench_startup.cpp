// bench_startup [--runs N] [--game OTHER]
//
// Start-up to the first painted frame: from the moment the process is started to the first paint of the
// picture, against a bare Qt Widgets window (bench_bare_window: a menu bar, a 400 x 300 picture, a status
// bar, no sound) measured the same way in the same run, the two started in turns. Each start is a fresh
// child process; the parent stamps the time before starting it and the child reports the monotonic clock
// at its first paint. Uses the display if one is set, Qt's offscreen platform otherwise.
//
// bench_startup --child-pictile is the game's half alone: the program's window as main() makes it, which
// ends at its first paint. It and bench_bare_window can be timed whole from outside as well. --game OTHER
// takes the game's half from another build's bench_startup (e.g. one from before a change), against this
// build's floor in the same run.

#include "FirstPaint.h"
#include "forms/fExample.h"
#include "forms/fMain.h"
#include "platform/QtDesktop.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using pictile::bench::FirstPaint;
using pictile::bench::nowNs;

int child(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaint probe;
    // As the program's main() does it, the sound module's load after the first paint included.
    pictile::platform::QtDesktop desktop;
    TfrmMain frmMain(desktop);
    TfrmExample frmExample(frmMain);
    frmMain.setExampleWindow(&frmExample);
    frmMain.findChild<QWidget*>(QStringLiteral("imgMain"))->installEventFilter(&probe);
    desktop.loadSoundAfterFirstPaint(&frmMain);
    frmMain.show();
    return QApplication::exec();
}

double startOnce(const QString& program, const QStringList& arguments) {
    QProcess process;
    const long long started = nowNs();
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return -1;
    const long long painted = process.readAllStandardOutput().trimmed().toLongLong();
    return painted > started ? (painted - started) / 1e6 : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && std::string(argv[1]) == "--child-pictile")
        return child(argc, argv);

    int runs = 15;
    QString game = QString::fromLocal8Bit(argv[0]);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--runs")
            runs = std::max(3, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--game")
            game = QString::fromLocal8Bit(argv[i + 1]);
    }
    // The program keeps its settings beside its executable: start it from a scratch copy so nothing is
    // left in the build.
    QTemporaryDir dir;
    const QString self = dir.filePath(QStringLiteral("bench_startup"));
    QFile::copy(game, self);
    std::vector<double> bare, pictile;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(startOnce(QStringLiteral(PICTILE_BARE_WINDOW), {}));
        pictile.push_back(startOnce(self, {QStringLiteral("--child-pictile")}));
    }
    if (std::min(*std::min_element(bare.begin(), bare.end()),
                 *std::min_element(pictile.begin(), pictile.end())) < 0) {
        std::fprintf(stderr, "bench_startup: a child did not report its first paint\n");
        return 2;
    }
    const double b = median(bare), p = median(pictile);
    std::printf("%-48s %10s\n", "figure (median of runs)", "ms");
    std::printf("%-48s %10.1f   (%s)\n", "Pictile: start to the picture's first paint", p, qPrintable(game));
    std::printf("%-48s %10.1f\n", "floor: bare window (menu, picture, status bar)", b);
    std::printf("%-48s %10.2f   (target <= 1.06)\n", "ratio", p / b);
    return 0;
}
