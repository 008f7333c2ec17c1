#include "pictures/PictureFit.h"
#include "memory/PictureMemory.h"

#include <algorithm>
#include <new>

namespace pictile::pictures {

QSize fittedSize(QSize picture, QSize bound) {
    if (!bound.isValid() || picture.isEmpty())
        return picture;
    const qint64 boundW = std::max(1, bound.width());
    const qint64 boundH = std::max(1, bound.height());
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    if (w <= boundW && h <= boundH)
        return picture;
    qint64 fitW = boundW;
    qint64 fitH = boundH;
    // Whichever side meets the bound first decides the scale; the other is rounded, which keeps it within
    // the bound because the exact value is.
    if (boundW * h <= boundH * w)
        fitH = (h * boundW + w / 2) / w;
    else
        fitW = (w * boundH + h / 2) / h;
    return QSize(int(std::clamp<qint64>(fitW, 1, boundW)), int(std::clamp<qint64>(fitH, 1, boundH)));
}

namespace {

// Whether, decoded below full size, the encoder's padding of a component's partial last block in one
// direction could show in more than a sixty-fourth of the fitted picture's lines. A side that is no multiple
// of a component's blocks (8 of its samples, 8 x most / factor of the picture's pixels) ends in a block the
// encoder filled out as it liked, and the scaled inverse transform blends that padding into every pixel it
// makes of the block. What the padding is cannot be known without decoding the block at full size. Real
// encoders repeat the edge (cjpeg, ImageMagick) or leave the picture that was cut away (a lossless crop),
// and then the scaled decode is as exact at the edge as inside; a file padded with black darkens the fitted
// lines that the block reaches. Those are the last one to three of a photo (a 4:2:0 block is 16 pixels, a
// fitted line 2 to 9 of them), which is all a picture can lose this way; a picture whose block reaches
// further into its fitted size (a thin strip, a picture fitted to a few lines, a reduction by less than a
// block a line) is decoded at full size, where the padding stays out.
bool paddingShows(qint64 side, qint64 target, std::span<const JpegSampling> components, bool across) {
    qint64 most = 1;
    for (const JpegSampling& c : components)
        most = std::max<qint64>(most, across ? c.h : c.v);
    for (const JpegSampling& c : components) {
        const qint64 factor = std::max(1, across ? c.h : c.v);
        const qint64 samples = (side * factor + most - 1) / most;
        if (samples % 8 == 0)
            continue;
        // The last block starts at sample samples / 8 * 8: picture pixel start x most / factor, whose
        // fitted line is that times target / side.
        const qint64 start = samples / 8 * 8 * most;
        const qint64 firstLine = start * target / (side * factor);
        if (64 * (target - firstLine) > target)
            return true;
    }
    return false;
}

} // namespace

int jpegDecodeScale(QSize picture, QSize fitted, std::span<const JpegSampling> components) {
    const qint64 w = picture.width(), h = picture.height();
    int m = 1;
    while (m < 8 && (w * m < qint64(fitted.width()) * 8 || h * m < qint64(fitted.height()) * 8))
        m *= 2;
    if (m < 8 && (paddingShows(w, fitted.width(), components, true) ||
                  paddingShows(h, fitted.height(), components, false)))
        m = 8;
    return m;
}

QSize AreaReduction::scaledSize(QSize picture, int num, int den) {
    const auto side = [num, den](int length) { return int((qint64(length) * num + den - 1) / den); };
    return QSize(side(picture.width()), side(picture.height()));
}

void AreaReduction::splits(std::vector<Split>& out, int side, int num, int den, int to) {
    const qint64 extent = qint64(side) * num;
    const int count = int((extent + den - 1) / den);
    out.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const qint64 begin = qint64(i) * den * to;
        const qint64 end = std::min(qint64(i + 1) * den, extent) * to;
        const int first = int(begin / extent);
        const qint64 inFirst = std::min(end, qint64(first + 1) * extent) - begin;
        out[std::size_t(i)] = {first, quint32(inFirst), quint32(end - begin - inFirst)};
    }
}

bool AreaReduction::start(QSize picture, int scaleNum, int scaleDen, QSize target, uchar* pixels,
                          qsizetype stride) noexcept {
    source_ = scaledSize(picture, scaleNum, scaleDen);
    target_ = target;
    extentWidth_ = qint64(picture.width()) * scaleNum;
    extentHeight_ = qint64(picture.height()) * scaleNum;
    scaleDen_ = scaleDen;
    pixels_ = pixels;
    stride_ = stride;
    sourceRow_ = 0;
    open_ = 0;
    try {
        splits(columns_, picture.width(), scaleNum, scaleDen, target.width());
        // Every target column has a source column starting in it, since none is longer than a target's.
        starts_.assign(std::size_t(target.width()) + 1, source_.width());
        for (int x = source_.width() - 1; x >= 0; --x)
            starts_[std::size_t(columns_[std::size_t(x)].first)] = x;
        for (int j = target.width() - 1; j >= 0; --j)
            starts_[std::size_t(j)] = std::min(starts_[std::size_t(j)], starts_[std::size_t(j) + 1]);
        splits(rows_, picture.height(), scaleNum, scaleDen, target.height());
        line_.assign(std::size_t(target.width()) * 3, 0);
        sums_.assign(std::size_t(target.width()) * 6, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void AreaReduction::addRow(const quint32* row) noexcept {
    if (sourceRow_ >= source_.height())
        return;
    // Across, a target pixel's weights add up to the picture's width times the scale's numerator: at most
    // 255 x 32767 x 8 a channel, within 32 bits. Down they add up to the height times it as well, which
    // needs 64 bits (below 2^44).
    // The source columns starting in target column j all lie wholly inside it, whole scaled pixels of one
    // weight, but the last, which may reach into j + 1 (or be the picture's last, partial one): plain sums
    // of the others, in registers, then one multiplication. A sum into line_ a pixel instead waits on the
    // previous pixel's store to the same place, which costs twice the time on a full-size row.
    const quint32 whole = quint32(scaleDen_) * quint32(target_.width());
    quint32 carryR = 0, carryG = 0, carryB = 0; // the part of the previous column's last pixel reaching in
    for (int j = 0; j < target_.width(); ++j) {
        const int from = starts_[std::size_t(j)], last = starts_[std::size_t(j) + 1] - 1;
        quint32 r = 0, g = 0, b = 0;
        for (int x = from; x < last; ++x) {
            const quint32 p = row[x];
            r += p >> 16 & 0xFF;
            g += p >> 8 & 0xFF;
            b += p & 0xFF;
        }
        r = r * whole + carryR;
        g = g * whole + carryG;
        b = b * whole + carryB;
        carryR = carryG = carryB = 0;
        if (last >= from) {
            const quint32 p = row[last];
            const Split s = columns_[std::size_t(last)];
            r += (p >> 16 & 0xFF) * s.inFirst;
            g += (p >> 8 & 0xFF) * s.inFirst;
            b += (p & 0xFF) * s.inFirst;
            carryR = (p >> 16 & 0xFF) * s.inNext;
            carryG = (p >> 8 & 0xFF) * s.inNext;
            carryB = (p & 0xFF) * s.inNext;
        }
        std::uint32_t* into = &line_[std::size_t(j) * 3];
        into[0] = r;
        into[1] = g;
        into[2] = b;
    }
    // Each source row starts in the open target row: the rows before it were complete and written out.
    const Split s = rows_[std::size_t(sourceRow_)];
    std::uint64_t* first = &sums_[std::size_t(s.first - open_) * std::size_t(target_.width()) * 3];
    for (std::size_t i = 0; i < line_.size(); ++i)
        first[i] += std::uint64_t(line_[i]) * s.inFirst;
    if (s.inNext != 0) {
        // The row reaches into the next target row: the first is complete.
        std::uint64_t* next = first + line_.size();
        for (std::size_t i = 0; i < line_.size(); ++i)
            next[i] += std::uint64_t(line_[i]) * s.inNext;
    }
    ++sourceRow_;
    // A target row is complete once the source has covered its lower edge.
    const qint64 covered = std::min(qint64(sourceRow_) * scaleDen_, extentHeight_) * target_.height();
    while (open_ < target_.height() && covered >= qint64(open_ + 1) * extentHeight_) {
        emitRow(open_, sums_.data());
        std::copy(sums_.begin() + qsizetype(line_.size()), sums_.end(), sums_.begin());
        std::fill(sums_.begin() + qsizetype(line_.size()), sums_.end(), 0);
        ++open_;
    }
}

void AreaReduction::emitRow(int y, const std::uint64_t* sums) noexcept {
    // Each target pixel covers extentWidth_ x extentHeight_ units of the product axis.
    // A multiplication by the reciprocal instead of three 64-bit divisions a pixel, which cost about a tenth
    // of a fitted JPEG's whole load. The sums stay below 2^44, exact in a double; only a mean lying exactly
    // half-way between two values may round the other way. Converted as signed: the processor turns a signed
    // 64-bit integer into a double in one instruction, an unsigned one in a branch and several.
    const double perArea = 1.0 / (double(extentWidth_) * double(extentHeight_));
    const auto mean = [perArea](std::uint64_t sum) {
        return std::int32_t(double(std::int64_t(sum)) * perArea + 0.5);
    };
    auto* out = reinterpret_cast<quint32*>(pixels_ + qsizetype(y) * stride_);
    for (int x = 0; x < target_.width(); ++x, sums += 3) {
        const quint32 r = quint32(mean(sums[0]));
        const quint32 g = quint32(mean(sums[1]));
        const quint32 b = quint32(mean(sums[2]));
        out[x] = 0xFF000000u | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
    }
}

QImage reducePicture(const QImage& picture, QSize target) {
    if (picture.size() == target)
        return picture;
    QImage reduced = memory::newPicture(target.width(), target.height());
    AreaReduction reduction;
    if (!reduction.start(picture.size(), target, reduced.bits(), reduced.bytesPerLine()))
        throw std::bad_alloc();
    for (int y = 0; y < picture.height(); ++y)
        reduction.addRow(reinterpret_cast<const quint32*>(picture.constScanLine(y)));
    return reduced;
}

} // namespace pictile::pictures
