#pragma once
#include <QSize>
#include <QtGlobal>

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdio> // jpeglib.h needs FILE
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <jpeglib.h>

#include "pictures/JpegReader.h"
#include "pictures/JpegScanWork.h"
#include "pictures/JpegSource.h"
#include "pictures/PictureFit.h"

// A baseline photo with restart markers, decoded in two parts at once. Between two restart markers the
// entropy-coded data decodes from a fresh state (the DC predictions and the bit reader start again), so the
// rows below one of them can be decoded by a second libjpeg decompressor of their own, on a second thread,
// while the reader's own decoder decodes the rows above. That second decoder reads the same headers with a
// frame only as high as its part, then the scan's data from just after the chosen marker.
//
// The reader's decoder stays what it always was: it decodes the rows from the top and stops where the second
// part's rows begin. The second part starts one row of MCUs (an iMCU row) above its first row kept, so that
// the chroma upsampling, which blends each row with its neighbours, sees the rows it sees in a decode of the
// whole. Its first marker must be the one libjpeg expects first, RST0: the part starts after a marker whose
// count is a multiple of eight, so the numbers go on as they began.
//
// Exactness: the parts are kept only when neither decoder said a word (no warning from libjpeg, none from
// the reader's own data source) and the second decoded its part to the end marker. A decoder that warns
// nowhere meets every marker where it is due, and so stands at the chosen marker exactly as a fresh decoder
// does; from there both read the same bytes. Anything else, any oddity in the markers, the data, a read or
// the second decoder's memory, and the reader's decoder simply goes on decoding the rest itself, over
// whatever the second part wrote, exactly as a decode on one thread would have: nothing it refuses or
// decodes changes.
//
// The second thread lives only inside the decode: it is joined before the decode returns or leaves, a
// refusal halfway included.

namespace pictile::pictures::jpeg {

// Below this many pixels a decode takes a few milliseconds, of which a second thread saves less than it costs
// to start (measured with bench_split: about even at half a megapixel).
inline constexpr qint64 kSplitFromPixels = qint64(1) << 19;

// Process-wide: whether a decode may be split at all (on by default), and from how many pixels. For measuring
// a split decode against one on a single thread, and for comparing their pictures on small files.
void setSplitDecoding(bool allowed, qint64 fromPixels = kSplitFromPixels);

// How many decodes were split (the second part started), and how many of those kept both parts to the end;
// the others were decoded by the reader's decoder alone in the end, or refused.
struct SplitCounts {
    long long started = 0;
    long long kept = 0;
};
SplitCounts splitCounts();

// The second part's own decoder: plain data, as libjpeg's callbacks leave it by longjmp.
struct SplitPart {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    std::jmp_buf escape;
    // The stream the part reads: the file's bytes before the scan's data (its headers), with the frame's
    // height set to the part's, then the data from just after the chosen marker on.
    const ReadAt* read;
    std::mutex* reading;
    qint64 fileSize;
    qint64 headerBytes;      // where the scan's data starts in the file
    qint64 resumeAt;         // where the part's data starts in the file; found by the part
    qint64 heightAt;         // where the frame header's height is in the file
    unsigned char height[2]; // the part's height, as the frame header holds it
    StreamSource source;
    ByteWindow walk; // the file as the part's walk finds its headers and the chosen marker
    // Where the part lies in the picture.
    unsigned mcuRow;     // its first iMCU row
    unsigned marker;     // the count of the marker it starts after
    unsigned outputRow;  // the decoder's row of its first row kept
    JDIMENSION firstRow; // the whole picture's output row of the part's first row
    // What the reader's decoder decided, for the part's decoder to match.
    const jpeg_decompress_struct* whole;
    // Where the rows go: straight into the picture (pixels, stride), or through `reduction`.
    unsigned char* pixels;
    std::size_t stride;
    AreaReduction* reduction;
    unsigned char* rows;
    std::atomic<bool>* stop;
    bool decoded;
};

class SplitDecode {
public:
    SplitDecode() = default;
    SplitDecode(const SplitDecode&) = delete;
    SplitDecode& operator=(const SplitDecode&) = delete;
    ~SplitDecode() { join(); }

    // The reader's file reading, one call at a time whichever thread reads.
    void attach(const ReadAt& read, qint64 size);
    const ReadAt& reader() const noexcept { return lockedRead_; }

    // With the reader's decoder `whole` started (jpeg_start_decompress) and its one scan accounted for in
    // `account`, about to read its first row into `pixels` (rows of `stride` bytes) or through `reduction`:
    // starts the second part when the picture can be split, and gives the output row at which the reader's
    // decoder stops. That is whole's output height when it is not split: progressive, arithmetic or
    // multi-scan, not colour that libjpeg writes as BGRX, no restart markers that fall on a row of MCUs at a
    // multiple of eight, too small to be worth a thread, a warning already, a second part over the work
    // bound, one core, or whatever the second thread cannot be had for. Nothing here throws or leaves.
    // `target` is the reduction's target, the picture's size when there is none.
    JDIMENSION start(j_decompress_ptr whole, ScanAccount& account, unsigned char* pixels, std::size_t stride,
                     AreaReduction* reduction, QSize target) noexcept;
    // With the reader's decoder at the row start() gave: waits for the second part. True when it decoded
    // its rows and the reader's decoder is done; false when the reader's decoder must go on to the end, as
    // on one thread (its reduction then writes every row again).
    bool finish(j_decompress_ptr whole, AreaReduction* reduction) noexcept;
    // Stops the second part, if it runs, and waits for it: before a refused decode lets go of the pixels.
    void abandon() noexcept;

private:
    void join() noexcept;

    const ReadAt* read_ = nullptr;
    ReadAt lockedRead_;
    qint64 size_ = 0;
    std::mutex reading_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    int targetRows_ = 0;
    std::unique_ptr<SplitPart> part_;
    std::unique_ptr<unsigned char[]> sourceWindow_, walkWindow_, rows_;
    std::unique_ptr<AreaReduction> reduction_;
};

} // namespace pictile::pictures::jpeg
