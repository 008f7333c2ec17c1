/*
 * Allocates pixel memory for 32-bit pictures and hands it to a QImage that frees it once the last
 * copy is gone. newPicture chains the two steps, and adoptPictureMemory frees the block itself
 * when QImage refuses it.
 */
#include "pictures/PictureMemory.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace pictile::pictures {

namespace {

void releasePixels(void* pixels) { std::free(pixels); }

} // namespace

void* allocatePictureMemory(std::size_t bytes) {
#ifdef __linux__
    // Smaller blocks stay in ordinary memory: a huge page is taken whole however little of it is used.
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (bytes >= kHugePage) {
        // aligned_alloc needs a size that is a multiple of the alignment: 3 MiB rounds up to 4
        // MiB.
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* block = std::aligned_alloc(kHugePage, rounded);
        if (block)
            madvise(block, rounded, MADV_HUGEPAGE);
        return block;
    }
#endif
    // One byte at least, so a zero-size request does not come back null.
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
    return adoptPictureMemory(allocatePictureMemory(std::size_t(width) * 4 * std::size_t(height)), width, height);
}

} // namespace pictile::pictures
