#pragma once
#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace pictile::pictures {

// The size a picture is shown at when it must fit within `bound`: the picture's own size when it fits
// already (a picture is never enlarged), otherwise the largest size within the bound that keeps its
// proportions, each side rounded to the nearest pixel and at least 1 (a panorama on a small screen may
// lose its proportions rather than vanish). An invalid bound (QSize()) means no bound; a bound side below 1
// counts as 1.
QSize fittedSize(QSize picture, QSize bound);

// Area averaging: each pixel of the reduced picture is the mean of the source area it covers, parts of
// source pixels weighted by the part they cover. Rows arrive one at a time, top to bottom, so a reader can
// reduce while it decodes and never hold its whole picture; a reduced row is written out as soon as the
// source has covered it. Sums in exact integers, each mean rounded to nearest.
class AreaReduction {
public:
    // Takes the reduction from source to target (neither side of target larger than source's, none below 1),
    // writing into target rows of `stride` bytes at `pixels` (Format_RGB32). False when its working memory
    // cannot be had; it throws nothing, so a decoder can call it between setjmp and longjmp.
    bool start(QSize source, QSize target, uchar* pixels, qsizetype stride) noexcept;
    // The next source row, Format_RGB32 pixels (the alpha byte is ignored).
    void addRow(const quint32* row) noexcept;

private:
    struct Split {
        int first;      // the target column (or row) the source pixel starts in
        quint32 weight; // the part of it in `first`; the rest, up to the other side's length, in first + 1
    };
    static void splits(std::vector<Split>& out, int from, int to);
    void emitRow(int y, const std::uint64_t* sums) noexcept;

    QSize source_, target_;
    uchar* pixels_ = nullptr;
    qsizetype stride_ = 0;
    std::vector<Split> columns_, rows_;
    std::vector<std::uint32_t> line_; // the current source row reduced across, 3 channels a pixel
    std::vector<std::uint64_t> sums_; // two target rows being gathered, 3 channels a pixel each
    int sourceRow_ = 0;
    int open_ = 0; // the target row in the first half of sums_
};

// A copy of a whole picture reduced to `target` by area averaging (Format_RGB32 in and out); the picture
// itself when it already has that size. Throws std::bad_alloc.
QImage reducePicture(const QImage& picture, QSize target);

} // namespace pictile::pictures
