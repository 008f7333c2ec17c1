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

// Markers that stand alone, without a segment after them: the stuffed 0x00 and TEM (0x01), the restart
// markers and the start of the image.
inline bool isStandaloneMarker(int marker) {
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// The start-of-frame markers, whose segment holds the picture's size: every SOFn but DHT (C4), JPG (C8) and
// DAC (CC), which share the range. libjpeg decodes some kinds only and refuses the others itself.
inline bool isFrameMarker(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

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
