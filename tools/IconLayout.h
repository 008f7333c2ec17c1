#pragma once
// The icon's picture in one place, in the units of its 32 x 32 rendition: make-icon draws it pixel by
// pixel in 16 colours for the program's icon, icon-png draws the larger renditions from the same layout.
//
// A small landscape (sky, sun, a snow-capped mountain, hills, water) on a board of 3 x 3 tiles, with the
// sun's tile lifted out of its place, framed in white as a picked piece is.

namespace icon_layout {

constexpr int kSize = 32;
constexpr int kTile = 8;         // a tile's inside; tiles are framed by 1-unit lines
constexpr int kCell = kTile + 1; // a tile with its frame line
constexpr int kBoardY = 4;       // the board's top line; it fills columns 0..27 and rows 4..31
constexpr int kLiftX = 22;       // the lifted tile's top-left corner, frame included
constexpr int kLiftY = 0;
constexpr int kLiftedCol = 2; // the lifted tile's own place on the board
constexpr int kLiftedRow = 0;

// The landscape, in the units of its 24 x 24 scene (pixel centres at n + 0.5).
constexpr double kSunX = 19.0, kSunY = 5.0;
constexpr double kSunCore = 1.42, kSunDisc = 3.47, kSunRim = 4.13; // radii
constexpr double kPeakX = 9.5, kPeakY = 6.0;                       // the mountain's top; its sides fall 1:1
constexpr double kSnowLine = 9.0;
constexpr double kHills = 16.0; // the hills' top, bumping down by one unit every other run of columns
constexpr double kWater = 20.0;

} // namespace icon_layout
