/*
 * Builds JPEG files with libjpeg's compressor, either in memory through jpegBytes or streamed to a
 * file through writeJpegFile. Both set up a compress object with libjpeg's standard error handler
 * and hand it to compress, which applies the options and pulls the picture one row at a time from
 * the JpegRows callback. jpegFixture turns a QImage into such rows, and photoRows makes synthetic
 * photo rows from value noise. With blackPadding, the picture is compressed at a size rounded up
 * to whole MCUs with zero samples, then the frame header in memory is given the real size, so that
 * case always goes through memory.
 */
#include "JpegFixture.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pictile::testing {

namespace {

// Compresses `rows` into the destination `info` already has.
void compress(jpeg_compress_struct& info, const JpegRows& rows, const JpegOptions& options) {
    info.image_width = JDIMENSION(rows.width);
    info.image_height = JDIMENSION(rows.height);
    info.input_components = rows.components;
    info.in_color_space = rows.input;
    // jpeg_set_defaults reads in_color_space and resets every other parameter, so each option is
    // applied after it.
    jpeg_set_defaults(&info);
    if (options.space != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, options.space);
    if (options.adobeMarker)
        info.write_Adobe_marker = *options.adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&info, options.quality, TRUE);
    // jpeg_set_colorspace resets the components' sampling factors, so these are set after it.
    if (options.lumaH > 0) {
        info.comp_info[0].h_samp_factor = options.lumaH;
        info.comp_info[0].v_samp_factor = options.lumaV;
        for (int c = 1; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    // jpeg_simple_progression builds its script from the final colour space and component count.
    if (options.progressive)
        jpeg_simple_progression(&info);
    // libjpeg keeps this pointer until compression ends; `options` outlives compress, so the
    // vector stays valid.
    if (!options.scans.empty()) {
        info.scan_info = options.scans.data();
        info.num_scans = int(options.scans.size());
    }
    info.restart_in_rows = options.restartRows;
    if (options.restartMcus > 0)
        info.restart_interval = unsigned(options.restartMcus);
    info.arith_code = options.arithmetic ? TRUE : FALSE;
    // An MCU spans the largest sampling factors times DCTSIZE: with 2 x 2 luma, a 100-pixel width
    // becomes (100 + 15) / 16 * 16 = 112.
    if (options.blackPadding) {
        int mcuWidth = 1, mcuHeight = 1;
        for (int c = 0; c < info.num_components; ++c) {
            mcuWidth = std::max(mcuWidth, info.comp_info[c].h_samp_factor);
            mcuHeight = std::max(mcuHeight, info.comp_info[c].v_samp_factor);
        }
        mcuWidth *= DCTSIZE;
        mcuHeight *= DCTSIZE;
        info.image_width = JDIMENSION((rows.width + mcuWidth - 1) / mcuWidth * mcuWidth);
        info.image_height = JDIMENSION((rows.height + mcuHeight - 1) / mcuHeight * mcuHeight);
    }
    jpeg_start_compress(&info, TRUE);
    // Sized to the padded width and zero-filled once; the row callbacks here write only
    // `rows.width` pixels, so the padding columns stay zero on every row.
    std::vector<unsigned char> samples(std::size_t(info.image_width) * std::size_t(rows.components));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        // Rows at or past `rows.height` exist only with padding, and they are written black.
        if (y < rows.height)
            rows.row(y, samples.data());
        else
            std::memset(samples.data(), 0, samples.size());
        JSAMPROW line[1] = {samples.data()};
        jpeg_write_scanlines(&info, line, 1);
    }
    jpeg_finish_compress(&info);
}

} // namespace

QByteArray jpegBytes(const JpegRows& rows, const JpegOptions& options) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest mallocs the buffer and sets `size` when compression finishes; the bytes are
    // copied, then the buffer is freed.
    jpeg_mem_dest(&info, &buffer, &size);
    compress(info, rows, options);
    jpeg_destroy_compress(&info);
    QByteArray file(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    if (options.blackPadding) {
        // The frame header (SOFn: length (2), precision (1), height (2), width (2)), found by walking the
        // segments before it.
        qsizetype at = 2;
        while (at + 9 < file.size()) {
            const uchar marker = uchar(file[at + 1]);
            // C4, C8 and CC lie in the SOF range but mark other segments, so the walk passes over
            // them.
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                break;
            // A segment's length counts its own two bytes but not the marker, so the next marker
            // is 2 + length further on.
            at += 2 + (uchar(file[at + 2]) << 8 | uchar(file[at + 3]));
        }
        Q_ASSERT(at + 9 < file.size());
        file[at + 5] = char(rows.height >> 8);
        file[at + 6] = char(rows.height & 0xFF);
        file[at + 7] = char(rows.width >> 8);
        file[at + 8] = char(rows.width & 0xFF);
    }
    return file;
}

bool writeJpegFile(const QString& path, const JpegRows& rows, const JpegOptions& options) {
    if (options.blackPadding) {
        // The frame header is mended after the fact, in memory.
        const QByteArray bytes = jpegBytes(rows, options);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    }
    // Without padding, rows go straight to the file and only one row of samples is held at a time.
    FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    compress(info, rows, options);
    jpeg_destroy_compress(&info);
    // fclose flushes what is still buffered, so a failed final write shows here.
    return std::fclose(out) == 0;
}

QByteArray jpegFixture(const QImage& picture, const JpegOptions& options) {
    // RGB32 makes each scan line an array of QRgb that the callback can index by x.
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const bool grey = options.space == JCS_GRAYSCALE;
    JpegRows rows;
    rows.width = pixels.width();
    rows.height = pixels.height();
    rows.components = grey ? 1 : 3;
    rows.input = grey ? JCS_GRAYSCALE : JCS_RGB;
    // `pixels` is captured by reference; the lambda is only called inside jpegBytes below, while
    // `pixels` is still alive.
    rows.row = [&pixels, grey](int y, unsigned char* samples) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (grey) {
                samples[x] = uchar(qGray(line[x]));
            } else {
                samples[3 * x] = uchar(qRed(line[x]));
                samples[3 * x + 1] = uchar(qGreen(line[x]));
                samples[3 * x + 2] = uchar(qBlue(line[x]));
            }
        }
    };
    return jpegBytes(rows, options);
}

namespace {

// Value noise: a hashed lattice, smoothly interpolated. Several octaves of it give the kind of detail a
// photo has at every scale, which is what makes the entropy decoder work as it would on a real one.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // The coordinates and seed are mixed by multiplication, then the high bits are folded down so
    // that neighbouring cells differ.
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

double lattice(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Dividing by 2^32 maps the hash into [0, 1).
    return hash(x, y, seed) / 4294967296.0;
}

double valueNoise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    // Going through int64 lets negative floors wrap into uint32 instead of converting a negative
    // double to unsigned directly.
    const auto ix = std::uint32_t(std::int64_t(fx)), iy = std::uint32_t(std::int64_t(fy));
    double tx = x - fx, ty = y - fy;
    // Smoothstep, 3t² − 2t³, has zero slope at the lattice points, so the cells meet without
    // creases.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    // Blends the top and bottom edges by tx, then blends between the two by ty.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double fractal(double x, double y, std::uint32_t seed) {
    // The base period is 400 pixels, and each octave has half the weight at 2.7 times the
    // frequency. The weights sum to 0.984375, so the result stays in [0, 1).
    double sum = 0, amplitude = 0.5, scale = 1.0 / 400;
    for (int octave = 0; octave < 6; ++octave) {
        sum += amplitude * valueNoise(x * scale, y * scale, seed + octave);
        amplitude *= 0.5;
        scale *= 2.7;
    }
    return sum;
}

unsigned char clampByte(double v) {
    return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
}

} // namespace

JpegRows photoRows(int width, int height) {
    const auto photoRow = [kWidth = width, kHeight = height](int y, unsigned char* row) {
        for (int x = 0; x < kWidth; ++x) {
            // It depends on x only: (fractal − 0.5) * 2 lies in [−1, 0.97), which puts the horizon
            // between about 0.33 and 0.57 of the height.
            const double horizon = kHeight * (0.45 + 0.12 * (fractal(x, 0, 99) - 0.5) * 2);
            // Per-pixel noise of ±12 levels, added to all three channels alike.
            const double grain = (lattice(std::uint32_t(x), std::uint32_t(y), 7) - 0.5) * 24;
            double r, g, b;
            if (y < horizon) {
                const double t = y / horizon;
                // Clouds appear only where the noise exceeds 0.45. Scaling y by 2.5 makes them
                // flatter than they are wide.
                const double cloud = std::max(0.0, fractal(x, y * 2.5, 1) - 0.45) * 2.2;
                r = 70 + 90 * t + 180 * cloud;
                g = 120 + 80 * t + 170 * cloud;
                b = 200 + 40 * t + 120 * cloud;
            } else {
                const double texture = fractal(x, y, 2);
                const double fine = fractal(x * 4, y * 4, 3);
                // Runs from 0 at the horizon to nearly 1 at the bottom row.
                const double depth = (y - horizon) / (kHeight - horizon);
                r = 60 + 120 * texture + 50 * fine + 30 * depth;
                g = 80 + 110 * texture + 40 * fine - 10 * depth;
                b = 30 + 60 * texture + 30 * fine;
            }
            unsigned char* p = &row[std::size_t(x) * 3];
            p[0] = clampByte(r + grain);
            p[1] = clampByte(g + grain);
            p[2] = clampByte(b + grain);
        }
    };
    return {width, height, 3, JCS_RGB, photoRow};
}

} // namespace pictile::testing
