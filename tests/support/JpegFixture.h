#pragma once
// JPEG files for tests and benchmarks, written with the compression side of the same libjpeg that reads
// them, so that every variant (sampling, colour space, progressive or custom scan scripts, arithmetic
// coding, restart intervals) is at hand without tools. libjpeg's default error handler ends the program on
// an error, which for files built from fixed parameters can only mean a broken test or benchmark.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include <jpeglib.h>

namespace pictile::testing {

// How a file is written. Left as they are, the fields keep libjpeg's defaults for the input.
struct JpegOptions {
    J_COLOR_SPACE space = JCS_UNKNOWN; // of the file; JCS_UNKNOWN: libjpeg's choice for the input
    int quality = 90;
    int lumaH = 0; // sampling factors of the first component, the others then 1 x 1; 0: libjpeg's sampling
    int lumaV = 0;
    bool progressive = false;          // libjpeg's own progression
    std::vector<jpeg_scan_info> scans; // a scan script of our own, when not empty
    bool arithmetic = false;
    int restartRows = 0;             // a restart marker every this many MCU rows
    int restartMcus = 0;             // a restart marker every this many MCUs
    std::optional<bool> adobeMarker; // whether the Adobe marker is written; unset: as libjpeg does
    // Fill out the last partial MCUs with zero samples (black in RGB and grey) instead of libjpeg's repeated
    // last pixel, as other encoders (or a crop that never decoded the picture) leave them: the picture is
    // written to whole MCUs, then the frame header given its own size.
    bool blackPadding = false;
};

// A picture's rows as libjpeg takes them: `components` samples a pixel in the colour space `input`;
// `row(y, samples)` fills row y, top first.
struct JpegRows {
    int width = 0;
    int height = 0;
    int components = 3;
    J_COLOR_SPACE input = JCS_RGB;
    std::function<void(int, unsigned char*)> row;
};

// The file in memory.
QByteArray jpegBytes(const JpegRows& rows, const JpegOptions& options = {});

// The file written to `path` a row at a time, so that a picture of hundreds of megapixels never has to be
// held whole; false when the file cannot be written.
bool writeJpegFile(const QString& path, const JpegRows& rows, const JpegOptions& options = {});

// A picture's file: its grey levels when the file is greyscale, else its red, green and blue.
QByteArray jpegFixture(const QImage& picture, const JpegOptions& options = {});

// A photo's rows, RGB: a sky gradient with clouds above a textured ground whose horizon wanders, and a
// little sensor grain everywhere; value noise of several octaves gives it the detail a photo has at every
// scale, which is what makes the entropy decoder work as it would on a real one.
JpegRows photoRows(int width, int height);

} // namespace pictile::testing
