#include "JpegFixture.h"

#include <QFile>

#include <algorithm>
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
    jpeg_set_defaults(&info);
    if (options.space != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, options.space);
    if (options.adobeMarker)
        info.write_Adobe_marker = *options.adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.lumaH > 0) {
        info.comp_info[0].h_samp_factor = options.lumaH;
        info.comp_info[0].v_samp_factor = options.lumaV;
        for (int c = 1; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    if (options.progressive)
        jpeg_simple_progression(&info);
    if (!options.scans.empty()) {
        info.scan_info = options.scans.data();
        info.num_scans = int(options.scans.size());
    }
    info.restart_in_rows = options.restartRows;
    if (options.restartMcus > 0)
        info.restart_interval = unsigned(options.restartMcus);
    info.arith_code = options.arithmetic ? TRUE : FALSE;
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
    std::vector<unsigned char> samples(std::size_t(info.image_width) * std::size_t(rows.components));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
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
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                break;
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
    return std::fclose(out) == 0;
}

QByteArray jpegFixture(const QImage& picture, const JpegOptions& options) {
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const bool grey = options.space == JCS_GRAYSCALE;
    JpegRows rows;
    rows.width = pixels.width();
    rows.height = pixels.height();
    rows.components = grey ? 1 : 3;
    rows.input = grey ? JCS_GRAYSCALE : JCS_RGB;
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

} // namespace pictile::testing
