#include "pictures/JpegReader.h"
#include "memory/PictureMemory.h"
#include "pictures/CmykPixels.h"
#include "pictures/ExifOrientation.h"
#include "pictures/JpegScanWork.h"
#include "pictures/JpegSource.h"
#include "pictures/JpegSplitDecode.h"
#include "pictures/PictureFit.h"
#include "platform/Errors.h"

#include <algorithm>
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
// state is one plain struct owned by the caller, the frames in between hold nothing that needs destroying
// (the source in JpegSource.h and the prices in JpegScanWork.h are plain data and functions too), and the
// C++ objects (the image, the exception) are made only after the decoder is done.

namespace pictile::pictures {

namespace {

using jpeg::ByteWindow;

enum class Outcome { Decoded, Invalid, OutOfMemory, ReadFailed };

// What each window holds at a time. Large enough that reading costs a few system calls a megabyte; small
// enough that a photo's file never lies in memory whole beside its picture.
constexpr qint64 kSourceWindowBytes = 256 << 10;
constexpr qint64 kWalkWindowBytes = 64 << 10;
// The largest segment body a length can give.
constexpr std::size_t kExifBodyBytes = 65535 - 2;

struct Decoder {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    std::jmp_buf escape;
    // The file, read in order a piece at a time: libjpeg's source takes it through one window, the walk
    // over the scans ahead of the decoder through another. A failing read is kept in readError.
    const ReadAt* read;
    qint64 size;
    std::exception_ptr* readError;
    jpeg::StreamSource source;
    ByteWindow walkWindow;
    // The body of the first EXIF segment before the first scan (exifSegmentOrientation reads it):
    // kExifBodyBytes of room, exifLength of them used, 0 before one is seen.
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
    // Scan accounting (JpegScanWork.h), as the walk ahead and then libjpeg read the scan headers.
    jpeg::ScanAccount account;
    jpeg::ScanWatch scans;
    // Only the scans are priced (priceJpegScans): the walk runs whatever the file, and nothing is decoded.
    bool priceOnly;
    // The file's data ran out where a marker was due: the image data may still be whole.
    bool ranOut;
    // The second part of a picture decoded in two (JpegSplitDecode.h).
    jpeg::SplitDecode* split;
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

// The windows' reader. Inside the file a window is always full, or holds the rest of the file: a reader that
// gives less before the end broke its word, and the walk, which goes by the size, would take what is missing
// for something else.
qint64 readWindow(void* owner, qint64 at, unsigned char* into, qint64 length) {
    Decoder& d = *static_cast<Decoder*>(owner);
    const qint64 got = readFile(d, at, into, length);
    if (at < d.size && got < std::min(length, d.size - at))
        refuse(d, "the file is shorter than its size");
    return got;
}

// An APP1 segment. The body of the first that starts as an EXIF block is kept for the orientation; the rest
// are skipped as libjpeg skips them.
boolean readApp1(j_decompress_ptr info) {
    Decoder& d = decoderOf(reinterpret_cast<j_common_ptr>(info));
    const int high = jpeg::nextSourceByte(info);
    const int length = std::max(0, (high << 8 | jpeg::nextSourceByte(info)) - 2);
    static const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    int read = 0;
    if (d.exifLength == 0 && !d.headerRead) {
        unsigned char* body = d.exif;
        // The header is compared as it comes: another kind of segment is skipped from where it differs.
        bool exif = length >= 6;
        while (exif && read < 6) {
            body[read] = JOCTET(jpeg::nextSourceByte(info));
            exif = body[read] == kExifHeader[read];
            ++read;
        }
        if (exif) {
            while (read < length)
                body[read++] = JOCTET(jpeg::nextSourceByte(info));
            d.exifLength = std::size_t(length);
        }
    }
    jpeg::skipSource(info, length - read);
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
//  - running out of data. Our source (JpegSource.h) then feeds the decoder a fake end marker, and a file cut
//    inside its image data would come out grey below the cut. Cameras and some tools write files whose image
//    data is whole but which lack the end marker, and those are pictures. So the end of the data is fatal
//    only inside a marker segment (a marker is being read); where a marker was merely due, it is noted, and
//    any warning after it (the decoder wanted bits that are not there, a restart marker is missing) is fatal,
//    as is a progression left unfinished (decodeBody checks that at the end). Arithmetic coding feeds zeros
//    past the end without a word, so there the end is always fatal.
void onMessage(j_common_ptr common, int level) {
    if (level >= 0)
        return;
    // Counted as libjpeg's own handler counts them: a decode in two parts is kept only without any.
    ++common->err->num_warnings;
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

[[noreturn]] void refuseVerdict(Decoder& d, jpeg::ScanVerdict verdict) {
    jpeg::verdictReason(verdict, d.reason, sizeof d.reason);
    leave(d, Outcome::Invalid);
}

[[noreturn]] void refuseWork(Decoder& d) {
    refuseVerdict(d, jpeg::ScanVerdict::OverBudget);
}

[[noreturn]] void refuseScans(Decoder& d) {
    refuseVerdict(d, jpeg::ScanVerdict::TooManyScans);
}

// A scan counted as libjpeg reads its header (ScanWatch, JpegScanWork.h) took the file past its limits.
void onScanRefused(j_decompress_ptr info, jpeg::ScanVerdict verdict) {
    refuseVerdict(decoderOf(reinterpret_cast<j_common_ptr>(info)), verdict);
}

int orientationOf(const Decoder& d) {
    return exifSegmentOrientation(d.exif, d.exifLength);
}

// The scale at which a picture larger than the bound it must fit is decoded (jpegDecodeScale, PictureFit.h):
// the scaled inverse DCT does most of the reducing for free, and the full-size picture never exists; the
// area reduction in decodeBody takes it to the exact size, each scaled pixel weighted by the part of the
// picture it stands for. Leaves the scale set in `info`, and its output size computed.
void chooseScale(jpeg_decompress_struct& info, int width, int height) {
    JpegSampling sampling[MAX_COMPONENTS];
    const int count = std::clamp(info.num_components, 0, MAX_COMPONENTS);
    for (int c = 0; c < count; ++c)
        sampling[c] = {info.comp_info[c].h_samp_factor, info.comp_info[c].v_samp_factor};
    info.scale_num = unsigned(jpegDecodeScale(QSize(int(info.image_width), int(info.image_height)),
                                              QSize(width, height), std::span(sampling, std::size_t(count))));
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
}

// Everything that can fail, and so end in longjmp. No object here has a destructor.
void decodeBody(Decoder& d) {
    j_decompress_ptr info = &d.info;
    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = kJpegMemoryLimit;
    jpeg::watchScans(info, d.scans);
    jpeg::attachSource(info, d.source);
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

    // A picture larger than the bound it must fit is decoded scaled (chooseScale), then reduced to its
    // fitted size, d.width x d.height.
    d.width = int(info->image_width);
    d.height = int(info->image_height);
    bool scaled = false;
    if (d.fit) {
        const QSize target = fittedSize(QSize(d.width, d.height), QSize(d.boundWidth, d.boundHeight));
        if (target.width() != d.width || target.height() != d.height) {
            d.width = target.width();
            d.height = target.height();
            chooseScale(*info, d.width, d.height);
            scaled = true;
        }
    }

    // A file of more than one scan is accounted for before any scan is decoded: the walk over its markers
    // (JpegScanWork.h) prices every scan, its data included, so that a file whose scans would cost too much
    // is refused before the first of them is decoded and before its coefficient memory is touched. libjpeg's
    // own reading of each scan header then counts them again in onProgress, which is what holds should the
    // two ever disagree; the data is counted as the walk priced it.
    const long long fixed = jpeg::fixedWork(*info);
    d.account.normal = fixed + jpeg::normalWork(*info);
    d.account.work = fixed;
    if (d.priceOnly || info->progressive_mode || info->comps_in_scan < info->num_components) {
        const jpeg::ScanVerdict verdict = jpeg::priceScans(d.account, *info, d.walkWindow, d.size);
        if (verdict == jpeg::ScanVerdict::TooManyScans)
            refuseScans(d);
        if (d.priceOnly)
            return;
        if (verdict == jpeg::ScanVerdict::OverBudget)
            refuseWork(d);
        d.account.work = fixed;
    }

    jpeg_start_decompress(info);
    if (info->output_components != 4 ||
        (scaled ? QSize(int(info->output_width), int(info->output_height)) !=
                      AreaReduction::scaledSize(QSize(int(info->image_width), int(info->image_height)),
                                                int(info->scale_num), int(info->scale_denom))
                : int(info->output_width) != d.width || int(info->output_height) != d.height))
        refuse(d, "unexpected output layout");

    const std::size_t stride = std::size_t(d.width) * 4;
    d.pixels = static_cast<unsigned char*>(memory::allocatePictureMemory(stride * std::size_t(d.height)));
    if (!d.pixels)
        leave(d, Outcome::OutOfMemory);

    // Several rows a call: libjpeg then writes most of them straight into the image.
    constexpr JDIMENSION kBatch = 16;
    // Scaled, libjpeg writes a batch of rows at a time into a buffer of its own, and the reduction
    // (AreaReduction, PictureFit.h) takes them from there: the decoded picture is never held whole.
    const std::size_t outputStride = std::size_t(info->output_width) * 4;
    if (scaled) {
        d.rows = static_cast<unsigned char*>(std::malloc(outputStride * kBatch));
        if (!d.rows || !d.reduction->start(QSize(int(info->image_width), int(info->image_height)),
                                           int(info->scale_num), int(info->scale_denom),
                                           QSize(d.width, d.height), d.pixels, qsizetype(stride)))
            leave(d, Outcome::OutOfMemory);
    }
    JSAMPROW rows[kBatch];
    // The scan is accounted for before any of it is decoded, as the first row read would account for it;
    // then a baseline photo with restart markers may be decoded in two parts at once: this decoder stops
    // where the second part's rows begin, and goes on to the end itself should that part be given up.
    info->progress->progress_monitor(reinterpret_cast<j_common_ptr>(info));
    JDIMENSION stop = cmyk ? info->output_height
                           : d.split->start(info, d.account, d.pixels, stride, scaled ? d.reduction : nullptr,
                                            QSize(d.width, d.height));
    while (info->output_scanline < info->output_height) {
        if (info->output_scanline == stop) {
            if (d.split->finish(info, scaled ? d.reduction : nullptr))
                return;
            stop = info->output_height;
        }
        const JDIMENSION first = info->output_scanline;
        const JDIMENSION wanted = std::min(kBatch, stop - first);
        for (JDIMENSION i = 0; i < wanted; ++i)
            rows[i] = scaled ? d.rows + i * outputStride : d.pixels + (first + i) * stride;
        const JDIMENSION got = jpeg_read_scanlines(info, rows, wanted);
        // The source never suspends, so no rows means the decoder gave up.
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
    if (d.ranOut && !jpeg::progressionComplete(d.scans, *info))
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
        // The second part writes into the pixels: it is stopped before they go.
        d.split->abandon();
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

// The decoder's state for the file of `size` bytes read by `read`, with its memory in `room`, out here where
// longjmp does not reach.
struct DecoderRoom {
    std::unique_ptr<unsigned char[]> source{new unsigned char[kSourceWindowBytes]};
    std::unique_ptr<unsigned char[]> walk{new unsigned char[kWalkWindowBytes]};
    std::unique_ptr<unsigned char[]> exif;
    std::exception_ptr readError;
    AreaReduction reduction;
    jpeg::SplitDecode split;
};

void prepare(Decoder& d, DecoderRoom& room, const ReadAt& read, qint64 size) {
    // Through the split's reader, which lets one thread read at a time.
    room.split.attach(read, size);
    d.read = &room.split.reader();
    d.split = &room.split;
    d.size = std::max<qint64>(size, 0);
    d.readError = &room.readError;
    d.source.window = {room.source.get(), kSourceWindowBytes, 0, 0, readWindow, &d};
    d.source.size = d.size;
    d.walkWindow = {room.walk.get(), kWalkWindowBytes, 0, 0, readWindow, &d};
    d.orientation = 1;
    d.reduction = &room.reduction;
    d.scans.account = &d.account;
    d.scans.refuse = onScanRefused;
}

[[noreturn]] void throwFailure(const Decoder& d, const DecoderRoom& room) {
    if (d.outcome == Outcome::ReadFailed)
        std::rethrow_exception(room.readError);
    if (d.outcome == Outcome::OutOfMemory)
        throw std::bad_alloc();
    throw InvalidGraphic(std::string("JPEG image is not valid: ") + d.reason);
}

QImage decodeFile(const ReadAt& read, qint64 size, QSize bound, bool upright) {
    // Zeroed, so that a failure inside jpeg_create_decompress finds no memory manager to tear down.
    Decoder d{};
    DecoderRoom room;
    prepare(d, room, read, size);
    if (upright) {
        room.exif.reset(new unsigned char[kExifBodyBytes]);
        d.exif = room.exif.get();
    }
    d.fit = bound.isValid();
    d.boundWidth = bound.width();
    d.boundHeight = bound.height();
    if (!decode(d))
        throwFailure(d, room);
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

JpegScanPrice priceJpegScans(const QByteArray& file) {
    const ReadAt read = memoryReader(file);
    Decoder d{};
    DecoderRoom room;
    prepare(d, room, read, file.size());
    d.priceOnly = true;
    if (!decode(d))
        throwFailure(d, room);
    return {d.account.work + d.account.dataWork, d.account.normal + d.account.normalData};
}

} // namespace pictile::pictures
