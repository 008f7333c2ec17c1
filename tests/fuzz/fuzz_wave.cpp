// libFuzzer target for the sound clips' RIFF reader. Seed it with the two clips:
//   fuzz_wave -max_len=4096 corpus/ resources/click.wav resources/cheer.wav
// A crash, a sanitizer report, or a clip whose samples do not fit its own format is a finding.

#include "platform/WaveReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto clip = pictile::platform::parseWave(bytes);
    if (!clip)
        return 0;
    const int frame = clip->format.bytesPerFrame();
    if (frame <= 0 || clip->samples.size() % frame != 0 || clip->samples.size() > bytes.size())
        std::abort();
    return 0;
}
