#include "platform/WaveReader.h"

#include <cstdint>
#include <cstring>

namespace pictile::platform {

namespace {

// Offsets and lengths are kept in 64 bits: a 32-bit length field added to an offset never wraps.
using Offset = std::int64_t;

std::uint32_t read16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8;
}

std::uint32_t read32(const char* p) {
    return read16(p) | read16(p + 2) << 16;
}

bool hasTag(const char* p, const char (&tag)[5]) {
    return std::memcmp(p, tag, 4) == 0;
}

constexpr std::uint32_t kFormatPcm = 1;

// The fields of a "fmt " chunk that decide how the samples sound; whatever follows them is ignored.
std::optional<QAudioFormat> readFormat(const char* p, Offset size) {
    if (size < 16)
        return std::nullopt;
    const std::uint32_t tag = read16(p);
    const std::uint32_t channels = read16(p + 2);
    const std::uint32_t rate = read32(p + 4);
    const std::uint32_t blockAlign = read16(p + 12);
    const std::uint32_t bits = read16(p + 14);
    // 384 kHz is past any sound device, and keeps the rate well inside QAudioFormat's int.
    if (tag != kFormatPcm || channels < 1 || channels > 2 || rate == 0 || rate > 384000)
        return std::nullopt;
    if ((bits != 8 && bits != 16) || blockAlign != channels * bits / 8)
        return std::nullopt;
    // The bytes-per-second field (offset 8) is a buffering hint that the other fields already decide; a wrong
    // one does not change how the samples sound, so it is not checked.
    QAudioFormat format;
    format.setSampleRate(int(rate));
    format.setChannelCount(int(channels));
    format.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    return format;
}

} // namespace

std::optional<WaveClip> parseWave(const QByteArray& bytes) {
    const char* const data = bytes.constData();
    const Offset size = bytes.size();
    if (size < 12 || !hasTag(data, "RIFF") || !hasTag(data + 8, "WAVE"))
        return std::nullopt;
    const Offset end = 8 + Offset(read32(data + 4)); // the RIFF body's end; later bytes are not the clip's
    if (end < 12 || end > size)
        return std::nullopt;

    std::optional<QAudioFormat> format;
    const char* samples = nullptr;
    Offset sampleBytes = 0;
    Offset at = 12;
    while (at < end) {
        if (end - at < 8)
            return std::nullopt;
        const char* const header = data + at;
        const Offset length = read32(header + 4);
        const Offset body = at + 8;
        if (length > end - body)
            return std::nullopt;
        if (hasTag(header, "fmt ")) {
            if (format)
                return std::nullopt; // two formats: no telling which one the samples follow
            format = readFormat(data + body, length);
            if (!format)
                return std::nullopt;
        } else if (hasTag(header, "data")) {
            if (samples)
                return std::nullopt;
            samples = data + body;
            sampleBytes = length;
        }
        // The pad byte after an odd length belongs to the chunk; writers that leave it off at the very end
        // of the body only take the loop past `end`, which ends it.
        at = body + length + (length & 1);
    }
    if (!format || !samples)
        return std::nullopt;

    const Offset frame = format->bytesPerFrame();
    WaveClip clip;
    clip.format = *format;
    clip.samples = QByteArray(samples, qsizetype(sampleBytes - sampleBytes % frame));
    return clip;
}

} // namespace pictile::platform
