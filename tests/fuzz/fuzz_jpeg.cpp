// libFuzzer target for the JPEG reader. Seed it with small JPEGs of every kind the reader takes (baseline,
// progressive, restart markers, greyscale, RGB, CMYK, YCCK):
//   fuzz_jpeg -max_len=65536 corpus/ seeds/
// A crash, a sanitizer report, a leak, or a picture that is not what the reader promises is a finding; so is
// a file bound (jpegFileBound) that refuses what the reader opens or is smaller than the picture's pixels,
// a fitted read whose verdict differs from the plain one's, and a file read in two parts on two threads
// (a baseline file with restart markers) whose picture or refusal differs from its read on one thread.

#include "pictures/BmpReader.h"
#include "pictures/JpegReader.h"
#include "pictures/JpegSplitDecode.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A few bytes may rightly claim a picture of a gigabyte, which libjpeg then fills with grey: decoding that
// again and again would only slow the search. Any frame header claiming more than a megapixel but staying
// within the limits is skipped; past the limits the reader refuses from the header, which is worth running.
// Every frame-header marker in the bytes counts, wherever it is: libjpeg finds nothing that this misses.
bool claimsLargePicture(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF || data[i + 1] < 0xC0 || data[i + 1] > 0xCF || data[i + 1] == 0xC4 ||
            data[i + 1] == 0xC8 || data[i + 1] == 0xCC)
            continue;
        const qint64 height = data[i + 5] << 8 | data[i + 6];
        const qint64 width = data[i + 7] << 8 | data[i + 8];
        const bool withinLimits = width <= pictile::pictures::kMaxSide &&
                                  height <= pictile::pictures::kMaxSide &&
                                  width * height <= pictile::pictures::kMaxPixels;
        if (withinLimits && width * height > 1024 * 1024)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (claimsLargePicture(data, size))
        return 0;
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // The bound's walk over the same bytes, as the loader reads a file: a refusal there must be the reader's.
    const pictile::pictures::ReadAt read = [&](qint64 at, char* into, qint64 length) {
        const qint64 got = std::clamp<qint64>(qint64(size) - at, 0, length);
        std::memcpy(into, data + at, std::size_t(got));
        return got;
    };
    qint64 bound = -1;
    try {
        bound = pictile::pictures::jpegFileBound(read);
        if (bound < pictile::pictures::kPictureFileAllowance)
            std::abort();
    } catch (const pictile::InvalidGraphic&) {
    }
    // The plain read, and where it split the file, the same read on one thread: the same picture or the same
    // refusal.
    const auto readPlain = [&file](QImage& image) {
        try {
            image = pictile::pictures::readJpeg(file);
        } catch (const pictile::InvalidGraphic& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The seeds are small: a file is split from where they are.
    pictile::pictures::jpeg::setSplitDecoding(true, 1 << 14);
    const auto before = pictile::pictures::jpeg::splitCounts();
    QImage plain;
    const std::string refusal = readPlain(plain);
    if (pictile::pictures::jpeg::splitCounts().started != before.started) {
        pictile::pictures::jpeg::setSplitDecoding(false);
        QImage oneThread;
        const std::string oneThreadRefusal = readPlain(oneThread);
        pictile::pictures::jpeg::setSplitDecoding(true, 1 << 14);
        if (oneThreadRefusal != refusal || oneThread != plain)
            std::abort();
    }
    bool opened = false;
    try {
        if (!refusal.empty())
            throw pictile::InvalidGraphic(refusal);
        const QImage image = plain;
        opened = true;
        if (image.isNull() || image.format() != QImage::Format_RGB32 ||
            image.width() > pictile::pictures::kMaxSide || image.height() > pictile::pictures::kMaxSide)
            std::abort();
        // The walk found the frame libjpeg decoded: its pixels, a byte each at least, fit the bound.
        if (bound < qint64(image.width()) * image.height() + pictile::pictures::kPictureFileAllowance)
            std::abort();
        // Every pixel written, and written as RGB32 wants: the fourth byte 0xff (reading them all also lets
        // AddressSanitizer see the whole buffer).
        for (int y = 0; y < image.height(); ++y) {
            const uchar* row = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                if (row[x * 4 + 3] != 0xFF)
                    std::abort();
        }
    } catch (const pictile::InvalidGraphic&) {
    }
    // Upright and fitted to a small bound, as the loader reads a file with Fit to Screen on: refused exactly
    // when the plain read is, and never larger than the bound.
    try {
        const QImage fitted = pictile::pictures::readJpegUpright(file, QSize(7, 5));
        if (!opened || fitted.isNull() || fitted.format() != QImage::Format_RGB32 || fitted.width() > 7 ||
            fitted.height() > 5)
            std::abort();
    } catch (const pictile::InvalidGraphic&) {
        if (opened)
            std::abort();
    }
    return 0;
}
