#pragma once
#include <QtGlobal>

#include <cstddef>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

// The JPEG file as the reader's marker walks and libjpeg's source take it: a piece at a time, through a
// window of bytes. Everything here is plain data with no destructor, for it is used between setjmp and
// longjmp.

namespace pictile::pictures::jpeg {

// After a jump (the walk or libjpeg skipping a segment past what the window holds), the window is filled with
// this much only: what follows a skipped segment is mostly the next segment's header, and when that segment
// is skipped too, a full window would be read for nothing. Reading on in order fills it whole again.
constexpr qint64 kJumpBytes = 4 << 10;

// A piece of the file held in memory: `length` bytes from `start`, in `capacity` bytes of room, read by
// `read` (which is given `owner` back; it may leave by longjmp or by throwing, and returns how many bytes it
// read: fewer than asked for only at the end of the file).
struct ByteWindow {
    using Read = qint64 (*)(void* owner, qint64 at, unsigned char* into, qint64 length);
    unsigned char* bytes;
    qint64 capacity;
    qint64 start;
    qint64 length;
    Read read;
    void* owner;
};

// Makes the window hold the file from `at`: its whole capacity when `at` follows on from what it held, else
// kJumpBytes of it. False when nothing is there (`at` lies past the end of the file).
bool fillWindow(ByteWindow& w, qint64 at);

// The byte at `at`, or -1 past the end of the file.
inline int byteAt(ByteWindow& w, qint64 at) {
    if (quint64(at - w.start) >= quint64(w.length) && !fillWindow(w, at))
        return -1;
    return w.bytes[at - w.start];
}

// Where the next 0xFF lies in [from, end), or end when there is none.
qint64 findFF(ByteWindow& w, qint64 from, qint64 end);

// The markers without a segment after them: the start and the end of the image, the restart markers and TEM
// (0x01). Every other marker has a length, and a segment of that length. Between markers, 0xFF repeated is
// fill bytes (each one may start the marker), 0xFF 0x00 is no marker at all, and any other byte is stray
// data, skipped; inside a scan's entropy-coded data, 0xFF 0x00 is a stuffed 0xFF of the data.
inline bool hasSegment(int marker) {
    return marker != 0x01 && (marker < 0xD0 || marker > 0xD9);
}

inline bool isRestartMarker(int marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

// The start-of-frame markers, whose segment holds the picture's size: every SOFn but DHT (C4), JPG (C8) and
// DAC (CC), which share the range. libjpeg decodes some kinds only and refuses the others itself.
inline bool isFrameMarker(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

constexpr int kStartOfImage = 0xD8;
constexpr int kEndOfImage = 0xD9;
constexpr int kStartOfScan = 0xDA;
constexpr int kRestartInterval = 0xDD;
constexpr int kApp1 = 0xE1;

// A marker as the walk finds it.
struct Marker {
    int code = 0;        // the byte after 0xFF
    qint64 offset = 0;   // where its 0xFF lies: the last one, after any fill bytes
    qint64 length = -1;  // its segment's length as written (it counts its own two bytes); -1 without one
    bool inScan = false; // a restart marker inside a scan's entropy-coded data
    // Where its segment's body starts.
    qint64 body() const { return offset + 4; }
    // Where what follows it starts. A length short of its own two bytes counts as an empty segment, as
    // libjpeg reads it.
    qint64 end() const { return offset + 2 + (length < 0 ? 0 : length < 2 ? 2 : length); }
};

// The one walk over a JPEG file's markers, as libjpeg's marker reader goes: segments are stepped over by
// their lengths, and after a scan's header (SOS) the walk goes through its entropy-coded data, yielding the
// restart markers in it (inScan), up to the first other marker, which ends the data. Reads through a
// window, so that however large a segment, only its header is read. Plain data: usable between setjmp and
// longjmp.
//
//     MarkerWalk walk(window, size);
//     for (Marker m; walk.next(m);)
//         ... m.code, m.offset, m.length, m.inScan; walk.dataEnd() once a scan's data has ended
class MarkerWalk {
public:
    // For a file whose size is not known: the walk ends where the window's reads do.
    static constexpr qint64 kUnknownSize = qint64(1) << 62;

    // Walks the file of `size` bytes from `from` (2: just after the start marker). Between segments, markers
    // are looked for before `limit` only: a marker whose first 0xFF (fill bytes included) lies at or past it
    // ends the walk (the scan data is walked to its end).
    MarkerWalk(ByteWindow& window, qint64 size, qint64 from = 2, qint64 limit = kUnknownSize)
        : window_(window), size_(size), limit_(limit), at_(from) {}

    // The next marker, in `marker`; false once there is none: the file has ended (between segments, or
    // inside the data of a scan), a marker's code or a segment's length lies past the end, or the limit is
    // reached. A segment may run past the end of the file: its marker still comes, and the walk ends
    // after it.
    bool next(Marker& marker);

    // Walks on from `from` as through a scan's entropy-coded data, as if a scan header had just ended there:
    // for a reader that starts inside a scan (one that splits its data at the restart markers).
    void enterScan(qint64 from) {
        at_ = from;
        inScan_ = true;
    }

    // Where the entropy-coded data of the last scan ended: at the marker that ended it (its offset), or at
    // the end of the file. Valid once next() has given the marker after the scan's data, or false.
    qint64 dataEnd() const { return dataEnd_; }

private:
    // Through the entropy-coded data: true at a restart marker in it, false where the data ends.
    bool nextInScan(Marker& marker);

    ByteWindow& window_;
    qint64 size_;
    qint64 limit_;
    qint64 at_;
    qint64 dataEnd_ = 0;
    bool inScan_ = false;
};

// libjpeg's data source on a window of the file of `size` bytes. Past the end of the file it behaves as
// libjpeg's own memory source does: a warning (JWRN_JPEG_EOF, which the reader's message handler judges)
// and a fake end marker. The manager comes first, so that libjpeg's pointer to it leads back to the whole.
struct StreamSource {
    jpeg_source_mgr manager;
    ByteWindow window;
    qint64 size;
};

// Makes `source` libjpeg's source for `info`; the window's room and reader are set by the caller.
void attachSource(j_decompress_ptr info, StreamSource& source);

// Skips `count` bytes of the input, as libjpeg skips a segment it does not read: inside the bytes libjpeg
// holds, by moving past them; beyond them, by reading on from where the skipped bytes end (a jump: the rest
// of the segment is not read, and only kJumpBytes from there).
void skipSource(j_decompress_ptr info, long count);

// The next byte of the input (for a marker processor of our own); the source never suspends.
int nextSourceByte(j_decompress_ptr info);

} // namespace pictile::pictures::jpeg
