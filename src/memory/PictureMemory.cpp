/*
 * Gives pictures pixel memory that is freed with std::free: a large block on Linux is aligned and
 * advised to use huge pages, and the memory is wrapped in a Format_RGB32 QImage that frees it when
 * its last copy goes. newPicture allocates and then adopts. copyPicture uses newPicture for a
 * picture already in Format_RGB32 and converts any other format.
 */
#include "memory/PictureMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace pictile::memory {

namespace {

// The cleanup the QImage calls: both malloc and aligned_alloc memory go back through free.
void releasePixels(void* pixels) {
    std::free(pixels);
}

} // namespace

void* allocatePictureMemory(std::size_t bytes) {
#ifdef __linux__
    // Smaller blocks stay in ordinary memory: a huge page is taken whole however little of it is used.
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes >= kHugePage) {
        // aligned_alloc takes a multiple of the alignment: 3 MiB rounds up to 4 MiB.
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* block = std::aligned_alloc(kHugePage, rounded);
        if (block)
            madvise(block, rounded, MADV_HUGEPAGE);
        return block;
    }
#endif
    // A zero request still asks for a byte, so that a null return means failure.
    return std::malloc(bytes == 0 ? 1 : bytes);
}

QImage adoptPictureMemory(void* pixels, int width, int height) {
    if (!pixels)
        throw std::bad_alloc();
    QImage image(static_cast<uchar*>(pixels), width, height, qsizetype(width) * 4, QImage::Format_RGB32,
                 releasePixels, pixels);
    if (image.isNull()) {
        std::free(pixels);
        throw std::bad_alloc();
    }
    return image;
}

QImage newPicture(int width, int height) {
    return adoptPictureMemory(allocatePictureMemory(std::size_t(width) * 4 * std::size_t(height)), width,
                              height);
}

QImage copyPicture(const QImage& picture) {
    if (picture.format() != QImage::Format_RGB32)
        return picture.convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    const qsizetype stride = qsizetype(picture.width()) * 4;
    QImage copy = newPicture(picture.width(), picture.height());
    uchar* pixels = copy.bits();
    // Rows packed alike copy in one call; otherwise each row is copied alone, leaving out the
    // source's row padding.
    if (picture.bytesPerLine() == stride) {
        std::memcpy(pixels, picture.constBits(), std::size_t(stride) * std::size_t(picture.height()));
    } else {
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(static_cast<uchar*>(pixels) + y * stride, picture.constScanLine(y),
                        std::size_t(stride));
    }
    return copy;
}

} // namespace pictile::memory
