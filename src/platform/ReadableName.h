#pragma once
#include <QString>

namespace pictile::platform {

// The most characters of a name that a message shows: a long line's worth, so that the paths people keep
// their pictures at are shown whole as before. A box lays its text out whole, and a name of megabytes (an
// address a browser offers, a picture inlined into it) kept the box from coming up for tens of seconds, and
// ran far past its edge even where it came.
inline constexpr qsizetype kReadableNameMost = 160;

// A name as a message shows it: as it is up to kReadableNameMost characters; longer, its beginning and its
// end with an ellipsis between them, kReadableNameMost characters in all, as a file manager shortens a name
// too long for its column. No character is cut in two (a surrogate pair stays whole or goes whole).
inline QString readableName(const QString& name) {
    if (name.size() <= kReadableNameMost)
        return name;
    const QChar ellipsis(0x2026);
    qsizetype head = (kReadableNameMost - 1) / 2;
    qsizetype tail = kReadableNameMost - 1 - head;
    if (name[head - 1].isHighSurrogate())
        --head;
    if (name[name.size() - tail].isLowSurrogate())
        --tail;
    return name.left(head) + ellipsis + name.right(tail);
}

} // namespace pictile::platform
