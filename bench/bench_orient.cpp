// bench_orient [--runs N] [--megapixels M]
//
// Turning a decoded photo upright by its EXIF orientation, on a 100-megapixel picture (M to change it): a
// quarter turn (6) into fresh memory, and the half turn (3) in place. The floor, measured in the same run,
// is a copy of the picture's bytes into fresh huge-page memory: what any turn that cannot work in place has
// to do at least.

#include "memory/PictureMemory.h"
#include "pictures/ExifOrientation.h"
#include "pictures/PictureLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A fresh picture each run, so every run pays for fresh memory as the loader does.
QImage photo(int width, int height) {
    QImage image = pictile::memory::newPicture(width, height);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
    return image;
}

template <class F> double timed(int width, int height, F&& work) {
    QImage image = photo(width, height);
    QElapsedTimer timer;
    timer.start();
    const QImage result = work(std::move(image));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (result.isNull())
        std::abort();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int runs = 5;
    double megapixels = 100;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());
    if (const qsizetype at = args.indexOf(QStringLiteral("--megapixels")); at >= 0 && at + 1 < args.size())
        megapixels = std::max(1.0, args[at + 1].toDouble());
    // 4:3, as cameras take them.
    const int height = int(std::sqrt(megapixels * 1e6 * 3 / 4));
    const int width = height * 4 / 3;

    std::vector<double> floor, quarter, half;
    for (int i = 0; i < runs; ++i) {
        floor.push_back(timed(width, height, [](QImage p) { return pictile::memory::copyPicture(p); }));
        quarter.push_back(
            timed(width, height, [](QImage p) { return pictile::pictures::orientUpright(std::move(p), 6); }));
        half.push_back(
            timed(width, height, [](QImage p) { return pictile::pictures::orientUpright(std::move(p), 3); }));
    }
    const double f = median(floor);
    std::printf("picture %d x %d (%.1f MP), median of %d runs\n", width, height, width * double(height) / 1e6,
                runs);
    std::printf("%-40s %9.1f ms\n", "floor: copy into fresh huge-page memory", f);
    std::printf("%-40s %9.1f ms  %5.2fx\n", "quarter turn (6) into fresh memory", median(quarter),
                median(quarter) / f);
    std::printf("%-40s %9.1f ms  %5.2fx\n", "half turn (3) in place", median(half), median(half) / f);
    return 0;
}
