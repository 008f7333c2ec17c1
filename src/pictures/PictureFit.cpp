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

// On a common axis `from * to` units long, source pixel i covers [i * to, (i + 1) * to) and target pixel j
// covers [j * from, (j + 1) * from). With to <= from a source pixel meets at most two target pixels.
void AreaReduction::splits(std::vector<Split>& out, int from, int to) {
    out.resize(std::size_t(from));
    for (int i = 0; i < from; ++i) {
        const qint64 begin = qint64(i) * to;
        const int first = int(begin / from);
        const qint64 boundary = qint64(first + 1) * from;
        const qint64 inFirst = std::min<qint64>(to, boundary - begin);
        out[std::size_t(i)] = {first, quint32(inFirst)};
    }
}

bool AreaReduction::start(QSize source, QSize target, uchar* pixels, qsizetype stride) noexcept {
    source_ = source;
    target_ = target;
    pixels_ = pixels;
    stride_ = stride;
    sourceRow_ = 0;
    open_ = 0;
    try {
        splits(columns_, source.width(), target.width());
        splits(rows_, source.height(), target.height());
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
    const int tw = target_.width();
    const quint32 across = quint32(tw); // a source pixel's length on the common axis across
    std::fill(line_.begin(), line_.end(), 0u);
    // Across, a target pixel's weights add up to the source width: at most 255 x 32767 a channel, within
    // 32 bits. Down they add up to the source height as well, which needs 64 bits.
    for (int x = 0; x < source_.width(); ++x) {
        const quint32 p = row[x];
        const quint32 r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        const Split s = columns_[std::size_t(x)];
        std::uint32_t* into = &line_[std::size_t(s.first) * 3];
        into[0] += r * s.weight;
        into[1] += g * s.weight;
        into[2] += b * s.weight;
        if (s.weight < across) {
            const quint32 rest = across - s.weight;
            into[3] += r * rest;
            into[4] += g * rest;
            into[5] += b * rest;
        }
    }
    const Split s = rows_[std::size_t(sourceRow_)];
    const quint32 down = quint32(target_.height());
    std::uint64_t* first = &sums_[std::size_t(s.first - open_) * std::size_t(tw) * 3];
    for (std::size_t i = 0; i < line_.size(); ++i)
        first[i] += std::uint64_t(line_[i]) * s.weight;
    if (s.weight < down) {
        // The row reaches into the next target row: the first is complete.
        std::uint64_t* next = first + line_.size();
        for (std::size_t i = 0; i < line_.size(); ++i)
            next[i] += std::uint64_t(line_[i]) * (down - s.weight);
    }
    ++sourceRow_;
    // A target row is complete once the source has covered its lower edge.
    const qint64 covered = qint64(sourceRow_) * target_.height();
    while (open_ < target_.height() && covered >= qint64(open_ + 1) * source_.height()) {
        emitRow(open_, sums_.data());
        std::copy(sums_.begin() + qsizetype(line_.size()), sums_.end(), sums_.begin());
        std::fill(sums_.begin() + qsizetype(line_.size()), sums_.end(), 0);
        ++open_;
    }
}

void AreaReduction::emitRow(int y, const std::uint64_t* sums) noexcept {
    // Each target pixel covers source width x source height units of the product axis.
    // A multiplication by the reciprocal instead of three 64-bit divisions a pixel, which cost about a tenth
    // of a fitted JPEG's whole load. The sums stay below 2^37, exact in a double; only a mean lying exactly
    // half-way between two values may round the other way.
    const double perArea = 1.0 / (double(source_.width()) * double(source_.height()));
    auto* out = reinterpret_cast<quint32*>(pixels_ + qsizetype(y) * stride_);
    for (int x = 0; x < target_.width(); ++x, sums += 3) {
        const quint32 r = quint32(double(sums[0]) * perArea + 0.5);
        const quint32 g = quint32(double(sums[1]) * perArea + 0.5);
        const quint32 b = quint32(double(sums[2]) * perArea + 0.5);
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
