// Packs the game's two sound clips in the exact form the game ships them (resources/click.wav and
// resources/cheer.wav). The click is computed here, so this program alone reproduces it byte for byte; the
// cheer's samples are spoken by espeak-ng in make-clips.sh, and this program only wraps them, so the same
// samples always give the same file.
//
//   make-clips click OUT.wav
//   make-clips cheer SAMPLES.u8 OUT.wav    SAMPLES.u8: the cheer's 22052 raw unsigned 8-bit samples, 22050 Hz

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kSilence = 0x80; // unsigned 8-bit PCM centres on 128

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

void putTag(Bytes& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

// A mono 8-bit PCM format chunk; the 18-byte form carries an extra-size field of 0.
void putFormat(Bytes& out, std::uint32_t rate, bool withExtraSize) {
    putTag(out, "fmt ");
    put32(out, withExtraSize ? 18 : 16);
    put16(out, 1); // PCM
    put16(out, 1); // channels
    put32(out, rate);
    put32(out, rate); // bytes per second: one byte per sample
    put16(out, 1);    // block align
    put16(out, 8);    // bits per sample
    if (withExtraSize)
        put16(out, 0);
}

void putData(Bytes& out, const Bytes& samples) {
    putTag(out, "data");
    put32(out, static_cast<std::uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    if (samples.size() % 2 != 0)
        out.push_back(0); // RIFF pad byte
}

// Wraps the chunks in the RIFF "WAVE" header; trailing bytes go after the RIFF body, outside every chunk.
Bytes riff(const Bytes& chunks, const Bytes& trailing) {
    Bytes out;
    putTag(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(4 + chunks.size()));
    putTag(out, "WAVE");
    out.insert(out.end(), chunks.begin(), chunks.end());
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

// The click: a 1378 Hz tone (an 8-sample period at 11025 Hz) that starts at full scale and fades linearly
// to silence over its 2170 samples. Integer arithmetic only, so every compiler and C library gives the same
// bytes.
Bytes clickSamples() {
    constexpr std::int64_t kCount = 2170;
    constexpr std::int64_t kLast = kCount - 1;
    constexpr std::int64_t kOne = 65536;
    // cos(2 pi n / 8) in 1/65536ths; 46341 is sqrt(2)/2 rounded.
    constexpr std::int64_t kCosine[8] = {kOne, 46341, 0, -46341, -kOne, -46341, 0, 46341};
    Bytes samples;
    samples.reserve(kCount);
    for (std::int64_t n = 0; n < kCount; ++n) {
        const std::int64_t envelope = kLast - n; // in 1/kLast: kLast at the onset, 0 at the last sample
        const std::int64_t c = kCosine[n % 8];
        const std::int64_t denominator = kLast * kOne;
        // Full scale is 127 above the centre and 128 below it: 255 and 0.
        const std::int64_t offset = c >= 0 ? (127 * envelope * c + denominator / 2) / denominator
                                           : -((128 * envelope * -c + denominator / 2) / denominator);
        samples.push_back(static_cast<unsigned char>(128 + offset));
    }
    return samples;
}

Bytes click() {
    Bytes chunks;
    putFormat(chunks, 11025, false);
    putData(chunks, clickSamples());
    return riff(chunks, Bytes(4, kSilence));
}

constexpr std::size_t kCheerSamples = 22052;

Bytes cheer(const Bytes& samples) {
    Bytes chunks;
    putFormat(chunks, 22050, true);
    putTag(chunks, "fact");
    put32(chunks, 4);
    put32(chunks, static_cast<std::uint32_t>(samples.size()));
    putData(chunks, samples);
    return riff(chunks, {});
}

bool readFile(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

int usage() {
    std::fprintf(stderr, "usage: make-clips click OUT.wav\n"
                         "       make-clips cheer SAMPLES.u8 OUT.wav\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    Bytes file;
    std::string outPath;
    if (args.size() == 2 && args[0] == "click") {
        file = click();
        outPath = args[1];
    } else if (args.size() == 3 && args[0] == "cheer") {
        Bytes samples;
        if (!readFile(args[1], samples)) {
            std::fprintf(stderr, "make-clips: cannot read %s\n", args[1].c_str());
            return 1;
        }
        if (samples.size() != kCheerSamples) {
            std::fprintf(stderr, "make-clips: %s holds %zu samples, the cheer needs exactly %zu\n",
                         args[1].c_str(), samples.size(), kCheerSamples);
            return 1;
        }
        file = cheer(samples);
        outPath = args[2];
    } else {
        return usage();
    }
    if (!writeFile(outPath, file)) {
        std::fprintf(stderr, "make-clips: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}
