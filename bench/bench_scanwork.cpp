// bench_scanwork PICTURE-PROBE [--size N] [--runs N] [--keep DIR]
//
// Files made of many scans, against a normal progressive file of the same size, in one run. Each file is
// opened by picture-probe (the program's own loader) in a process of its own; the figure is the wall time
// from start to exit, best of N, and the process's peak resident memory. The files, N x N in colour at
// 4:2:0 (16384 by default, the pixel limit), are written first:
//   normal       libjpeg's own progression of a photo-like picture (quality 90)
//   refinement   a flat picture, then full-band AC refinement scans of one component up to 499 scans
//   plain AC     a flat picture, then the same full-band AC scan (no successive approximation) up to 499
//   one coeff    the same with a band of a single coefficient
//   DC           the same with the DC scan of one component
//   within       plain AC scans, as many as the scan-work bound lets through
// Every file but the last must be refused, within 3x the normal file's time (the target: well under it,
// since the refusal comes from the scan headers); the last must open within 3x.
// Nothing here fails on a time: it prints figures.

#include "RgbJpeg.h"
#include "pictures/JpegReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using pictile::pictures::kJpegBlockVisit;
using pictile::pictures::kJpegNormalWorkPerBlock;
using pictile::pictures::kJpegWorkMultiple;

// Writes an N x N colour 4:2:0 JPEG with the given scan script (libjpeg's progression when empty). The
// picture is either photo-like (gradients, edges and grain) or flat grey, whose scans are all but empty:
// what makes the hostile files small.
bool writeJpeg(const QString& path, int size, bool flat, const std::vector<jpeg_scan_info>& scans) {
    const auto setup = [&](jpeg_compress_struct& info) {
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_simple_progression(&info);
        if (!scans.empty()) {
            info.scan_info = scans.data();
            info.num_scans = int(scans.size());
        }
    };
    return writeRgbJpeg(path, size, size, setup, [&](int y, unsigned char* row) {
        for (int x = 0; x < size; ++x) {
            unsigned char* p = &row[std::size_t(x) * 3];
            if (flat) {
                p[0] = p[1] = p[2] = 128;
                continue;
            }
            const std::uint32_t h = (std::uint32_t(x) * 0x9E3779B1u) ^ (std::uint32_t(y) * 0x85EBCA77u);
            const int grain = int((h ^ (h >> 15)) % 23) - 11;
            p[0] = static_cast<unsigned char>(std::clamp(int(std::int64_t(x) * 255 / size) + grain, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp(((x / 7 + y / 5) % 2 ? 200 : 40) + grain, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp(int(std::int64_t(y) * 255 / size) - grain, 0, 255));
        }
    });
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file with its last scan (SOS and data, up to the end marker) sent `copies` times.
bool repeatLastScan(const QString& from, const QString& to, int copies) {
    const QByteArray jpeg = readAll(from);
    const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    if (last < 0 || end < last)
        return false;
    QFile out(to);
    const QByteArray body = jpeg.left(last) + jpeg.mid(last, end - last).repeated(copies) + "\xFF\xD9";
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(body) == body.size();
}

struct Run {
    double ms = 0;
    double peakMiB = 0;
    QByteArray result;
};

// fork and exec, not posix_spawn: a child that shares the parent's memory until exec (vfork) inherits its
// peak, and the parent's peak is the encoder's.
Run probe(const char* program, const QString& file, const QString& output) {
    const QByteArray path = QFile::encodeName(file);
    const QByteArray out = QFile::encodeName(output);
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>(path.constData()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 1) < 0)
            _exit(127);
        execv(program, argv);
        _exit(127);
    }
    Run run;
    if (pid < 0)
        return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = double(usage.ru_maxrss) / 1024;
    run.result = readAll(output).trimmed();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_scanwork PICTURE-PROBE [--size N] [--runs N] [--keep DIR]\n");
        return 2;
    }
    const char* program = argv[1];
    int size = 16384;
    int runs = 3;
    QString keep;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0)
            size = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir temporary;
    const QString dir = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(dir);
    const auto at = [&](const char* name) { return dir + QLatin1Char('/') + QLatin1String(name); };

    // Every hostile script starts as a flat picture's progression: DC for all three components, then one
    // band for each, the repeated scan last.
    const jpeg_scan_info dc = {3, {0, 1, 2}, 0, 0, 0, 0};
    const jpeg_scan_info ac0 = {1, {0}, 1, 63, 0, 0};
    const jpeg_scan_info ac1 = {1, {1}, 1, 63, 0, 0};
    struct Made {
        const char* name;
        const char* base;
        std::vector<jpeg_scan_info> scans;
    };
    const QList<Made> hostile = {
        {"refinement.jpg",
         "refinement-base.jpg",
         {dc, {1, {0}, 1, 63, 0, 1}, {1, {1}, 1, 63, 0, 1}, {1, {2}, 1, 63, 0, 1}, {1, {2}, 1, 63, 1, 0}}},
        {"plain-ac.jpg", "plain-ac-base.jpg", {dc, ac0, ac1, {1, {2}, 1, 63, 0, 0}}},
        {"one-coefficient.jpg", "one-coefficient-base.jpg", {dc, ac0, ac1, {1, {2}, 1, 1, 0, 0}}},
        {"dc.jpg", "dc-base.jpg", {{2, {0, 1}, 0, 0, 0, 0}, ac0, ac1, {1, {2}, 0, 0, 0, 0}}},
    };
    std::printf("making %d x %d files in %s\n", size, size, qPrintable(dir));
    std::fflush(stdout);
    if (!writeJpeg(at("normal.jpg"), size, false, {}))
        return 1;
    for (const Made& m : hostile)
        if (!writeJpeg(at(m.base), size, true, m.scans) ||
            !repeatLastScan(at(m.base), at(m.name), 499 - int(m.scans.size()) + 1))
            return 1;
    // As many copies of the last plain AC scan (the second chroma component's) as the bound allows: 4:2:0
    // has 6 blocks an MCU, 4 of luma and 1 of each chroma component.
    const long long mcus = (size + 15) / 16 * (long long)((size + 15) / 16);
    const long long budget = kJpegWorkMultiple * kJpegNormalWorkPerBlock * mcus * 6;
    const long long before = mcus * 6 * (1 + kJpegBlockVisit) + mcus * 5 * (63 + kJpegBlockVisit);
    const int within = int((budget - before) / (mcus * (63 + kJpegBlockVisit)));
    if (!repeatLastScan(at("plain-ac-base.jpg"), at("within.jpg"), std::min(within, 495)))
        return 1;

    const QStringList names = {QStringLiteral("normal.jpg"),   QStringLiteral("refinement.jpg"),
                               QStringLiteral("plain-ac.jpg"), QStringLiteral("one-coefficient.jpg"),
                               QStringLiteral("dc.jpg"),       QStringLiteral("within.jpg")};
    std::printf("%-20s %10s %9s %8s %8s  %s\n", "file", "bytes", "best ms", "peak MiB", "ratio", "result");
    double normalMs = 0;
    for (const QString& name : names) {
        Run best;
        for (int r = 0; r < runs; ++r) {
            const Run run = probe(program, dir + QLatin1Char('/') + name, dir + QStringLiteral("/probe.txt"));
            if (r == 0 || run.ms < best.ms)
                best = run;
        }
        if (name == QLatin1String("normal.jpg"))
            normalMs = best.ms;
        std::printf("%-20s %10lld %9.1f %8.1f %8.3f  %s\n", qPrintable(name),
                    (long long)QFile(dir + QLatin1Char('/') + name).size(), best.ms, best.peakMiB,
                    normalMs > 0 ? best.ms / normalMs : 0.0, best.result.left(100).constData());
        std::fflush(stdout);
    }
    return 0;
}
