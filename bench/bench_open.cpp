// bench_open [FILE.jpg] [--runs N]
//
// Opening a large JPEG, against its floor measured in the same run:
//   (a) `djpeg -outfile /dev/null FILE`, wall time from start to exit, best of N;
//   (b) loadPicture(FILE) as the program calls it, best of N; each load runs in a fresh process of its own
//       (bench_open --once), so that it finds fresh memory as the program's Open does; the same process
//       then times the view's copy (a detached copy of the picture, as the view holds one), made both by
//       QImage::detach() and by copyPicture();
//   (c) peak resident memory (bench_open --peak): VmHWM of the idle process, then after loading the
//       picture and making the view's copy, over the picture's bytes (W x H x 4).
// Without FILE a 6000 x 4000 photo-like JPEG (quality 90, 4:2:0) is made in a temporary folder first;
// `bench_open --make FILE.jpg` only makes it.
// Nothing here fails on a time: it prints figures.

#include "PeakMemory.h"
#include "memory/PictureMemory.h"
#include "RgbJpeg.h"
#include "pictures/PictureLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QFile>
#include <QFileInfo>
#include <QImage>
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
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Value noise: a hashed lattice, smoothly interpolated. Several octaves of it give the kind of detail a
// photo has at every scale, which is what makes the entropy decoder work as it would on a real one.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

double lattice(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    return hash(x, y, seed) / 4294967296.0;
}

double valueNoise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const auto ix = std::uint32_t(std::int64_t(fx)), iy = std::uint32_t(std::int64_t(fy));
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double fractal(double x, double y, std::uint32_t seed) {
    double sum = 0, amplitude = 0.5, scale = 1.0 / 400;
    for (int octave = 0; octave < 6; ++octave) {
        sum += amplitude * valueNoise(x * scale, y * scale, seed + octave);
        amplitude *= 0.5;
        scale *= 2.7;
    }
    return sum;
}

unsigned char clampByte(double v) {
    return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
}

// A landscape of sorts: a sky gradient with clouds above a textured ground whose horizon wanders, and a
// little sensor grain everywhere.
bool makePhoto(const QString& path) {
    const auto quality = [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 90, TRUE); };
    return writeRgbJpeg(path, kWidth, kHeight, quality, [](int y, unsigned char* row) {
        for (int x = 0; x < kWidth; ++x) {
            const double horizon = kHeight * (0.45 + 0.12 * (fractal(x, 0, 99) - 0.5) * 2);
            const double grain = (lattice(std::uint32_t(x), std::uint32_t(y), 7) - 0.5) * 24;
            double r, g, b;
            if (y < horizon) {
                const double t = y / horizon;
                const double cloud = std::max(0.0, fractal(x, y * 2.5, 1) - 0.45) * 2.2;
                r = 70 + 90 * t + 180 * cloud;
                g = 120 + 80 * t + 170 * cloud;
                b = 200 + 40 * t + 120 * cloud;
            } else {
                const double texture = fractal(x, y, 2);
                const double fine = fractal(x * 4, y * 4, 3);
                const double depth = (y - horizon) / (kHeight - horizon);
                r = 60 + 120 * texture + 50 * fine + 30 * depth;
                g = 80 + 110 * texture + 40 * fine - 10 * depth;
                b = 30 + 60 * texture + 30 * fine;
            }
            unsigned char* p = &row[std::size_t(x) * 3];
            p[0] = clampByte(r + grain);
            p[1] = clampByte(g + grain);
            p[2] = clampByte(b + grain);
        }
    });
}

// Wall time of a program run to its end, stdout and stderr to /dev/null, or -1 when it fails.
qint64 runTimed(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return timer.nsecsElapsed();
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
    if (args.size() == 2 && args[0] == QLatin1String("--peak"))
        return peak(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("--make"))
        return makePhoto(args[1]) ? 0 : 2;

    int runs = 9;
    QString file;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            file = args[i];
    }
    QTemporaryDir temporary;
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
    return 0;
}
