#pragma once
// Writing the benchmarks' pictures with libjpeg's compressor, row by row, so that a picture of hundreds of
// megapixels never has to be held whole.

#include <QFile>
#include <QString>

#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>

// Writes a width x height RGB picture to `path`: libjpeg's defaults, then `setup` (quality, sampling, scans),
// then each row from `row(y, pixels)`, which fills width x 3 bytes. libjpeg's default error handler ends the
// program on an error, which for a benchmark's own pictures can only mean a broken benchmark.
inline bool writeRgbJpeg(const QString& path, int width, int height,
                         const std::function<void(jpeg_compress_struct&)>& setup,
                         const std::function<void(int, unsigned char*)>& row) {
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    setup(info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> pixels(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        row(y, pixels.data());
        JSAMPROW rows[1] = {pixels.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}
