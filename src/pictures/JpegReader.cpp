#include "pictures/JpegReader.h"
#include "memory/PictureMemory.h"
#include "pictures/BmpReader.h"
#include "platform/Errors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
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

enum class Outcome { Decoded, Invalid, OutOfMemory };

struct Decoder {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf escape;
    const unsigned char* data;
    unsigned long size;
    Outcome outcome;
    char reason[JMSG_LENGTH_MAX];
    unsigned char* pixels; // ours until it is handed to the image
    int width;
    int height;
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

[[noreturn]] void onError(j_common_ptr common) {
    Decoder& d = decoderOf(common);
    // The memory manager's way of saying that the file needs more than max_memory_to_use.
    if (common->err->msg_code == JERR_NO_BACKING_STORE)
        std::snprintf(d.reason, sizeof d.reason, "needs more than %ld MiB of decoder memory",
                      kJpegMemoryLimit >> 20);
    else
        common->err->format_message(common, d.reason);
    leave(d, Outcome::Invalid);
}

// Warnings are libjpeg's way of saying it made the best of damaged data. Most damage still leaves a picture,
// but running out of data does not: the memory source then feeds the decoder a fake end marker and the rest
// of the picture comes out grey, which nobody would call the file's picture.
void onMessage(j_common_ptr common, int level) {
    if (level < 0 && common->err->msg_code == JWRN_JPEG_EOF)
        onError(common);
}

// Nothing goes to stderr: a refused picture is reported by the program, not by the library.
void silent(j_common_ptr) {}

// Called between scans and rows of multi-scan files; each scan may rework the whole picture, so a file made
// of thousands of tiny scans costs time out of all proportion to its size.
void onProgress(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > kMaxJpegScans) {
        Decoder& d = decoderOf(common);
        std::snprintf(d.reason, sizeof d.reason, "more than %d scans", kMaxJpegScans);
        leave(d, Outcome::Invalid);
    }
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

// Everything that can fail, and so end in longjmp. No object here has a destructor.
void decodeBody(Decoder& d) {
    j_decompress_ptr info = &d.info;
    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = kJpegMemoryLimit;
    d.progress.progress_monitor = onProgress;
    info->progress = &d.progress;
    jpeg_mem_src(info, d.data, d.size);
    jpeg_read_header(info, TRUE);

    // The system libjpeg reads 8-bit samples only; say so plainly should a future one accept more.
    if (info->data_precision != 8)
        refuse(d, "only 8-bit samples are read");
    if (info->image_width > JDIMENSION(kMaxSide) || info->image_height > JDIMENSION(kMaxSide) ||
        qint64(info->image_width) * info->image_height > kMaxPixels) {
        std::snprintf(d.reason, sizeof d.reason, "larger than %d pixels on a side or %lld megapixels",
                      kMaxSide, static_cast<long long>(kMaxPixels >> 20));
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

    jpeg_start_decompress(info);
    if (info->output_components != 4 || info->output_width != info->image_width ||
        info->output_height != info->image_height)
        refuse(d, "unexpected output layout");

    d.width = int(info->output_width);
    d.height = int(info->output_height);
    const std::size_t stride = std::size_t(d.width) * 4;
    d.pixels = static_cast<unsigned char*>(memory::allocatePictureMemory(stride * std::size_t(d.height)));
    if (!d.pixels)
        leave(d, Outcome::OutOfMemory);

    // Several rows a call: libjpeg then writes most of them straight into the image.
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    while (info->output_scanline < info->output_height) {
        const JDIMENSION first = info->output_scanline;
        const JDIMENSION wanted = std::min(kBatch, info->output_height - first);
        for (JDIMENSION i = 0; i < wanted; ++i)
            rows[i] = d.pixels + (first + i) * stride;
        const JDIMENSION got = jpeg_read_scanlines(info, rows, wanted);
        // The memory source never suspends, so no rows means the decoder gave up.
        if (got == 0)
            refuse(d, "decoding stopped before the last row");
        if (cmyk)
            cmykToBgrx(rows[0], std::size_t(got) * std::size_t(d.width), info->saw_Adobe_marker);
    }
    // Reads on to the end marker, so a file cut short after its last row is caught as well.
    jpeg_finish_decompress(info);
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
        return false;
    }
    decodeBody(d);
    jpeg_destroy_decompress(&d.info);
    d.outcome = Outcome::Decoded;
    return true;
}

} // namespace

QImage readJpeg(const QByteArray& file) {
    // Zeroed, so that a failure inside jpeg_create_decompress finds no memory manager to tear down.
    Decoder d{};
    d.data = reinterpret_cast<const unsigned char*>(file.constData());
    d.size = static_cast<unsigned long>(file.size());
    if (!decode(d)) {
        if (d.outcome == Outcome::OutOfMemory)
            throw std::bad_alloc();
        throw InvalidGraphic(std::string("JPEG image is not valid: ") + d.reason);
    }
    QImage image = memory::adoptPictureMemory(d.pixels, d.width, d.height);
    return image;
}

} // namespace pictile::pictures
