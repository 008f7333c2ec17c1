#pragma once
// Our RIFF "WAVE" reader for the game's sound clips. It goes by the RIFF and chunk lengths, never by the size
// of the buffer: a clip may be stored with bytes after its RIFF body (the click is), and those are no part
// of it.

#include <QAudioFormat>
#include <QByteArray>

#include <optional>

namespace pictile::platform {

// A clip ready for an audio sink: its format and its sample frames, whole frames only.
struct WaveClip {
    QAudioFormat format;
    QByteArray samples;
};

// Reads uncompressed PCM (8-bit unsigned or 16-bit signed, mono or stereo, up to 384 kHz). "fmt " may be 16
// bytes or longer; "fact" and unknown chunks are skipped; an odd-length chunk is followed by its pad byte;
// the chunks may come in any order. Anything malformed or of another kind gives nullopt: a wrong header, a
// RIFF body that runs past the buffer or a chunk that runs past the RIFF body, a missing or second "fmt " or
// "data" chunk, a non-PCM format, zero channels or rate, a block alignment that does not match the channels
// and sample size. A data chunk that ends inside a frame loses that partial frame.
std::optional<WaveClip> parseWave(const QByteArray& bytes);

} // namespace pictile::platform
