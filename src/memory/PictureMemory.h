#pragma once
#include <QImage>
#include <cstddef>

namespace pictile::memory {

// Memory for pictures and picture files, released with std::free; nullptr when there is none. Fresh memory
// costs a page fault for every 4 KiB on first touch, which for a large photo takes longer than decoding it;
// from 2 MiB up the block is aligned to 2 MiB and advised to use transparent huge pages, one fault each.
void* allocatePictureMemory(std::size_t bytes);

// A Format_RGB32 picture over pixels from allocatePictureMemory, rows packed; the picture frees them when
// its last copy goes. Takes the pixels in every case: on failure it frees them and throws std::bad_alloc.
QImage adoptPictureMemory(void* pixels, int width, int height);

// A new Format_RGB32 picture in such memory, its pixels not yet written. Throws std::bad_alloc.
QImage newPicture(int width, int height);

// A copy of a picture in memory of its own, in Format_RGB32, for a holder that will draw into it (the view):
// QImage::copy() in effect, but a large picture gets the huge-page memory the readers use. For a 24-megapixel
// picture that is about 11 ms instead of about 320 ms of page faults (bench_open), which decides whether
// opening a photo keeps pace with djpeg. Throws std::bad_alloc when memory runs out.
QImage copyPicture(const QImage& picture);

} // namespace pictile::memory
