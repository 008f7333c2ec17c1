#include "pictures/JpegSplitDecode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include <jerror.h>

// The second part's decoder leaves libjpeg's callbacks by longjmp, as the reader's does: everything between
// setjmp (runPart) and the callbacks is plain data, and the C++ objects it uses (the reader's function, the
// lock) live in the SplitDecode that started it.

namespace pictile::pictures::jpeg {

namespace {

static_assert(std::is_trivially_destructible_v<SplitPart>, "longjmp skips destructors");

std::atomic<bool> splitAllowed{true};
std::atomic<qint64> splitFrom{kSplitFromPixels};
std::atomic<long long> splitStarted{0};
std::atomic<long long> splitKept{0};

// What each of the part's windows holds at a time, as the reader's own.
constexpr qint64 kSourceWindowBytes = 256 << 10;
constexpr qint64 kWalkWindowBytes = 64 << 10;
constexpr JDIMENSION kBatch = 16;

[[noreturn]] void fail(SplitPart& p) {
    std::longjmp(p.escape, 1);
}

SplitPart& partOf(j_common_ptr common) {
    return *static_cast<SplitPart*>(common->client_data);
}

// Whatever libjpeg says, an error or a warning, the part is given up: the reader's decoder decodes its rows
// again and says what it has to say.
[[noreturn]] void partError(j_common_ptr common) {
    fail(partOf(common));
}

void partMessage(j_common_ptr common, int level) {
    if (level < 0)
        fail(partOf(common));
}

void silent(j_common_ptr) {}

// The file through the reader's function, one call at a time with the reader's own decoder. A read that
// throws gives the part up; its exception is dropped, for the reader's decoder meets the same bytes itself.
qint64 readFile(SplitPart& p, qint64 at, unsigned char* into, qint64 length) {
    qint64 got = 0;
    bool failed = false;
    try {
        const std::lock_guard<std::mutex> lock(*p.reading);
        got = (*p.read)(at, reinterpret_cast<char*>(into), length);
    } catch (...) {
        failed = true;
    }
    if (failed)
        fail(p);
    got = std::clamp<qint64>(got, 0, length);
    // Inside the file a read is whole, or the file is not what the reader's decoder reads.
    if (got < std::min(length, p.fileSize - at))
        fail(p);
    return got;
}

qint64 readWalk(void* owner, qint64 at, unsigned char* into, qint64 length) {
    return readFile(*static_cast<SplitPart*>(owner), at, into, length);
}

// The part's stream: the file's headers, the frame's height set to the part's, then the file from resumeAt.
qint64 readPartStream(void* owner, qint64 at, unsigned char* into, qint64 length) {
    SplitPart& p = *static_cast<SplitPart*>(owner);
    const qint64 size = p.source.size;
    qint64 got = 0;
    while (got < length && at + got < size) {
        const qint64 v = at + got;
        const bool header = v < p.headerBytes;
        const qint64 n = std::min(length - got, (header ? p.headerBytes : size) - v);
        const qint64 fileAt = header ? v : p.resumeAt + (v - p.headerBytes);
        got += readFile(p, fileAt, into + got, n);
    }
    for (int i = 0; i < 2; ++i) {
        const qint64 byte = p.heightAt + i;
        if (byte >= at && byte < at + got)
            into[byte - at] = p.height[i];
    }
    return got;
}

// The file's markers up to the scan's data, as libjpeg read them without a word (a stray byte between
// segments would have drawn a warning, and the part would not start): the frame header must be a baseline or
// extended sequential one of the picture's sides, and the scan's header must end where libjpeg's did.
void findFrame(SplitPart& p, MarkerWalk& walk) {
    if (byteAt(p.walk, 0) != 0xFF || byteAt(p.walk, 1) != kStartOfImage)
        fail(p);
    bool frame = false;
    for (Marker m; walk.next(m);) {
        if (!hasSegment(m.code) || m.length < 2)
            fail(p);
        if (isFrameMarker(m.code)) {
            if (frame || (m.code != 0xC0 && m.code != 0xC1) || m.length < 8)
                fail(p);
            frame = true;
            p.heightAt = m.body() + 1;
            const auto field = [&p](qint64 at) {
                const int high = byteAt(p.walk, at), low = byteAt(p.walk, at + 1);
                return high < 0 || low < 0 ? -1 : high << 8 | low;
            };
            if (field(p.heightAt) != int(p.whole->image_height) ||
                field(p.heightAt + 2) != int(p.whole->image_width))
                fail(p);
        }
        if (m.code == kStartOfScan) {
            if (!frame || m.end() != p.headerBytes)
                fail(p);
            return;
        }
    }
    fail(p);
}

// The chosen marker in the scan's data, the count-th restart marker, where the walk goes on after the scan's
// header: every one before it in its place in the sequence RST0, RST1, ... RST7, RST0, and no other marker
// on the way.
void findResume(SplitPart& p, MarkerWalk& walk) {
    unsigned count = 0;
    Marker m;
    while (count < p.marker) {
        if (!walk.next(m) || !m.inScan || m.code != int(0xD0 + (count & 7)))
            fail(p);
        ++count;
    }
    p.resumeAt = m.end();
}

// The part's decode; everything that can fail ends in longjmp. No object here has a destructor.
void decodePart(SplitPart& p) {
    // One walk over the file's markers: its headers up to the scan's data (the limit), then the restart
    // markers in that data.
    MarkerWalk walk(p.walk, p.fileSize, 2, p.headerBytes);
    findFrame(p, walk);
    findResume(p, walk);
    p.source.size = p.headerBytes + (p.fileSize - p.resumeAt);
    j_decompress_ptr info = &p.info;
    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = kJpegMemoryLimit;
    attachSource(info, p.source);
    jpeg_read_header(info, TRUE);
    const jpeg_decompress_struct& w = *p.whole;
    const JDIMENSION height = w.image_height - p.mcuRow * JDIMENSION(w.max_v_samp_factor) * DCTSIZE;
    if (info->image_width != w.image_width || info->image_height != height ||
        info->num_components != w.num_components || info->comps_in_scan != w.comps_in_scan ||
        info->jpeg_color_space != w.jpeg_color_space || info->restart_interval != w.restart_interval ||
        info->progressive_mode || info->arith_code || info->data_precision != 8)
        fail(p);
    for (int c = 0; c < w.num_components; ++c) {
        const jpeg_component_info& a = info->comp_info[c];
        const jpeg_component_info& b = w.comp_info[c];
        if (a.component_id != b.component_id || a.h_samp_factor != b.h_samp_factor ||
            a.v_samp_factor != b.v_samp_factor || a.quant_tbl_no != b.quant_tbl_no)
            fail(p);
    }
    info->out_color_space = w.out_color_space;
    info->scale_num = w.scale_num;
    info->scale_denom = w.scale_denom;
    info->dct_method = w.dct_method;
    info->do_fancy_upsampling = w.do_fancy_upsampling;
    info->do_block_smoothing = w.do_block_smoothing;
    jpeg_start_decompress(info);
    if (info->output_width != w.output_width || info->output_height + p.firstRow != w.output_height ||
        info->output_components != 4)
        fail(p);

    const std::size_t rowBytes = std::size_t(info->output_width) * 4;
    JSAMPROW rows[kBatch];
    while (info->output_scanline < info->output_height) {
        if (p.stop->load(std::memory_order_relaxed))
            fail(p);
        const JDIMENSION first = info->output_scanline;
        // The rows above the first kept are decoded for the upsampling's sake only.
        const bool kept = first >= p.outputRow;
        const JDIMENSION wanted = std::min(kBatch, (kept ? info->output_height : p.outputRow) - first);
        const bool direct = kept && !p.reduction;
        for (JDIMENSION i = 0; i < wanted; ++i)
            rows[i] =
                direct ? p.pixels + std::size_t(p.firstRow + first + i) * p.stride : p.rows + i * rowBytes;
        const JDIMENSION got = jpeg_read_scanlines(info, rows, wanted);
        if (got == 0)
            fail(p);
        if (kept && p.reduction)
            for (JDIMENSION i = 0; i < got; ++i)
                p.reduction->addRow(reinterpret_cast<const quint32*>(rows[i]));
    }
    // On to the end marker, as the reader's decoder would have read on.
    jpeg_finish_decompress(info);
}

// The only function of the part that calls setjmp; it holds no locals at all.
void runPart(SplitPart& p) {
    p.info.err = jpeg_std_error(&p.errors);
    p.errors.error_exit = partError;
    p.errors.emit_message = partMessage;
    p.errors.output_message = silent;
    p.info.client_data = &p;
    if (setjmp(p.escape) != 0) {
        jpeg_destroy_decompress(&p.info);
        p.decoded = false;
        return;
    }
    decodePart(p);
    jpeg_destroy_decompress(&p.info);
    p.decoded = true;
}

// Where the reader's decoder is in the file: just after the scan's header, before libjpeg has read any of
// its data.
qint64 sourcePosition(j_decompress_ptr info) {
    const auto& source = *reinterpret_cast<const StreamSource*>(info->src);
    return source.window.start + source.window.length - qint64(info->src->bytes_in_buffer);
}

// What the second part costs beside the decode on one thread: a second decoder's start and headers, and the
// row of MCUs above its first row kept, decoded twice.
long long extraWork(const jpeg_decompress_struct& info) {
    long long blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += (long long)(info.comp_info[c].width_in_blocks) * info.comp_info[c].v_samp_factor;
    const long long rows = (long long)(info.max_v_samp_factor) * DCTSIZE;
    return kFileCost + kHuffman.scan + kHuffman.mcuRow +
           blocks * (kBlockCost + kHuffman.block[int(ScanKind::Sequential)]) + rows * kRowCost +
           rows * info.image_width * info.num_components * kSampleCost;
}

} // namespace

void setSplitDecoding(bool allowed, qint64 fromPixels) {
    splitAllowed.store(allowed);
    splitFrom.store(fromPixels);
}

SplitCounts splitCounts() {
    return {splitStarted.load(), splitKept.load()};
}

void SplitDecode::attach(const ReadAt& read, qint64 size) {
    read_ = &read;
    size_ = std::max<qint64>(size, 0);
    lockedRead_ = [this](qint64 at, char* into, qint64 length) {
        const std::lock_guard<std::mutex> lock(reading_);
        return (*read_)(at, into, length);
    };
}

JDIMENSION SplitDecode::start(j_decompress_ptr whole, ScanAccount& account, unsigned char* pixels,
                              std::size_t stride, AreaReduction* reduction, QSize target) noexcept {
    const jpeg_decompress_struct& w = *whole;
    const JDIMENSION all = w.output_height;
    if (!splitAllowed.load() || !read_ || std::thread::hardware_concurrency() < 2)
        return all;
    if (w.progressive_mode || w.arith_code || w.comps_in_scan != w.num_components || w.comps_in_scan < 1 ||
        w.out_color_space != JCS_EXT_BGRX || w.restart_interval == 0 || w.err->num_warnings != 0 ||
        qint64(w.image_width) * w.image_height < splitFrom.load())
        return all;

    // The restart markers that fall where a row of MCUs starts, at a count that is a multiple of eight;
    // the one that parts the rows most evenly. The reader's decoder decodes the iMCU rows [0, start + 2)
    // (the one below its last for the upsampling), the part [start, all).
    const long long perRow =
        (long long)(w.MCUs_per_row) * (w.comps_in_scan == 1 ? w.cur_comp_info[0]->v_samp_factor : 1);
    const long long mcus = (long long)(w.MCUs_per_row) * w.MCU_rows_in_scan;
    const long long interval = w.restart_interval;
    const long long iMcuRows = w.total_iMCU_rows;
    long long best = 0, bestLonger = iMcuRows;
    for (long long k = 8; k * interval < mcus; k += 8) {
        if (k * interval % perRow != 0)
            continue;
        const long long row = k * interval / perRow;
        if (row < 1 || row + 2 >= iMcuRows)
            continue;
        const long long longer = std::max(row + 2, iMcuRows - row);
        if (longer < bestLonger) {
            best = k;
            bestLonger = longer;
        }
    }
    // Not worth a thread where one part would still hold most of the picture.
    if (best == 0 || bestLonger * 4 > iMcuRows * 3)
        return all;
    const auto mcuRow = unsigned(best * interval / perRow);
    const JDIMENSION rowsPerMcuRow = JDIMENSION(w.max_v_samp_factor) * JDIMENSION(w.min_DCT_scaled_size);
    const JDIMENSION firstRow = mcuRow * rowsPerMcuRow;
    JDIMENSION keepFrom = firstRow + rowsPerMcuRow;
    JDIMENSION stopAt = keepFrom;
    int targetRow = 0;
    if (reduction) {
        // The part makes the target rows from the first whose source rows all lie in its rows kept; the
        // reader's decoder the rows above, up to the last source row they need.
        int low = 0, high = target.height();
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (JDIMENSION(reduction->sourceRowsOf(mid).first) >= keepFrom)
                high = mid;
            else
                low = mid + 1;
        }
        targetRow = low;
        if (targetRow < 1 || targetRow >= target.height())
            return all;
        keepFrom = JDIMENSION(reduction->sourceRowsOf(targetRow).first);
        stopAt = JDIMENSION(reduction->sourceRowsOf(targetRow - 1).second);
    }
    if (stopAt >= all || keepFrom >= all)
        return all;

    // The second part's work counts against the file's bound as the first's did: where the two together
    // would pass it, the picture is decoded on one thread, as it is within the bound.
    ScanAccount withPart = account;
    withPart.work += extraWork(w);
    if (overBudget(withPart))
        return all;

    try {
        part_.reset(new SplitPart{});
        sourceWindow_.reset(new unsigned char[kSourceWindowBytes]);
        walkWindow_.reset(new unsigned char[kWalkWindowBytes]);
        rows_.reset(new unsigned char[std::size_t(w.output_width) * 4 * kBatch]);
        if (reduction) {
            reduction_ = std::make_unique<AreaReduction>();
            if (!reduction_->start(QSize(int(w.image_width), int(w.image_height)), int(w.scale_num),
                                   int(w.scale_denom), target, pixels, qsizetype(stride)))
                return all;
            reduction_->startAtRow(targetRow);
        }
    } catch (...) {
        return all;
    }
    SplitPart& p = *part_;
    p.read = read_;
    p.reading = &reading_;
    p.fileSize = size_;
    p.headerBytes = sourcePosition(whole);
    const JDIMENSION height = w.image_height - mcuRow * JDIMENSION(w.max_v_samp_factor) * DCTSIZE;
    p.height[0] = static_cast<unsigned char>(height >> 8);
    p.height[1] = static_cast<unsigned char>(height & 0xFF);
    p.source.window = {sourceWindow_.get(), kSourceWindowBytes, 0, 0, readPartStream, &p};
    p.walk = {walkWindow_.get(), kWalkWindowBytes, 0, 0, readWalk, &p};
    p.mcuRow = mcuRow;
    p.marker = unsigned(best);
    p.firstRow = firstRow;
    p.outputRow = keepFrom - firstRow;
    p.whole = whole;
    p.pixels = pixels;
    p.stride = stride;
    p.reduction = reduction_.get();
    p.rows = rows_.get();
    p.stop = &stop_;
    stop_.store(false);
    targetRows_ = target.height();
    if (reduction)
        reduction->endAtRow(targetRow);
    try {
        worker_ = std::thread([&p] { runPart(p); });
    } catch (...) {
        if (reduction)
            reduction->endAtRow(targetRows_);
        return all;
    }
    account = withPart;
    ++splitStarted;
    return stopAt;
}

bool SplitDecode::finish(j_decompress_ptr whole, AreaReduction* reduction) noexcept {
    join();
    if (part_ && part_->decoded && whole->err->num_warnings == 0) {
        ++splitKept;
        return true;
    }
    if (reduction)
        reduction->endAtRow(targetRows_);
    return false;
}

void SplitDecode::abandon() noexcept {
    stop_.store(true);
    join();
}

void SplitDecode::join() noexcept {
    if (worker_.joinable())
        worker_.join();
}

} // namespace pictile::pictures::jpeg
