#include "pictures/JpegSource.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

namespace pictile::pictures::jpeg {

bool fillWindow(ByteWindow& w, qint64 at) {
    const qint64 wanted = at == w.start + w.length ? w.capacity : std::min(w.capacity, kJumpBytes);
    // Read even at the end: a file that has grown since it was opened shows it there.
    w.start = at;
    w.length = std::clamp<qint64>(w.read(w.owner, at, w.bytes, wanted), 0, wanted);
    return w.length > 0;
}

qint64 findFF(ByteWindow& w, qint64 from, qint64 end) {
    while (from < end) {
        if (quint64(from - w.start) >= quint64(w.length) && !fillWindow(w, from))
            return end;
        const qint64 stop = std::min(end, w.start + w.length);
        const unsigned char* base = w.bytes + (from - w.start);
        if (const void* found = std::memchr(base, 0xFF, std::size_t(stop - from)))
            return from + (static_cast<const unsigned char*>(found) - base);
        from = stop;
    }
    return end;
}

bool MarkerWalk::nextInScan(Marker& marker) {
    ByteWindow& w = window_;
    while (at_ + 1 < size_) {
        at_ = findFF(w, at_, size_ - 1);
        if (at_ >= size_ - 1) {
            at_ = size_;
            break;
        }
        const int after = byteAt(w, at_ + 1);
        if (after == 0x00) { // a stuffed 0xFF of the data
            at_ += 2;
            continue;
        }
        if (after == 0xFF) { // a fill byte: the next 0xFF may start the marker
            ++at_;
            continue;
        }
        if (!isRestartMarker(after))
            break;
        marker = {after, at_, -1, true};
        at_ += 2;
        return true;
    }
    inScan_ = false;
    dataEnd_ = std::min(at_, size_);
    return false;
}

bool MarkerWalk::next(Marker& marker) {
    if (inScan_ && nextInScan(marker))
        return true;
    ByteWindow& w = window_;
    for (;;) {
        // Stray bytes up to the next 0xFF are skipped, as libjpeg skips them (with a warning).
        const qint64 stop = std::min(limit_, size_ - 1);
        if (at_ >= stop || (at_ = findFF(w, at_, stop)) >= stop)
            return false;
        int code = -1;
        while (at_ + 1 < size_ && (code = byteAt(w, at_ + 1)) == 0xFF)
            ++at_;
        if (at_ + 1 >= size_ || code < 0)
            return false;
        if (code == 0x00) {
            at_ += 2;
            continue;
        }
        marker = {code, at_, -1, false};
        if (!hasSegment(code)) {
            at_ += 2;
            return true;
        }
        const int high = at_ + 4 <= size_ ? byteAt(w, at_ + 2) : -1;
        const int low = high >= 0 ? byteAt(w, at_ + 3) : -1;
        if (low < 0)
            return false;
        marker.length = high << 8 | low;
        at_ = marker.end();
        if (code == kStartOfScan)
            inScan_ = true;
        return true;
    }
}

namespace {

StreamSource& sourceOf(j_decompress_ptr info) {
    return *reinterpret_cast<StreamSource*>(info->src);
}

// Hands libjpeg the file from `at`, or past its end the fake end marker.
void fillFrom(j_decompress_ptr info, qint64 at) {
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    ByteWindow& w = sourceOf(info).window;
    if (!fillWindow(w, at)) {
        if (w.start == 0)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        info->src->next_input_byte = kEnd;
        info->src->bytes_in_buffer = 2;
        return;
    }
    info->src->next_input_byte = w.bytes;
    info->src->bytes_in_buffer = std::size_t(w.length);
}

void startSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr info) {
    const ByteWindow& w = sourceOf(info).window;
    fillFrom(info, w.start + w.length);
    return TRUE;
}

void endSource(j_decompress_ptr) {}

} // namespace

void attachSource(j_decompress_ptr info, StreamSource& source) {
    static_assert(offsetof(StreamSource, manager) == 0,
                  "libjpeg's pointer to the manager is one to the whole");
    info->src = &source.manager;
    source.manager.init_source = startSource;
    source.manager.fill_input_buffer = fillSource;
    source.manager.skip_input_data = skipSource;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = endSource;
}

void skipSource(j_decompress_ptr info, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr& src = *info->src;
    if (std::size_t(count) <= src.bytes_in_buffer) {
        src.next_input_byte += count;
        src.bytes_in_buffer -= std::size_t(count);
        return;
    }
    StreamSource& source = sourceOf(info);
    const ByteWindow& w = source.window;
    // What libjpeg has not taken yet is part of what is skipped. After the fake end marker the window is
    // past the file already, and stays there.
    const qint64 next = w.start + w.length - qint64(src.bytes_in_buffer) + count;
    src.bytes_in_buffer = 0;
    fillFrom(info, std::min(next, source.size));
}

int nextSourceByte(j_decompress_ptr info) {
    jpeg_source_mgr& src = *info->src;
    if (src.bytes_in_buffer == 0)
        src.fill_input_buffer(info);
    --src.bytes_in_buffer;
    return *src.next_input_byte++;
}

} // namespace pictile::pictures::jpeg
