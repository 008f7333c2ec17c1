// libFuzzer target for the BMP reader. Seed it with bmpsuite and the built-in picture:
//   fuzz_bmp -max_len=65536 corpus/ ../shared/bmpsuite/g ../shared/bmpsuite/b resources/builtin.bmp
// A crash, a sanitizer report, or a decoded picture that disagrees with the header check is a finding; so is
// a file bound (bmpFileBound) that refuses what the header check takes, or leaves no room for its pixels.

#include "pictures/BmpReader.h"
#include "platform/Errors.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QSize claimed;
    try {
        claimed = pictile::pictures::readBmpSize(file);
    } catch (const pictile::InvalidGraphic&) {
        return 0;
    }
    try {
        const qint64 bound = pictile::pictures::bmpFileBound(file.left(pictile::pictures::kBmpHeadBytes));
        // A bit a pixel at least.
        if (bound < qint64(claimed.width()) * claimed.height() / 8 + pictile::pictures::kPictureFileAllowance)
            std::abort();
    } catch (const pictile::InvalidGraphic&) {
        std::abort();
    }
    // A few bytes of RLE may rightly stand for a picture of a gigabyte; decoding it again and again would
    // only slow the search down. The header checks above have run; the pixel code is the same at any size.
    if (qint64(claimed.width()) * claimed.height() > 16 * 1024 * 1024)
        return 0;
    try {
        const QImage image = pictile::pictures::readBmp(file);
        if (image.size() != claimed || image.format() != QImage::Format_RGB32)
            std::abort();
    } catch (const pictile::InvalidGraphic&) {
    }
    return 0;
}
