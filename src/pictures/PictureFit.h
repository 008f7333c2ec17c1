#pragma once
#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace pictile::pictures {

// The size a picture is shown at when it must fit within `bound`: the picture's own size when it fits
// already (a picture is never enlarged), otherwise the largest size within the bound that keeps its
// proportions, each side rounded to the nearest pixel and at least 1 (a panorama on a small screen may
// lose its proportions rather than vanish). An invalid bound (QSize()) means no bound; a bound side below 1
// counts as 1.
QSize fittedSize(QSize picture, QSize bound);

// One component's sampling factors in a JPEG frame, across and down (1 to 4 each).
struct JpegSampling {
    int h = 1;
    int v = 1;
};

// The scale M/8 at which a JPEG of `picture` size, its components sampled as `components` say, is decoded
// to be reduced to `fitted` (smaller than the picture on some side): M is the smallest of 1, 2, 4 and 8 at
// which the picture's extent, side x M / 8, covers the fitted size both ways, so that a decoded pixel is
// never larger than a fitted one. libjpeg has fast inverse transforms for those four only: 3/8 costs about
// what 4/8 does, 5/8 to 7/8 about what 8/8 does, and the larger scale comes closer to an exact area
// average, for the scaled transforms are sharper filters than an average and ring on fine detail (text,
// stripes). 8 as well when the encoder's padding of a partial last block could show (see the .cpp).
int jpegDecodeScale(QSize picture, QSize fitted, std::span<const JpegSampling> components);

// Area averaging: each pixel of the reduced picture is the mean of the picture's area it covers, parts of
// source pixels weighted by the part they cover. Rows arrive one at a time, top to bottom, so a reader can
// reduce while it decodes and never hold its whole picture; a reduced row is written out as soon as the
// source has covered it. Sums in exact integers, each mean rounded to nearest.
//
// The rows may come at a scale of the picture, as a JPEG decoder gives them at num/den (libjpeg's M/8):
// ceil(side x num / den) pixels a side, each standing for den/num of the picture's pixels, except the last
// in each direction, which stands only for what is left of the picture (the rest of it was the encoder's
// padding of its last block). Each is weighted by the share of the picture it really covers.
class AreaReduction {
public:
    // Takes the reduction of a `picture`-sized picture, whose rows come at the scale scaleNum/scaleDen, to
    // `target`, writing into target rows of `stride` bytes at `pixels` (Format_RGB32). Neither side of target
    // may be longer than the picture's side at that scale (target x scaleDen <= picture x scaleNum), none
    // below 1; sides of at most kMaxSide and scales up to 8/8 or 1/1. False when its working memory cannot
    // be had; it throws nothing, so a decoder can call it between setjmp and longjmp.
    bool start(QSize picture, int scaleNum, int scaleDen, QSize target, uchar* pixels,
               qsizetype stride) noexcept;
    // The same for rows at the picture's own size.
    bool start(QSize source, QSize target, uchar* pixels, qsizetype stride) noexcept {
        return start(source, 1, 1, target, pixels, stride);
    }
    // The size of the rows a picture of `picture` size gives at the scale num/den (libjpeg's output size).
    static QSize scaledSize(QSize picture, int num, int den);
    // The next source row, Format_RGB32 pixels (the alpha byte is ignored).
    void addRow(const quint32* row) noexcept;
    // Whether reductions started from now on leave out the instructions that the processor may lack (AVX2)
    // and take the baseline path, which gives the same pixels: for tests of that path on any processor.
    static void useBaselineOnly(bool baseline) noexcept;

    // One picture may be reduced in two bands at once, on two threads, each by a reduction of its own
    // started alike: the sums are exact, so each target row comes out the same whichever band makes it.
    // The source rows that target row `row` is made of, [first, second).
    std::pair<int, int> sourceRowsOf(int row) const noexcept;
    // Writes the target rows from `row` on only, and takes its source rows from sourceRowsOf(row).first on:
    // the next addRow is that row. Before the first addRow.
    void startAtRow(int row) noexcept;
    // Writes no target row from `row` on; the target's height writes them all again, as after start.
    void endAtRow(int row) noexcept { endRow_ = row; }

private:
    // On a common axis `side x num x target` units long, source pixel i covers [i x den, (i + 1) x den)
    // times `target`, cut at the picture's end, and target pixel j covers [j, j + 1) times side x num; all
    // of it divided by the greatest common divisor of den x target and side x num, which keeps the weights
    // small. A source pixel is never longer than a target pixel, so it meets at most two.
    struct Split {
        int first;       // the target column (or row) the source pixel starts in
        quint32 inFirst; // the part of it in `first`
        quint32 inNext;  // the part of it in first + 1 (0 when it ends in `first`)
    };
    // Fills `out` and returns the length of a target pixel in the units of the splits.
    static qint64 splits(std::vector<Split>& out, int side, int num, int den, int to);
    void emitRow(int y, const std::uint32_t* sums) noexcept;
    // Lays out acrossFrom_ and the weights for the pass across, in integers (acrossWeights_) or in doubles
    // (acrossDoubles_); returns its taps.
    int planAcross(bool integers);

    QSize source_, target_;
    qint64 extentHeight_ = 1; // the picture's height times scaleNum
    int scaleDen_ = 1;
    qint64 columnUnits_ = 1, rowUnits_ = 1; // a target pixel's width and height in the units of the splits
    quint32 wholeColumn_ = 1;               // a whole source column's width in them
    uchar* pixels_ = nullptr;
    qsizetype stride_ = 0;
    std::vector<Split> columns_, rows_;
    std::vector<double> columnWeights_; // per source column, its inFirst and inNext
    std::vector<int> starts_; // per target column, the first source column starting in it; then the width
    // Two target rows being gathered at the source's width, four channels a pixel as the rows hold them
    // (the fourth unused): the open one and the next. A row still fresh is written, not added to, by the
    // first source row that reaches it.
    std::vector<std::uint32_t> sums_;
    std::uint32_t* gathering_[2] = {nullptr, nullptr};
    bool fresh_[2] = {true, true};
    int sourceRow_ = 0;
    int open_ = 0;      // the target row in gathering_[0]
    bool avx2_ = false; // the processor has AVX2
    // The pass across with AVX2, by target column: the first source column that meets it (acrossFrom_, as
    // its offset in bytes in a row of sums, padded to an even count) and the weights of the acrossTaps_
    // columns from there, 0 past the column's last. In 32-bit integers where no sum can pass 2^31
    // (acrossIntegers_): for each pair of target columns a tap's eight lanes, four channels each; else in
    // doubles, one weight a tap. acrossTaps_ 0: not taken (the baseline path).
    int acrossTaps_ = 0;
    bool acrossIntegers_ = false;
    std::vector<int> acrossFrom_;
    std::vector<std::uint32_t> acrossWeights_;
    std::vector<double> acrossDoubles_;
    int firstRow_ = 0, endRow_ = 0; // the target rows written
};

// A copy of a whole picture reduced to `target` by area averaging (Format_RGB32 in and out); the picture
// itself when it already has that size. Throws std::bad_alloc.
QImage reducePicture(const QImage& picture, QSize target);

} // namespace pictile::pictures
