#include "pictures/JpegReader.h"
#include "memory/PictureMemory.h"
#include "pictures/BmpReader.h"
#include "pictures/ExifOrientation.h"
#include "pictures/PictureFit.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports errors by calling back, and its callback must not return. We leave with longjmp, which
// skips every frame between the callback and setjmp without running destructors: so the decoder's whole
// state is one plain struct owned by the caller, the frames in between hold nothing that needs destroying,
// and the C++ objects (the image, the exception) are made only after the decoder is done.

namespace pictile::pictures {

namespace {

enum class Outcome { Decoded, Invalid, OutOfMemory, ReadFailed };

// A piece of the file held in memory: `length` bytes from `start`, in `capacity` bytes of room.
struct Window {
    unsigned char* bytes;
    qint64 capacity;
    qint64 start;
    qint64 length;
};

// What each window holds at a time. Large enough that reading costs a few system calls a megabyte; small
// enough that a photo's file never lies in memory whole beside its picture.
constexpr qint64 kSourceWindowBytes = 256 << 10;
constexpr qint64 kWalkWindowBytes = 64 << 10;
// SOI, the APP1 marker and its length, and the largest segment body a length can give.
constexpr std::size_t kExifFileBytes = 2 + 4 + 65535;

struct Decoder {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf escape;
    // The file, read in order a piece at a time: libjpeg's source takes it through one window, the walk
    // over the scans ahead of the decoder through another. A failing read is kept in readError.
    const ReadAt* read;
    qint64 size;
    std::exception_ptr* readError;
    jpeg_source_mgr source;
    Window sourceWindow;
    Window walkWindow;
    // The first EXIF segment before the first scan, as a file of that segment alone (exifOrientation reads
    // it): kExifFileBytes of room, exifLength of them used, 0 before one is seen.
    unsigned char* exif;
    std::size_t exifLength;
    bool headerRead; // the markers up to the first scan are read
    int orientation; // from the EXIF segment, 1 (stored upright) without one
    Outcome outcome;
    char reason[JMSG_LENGTH_MAX];
    unsigned char* pixels; // ours until it is handed to the image
    int width;
    int height;
    // Fitting: the bound (when fit is set), the reduction that the decoded rows go through when the picture
    // is decoded at a reduced scale, and the rows libjpeg writes into on the way.
    bool fit;
    int boundWidth;
    int boundHeight;
    AreaReduction* reduction;
    unsigned char* rows;
    // Scan accounting (see the prices below), as libjpeg reads the scan headers.
    int lastScan;
    long long work;       // the file's cost so far, but for its entropy-coded data
    long long dataWork;   // the cost of the file's entropy-coded data, from the walk over it
    long long normal;     // the cost of a normal progressive file of the picture, but for its data
    long long normalData; // the cost of the data such a file would hold, from the walk
    // Per component and coefficient, 1 + the lowest bit some scan has sent so far, 0 before any (the walk's
    // own record, as libjpeg keeps its own).
    signed char sentTo[MAX_COMPONENTS][DCTSIZE2];
    // The file's data ran out where a marker was due: the image data may still be whole.
    bool ranOut;
    // Per component, the coefficients brought to full precision by the scans so far, one bit each.
    unsigned long long complete[MAX_COMPONENTS];
};
static_assert(std::is_trivially_destructible_v<Decoder>, "longjmp skips destructors");

Decoder& decoderOf(j_common_ptr common) {
    return *static_cast<Decoder*>(common->client_data);
}

[[noreturn]] void leave(Decoder& d, Outcome outcome) {
    d.outcome = outcome;
    std::longjmp(d.escape, 1);
}

[[noreturn]] void refuse(Decoder& d, const char* reason) {
    std::snprintf(d.reason, sizeof d.reason, "%s", reason);
    leave(d, Outcome::Invalid);
}

// Up to `length` bytes of the file from `at`; fewer only at its end. A read that throws leaves the decoder
// with its exception kept for the caller, after the handler is done with it: longjmp must not leave a catch.
qint64 readFile(Decoder& d, qint64 at, unsigned char* into, qint64 length) {
    qint64 got = 0;
    bool failed = false;
    try {
        got = (*d.read)(at, reinterpret_cast<char*>(into), length);
    } catch (...) {
        *d.readError = std::current_exception();
        failed = true;
    }
    if (failed)
        leave(d, Outcome::ReadFailed);
    return std::clamp<qint64>(got, 0, length);
}

// Makes the window hold the file from `at`; false when `at` lies past its end. Inside the file a window is
// always full, or holds the rest of the file: a reader that gives less before the end broke its word, and
// the walk, which goes by the size, would take what is missing for something else.
bool fill(Decoder& d, Window& w, qint64 at) {
    // Read even at the end: a file that has grown since it was opened shows it there.
    w.start = at;
    w.length = readFile(d, at, w.bytes, w.capacity);
    if (at < d.size && w.length < std::min(w.capacity, d.size - at))
        refuse(d, "the file is shorter than its size");
    return w.length > 0;
}

// The byte at `at`, or -1 past the end of the file.
inline int byteAt(Decoder& d, Window& w, qint64 at) {
    if (quint64(at - w.start) >= quint64(w.length) && !fill(d, w, at))
        return -1;
    return w.bytes[at - w.start];
}

// Where the next 0xFF lies in [from, end), or end when there is none.
qint64 findFF(Decoder& d, Window& w, qint64 from, qint64 end) {
    while (from < end) {
        if (quint64(from - w.start) >= quint64(w.length) && !fill(d, w, from))
            return end;
        const qint64 stop = std::min(end, w.start + w.length);
        const unsigned char* base = w.bytes + (from - w.start);
        if (const void* found = std::memchr(base, 0xFF, std::size_t(stop - from)))
            return from + (static_cast<const unsigned char*>(found) - base);
        from = stop;
    }
    return end;
}

// libjpeg's data source: the file through the source window. Past the end of the file it behaves as
// libjpeg's own memory source does: a warning (JWRN_JPEG_EOF, which onMessage judges) and a fake end marker.
void startSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr info) {
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    Decoder& d = decoderOf(reinterpret_cast<j_common_ptr>(info));
    Window& w = d.sourceWindow;
    if (!fill(d, w, w.start + w.length)) {
        if (w.start == 0)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        info->src->next_input_byte = kEnd;
        info->src->bytes_in_buffer = 2;
        return TRUE;
    }
    info->src->next_input_byte = w.bytes;
    info->src->bytes_in_buffer = std::size_t(w.length);
    return TRUE;
}

// Segments are skipped unread: a large one costs no reading at all.
void skipSource(j_decompress_ptr info, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr& src = *info->src;
    if (std::size_t(count) <= src.bytes_in_buffer) {
        src.next_input_byte += count;
        src.bytes_in_buffer -= std::size_t(count);
        return;
    }
    Decoder& d = decoderOf(reinterpret_cast<j_common_ptr>(info));
    Window& w = d.sourceWindow;
    // After the fake end marker the window is past the file already, and stays there.
    const qint64 next = w.start + w.length - qint64(src.bytes_in_buffer) + count;
    w.start = std::min(next, d.size);
    w.length = 0;
    src.bytes_in_buffer = 0;
    fillSource(info);
}

void endSource(j_decompress_ptr) {}

// The next byte of a segment; the source never suspends.
int nextByte(j_decompress_ptr info) {
    jpeg_source_mgr& src = *info->src;
    if (src.bytes_in_buffer == 0)
        src.fill_input_buffer(info);
    --src.bytes_in_buffer;
    return *src.next_input_byte++;
}

// An APP1 segment. The first that starts as an EXIF block is kept, as a file of that segment alone, for the
// orientation; the rest are skipped as libjpeg skips them.
boolean readApp1(j_decompress_ptr info) {
    Decoder& d = decoderOf(reinterpret_cast<j_common_ptr>(info));
    const int high = nextByte(info);
    const int length = std::max(0, (high << 8 | nextByte(info)) - 2);
    static const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    int read = 0;
    if (d.exifLength == 0 && !d.headerRead) {
        unsigned char* body = d.exif + 6;
        // The header is compared as it comes: another kind of segment is skipped from where it differs.
        bool exif = length >= 6;
        while (exif && read < 6) {
            body[read] = JOCTET(nextByte(info));
            exif = body[read] == kExifHeader[read];
            ++read;
        }
        if (exif) {
            while (read < length)
                body[read++] = JOCTET(nextByte(info));
            const unsigned char head[6] = {
                0xFF, 0xD8, 0xFF, 0xE1, JOCTET((length + 2) >> 8), JOCTET((length + 2) & 0xFF)};
            std::memcpy(d.exif, head, sizeof head);
            d.exifLength = 6 + std::size_t(length);
        }
    }
    skipSource(info, length - read);
    return TRUE;
}

[[noreturn]] void onError(j_common_ptr common) {
    Decoder& d = decoderOf(common);
    // Once the data has run out, whatever fails next failed for want of it; the reason is the one saved then.
    if (d.ranOut)
        leave(d, Outcome::Invalid);
    // The memory manager's way of saying that the file needs more than max_memory_to_use.
    if (common->err->msg_code == JERR_NO_BACKING_STORE)
        std::snprintf(d.reason, sizeof d.reason, "needs more than %ld MiB of decoder memory",
                      kJpegMemoryLimit >> 20);
    else
        common->err->format_message(common, d.reason);
    leave(d, Outcome::Invalid);
}

// Warnings are libjpeg's way of saying it made the best of damaged data. Most damage still leaves a picture,
// but not all:
//  - an inconsistent progression (a refinement of bits never sent, a band sent twice) is what files built to
//    make the decoder redo the picture again and again look like;
//  - running out of data. The memory source then feeds the decoder a fake end marker, and a file cut inside
//    its image data would come out grey below the cut. Cameras and some tools write files whose image data
//    is whole but which lack the end marker, and those are pictures. So the end of the data is fatal only
//    inside a marker segment (a marker is being read); where a marker was merely due, it is noted, and any
//    warning after it (the decoder wanted bits that are not there, a restart marker is missing) is fatal, as
//    is a progression left unfinished (decodeBody checks that at the end). Arithmetic coding feeds zeros past
//    the end without a word, so there the end is always fatal.
void onMessage(j_common_ptr common, int level) {
    if (level >= 0)
        return;
    Decoder& d = decoderOf(common);
    const int code = common->err->msg_code;
    if (d.ranOut)
        leave(d, Outcome::Invalid);
    if (code == JWRN_BOGUS_PROGRESSION)
        onError(common);
    if (code != JWRN_JPEG_EOF)
        return;
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    common->err->format_message(common, d.reason);
    if (info->unread_marker != 0 || info->arith_code)
        leave(d, Outcome::Invalid);
    d.ranOut = true;
}

// Nothing goes to stderr: a refused picture is reported by the program, not by the library.
void silent(j_common_ptr) {}

// What decoding a multi-scan file costs, priced from its headers before the work is done, against what a
// normal progressive file of the same picture costs: libjpeg's own progression of the same components,
// Huffman-coded, without restart markers. A file may cost kCostMultipleNum / kCostMultipleDen times that.
// Prices are in tenths of a nanosecond of libjpeg-turbo's decoder (djpeg) on the machines they were measured
// on; only their ratios matter. bench/bench_scanwork measures how well they follow djpeg on files of many
// kinds, from 8 x 8 to 16 megapixels.
//
// A decode costs, once: a fixed amount (starting the decoder, reading the headers), each block (dequantising
// and the inverse DCT; in a multi-scan file the whole picture's coefficient buffer), each output row and each
// output sample (upsampling, colour conversion, handing it over: what makes a thin picture of 16000 rows
// cost, and a colour picture cost more than a grey one of as many blocks). Each scan then costs its own
// setup, each MCU row it walks, each block it visits (a scan of one coefficient still visits every block),
// each coefficient of a refinement's band (a refinement looks at every coefficient in its band, zero or not),
// each restart marker (the decoder's state is reset, and an end-of-band run cannot reach past it), and each
// byte of its data.
//
// A byte costs what the decoder does to get it, which is not the same in every kind of scan. A first AC scan
// of Huffman data is mostly long end-of-band runs and whole coefficients: cheap a byte. A refinement's byte
// holds correction bits of coefficients already known, each of which the decoder walks to; a DC scan holds
// one small value a block. Arithmetic coding decodes one binary decision at a time, at many decisions a byte
// where they are predictable, and has no end-of-band runs: dearer a byte and a block, and dearest in a DC
// refinement, whose bits are coded at a fixed even probability. A restart costs arithmetic coding more, for
// it starts every context's statistics again.

// The kinds of scan whose blocks and bytes are priced apart: a DC first scan, a DC refinement, an AC first
// scan, an AC refinement, and a sequential scan (all of a block's coefficients at once: what a baseline
// decoder does a block).
enum class ScanKind { DcFirst, DcRefine, AcFirst, AcRefine, Sequential };
constexpr int kScanKinds = 5;

struct CodingPrices {
    long long scan;
    long long mcuRow;
    long long block[kScanKinds]; // a block visited, by ScanKind
    long long refineCoefficient;
    long long restart;
    long long restartBytes;     // the marker and the padding or flushing before it: priced with the restart
    long long byte[kScanKinds]; // a byte of data, by ScanKind
};
// Fitted by least squares to djpeg's time on each of bench/bench_scanwork's 800-odd files and their normal
// twins, then rounded, and moved where a file sat on the wrong side of an edge; an even price stands where
// the corpus leaves a price undecided (DC data, Huffman's DC refinement).
constexpr CodingPrices kHuffman = {
    .scan = 8500,
    .mcuRow = 130,
    .block = {50, 90, 60, 90, 1000}, // DC first, DC refinement, AC first, AC refinement, sequential
    .refineCoefficient = 1,
    .restart = 200,
    .restartBytes = 3,
    .byte = {200, 200, 100, 1000, 160},
};
constexpr CodingPrices kArithmetic = {
    .scan = 9000,
    .mcuRow = 130,
    .block = {100, 20, 100, 190, 1300},
    .refineCoefficient = 1,
    .restart = 540,
    .restartBytes = 4,
    .byte = {900, 3000, 570, 1400, 920},
};
// A normal file's data, as credited to it below: a byte of a normal file's scans in the mix they come in.
constexpr long long kNormalDataByte = 440;
// A fixed cost that dwarfs a small picture's scans: a file of 64 x 64 pixels and 499 scans still decodes in
// about the time of a normal one.
constexpr long long kFileCost = 55'000'000;
// Each block of a file, mostly for its place in a multi-scan file's coefficient buffer and its inverse DCT.
constexpr long long kBlockCost = 4000;
constexpr long long kRowCost = 2000;
constexpr long long kSampleCost = 12;
// A scan over more blocks than the processor's caches hold (4 MiB of coefficients) fetches each from memory:
// each block it visits costs that much more.
constexpr long long kCachedBlocks = 32768;
constexpr long long kUncachedBlockCost = 40;
// 5/2: between what must open (a file that decodes within 2x the time of a normal one) and what must not
// (past 3x), with room for the prices' error either way.
constexpr long long kCostMultipleNum = 5;
constexpr long long kCostMultipleDen = 2;

ScanKind kindOf(bool progressive, int Ss, int Ah) {
    if (!progressive)
        return ScanKind::Sequential;
    if (Ss == 0)
        return Ah == 0 ? ScanKind::DcFirst : ScanKind::DcRefine;
    return Ah == 0 ? ScanKind::AcFirst : ScanKind::AcRefine;
}

// One scan's cost, but for its data. A scan of one component visits that component's blocks, one a MCU; an
// interleaved scan visits whole MCUs.
long long scanWork(const jpeg_decompress_struct& info, const int* components, int count, int Ss, int Se,
                   int Ah, unsigned restartInterval, bool arithmetic) {
    if (count < 1)
        return 0;
    const CodingPrices& price = arithmetic ? kArithmetic : kHuffman;
    long long blocks = 0;
    long long mcus = 0;
    long long mcuRows = 0;
    if (count == 1) {
        const jpeg_component_info& c = info.comp_info[components[0]];
        blocks = mcus = (long long)(c.width_in_blocks) * c.height_in_blocks;
        mcuRows = c.height_in_blocks;
    } else {
        const long long mcuWidth = info.max_h_samp_factor * DCTSIZE;
        const long long mcuHeight = info.max_v_samp_factor * DCTSIZE;
        mcuRows = (info.image_height + mcuHeight - 1) / mcuHeight;
        mcus = (info.image_width + mcuWidth - 1) / mcuWidth * mcuRows;
        for (int i = 0; i < count; ++i) {
            const jpeg_component_info& c = info.comp_info[components[i]];
            blocks += mcus * c.h_samp_factor * c.v_samp_factor;
        }
    }
    const ScanKind kind = kindOf(info.progressive_mode, Ss, Ah);
    long long cost = price.scan + mcuRows * price.mcuRow + blocks * price.block[int(kind)];
    if (blocks > kCachedBlocks)
        cost += blocks * kUncachedBlockCost;
    if (kind == ScanKind::AcRefine)
        cost += blocks * std::clamp(Se - Ss + 1, 1, DCTSIZE2 - 1) * price.refineCoefficient;
    if (restartInterval > 0)
        cost += (mcus - 1) / restartInterval * price.restart;
    return cost;
}

// What every decode of the picture costs once, whatever its scans.
long long fixedWork(const jpeg_decompress_struct& info) {
    long long blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += (long long)(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    const long long samples = (long long)(info.image_width) * info.image_height * info.num_components;
    return kFileCost + blocks * kBlockCost + (long long)(info.image_height) * kRowCost +
           samples * kSampleCost;
}

// The scans of libjpeg's own progression (jpeg_simple_progression) for the picture's components, but for
// their data: a DC scan at Al 1, the AC bands 1-5 and 6-63 at Al 2, then refinements to full precision. For
// three-component YCbCr libjpeg sends chroma's AC at Al 1 in one band instead.
long long normalWork(const jpeg_decompress_struct& info) {
    const int n = std::clamp(info.num_components, 1, MAX_COMPONENTS);
    long long work = 0;
    const auto one = [&](int c, int Ss, int Se, int Ah) {
        work += scanWork(info, &c, 1, Ss, Se, Ah, 0, false);
    };
    const auto dc = [&](int Ah) {
        if (n <= MAX_COMPS_IN_SCAN) {
            int all[MAX_COMPS_IN_SCAN];
            for (int c = 0; c < n; ++c)
                all[c] = c;
            work += scanWork(info, all, n, 0, 0, Ah, 0, false);
        } else {
            for (int c = 0; c < n; ++c)
                one(c, 0, 0, Ah);
        }
    };
    dc(0);
    if (n == 3 && info.jpeg_color_space == JCS_YCbCr) {
        one(0, 1, 5, 0);
        one(2, 1, 63, 0);
        one(1, 1, 63, 0);
        one(0, 6, 63, 0);
        one(0, 1, 63, 2);
        dc(1);
        one(2, 1, 63, 1);
        one(1, 1, 63, 1);
        one(0, 1, 63, 1);
        return work;
    }
    for (int c = 0; c < n; ++c)
        one(c, 1, 5, 0);
    for (int c = 0; c < n; ++c)
        one(c, 6, 63, 0);
    for (int c = 0; c < n; ++c)
        one(c, 1, 63, 2);
    dc(1);
    for (int c = 0; c < n; ++c)
        one(c, 1, 63, 1);
    return work;
}

[[noreturn]] void refuseWork(Decoder& d) {
    std::snprintf(d.reason, sizeof d.reason,
                  "its scans would take more than %lld.%lld times the work of a normal progressive file",
                  kCostMultipleNum / kCostMultipleDen,
                  kCostMultipleNum % kCostMultipleDen * 10 / kCostMultipleDen);
    leave(d, Outcome::Invalid);
}

bool overBudget(const Decoder& d) {
    return kCostMultipleDen * (d.work + d.dataWork) > kCostMultipleNum * (d.normal + d.normalData);
}

// Adds one scan to the file's account and refuses the file past kMaxJpegScans scans or, when `check`, over
// its budget.
void countScan(Decoder& d, int scans, long long work, bool check) {
    if (scans > kMaxJpegScans) {
        std::snprintf(d.reason, sizeof d.reason, "more than %d scans", kMaxJpegScans);
        leave(d, Outcome::Invalid);
    }
    d.work += work;
    if (check && overBudget(d))
        refuseWork(d);
}

// A scan's data: its bytes, less each restart marker and the padding or flushing before it, which the
// restart's own price covers. A normal file holds the same coefficients, and so about as much data; but each
// bit of a coefficient only once: the bytes of a scan are credited to the normal file only for the
// coefficients it brings a bit further than the scans before it did. A band sent again is all cost.
void countData(Decoder& d, const int* components, int count, int Ss, int Se, int Ah, int Al,
               unsigned long bytes, unsigned long restarts, bool arithmetic) {
    const CodingPrices& price = arithmetic ? kArithmetic : kHuffman;
    const long long data = std::max(0LL, (long long)bytes - price.restartBytes * (long long)restarts);
    const bool progressive = d.info.progressive_mode;
    d.dataWork += data * price.byte[int(kindOf(progressive, Ss, Ah))];
    if (count < 1)
        return;
    const int first = progressive ? std::clamp(Ss, 0, DCTSIZE2 - 1) : 0;
    const int last = progressive ? std::clamp(Se, first, DCTSIZE2 - 1) : DCTSIZE2 - 1;
    if (!progressive)
        Ah = Al = 0;
    long long fresh = 0;
    for (int i = 0; i < count; ++i)
        for (int k = first; k <= last; ++k) {
            signed char& sent = d.sentTo[components[i]][k];
            const bool further = Ah == 0 ? sent == 0 : sent == Ah + 1;
            if (further) {
                ++fresh;
                sent = static_cast<signed char>(Al + 1);
            }
        }
    d.normalData += data * fresh / ((long long)(last - first + 1) * count) * kNormalDataByte;
}

// Walks the file's markers as libjpeg's marker reader does (segments skipped by their lengths, entropy-coded
// data up to the next marker that is not a restart, fill bytes skipped) and prices every scan up to the end
// marker, its data included, so that a file whose scans would cost too much is refused before the first of
// them is decoded and before its coefficient memory is touched. libjpeg's own reading of each scan header is
// counted again in onProgress, which is what holds should the two ever disagree.
void countScansAhead(Decoder& d) {
    const j_decompress_ptr info = &d.info;
    Window& w = d.walkWindow;
    const qint64 size = d.size;
    const auto byte = [&](qint64 at) { return byteAt(d, w, at); };
    int scans = 0;
    unsigned restartInterval = 0; // as the DRI segments set it, scan by scan
    qint64 at = 2;                // after the start marker
    while (at + 1 < size) {
        if (byte(at) != 0xFF) {
            ++at; // stray bytes between segments, which libjpeg skips with a warning
            continue;
        }
        const int marker = byte(at + 1);
        if (marker == 0xFF || marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += marker == 0xFF ? 1 : 2; // a fill byte, or a marker without a segment
            continue;
        }
        if (marker == 0xD9 || marker < 0 || at + 4 > size)
            break;
        const qint64 length = qint64(byte(at + 2)) << 8 | byte(at + 3);
        if (marker == 0xDD && length >= 4 && at + 6 <= size)
            restartInterval = unsigned(byte(at + 4)) << 8 | unsigned(byte(at + 5));
        int components[MAX_COMPS_IN_SCAN];
        int known = 0;
        int Ss = 0, Se = 0, Ah = 0, Al = 0;
        if (marker == 0xDA && at + 2 + length <= size && length >= 3) {
            const int count = byte(at + 4);
            if (count >= 1 && count <= MAX_COMPS_IN_SCAN && length >= 6 + 2 * count) {
                // Each selector names the first component of its id, as libjpeg takes it.
                for (int i = 0; i < count; ++i) {
                    const int id = byte(at + 5 + 2 * i);
                    for (int c = 0; c < info->num_components; ++c)
                        if (info->comp_info[c].component_id == id) {
                            components[known++] = c;
                            break;
                        }
                }
                const qint64 band = at + 5 + 2 * count;
                Ss = byte(band);
                Se = byte(band + 1);
                Ah = byte(band + 2) >> 4;
                Al = byte(band + 2) & 15;
                if (known > 0)
                    countScan(
                        d, ++scans,
                        scanWork(*info, components, known, Ss, Se, Ah, restartInterval, info->arith_code),
                        false);
            }
        }
        at += 2 + length;
        if (marker != 0xDA)
            continue;
        // The entropy-coded data: inside it 0xFF is followed by 0 (a stuffed byte) or a restart marker.
        const qint64 start = std::min(at, size);
        unsigned long restarts = 0;
        while (at + 1 < size) {
            at = findFF(d, w, at, size - 1);
            if (at >= size - 1) {
                at = size;
                break;
            }
            const int after = byte(at + 1);
            if (after != 0x00 && after != 0xFF && (after < 0xD0 || after > 0xD7))
                break;
            restarts += after >= 0xD0;
            at += after == 0xFF ? 1 : 2;
        }
        countData(d, components, known, Ss, Se, Ah, Al, (unsigned long)(std::min(at, size) - start), restarts,
                  info->arith_code);
    }
    if (overBudget(d))
        refuseWork(d);
}

// Called before each scan's data is decoded (and between rows); each scan may rework the whole picture, so a
// file made of many scans costs time out of all proportion to its size. Also notes which coefficients have
// reached full precision, for a file that ends without its end marker.
void onProgress(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    Decoder& d = decoderOf(common);
    if (info->input_scan_number == d.lastScan)
        return;
    d.lastScan = info->input_scan_number;
    int components[MAX_COMPS_IN_SCAN];
    const int count = std::clamp(info->comps_in_scan, 0, MAX_COMPS_IN_SCAN);
    for (int i = 0; i < count; ++i)
        components[i] = info->cur_comp_info[i]->component_index;
    const int first = info->progressive_mode ? info->Ss : 0;
    const int last = info->progressive_mode ? info->Se : DCTSIZE2 - 1;
    countScan(
        d, info->input_scan_number,
        scanWork(*info, components, count, first, last, info->Ah, info->restart_interval, info->arith_code),
        true);
    if (info->progressive_mode && info->Al != 0)
        return;
    for (int i = 0; i < count; ++i)
        for (int k = std::max(first, 0); k <= std::min(last, DCTSIZE2 - 1); ++k)
            d.complete[components[i]] |= 1ULL << k;
}

// a * b / 255, rounded.
inline unsigned scale(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// CMYK pixels to QImage's RGB32 memory order (B, G, R, 0xff), in place: both take four bytes. Photoshop,
// which writes the Adobe marker, stores the inks inverted (0 is full ink); other writers store them plain.
void cmykToBgrx(unsigned char* p, std::size_t count, bool inverted) {
    const unsigned flip = inverted ? 0 : 255;
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const unsigned k = p[3] ^ flip;
        const unsigned r = scale(p[0] ^ flip, k);
        const unsigned g = scale(p[1] ^ flip, k);
        const unsigned b = scale(p[2] ^ flip, k);
        p[0] = static_cast<unsigned char>(b);
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(r);
        p[3] = 0xff;
    }
}

bool pastLimits(qint64 width, qint64 height) {
    return width > kMaxSide || height > kMaxSide || width * height > kMaxPixels;
}

void sizeLimitReason(char* reason, std::size_t size) {
    std::snprintf(reason, size, "larger than %d pixels on a side or %lld megapixels", kMaxSide,
                  static_cast<long long>(kMaxPixels >> 20));
}

int orientationOf(const Decoder& d) {
    return exifOrientation(
        QByteArray::fromRawData(reinterpret_cast<const char*>(d.exif), qsizetype(d.exifLength)));
}

// Everything that can fail, and so end in longjmp. No object here has a destructor.
void decodeBody(Decoder& d) {
    j_decompress_ptr info = &d.info;
    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = kJpegMemoryLimit;
    d.progress.progress_monitor = onProgress;
    info->progress = &d.progress;
    info->src = &d.source;
    d.source.init_source = startSource;
    d.source.fill_input_buffer = fillSource;
    d.source.skip_input_data = skipSource;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = endSource;
    if (d.exif)
        jpeg_set_marker_processor(info, JPEG_APP0 + 1, readApp1);
    jpeg_read_header(info, TRUE);
    d.headerRead = true;
    // Upright before anyone sees it, so a picture stored on its side is fitted on its side, to the bound
    // turned with it.
    if (d.exifLength > 0) {
        d.orientation = orientationOf(d);
        if (d.orientation >= 5 && d.orientation <= 8)
            std::swap(d.boundWidth, d.boundHeight);
    }

    // The system libjpeg reads 8-bit samples only; say so plainly should a future one accept more.
    if (info->data_precision != 8)
        refuse(d, "only 8-bit samples are read");
    if (pastLimits(info->image_width, info->image_height)) {
        sizeLimitReason(d.reason, sizeof d.reason);
        leave(d, Outcome::Invalid);
    }

    bool cmyk = false;
    switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        // libjpeg-turbo writes the fourth byte as 0xff, as RGB32 wants it.
        info->out_color_space = JCS_EXT_BGRX;
        break;
    case JCS_CMYK:
    case JCS_YCCK: // libjpeg turns YCCK into CMYK
        info->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        refuse(d, "unsupported colour space");
    }
    // Everything else stays at libjpeg's defaults, which are djpeg's: full size, the accurate integer DCT,
    // smooth chroma upsampling, no colour quantisation.

    // A picture larger than the bound it must fit is decoded at the smallest of libjpeg's scales M/8 that
    // still gives at least the fitted size both ways: the scaled inverse DCT does most of the reducing for
    // free, and the full-size picture never exists. The area reduction below takes it to the exact size.
    d.width = int(info->image_width);
    d.height = int(info->image_height);
    bool scaled = false;
    if (d.fit) {
        const QSize target = fittedSize(QSize(d.width, d.height), QSize(d.boundWidth, d.boundHeight));
        if (target.width() != d.width || target.height() != d.height) {
            d.width = target.width();
            d.height = target.height();
            for (unsigned m = 1; m <= 8; ++m) {
                info->scale_num = m;
                info->scale_denom = 8;
                jpeg_calc_output_dimensions(info);
                if (int(info->output_width) >= d.width && int(info->output_height) >= d.height)
                    break;
            }
            scaled = true;
        }
    }

    // A file of more than one scan is accounted for before any scan is decoded; libjpeg's own reading of
    // the scan headers then counts them again, its data as the walk priced it.
    const long long fixed = fixedWork(*info);
    d.normal = fixed + normalWork(*info);
    d.work = fixed;
    if (info->progressive_mode || info->comps_in_scan < info->num_components) {
        countScansAhead(d);
        d.work = fixed;
    }

    jpeg_start_decompress(info);
    if (info->output_components != 4 ||
        (scaled ? int(info->output_width) < d.width || int(info->output_height) < d.height
                : int(info->output_width) != d.width || int(info->output_height) != d.height))
        refuse(d, "unexpected output layout");

    const std::size_t stride = std::size_t(d.width) * 4;
    d.pixels = static_cast<unsigned char*>(memory::allocatePictureMemory(stride * std::size_t(d.height)));
    if (!d.pixels)
        leave(d, Outcome::OutOfMemory);

    // Several rows a call: libjpeg then writes most of them straight into the image.
    constexpr JDIMENSION kBatch = 16;
    // Scaled, libjpeg writes a batch of rows at a time into a buffer of its own, and the reduction takes them
    // from there: the decoded picture is never held whole.
    const std::size_t outputStride = std::size_t(info->output_width) * 4;
    if (scaled) {
        d.rows = static_cast<unsigned char*>(std::malloc(outputStride * kBatch));
        if (!d.rows || !d.reduction->start(QSize(int(info->output_width), int(info->output_height)),
                                           QSize(d.width, d.height), d.pixels, qsizetype(stride)))
            leave(d, Outcome::OutOfMemory);
    }
    JSAMPROW rows[kBatch];
    while (info->output_scanline < info->output_height) {
        const JDIMENSION first = info->output_scanline;
        const JDIMENSION wanted = std::min(kBatch, info->output_height - first);
        for (JDIMENSION i = 0; i < wanted; ++i)
            rows[i] = scaled ? d.rows + i * outputStride : d.pixels + (first + i) * stride;
        const JDIMENSION got = jpeg_read_scanlines(info, rows, wanted);
        // The memory source never suspends, so no rows means the decoder gave up.
        if (got == 0)
            refuse(d, "decoding stopped before the last row");
        if (cmyk)
            cmykToBgrx(rows[0], std::size_t(got) * info->output_width, info->saw_Adobe_marker);
        if (scaled)
            for (JDIMENSION i = 0; i < got; ++i)
                d.reduction->addRow(reinterpret_cast<const quint32*>(rows[i]));
    }
    // Reads on to the end marker, so a file cut short after its last row is caught as well.
    jpeg_finish_decompress(info);
    // Without its end marker, the file is whole only if its scans brought every coefficient of every
    // component to full precision: a progressive file cut between scans would pass for a coarser picture.
    if (d.ranOut)
        for (int c = 0; c < info->num_components; ++c)
            if (d.complete[c] != ~0ULL)
                leave(d, Outcome::Invalid);
}

// The only function that calls setjmp; it holds no locals at all.
bool decode(Decoder& d) {
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = onError;
    d.errors.emit_message = onMessage;
    d.errors.output_message = silent;
    d.info.client_data = &d;
    if (setjmp(d.escape) != 0) {
        jpeg_destroy_decompress(&d.info);
        std::free(d.pixels);
        d.pixels = nullptr;
        std::free(d.rows);
        d.rows = nullptr;
        return false;
    }
    decodeBody(d);
    jpeg_destroy_decompress(&d.info);
    std::free(d.rows);
    d.rows = nullptr;
    d.outcome = Outcome::Decoded;
    return true;
}

} // namespace

namespace {

ReadAt memoryReader(const QByteArray& file) {
    return [&file](qint64 at, char* into, qint64 length) {
        const qint64 got = std::clamp<qint64>(file.size() - at, 0, length);
        if (got > 0)
            std::memcpy(into, file.constData() + at, std::size_t(got));
        return got;
    };
}

QImage decodeFile(const ReadAt& read, qint64 size, QSize bound, bool upright) {
    // Zeroed, so that a failure inside jpeg_create_decompress finds no memory manager to tear down.
    Decoder d{};
    std::exception_ptr readError;
    d.read = &read;
    d.size = std::max<qint64>(size, 0);
    d.readError = &readError;
    // The decoder's own memory, out here where longjmp does not reach.
    const std::unique_ptr<unsigned char[]> source(new unsigned char[kSourceWindowBytes]);
    const std::unique_ptr<unsigned char[]> walk(new unsigned char[kWalkWindowBytes]);
    d.sourceWindow = {source.get(), kSourceWindowBytes, 0, 0};
    d.walkWindow = {walk.get(), kWalkWindowBytes, 0, 0};
    std::unique_ptr<unsigned char[]> exif;
    if (upright) {
        exif.reset(new unsigned char[kExifFileBytes]);
        d.exif = exif.get();
    }
    d.orientation = 1;
    AreaReduction reduction;
    d.reduction = &reduction;
    d.fit = bound.isValid();
    d.boundWidth = bound.width();
    d.boundHeight = bound.height();
    if (!decode(d)) {
        if (d.outcome == Outcome::ReadFailed)
            std::rethrow_exception(readError);
        if (d.outcome == Outcome::OutOfMemory)
            throw std::bad_alloc();
        throw InvalidGraphic(std::string("JPEG image is not valid: ") + d.reason);
    }
    QImage image = memory::adoptPictureMemory(d.pixels, d.width, d.height);
    return upright ? orientUpright(std::move(image), d.orientation) : image;
}

} // namespace

QImage readJpeg(const QByteArray& file, QSize bound) {
    return decodeFile(memoryReader(file), file.size(), bound, false);
}

QImage readJpegUpright(const QByteArray& file, QSize bound) {
    return decodeFile(memoryReader(file), file.size(), bound, true);
}

QImage readJpegUpright(const ReadAt& read, qint64 size, QSize bound) {
    return decodeFile(read, size, bound, true);
}

namespace {

// The file a few KiB at a time, as the marker walk comes to them.
class FileWindow {
public:
    explicit FileWindow(const ReadAt& read) : read_(read) {}

    // The byte at `at`, or -1 past the end of the file.
    int operator[](qint64 at) {
        if (at < start_ || at >= start_ + length_) {
            start_ = at;
            length_ = std::max<qint64>(
                read_(at, reinterpret_cast<char*>(buffer_.data()), qint64(buffer_.size())), 0);
            if (length_ == 0)
                return -1;
        }
        return buffer_[std::size_t(at - start_)];
    }

private:
    const ReadAt& read_;
    std::array<unsigned char, 4096> buffer_{};
    qint64 start_ = 0;
    qint64 length_ = 0;
};

// The start-of-frame markers, whose segment holds the picture's size: every SOFn but DHT (C4), JPG (C8) and
// DAC (CC), which share the range. libjpeg decodes some kinds only and refuses the others itself.
bool isFrameMarker(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

qint64 jpegFileBound(const ReadAt& read) {
    FileWindow file(read);
    if (file[0] != 0xFF || file[1] != 0xD8) {
        // Refused by the reader itself, on the two bytes it would have looked at: the same error as ever.
        char first[2] = {};
        const qint64 got = std::clamp<qint64>(read(0, first, 2), 0, 2);
        readJpeg(QByteArray::fromRawData(first, qsizetype(got)));
        throw InvalidGraphic("JPEG image is not valid");
    }
    // Without a frame there are no pixels to need room for.
    constexpr qint64 kNoFrame = kPictureFileAllowance;
    qint64 at = 2;
    while (at < kPictureFileAllowance) {
        // Up to the next marker as libjpeg goes: other bytes are skipped (it warns of them), so are fill
        // bytes, and 0xFF 0x00 is no marker.
        int c = file[at++];
        if (c < 0)
            return kNoFrame;
        if (c != 0xFF)
            continue;
        do
            c = file[at++];
        while (c == 0xFF);
        if (c < 0)
            return kNoFrame;
        if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD7))
            continue; // markers without a segment
        // A second start, the end, or a scan before any frame: libjpeg refuses all three.
        if (c == 0xD8 || c == 0xD9 || c == 0xDA)
            return kNoFrame;
        if (isFrameMarker(c)) {
            // Length (2), precision (1), height (2), width (2), components (1).
            std::array<int, 8> field{};
            for (int i = 0; i < 8; ++i)
                if ((field[std::size_t(i)] = file[at + i]) < 0)
                    return kNoFrame;
            const qint64 height = field[3] << 8 | field[4];
            const qint64 width = field[5] << 8 | field[6];
            const qint64 components = field[7];
            if (pastLimits(width, height)) {
                char reason[JMSG_LENGTH_MAX];
                sizeLimitReason(reason, sizeof reason);
                throw InvalidGraphic(std::string("JPEG image is not valid: ") + reason);
            }
            return width * height * components + kPictureFileAllowance;
        }
        // Any other segment is skipped by its length, which counts itself; libjpeg reads a length short of
        // that as an empty segment.
        const int high = file[at];
        const int low = file[at + 1];
        if (high < 0 || low < 0)
            return kNoFrame;
        at += 2 + std::max(0, (high << 8 | low) - 2);
    }
    return kNoFrame;
}

} // namespace pictile::pictures
