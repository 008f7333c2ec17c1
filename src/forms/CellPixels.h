#pragma once
#include "game/Cell.h"

#include <QRect>

namespace pictile::forms {

// A cell's rectangle as the view's pixels.
inline QRect cellPixels(const game::CellRect& rect) {
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

} // namespace pictile::forms
