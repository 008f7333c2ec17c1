// bench_open [FILE.jpg] [--runs N] [--probe PICTURE-PROBE] [--fit-only] [--phones] [--sizes WxH,...]
//            [--photos DIR]
//
// Opening a large JPEG, against its floor measured in the same run:
//   (a) `djpeg -outfile /dev/null FILE`, wall time from start to exit, best of N;
//   (b) loadPicture(FILE) as the program calls it, best of N; each load runs in a fresh process of its own
//       (bench_open --once), so that it finds fresh memory as the program's Open does; the same process
//       then times the view's copy (a detached copy of the picture, as the view holds one), made both by
//       QImage::detach() and by copyPicture();
//   (c) peak resident memory (bench_open --peak): VmHWM of the idle process, then after loading the
//       picture and making the view's copy, over the picture's bytes (W x H x 4).
//   (d) Fit to Screen, whole processes: `picture-probe --fit 1880x960 FILE` against `djpeg -outfile
//       /dev/null FILE` at full size, run in turn, median of N each; for FILE and for a 100-megapixel photo
//       (12240 x 8160) made beside it. And the probe's peak resident memory (the child's ru_maxrss) above
//       that of an idle probe (a 16 x 16 JPEG), over the full picture's bytes (W x H x 4). Also the fitted
//       load alone, timed inside a process of its own (bench_open --fit-once), against the same djpeg runs:
//       the probe's whole process adds the start of a Qt program to it. And libjpeg's own decode at the
//       scale the loader picks (`djpeg -scale M/8`), the floor of any decoder that keeps the entropy
//       decoding.
//   (e) the sizes phones write, 4000 x 3000 to 12000 x 9000: `picture-probe --fit 1880x1000` against
//       `djpeg -scale M/8` at the loader's scale, whole processes in turn, medians, each program's start (on
//       a 16 x 16 JPEG) taken off both; the probe's peak memory above an idle probe's. --phones runs (e)
//       alone, --sizes WxH,WxH,... picks sizes, --photos DIR keeps the photos there for the next run.
// Without FILE a 6000 x 4000 photo-like JPEG (quality 90, 4:2:0) is made in a temporary folder first;
// `bench_open --make FILE.jpg [WIDTH HEIGHT]` only makes it. picture-probe is looked for in ../tools beside
// this program unless --probe names it; --fit-only runs (d) alone.
// Nothing here fails on a time: it prints figures.

#include "JpegFixture.h"
#include "PeakMemory.h"
#include "RunProcess.h"
#include "memory/PictureMemory.h"
#include "pictures/PictureFit.h"
#include "pictures/PictureLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

bool makePhoto(const QString& path, int width = kWidth, int height = kHeight) {
    return pictile::testing::writeJpegFile(path, pictile::testing::photoRows(width, height));
}

using pictile::bench::Measured;
using pictile::bench::runMeasured;
using pictile::bench::runTimed;

double ms(qint64 ns);

qint64 median(std::vector<qint64> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

QList<qint64> runChild(const QStringList& arguments);

// (d): the fitted open of each photo against djpeg's full decode of it, whole processes in turn.
int fitRows(const std::string& probe, const QList<QPair<QString, QSize>>& photos, const QString& tiny,
            int runs) {
    std::printf("\n(d) Fit to Screen, whole processes, median of %d runs each, in turn\n", runs);
    std::printf("%-28s %10s %11s %7s %8s %22s %7s %10s %6s %16s %6s %20s\n", "photo", "djpeg", "probe --fit",
                "ratio", "target", "peak above idle probe", "ratio", "in process", "ratio",
                "djpeg -scale M/8", "ratio", "in process / M/8");
    std::vector<long> idle;
    for (int run = 0; run < 3; ++run)
        idle.push_back(runMeasured({probe, tiny.toStdString()}).maxKiB);
    std::sort(idle.begin(), idle.end());
    const long idleKiB = idle[1];
    // djpeg's own start, taken off its scaled decode for the comparison with the load inside a process.
    std::vector<qint64> starts;
    for (int run = 0; run < runs; ++run)
        starts.push_back(runMeasured({"djpeg", "-outfile", "/dev/null", tiny.toStdString()}).ns);
    const qint64 djpegStart = median(starts);
    for (const auto& [file, size] : photos) {
        const std::string f = file.toStdString();
        const std::vector<std::string> djpeg = {"djpeg", "-outfile", "/dev/null", f};
        const std::vector<std::string> fitted = {probe, "--fit", "1880x960", f};
        // The scale the loader decodes at, for the 4:2:0 photos this program makes.
        const QSize target = pictile::pictures::fittedSize(size, QSize(1880, 960));
        const pictile::pictures::JpegSampling sampling[3] = {{2, 2}, {1, 1}, {1, 1}};
        const int m = pictile::pictures::jpegDecodeScale(size, target, sampling);
        const std::vector<std::string> scaled = {"djpeg",    "-scale",    std::to_string(m) + "/8",
                                                 "-outfile", "/dev/null", f};
        runMeasured(djpeg); // into the page cache
        std::vector<qint64> d, p, inside, floor;
        std::vector<qint64> peaks;
        for (int run = 0; run < runs; ++run) {
            const Measured a = runMeasured(djpeg);
            const Measured b = runMeasured(fitted);
            const QList<qint64> c = runChild({QStringLiteral("--fit-once"), file});
            const Measured e = runMeasured(scaled);
            if (a.ns < 0 || b.ns < 0 || c.size() != 1 || e.ns < 0) {
                std::fprintf(stderr, "bench_open: a fitted run failed (%s)\n", probe.c_str());
                return 2;
            }
            d.push_back(a.ns);
            p.push_back(b.ns);
            peaks.push_back(b.maxKiB);
            inside.push_back(c[0]);
            floor.push_back(e.ns);
        }
        const double pictureMiB = double(size.width()) * size.height() * 4 / (1 << 20);
        const double aboveMiB = double(median(peaks) - idleKiB) / 1024;
        const bool large = qint64(size.width()) * size.height() > 50'000'000;
        std::printf(
            "%5d x %-5d (%5.1f MB file) %7.1f ms %8.1f ms %7.2f %8s %9.1f of %6.1f MiB %7.3f %7.1f ms %6.2f"
            " %d/8: %7.1f ms %6.2f %9.2f (<= 1.1)\n",
            size.width(), size.height(), QFileInfo(file).size() / 1e6, ms(median(d)), ms(median(p)),
            double(median(p)) / double(median(d)), large ? "<= 0.75" : "<= 0.85", aboveMiB, pictureMiB,
            aboveMiB / pictureMiB, ms(median(inside)), double(median(inside)) / double(median(d)), m,
            ms(median(floor)), double(median(floor)) / double(median(d)),
            double(median(inside)) / double(median(floor) - djpegStart));
    }
    std::printf(
        "    (idle probe: %.1f MiB peak; memory target <= 0.1; djpeg's start, on a 16 x 16 JPEG: %.1f ms,"
        " taken off djpeg -scale M/8 in the last column)\n",
        idleKiB / 1024.0, ms(djpegStart));
    return 0;
}

// The sizes phones write (4000 x 3000 is the most common Android size, 8160 x 6120 and 12000 x 9000 the 50
// and 108 MP sensors', 4000 x 2252 a 16:9 crop).
const QList<QSize> kPhoneSizes = {{4000, 3000},  {4080, 3060}, {4000, 2252}, {5999, 3999}, {8160, 6120},
                                  {12000, 9000}, {4032, 3024}, {5472, 3648}, {6000, 4000}};

// (e): `picture-probe --fit 1880x1000` on photos of each phone size against `djpeg -scale M/8` at the scale
// the loader decodes at (jpegDecodeScale), whole processes in turn, medians; each program's own start (on a
// 16 x 16 JPEG, median of as many runs) taken off both, for the probe's start is a Qt program's, about ten
// times djpeg's. Wall time, and the processor time of the same runs (user + system), which a busy machine
// disturbs less. The photos are made in `folder` (cjpeg's settings: quality 90, 4:2:0), or taken from there
// when a run before made them.
int phoneRows(const std::string& probe, const QString& folder, const QString& tiny, const QList<QSize>& sizes,
              int runs) {
    std::printf(
        "\n(e) phone sizes: picture-probe --fit 1880x1000 against djpeg -scale M/8, whole processes in"
        " turn, median of %d runs each, starts taken off\n",
        runs);
    std::printf("%-13s %4s %10s %10s %7s %10s %10s %7s %22s %7s\n", "photo", "M/8", "probe", "djpeg", "ratio",
                "probe cpu", "djpeg cpu", "ratio", "peak above idle probe", "ratio");
    const auto measureStart = [runs](const std::vector<std::string>& command, qint64& wall, qint64& cpu,
                                     long& kib) {
        std::vector<qint64> w, c;
        std::vector<qint64> k;
        for (int run = 0; run < std::max(runs, 3); ++run) {
            const Measured m = runMeasured(command);
            w.push_back(m.ns);
            c.push_back(m.cpuNs);
            k.push_back(m.maxKiB);
        }
        wall = median(w);
        cpu = median(c);
        kib = long(median(k));
    };
    qint64 probeStart = 0, probeStartCpu = 0, djpegStart = 0, djpegStartCpu = 0;
    long idleKiB = 0, unused = 0;
    measureStart({probe, "--fit", "1880x1000", tiny.toStdString()}, probeStart, probeStartCpu, idleKiB);
    measureStart({"djpeg", "-outfile", "/dev/null", tiny.toStdString()}, djpegStart, djpegStartCpu, unused);
    const pictile::pictures::JpegSampling sampling[3] = {{2, 2}, {1, 1}, {1, 1}};
    double worst = 0;
    for (const QSize& size : sizes) {
        const QString file =
            QStringLiteral("%1/phone-%2x%3.jpg").arg(folder).arg(size.width()).arg(size.height());
        if (!QFileInfo::exists(file) && !makePhoto(file, size.width(), size.height())) {
            std::fprintf(stderr, "bench_open: cannot write %s\n", qPrintable(file));
            return 2;
        }
        const std::string f = file.toStdString();
        const QSize target = pictile::pictures::fittedSize(size, QSize(1880, 1000));
        const int m = pictile::pictures::jpegDecodeScale(size, target, sampling);
        const std::vector<std::string> fitted = {probe, "--fit", "1880x1000", f};
        const std::vector<std::string> scaled = {"djpeg",    "-scale",    std::to_string(m) + "/8",
                                                 "-outfile", "/dev/null", f};
        runMeasured(scaled); // into the page cache
        std::vector<qint64> p, pc, d, dc, peaks;
        for (int run = 0; run < runs; ++run) {
            const Measured a = runMeasured(fitted);
            const Measured b = runMeasured(scaled);
            if (a.ns < 0 || b.ns < 0) {
                std::fprintf(stderr, "bench_open: a phone-size run failed (%s)\n", probe.c_str());
                return 2;
            }
            p.push_back(a.ns);
            pc.push_back(a.cpuNs);
            peaks.push_back(a.maxKiB);
            d.push_back(b.ns);
            dc.push_back(b.cpuNs);
        }
        const double ratio = double(median(p) - probeStart) / double(median(d) - djpegStart);
        const double cpuRatio = double(median(pc) - probeStartCpu) / double(median(dc) - djpegStartCpu);
        worst = std::max(worst, ratio);
        const double pictureMiB = double(size.width()) * size.height() * 4 / (1 << 20);
        const double aboveMiB = double(median(peaks) - idleKiB) / 1024;
        std::printf(
            "%5d x %-5d %2d/8 %7.1f ms %7.1f ms %7.2f %7.1f ms %7.1f ms %7.2f %9.1f of %6.1f MiB %7.3f\n",
            size.width(), size.height(), m, ms(median(p)), ms(median(d)), ratio, ms(median(pc)),
            ms(median(dc)), cpuRatio, aboveMiB, pictureMiB, aboveMiB / pictureMiB);
        std::fflush(stdout);
    }
    std::printf(
        "    (starts, on a 16 x 16 JPEG: probe %.1f ms wall, %.1f ms cpu, %.1f MiB peak; djpeg %.1f ms wall,"
        " %.1f ms cpu; worst ratio %.2f, target <= 1.05; memory target <= 0.1)\n",
        ms(probeStart), ms(probeStartCpu), idleKiB / 1024.0, ms(djpegStart), ms(djpegStartCpu), worst);
    return 0;
}

// Runs this program in one of its child modes and returns the numbers it prints.
QList<qint64> runChild(const QStringList& arguments) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    QList<qint64> numbers;
    for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' '))
        numbers.append(word.toLongLong());
    return numbers;
}

int once(const QString& file) {
    QElapsedTimer timer;
    timer.start();
    const QImage picture = pictile::pictures::loadPicture(file);
    const qint64 load = timer.nsecsElapsed();
    QImage view = picture;
    view.detach();
    const qint64 detach = timer.nsecsElapsed() - load;
    const QImage view2 = pictile::memory::copyPicture(picture);
    const qint64 copy = timer.nsecsElapsed() - load - detach;
    std::printf("%lld %lld %lld\n", static_cast<long long>(load), static_cast<long long>(detach),
                static_cast<long long>(copy));
    return view.constBits() != picture.constBits() && view2 == picture ? 0 : 1;
}

int fitOnce(const QString& file) {
    QElapsedTimer timer;
    timer.start();
    const QImage picture = pictile::pictures::loadPicture(file, QSize(1880, 960));
    std::printf("%lld\n", static_cast<long long>(timer.nsecsElapsed()));
    return picture.isNull() ? 1 : 0;
}

int peak(const QString& file) {
    const qint64 idle = peakResidentKiB();
    const QImage picture = pictile::pictures::loadPicture(file);
    QImage view = picture;
    view.detach();
    const qint64 after = peakResidentKiB();
    std::printf("%lld %lld %d %d\n", static_cast<long long>(idle), static_cast<long long>(after),
                picture.width(), picture.height());
    return 0;
}

double ms(qint64 ns) {
    return ns / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--once"))
        return once(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("--fit-once"))
        return fitOnce(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("--peak"))
        return peak(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("--make"))
        return makePhoto(args[1]) ? 0 : 2;
    if (args.size() == 4 && args[0] == QLatin1String("--make"))
        return makePhoto(args[1], args[2].toInt(), args[3].toInt()) ? 0 : 2;

    int runs = 9;
    QString file;
    QString probe = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/picture-probe");
    bool fitOnly = false, phonesOnly = false;
    QString photos;
    QList<QSize> sizes = kPhoneSizes;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--phones")) {
            phonesOnly = true;
            continue;
        }
        if (args[i] == QLatin1String("--photos") && i + 1 < args.size()) {
            photos = args[++i];
            continue;
        }
        if (args[i] == QLatin1String("--sizes") && i + 1 < args.size()) {
            sizes.clear();
            for (const QString& size : args[++i].split(QLatin1Char(','))) {
                const QStringList sides = size.split(QLatin1Char('x'));
                if (sides.size() == 2)
                    sizes.append(QSize(sides[0].toInt(), sides[1].toInt()));
            }
            continue;
        }
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--probe") && i + 1 < args.size())
            probe = args[++i];
        else if (args[i] == QLatin1String("--fit-only"))
            fitOnly = true;
        else
            file = args[i];
    }
    QTemporaryDir temporary;
    if (photos.isEmpty())
        photos = temporary.path();
    const auto phones = [&]() {
        const QString tiny = temporary.filePath(QStringLiteral("tiny-phone.jpg"));
        QImage small(16, 16, QImage::Format_RGB32);
        small.fill(Qt::gray);
        if (!small.save(tiny, "JPEG")) {
            std::fprintf(stderr, "bench_open: cannot write %s\n", qPrintable(tiny));
            return 2;
        }
        std::printf("photos of the phone sizes in %s (made when missing) ...\n", qPrintable(photos));
        std::fflush(stdout);
        return phoneRows(QFileInfo(probe).absoluteFilePath().toStdString(), photos, tiny, sizes, runs);
    };
    if (phonesOnly)
        return phones();
    if (file.isEmpty()) {
        file = temporary.filePath(QStringLiteral("photo.jpg"));
        std::printf("making a %d x %d photo-like JPEG, quality 90 ...\n", kWidth, kHeight);
        std::fflush(stdout);
        if (!makePhoto(file)) {
            std::fprintf(stderr, "bench_open: cannot write %s\n", qPrintable(file));
            return 2;
        }
    }
    std::printf("file: %s (%.1f MB)\n", qPrintable(file), QFileInfo(file).size() / 1e6);
    const auto fitted = [&]() {
        const QString big = temporary.filePath(QStringLiteral("photo-100mp.jpg"));
        const QString tiny = temporary.filePath(QStringLiteral("tiny.jpg"));
        std::printf("making a 12240 x 8160 photo-like JPEG, quality 90 ...\n");
        std::fflush(stdout);
        QImage small(16, 16, QImage::Format_RGB32);
        small.fill(Qt::gray);
        // And one whose sides are no multiple of its 16-pixel blocks (decoded scaled since the partial blocks
        // reach its last fitted line or two only).
        const QString odd = temporary.filePath(QStringLiteral("photo-odd.jpg"));
        std::printf("making a 5999 x 3999 photo-like JPEG, quality 90 ...\n");
        std::fflush(stdout);
        if (!makePhoto(big, 12240, 8160) || !makePhoto(odd, 5999, 3999) || !small.save(tiny, "JPEG")) {
            std::fprintf(stderr, "bench_open: cannot write the fitted photos\n");
            return 2;
        }
        QImageReader reader(file);
        return fitRows(QFileInfo(probe).absoluteFilePath().toStdString(),
                       {{file, reader.size()}, {big, QSize(12240, 8160)}, {odd, QSize(5999, 3999)}}, tiny,
                       runs);
    };
    if (fitOnly)
        return fitted();

    const std::vector<std::string> djpeg = {"djpeg", "-outfile", "/dev/null", file.toStdString()};
    if (runTimed(djpeg) < 0) { // also brings the file into the page cache
        std::fprintf(stderr, "bench_open: djpeg failed or is missing (Debian: libjpeg-turbo-progs)\n");
        return 2;
    }
    qint64 bestDjpeg = -1, bestLoad = -1, bestDetach = -1, bestCopy = -1;
    const auto keepBest = [](qint64& best, qint64 v) { best = best < 0 ? v : std::min(best, v); };
    for (int run = 0; run < runs; ++run) {
        const qint64 d = runTimed(djpeg);
        const QList<qint64> ours = runChild({QStringLiteral("--once"), file});
        if (d < 0 || ours.size() != 3) {
            std::fprintf(stderr, "bench_open: a run failed\n");
            return 2;
        }
        keepBest(bestDjpeg, d);
        keepBest(bestLoad, ours[0]);
        keepBest(bestDetach, ours[1]);
        keepBest(bestCopy, ours[2]);
    }

    const QList<qint64> memory = runChild({QStringLiteral("--peak"), file});
    if (memory.size() != 4) {
        std::fprintf(stderr, "bench_open: the peak memory run failed\n");
        return 2;
    }
    const double pictureMiB = double(memory[2]) * double(memory[3]) * 4 / (1 << 20);
    const double peakMiB = double(memory[1] - memory[0]) / 1024;

    const auto ratio = [&](qint64 ns) { return double(ns) / double(bestDjpeg); };
    std::printf("\nbest of %d runs                                   time   ratio to djpeg  target\n", runs);
    std::printf("(a) djpeg -outfile /dev/null                  %8.1f ms      1.00\n", ms(bestDjpeg));
    std::printf("(b) loadPicture                               %8.1f ms  %8.2f       <= 1.3\n", ms(bestLoad),
                ratio(bestLoad));
    std::printf("    view's copy by QImage::detach()           %8.1f ms\n", ms(bestDetach));
    std::printf("    view's copy by copyPicture()              %8.1f ms\n", ms(bestCopy));
    std::printf("    loadPicture + detach()                    %8.1f ms  %8.2f\n", ms(bestLoad + bestDetach),
                ratio(bestLoad + bestDetach));
    std::printf("    loadPicture + copyPicture()               %8.1f ms  %8.2f\n", ms(bestLoad + bestCopy),
                ratio(bestLoad + bestCopy));
    std::printf("\n(c) peak resident memory: idle %.1f MiB, after load and view copy %.1f MiB\n",
                memory[0] / 1024.0, memory[1] / 1024.0);
    std::printf("    (peak - idle) / (W x H x 4) = %.1f MiB / %.1f MiB = %.2f   target <= 3.2\n", peakMiB,
                pictureMiB, peakMiB / pictureMiB);
    std::printf("    (without the window's backing store, which a program without a window cannot have;\n"
                "     the game's window adds about one more picture's worth)\n");
    const int result = fitted();
    return result != 0 ? result : phones();
}
