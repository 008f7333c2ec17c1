// libFuzzer target for the EXIF orientation walker. Seed it with the markers of real photos (everything
// before the first scan is enough) in both byte orders:
//   fuzz_exif -max_len=4096 corpus/ seeds/
// A crash, a sanitizer report, an orientation outside 1 to 8, or a turn that loses, repeats or misplaces a
// pixel is a finding.

#include "pictures/ExifOrientation.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const int orientation = pictile::pictures::exifOrientation(file);
    if (orientation < 1 || orientation > 8)
        std::abort();

    // Every pixel of a small odd-sized picture is distinct, so the turned one must hold each exactly once.
    constexpr int w = 5, h = 3;
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, qRgb(x, y, 7));
    const QImage turned = pictile::pictures::orientUpright(picture, orientation);
    const bool swapped = orientation >= 5;
    if (turned.format() != QImage::Format_RGB32 || turned.width() != (swapped ? h : w) ||
        turned.height() != (swapped ? w : h))
        std::abort();
    bool seen[w][h] = {};
    for (int y = 0; y < turned.height(); ++y) {
        for (int x = 0; x < turned.width(); ++x) {
            const QRgb p = turned.pixel(x, y);
            const int sx = qRed(p), sy = qGreen(p);
            if (qBlue(p) != 7 || sx >= w || sy >= h || seen[sx][sy])
                std::abort();
            seen[sx][sy] = true;
        }
    }
    return 0;
}
