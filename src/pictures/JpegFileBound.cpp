#include "pictures/JpegReader.h"
#include "pictures/JpegSource.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <string>

// The file bound: how large a JPEG's file may be, from its frame header, found by the one marker walk.

namespace pictile::pictures {

namespace {

// The file bound's window reads through the caller's reader as it is: what it throws goes on to the caller.
qint64 readForBound(void* owner, qint64 at, unsigned char* into, qint64 length) {
    return (*static_cast<const ReadAt*>(owner))(at, reinterpret_cast<char*>(into), length);
}

} // namespace

qint64 jpegFileBound(const ReadAt& read) {
    // The file a few KiB at a time, as the marker walk comes to them.
    std::array<unsigned char, 4096> buffer{};
    jpeg::ByteWindow window = {buffer.data(), qint64(buffer.size()),     0, 0,
                               readForBound,  const_cast<ReadAt*>(&read)};
    const auto file = [&window](qint64 at) { return jpeg::byteAt(window, at); };
    if (file(0) != 0xFF || file(1) != 0xD8) {
        // Refused by the reader itself, on the two bytes it would have looked at: the same error as ever.
        char first[2] = {};
        const qint64 got = std::clamp<qint64>(read(0, first, 2), 0, 2);
        readJpeg(QByteArray::fromRawData(first, qsizetype(got)));
        throw InvalidGraphic("JPEG image is not valid");
    }
    // Without a frame there are no pixels to need room for.
    constexpr qint64 kNoFrame = kPictureFileAllowance;
    jpeg::MarkerWalk walk(window, jpeg::MarkerWalk::kUnknownSize, 2, kPictureFileAllowance);
    for (jpeg::Marker m; walk.next(m);) {
        // A second start, the end, or a scan before any frame: libjpeg refuses all three.
        if (m.code == jpeg::kStartOfImage || m.code == jpeg::kEndOfImage || m.code == jpeg::kStartOfScan)
            return kNoFrame;
        if (!jpeg::isFrameMarker(m.code))
            continue;
        // Length (2), precision (1), height (2), width (2), components (1).
        std::array<int, 8> field{};
        for (int i = 0; i < 8; ++i)
            if ((field[std::size_t(i)] = file(m.offset + 2 + i)) < 0)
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
    return kNoFrame;
}

} // namespace pictile::pictures
