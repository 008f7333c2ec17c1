// bench_split FILE.jpg... [--runs N] [--fit WxH]
//
// A baseline photo with restart markers (say `jpegtran -restart 1` of a photo), opened as the program opens
// it (loadPicture), fitted to WxH (1880x1000 unless told) and at full size, decoded in two parts on two
// threads against the same load on one thread, and both against libjpeg's own decode at the scale the
// loader takes (`djpeg -scale M/8 -outfile /dev/null FILE`, M/8 = 8/8 at full size). djpeg's whole process
// is timed, less the start of a djpeg process (djpeg of a 16 x 16 file, timed alike); the loads are timed
// inside this process, so neither figure holds a process's start. Medians of N rounds (9 unless told), the
// three taken in turn in each round. Prints for each file and size the times and the ratios, the processor
// time of the two-part load (both threads) over the one-thread load's, and whether the two-part decode was
// kept on every load. Nothing here fails on a time: it prints figures.

#include "JpegFixture.h"
#include "RunProcess.h"
#include "pictures/JpegSplitDecode.h"
#include "pictures/PictureFit.h"
#include "pictures/PictureLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using pictile::bench::runTimed;

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

// The process's processor time, user and system, of all its threads.
qint64 cpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// A load's wall time and processor time, or -1 when it fails.
std::pair<qint64, qint64> timedLoad(const QString& path, QSize bound, bool split) {
    pictile::pictures::jpeg::setSplitDecoding(split);
    const qint64 cpu = cpuNs();
    QElapsedTimer timer;
    timer.start();
    const QImage picture = pictile::pictures::loadPicture(path, bound);
    const qint64 ns = timer.nsecsElapsed();
    const qint64 cpuUsed = cpuNs() - cpu;
    pictile::pictures::jpeg::setSplitDecoding(true);
    return picture.isNull() ? std::pair<qint64, qint64>(-1, -1) : std::pair<qint64, qint64>(ns, cpuUsed);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList files;
    int runs = 9;
    QSize fit(1880, 1000);
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--fit") && i + 1 < args.size()) {
            const QStringList sides = args[++i].split(QLatin1Char('x'));
            if (sides.size() == 2)
                fit = QSize(sides[0].toInt(), sides[1].toInt());
        } else
            files << args[i];
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: bench_split FILE.jpg... [--runs N] [--fit WxH]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString tiny = dir.filePath(QStringLiteral("tiny.jpg"));
    {
        QImage small(16, 16, QImage::Format_RGB32);
        small.fill(Qt::gray);
        QFile out(tiny);
        if (!out.open(QIODevice::WriteOnly) || out.write(pictile::testing::jpegFixture(small)) <= 0)
            return 1;
    }
    std::printf("%-20s %-10s %5s %9s %9s %9s %7s %8s %8s %9s  %s\n", "file", "size", "scale", "2 parts",
                "1 thread", "djpeg", "2p/1t", "2p/djpeg", "1t/djpeg", "cpu 2p/1t", "kept");
    for (const QString& file : files) {
        const QSize size = QImageReader(file).size();
        if (!size.isValid()) {
            std::fprintf(stderr, "bench_split: cannot read %s\n", qPrintable(file));
            return 1;
        }
        for (const bool fitted : {true, false}) {
            const QSize bound = fitted ? fit : QSize();
            const QSize target = fitted ? pictile::pictures::fittedSize(size, fit) : size;
            // The scale the reader decodes at, for the 4:2:0 photos this bench is run on.
            const pictile::pictures::JpegSampling sampling[3] = {{2, 2}, {1, 1}, {1, 1}};
            const int m = target == size ? 8 : pictile::pictures::jpegDecodeScale(size, target, sampling);
            const std::string scale = std::to_string(m) + "/8";
            std::vector<qint64> two, one, twoCpu, oneCpu, djpeg, start;
            const auto before = pictile::pictures::jpeg::splitCounts();
            for (int r = 0; r < runs; ++r) {
                const auto [twoNs, twoCpuNs] = timedLoad(file, bound, true);
                const auto [oneNs, oneCpuNs] = timedLoad(file, bound, false);
                two.push_back(twoNs);
                twoCpu.push_back(twoCpuNs);
                one.push_back(oneNs);
                oneCpu.push_back(oneCpuNs);
                djpeg.push_back(
                    runTimed({"djpeg", "-scale", scale, "-outfile", "/dev/null", file.toStdString()}));
                start.push_back(runTimed({"djpeg", "-outfile", "/dev/null", tiny.toStdString()}));
            }
            const auto after = pictile::pictures::jpeg::splitCounts();
            const qint64 floor = median(djpeg) - median(start);
            const bool kept = after.kept - before.kept == runs;
            std::printf("%-20s %-10s %5s %7.1fms %7.1fms %7.1fms %7.2f %8.2f %8.2f %8.2f   %s\n",
                        qPrintable(QFileInfo(file).fileName().left(20)),
                        qPrintable(QStringLiteral("%1x%2").arg(target.width()).arg(target.height())),
                        scale.c_str(), ms(median(two)), ms(median(one)), ms(floor),
                        double(median(two)) / double(median(one)), double(median(two)) / double(floor),
                        double(median(one)) / double(floor), double(median(twoCpu)) / double(median(oneCpu)),
                        kept ? "yes" : "no");
        }
    }
    return 0;
}
