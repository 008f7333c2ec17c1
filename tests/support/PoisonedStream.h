#pragma once
// A file's bytes handed to a marker walk through its reader's callback, for the tests of the JPEG walks.
#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <initializer_list>

// A file's bytes from `at` into `into`, and after what it was asked for a few bytes of 0xFF in the room
// behind, so that a walk that reads one byte past what its window holds meets a marker that is not there.
struct Stream {
    QByteArray bytes;
    qint64 poison = 0; // bytes of 0xFF behind the window's room
};

inline qint64 readStream(void* owner, qint64 at, unsigned char* into, qint64 length) {
    const Stream& s = *static_cast<const Stream*>(owner);
    const qint64 got = std::clamp<qint64>(s.bytes.size() - at, 0, length);
    if (got > 0)
        std::memcpy(into, s.bytes.constData() + at, std::size_t(got));
    std::memset(into + got, 0xFF, std::size_t(length - got + s.poison));
    return got;
}

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}
