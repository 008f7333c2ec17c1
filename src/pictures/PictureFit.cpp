#include "pictures/PictureFit.h"
#include "memory/PictureMemory.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// AVX2 where the processor has it, chosen once a reduction starts: eight channels a multiplication down,
// four doubles a register across. The program itself is built for the baseline x86-64.
#define PICTILE_REDUCTION_AVX2 1
#include <immintrin.h>
#endif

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

qint64 AreaReduction::splits(std::vector<Split>& out, int side, int num, int den, int to) {
    const qint64 extent = qint64(side) * num;
    const qint64 unit = std::gcd(qint64(den) * to, extent);
    const int count = int((extent + den - 1) / den);
    out.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const qint64 begin = qint64(i) * den * to / unit;
        const qint64 end = std::min(qint64(i + 1) * den, extent) * to / unit;
        const int first = int(begin * unit / extent);
        const qint64 inFirst = std::min(end, (qint64(first) + 1) * extent / unit) - begin;
        out[std::size_t(i)] = {first, quint32(inFirst), quint32(end - begin - inFirst)};
    }
    return extent / unit;
}

namespace {
std::atomic<bool> baselineOnly{false};
} // namespace

void AreaReduction::useBaselineOnly(bool baseline) noexcept {
    baselineOnly.store(baseline, std::memory_order_relaxed);
}

int AreaReduction::planAcross(bool integers) {
    // Each target column's first source column and the weights of those from it on, from the splits.
    const int width = target_.width(), pairs = (width + 1) / 2;
    std::vector<int>& from = acrossFrom_;
    from.assign(std::size_t(pairs) * 2, -1);
    std::vector<int> last(std::size_t(pairs) * 2, 0);
    const auto meet = [&](int j, int x) {
        if (from[std::size_t(j)] < 0)
            from[std::size_t(j)] = x;
        last[std::size_t(j)] = x;
    };
    for (int x = 0; x < source_.width(); ++x) {
        const Split c = columns_[std::size_t(x)];
        meet(c.first, x);
        if (c.inNext != 0)
            meet(c.first + 1, x);
    }
    int taps = 1;
    for (int j = 0; j < width; ++j)
        taps = std::max(taps, last[std::size_t(j)] - from[std::size_t(j)] + 1);
    if (width % 2 != 0) // the pair's second half of an odd width: no weight, written nowhere
        from[std::size_t(width)] = from[std::size_t(width) - 1];
    if (integers) {
        acrossWeights_.assign(std::size_t(pairs) * std::size_t(taps) * 8, 0);
        acrossDoubles_.clear();
    } else {
        acrossDoubles_.assign(std::size_t(width) * std::size_t(taps), 0.0);
        acrossWeights_.clear();
    }
    for (int x = 0; x < source_.width(); ++x) {
        const Split c = columns_[std::size_t(x)];
        for (int part = 0; part < 2; ++part) {
            const int j = c.first + part;
            const quint32 weight = part == 0 ? c.inFirst : c.inNext;
            if (weight == 0)
                continue;
            const std::size_t tap = std::size_t(x - from[std::size_t(j)]);
            if (integers)
                std::fill_n(acrossWeights_.data() + (std::size_t(j / 2) * std::size_t(taps) + tap) * 8 +
                                std::size_t(j % 2) * 4,
                            4, weight);
            else
                acrossDoubles_[std::size_t(j) * std::size_t(taps) + tap] = double(weight);
        }
    }
    for (int& column : from) // as the bytes' offset in a row of sums
        column *= 16;
    return taps;
}

bool AreaReduction::start(QSize picture, int scaleNum, int scaleDen, QSize target, uchar* pixels,
                          qsizetype stride) noexcept {
    source_ = scaledSize(picture, scaleNum, scaleDen);
    target_ = target;
    extentHeight_ = qint64(picture.height()) * scaleNum;
    scaleDen_ = scaleDen;
    pixels_ = pixels;
    stride_ = stride;
    sourceRow_ = 0;
    open_ = 0;
    firstRow_ = 0;
    endRow_ = target.height();
    try {
        columnUnits_ = splits(columns_, picture.width(), scaleNum, scaleDen, target.width());
        wholeColumn_ =
            quint32(qint64(scaleDen) * target.width() /
                    std::gcd(qint64(scaleDen) * target.width(), qint64(picture.width()) * scaleNum));
        // Every target column has a source column starting in it, since none is longer than a target's.
        starts_.assign(std::size_t(target.width()) + 1, source_.width());
        for (int x = source_.width() - 1; x >= 0; --x)
            starts_[std::size_t(columns_[std::size_t(x)].first)] = x;
        for (int j = target.width() - 1; j >= 0; --j)
            starts_[std::size_t(j)] = std::min(starts_[std::size_t(j)], starts_[std::size_t(j) + 1]);
        columnWeights_.resize(std::size_t(source_.width()) * 2);
        for (int x = 0; x < source_.width(); ++x) {
            const Split c = columns_[std::size_t(x)];
            columnWeights_[std::size_t(x) * 2] = double(c.inFirst);
            columnWeights_[std::size_t(x) * 2 + 1] = double(c.inNext);
        }
        rowUnits_ = splits(rows_, picture.height(), scaleNum, scaleDen, target.height());
        acrossTaps_ = 0;
#if defined(PICTILE_REDUCTION_AVX2)
        avx2_ = !baselineOnly.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2");
        // A target pixel's sum is at most 255 x columnUnits_ x rowUnits_; where that stays below 2^31 the
        // pass across can work in 32-bit integers (most reductions to a screen from a JPEG decoded at a
        // scale that covers it: a few hundred units a side), else in doubles.
        acrossIntegers_ = 255.0 * double(columnUnits_) * double(rowUnits_) < 2147483648.0;
        if (avx2_)
            acrossTaps_ = planAcross(acrossIntegers_);
#endif
        // The pass across may read past a row's last column, with a weight of 0: a few columns of zeros.
        const std::size_t row = std::size_t(source_.width()) * 4;
        sums_.assign(row * 2 + std::size_t(acrossTaps_) * 4, 0);
        gathering_[0] = sums_.data();
        gathering_[1] = sums_.data() + row;
        fresh_[0] = fresh_[1] = true;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

namespace {

// sums[i] = (fresh ? 0 : sums[i]) + bytes[i] x weight, for n bytes. A target row's weights add up to the
// picture's height times the scale's numerator (in the units of the splits, at most that): 255 x 32767 x 8
// a channel at most, within 32 bits.
void gather(std::uint32_t* sums, const std::uint8_t* bytes, std::size_t n, std::uint32_t weight,
            bool fresh) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, each product made of its low and high 16 bits: any weight below 2^16, which
    // is every weight of a reduction to a screen (a target side below 8192 at most 8 units a pixel).
    if (weight <= 0xFFFF) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i w = _mm_set1_epi16(short(weight));
        const auto products = [&](std::size_t at, __m128i p[4]) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
            const __m128i loLow = _mm_mullo_epi16(lo, w), loHigh = _mm_mulhi_epu16(lo, w);
            const __m128i hiLow = _mm_mullo_epi16(hi, w), hiHigh = _mm_mulhi_epu16(hi, w);
            p[0] = _mm_unpacklo_epi16(loLow, loHigh);
            p[1] = _mm_unpackhi_epi16(loLow, loHigh);
            p[2] = _mm_unpacklo_epi16(hiLow, hiHigh);
            p[3] = _mm_unpackhi_epi16(hiLow, hiHigh);
        };
        __m128i p[4];
        if (fresh)
            for (; i + 16 <= n; i += 16) {
                products(i, p);
                auto* out = reinterpret_cast<__m128i*>(sums + i);
                _mm_storeu_si128(out, p[0]);
                _mm_storeu_si128(out + 1, p[1]);
                _mm_storeu_si128(out + 2, p[2]);
                _mm_storeu_si128(out + 3, p[3]);
            }
        else
            for (; i + 16 <= n; i += 16) {
                products(i, p);
                auto* out = reinterpret_cast<__m128i*>(sums + i);
                _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), p[0]));
                _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), p[1]));
                _mm_storeu_si128(out + 2, _mm_add_epi32(_mm_loadu_si128(out + 2), p[2]));
                _mm_storeu_si128(out + 3, _mm_add_epi32(_mm_loadu_si128(out + 3), p[3]));
            }
    }
#endif
    if (fresh)
        for (; i < n; ++i)
            sums[i] = std::uint32_t(bytes[i]) * weight;
    else
        for (; i < n; ++i)
            sums[i] += std::uint32_t(bytes[i]) * weight;
}

#if defined(PICTILE_REDUCTION_AVX2)
// gather for the one or two target rows a source row meets, first += bytes x inFirst and, with Next,
// next += bytes x inNext, eight bytes a step, sixteen a turn; each case its own loop.
template <bool FreshFirst, bool Next, bool FreshNext>
__attribute__((target("avx2"))) void gatherRowsAvx2(std::uint32_t* first, std::uint32_t inFirst,
                                                    std::uint32_t* next, std::uint32_t inNext,
                                                    const std::uint8_t* bytes, std::size_t n) noexcept {
    const __m256i wFirst = _mm256_set1_epi32(int(inFirst)), wNext = _mm256_set1_epi32(int(inNext));
    // A plain loop body: a lambda would not take on the function's instruction set.
#define PICTILE_GATHER_STEP(at)                                                                              \
    do {                                                                                                     \
        const __m256i v =                                                                                    \
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + (at))));           \
        auto* a = reinterpret_cast<__m256i*>(first + (at));                                                  \
        const __m256i p = _mm256_mullo_epi32(v, wFirst);                                                     \
        _mm256_storeu_si256(a, FreshFirst ? p : _mm256_add_epi32(_mm256_loadu_si256(a), p));                 \
        if constexpr (Next) {                                                                                \
            auto* b = reinterpret_cast<__m256i*>(next + (at));                                               \
            const __m256i q = _mm256_mullo_epi32(v, wNext);                                                  \
            _mm256_storeu_si256(b, FreshNext ? q : _mm256_add_epi32(_mm256_loadu_si256(b), q));              \
        }                                                                                                    \
    } while (false)
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        PICTILE_GATHER_STEP(i);
        PICTILE_GATHER_STEP(i + 8);
    }
    for (; i + 8 <= n; i += 8)
        PICTILE_GATHER_STEP(i);
#undef PICTILE_GATHER_STEP
    for (; i < n; ++i) {
        first[i] = (FreshFirst ? 0 : first[i]) + std::uint32_t(bytes[i]) * inFirst;
        if constexpr (Next)
            next[i] = (FreshNext ? 0 : next[i]) + std::uint32_t(bytes[i]) * inNext;
    }
}

__attribute__((target("avx2"))) void gatherAvx2(std::uint32_t* first, bool freshFirst, std::uint32_t inFirst,
                                                std::uint32_t* next, bool freshNext, std::uint32_t inNext,
                                                const std::uint8_t* bytes, std::size_t n) noexcept {
    if (inNext == 0) {
        if (freshFirst)
            gatherRowsAvx2<true, false, false>(first, inFirst, next, 0, bytes, n);
        else
            gatherRowsAvx2<false, false, false>(first, inFirst, next, 0, bytes, n);
    } else if (freshFirst) {
        if (freshNext)
            gatherRowsAvx2<true, true, true>(first, inFirst, next, inNext, bytes, n);
        else
            gatherRowsAvx2<true, true, false>(first, inFirst, next, inNext, bytes, n);
    } else if (freshNext)
        gatherRowsAvx2<false, true, true>(first, inFirst, next, inNext, bytes, n);
    else
        gatherRowsAvx2<false, true, false>(first, inFirst, next, inNext, bytes, n);
}

// The pass across in 32-bit integers, two target pixels a register, four channels each: every target
// pixel the weighted sum of the `taps` source columns from its first (`from`, in bytes; the weights past
// its last are 0),
// a multiplication and an addition a column for both. Only where no sum can pass 2^31 (see start). The
// means are the same multiplication in doubles as in every other path. Taps 0: as many as `taps` says.
template <int Taps>
__attribute__((target("avx2"))) void acrossAvx2(quint32* out, const std::uint32_t* sums, int width,
                                                const int* from, const std::uint32_t* weights, int taps,
                                                double perArea) noexcept {
    const int count = Taps > 0 ? Taps : taps;
    const __m256d scale = _mm256_set1_pd(perArea), half = _mm256_set1_pd(0.5);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    const auto* at = reinterpret_cast<const std::uint8_t*>(sums);
    // One pair of target pixels, the lower in the register's low half, as 16-bit means in `words`. A plain
    // loop, not a lambda: a lambda would not take on the function's instruction set.
#define PICTILE_ACROSS_PAIR(words)                                                                           \
    __m128i words;                                                                                           \
    {                                                                                                        \
        const std::uint8_t* a = at + from[0];                                                                \
        const std::uint8_t* b = at + from[1];                                                                \
        __m256i sum = _mm256_setzero_si256();                                                                \
        _Pragma("GCC unroll 4") for (int k = 0; k < count; ++k) {                                            \
            const __m256i v = _mm256_inserti128_si256(                                                       \
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k))),       \
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k)), 1);                           \
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 8 * k));         \
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(v, w));                                           \
        }                                                                                                    \
        weights += 8 * count;                                                                                \
        from += 2;                                                                                           \
        const __m128i low = _mm256_cvttpd_epi32(                                                             \
            _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(sum)), scale), half));     \
        const __m128i high = _mm256_cvttpd_epi32(_mm256_add_pd(                                              \
            _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(sum, 1)), scale), half));              \
        words = _mm_packs_epi32(low, high);                                                                  \
    }
    // Four target pixels a turn, packed to bytes and stored together.
    int j = 0;
    for (; j + 4 <= width; j += 4) {
        PICTILE_ACROSS_PAIR(first)
        PICTILE_ACROSS_PAIR(second)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                         _mm_or_si128(_mm_packus_epi16(first, second), opaque));
    }
    for (; j < width; j += 2) {
        PICTILE_ACROSS_PAIR(last)
        const __m128i bytes = _mm_or_si128(_mm_packus_epi16(last, last), opaque);
        if (j + 1 < width)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), bytes);
        else
            out[j] = quint32(_mm_cvtsi128_si32(bytes));
    }
#undef PICTILE_ACROSS_PAIR
}

// The pass across in doubles, where a sum may pass 31 bits: a target pixel a register, four channels, the
// `taps` source columns from its first (`from`, in bytes) each converted, multiplied by its weight and
// added (the weights past its last 0). Column sums, products and their sums are whole numbers below 2^53,
// exact in any order, and the mean is the same multiplication as in every other path.
template <int Taps>
__attribute__((target("avx2"))) void acrossDoublesAvx2(quint32* out, const std::uint32_t* sums, int width,
                                                       const int* from, const double* weights, int taps,
                                                       double perArea) noexcept {
    const int count = Taps > 0 ? Taps : taps;
    const __m256d scale = _mm256_set1_pd(perArea), half = _mm256_set1_pd(0.5);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    const auto* at = reinterpret_cast<const std::uint8_t*>(sums);
    // One target pixel's four means in `means`; a plain loop, not a lambda (see acrossAvx2).
#define PICTILE_ACROSS_PIXEL(means)                                                                          \
    __m128i means;                                                                                           \
    {                                                                                                        \
        const std::uint8_t* a = at + *from++;                                                                \
        __m256d sum = _mm256_setzero_pd();                                                                   \
        _Pragma("GCC unroll 4") for (int k = 0; k < count; ++k) {                                            \
            const __m256d v =                                                                                \
                _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k)));           \
            sum = _mm256_add_pd(sum, _mm256_mul_pd(v, _mm256_broadcast_sd(weights + k)));                    \
        }                                                                                                    \
        weights += count;                                                                                    \
        means = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(sum, scale), half));                         \
    }
    int j = 0;
    for (; j + 4 <= width; j += 4) {
        PICTILE_ACROSS_PIXEL(first)
        PICTILE_ACROSS_PIXEL(second)
        PICTILE_ACROSS_PIXEL(third)
        PICTILE_ACROSS_PIXEL(fourth)
        const __m128i bytes =
            _mm_packus_epi16(_mm_packs_epi32(first, second), _mm_packs_epi32(third, fourth));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_or_si128(bytes, opaque));
    }
    for (; j < width; ++j) {
        PICTILE_ACROSS_PIXEL(means)
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(means, means), means);
        out[j] = 0xFF000000u | quint32(_mm_cvtsi128_si32(bytes));
    }
#undef PICTILE_ACROSS_PIXEL
}
#endif

} // namespace

// Down first, at the source's width: each source row is added, weighted, to the one or two target rows it
// meets, sixteen bytes at a time. Across only once a target row is complete, from fewer rows than the source
// has.
void AreaReduction::addRow(const quint32* row) noexcept {
    if (sourceRow_ >= source_.height())
        return;
    // Each source row starts in the open target row: the rows before it were complete and written out.
    const Split s = rows_[std::size_t(sourceRow_)];
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
    const std::size_t n = std::size_t(source_.width()) * 4;
#if defined(PICTILE_REDUCTION_AVX2)
    if (avx2_) {
        gatherAvx2(gathering_[0], fresh_[0], s.inFirst, gathering_[1], fresh_[1], s.inNext, bytes, n);
        fresh_[0] = false;
        fresh_[1] = fresh_[1] && s.inNext == 0;
    } else
#endif
    {
        gather(gathering_[0], bytes, n, s.inFirst, fresh_[0]);
        fresh_[0] = false;
        if (s.inNext != 0) {
            gather(gathering_[1], bytes, n, s.inNext, fresh_[1]);
            fresh_[1] = false;
        }
    }
    ++sourceRow_;
    // A target row is complete once the source has covered its lower edge.
    const qint64 covered = std::min(qint64(sourceRow_) * scaleDen_, extentHeight_) * target_.height();
    while (open_ < target_.height() && covered >= qint64(open_ + 1) * extentHeight_) {
        // Outside the rows this reduction writes (another band's), a row is only let go.
        if (open_ >= firstRow_ && open_ < endRow_) {
            if (fresh_[0])
                std::fill_n(gathering_[0], n, 0);
            emitRow(open_, gathering_[0]);
        }
        std::swap(gathering_[0], gathering_[1]);
        fresh_[0] = fresh_[1];
        fresh_[1] = true;
        ++open_;
    }
}

std::pair<int, int> AreaReduction::sourceRowsOf(int row) const noexcept {
    // The rows start in ever later target rows; a row starting in row - 1 reaches into `row` when it has a
    // part in the next.
    const auto first = std::partition_point(rows_.begin(), rows_.end(), [row](const Split& s) {
        return s.first + (s.inNext != 0 ? 1 : 0) < row;
    });
    const auto end =
        std::partition_point(first, rows_.end(), [row](const Split& s) { return s.first <= row; });
    return {int(first - rows_.begin()), int(end - rows_.begin())};
}

void AreaReduction::startAtRow(int row) noexcept {
    firstRow_ = row;
    sourceRow_ = sourceRowsOf(row).first;
    open_ = sourceRow_ < int(rows_.size()) ? rows_[std::size_t(sourceRow_)].first : target_.height();
}

void AreaReduction::emitRow(int y, const std::uint32_t* sums) noexcept {
    // Each target pixel covers columnUnits_ x rowUnits_ units. A multiplication by the reciprocal instead of
    // three 64-bit divisions a pixel, which cost about a tenth of a fitted JPEG's whole load. The sums stay
    // below 2^44, exact in a double; only a mean lying exactly half-way between two values may round the
    // other way. Converted as signed: the processor turns a signed 64-bit integer into a double in one
    // instruction, an unsigned one in a branch and several.
    const double perArea = 1.0 / (double(columnUnits_) * double(rowUnits_));
    [[maybe_unused]] const auto mean = [perArea](std::uint64_t sum) {
        return quint32(std::int32_t(double(std::int64_t(sum)) * perArea + 0.5));
    };
    auto* out = reinterpret_cast<quint32*>(pixels_ + qsizetype(y) * stride_);
    // The channels as the rows hold them: blue, green, red (and the unused fourth). With AVX2, by target
    // pixel, each from the source columns planAcross laid out for it.
#if defined(PICTILE_REDUCTION_AVX2)
    if (acrossTaps_ != 0 && acrossIntegers_) {
        const auto across = acrossTaps_ == 2   ? acrossAvx2<2>
                            : acrossTaps_ == 3 ? acrossAvx2<3>
                                               : acrossAvx2<0>;
        across(out, sums, target_.width(), acrossFrom_.data(), acrossWeights_.data(), acrossTaps_, perArea);
        return;
    }
    if (acrossTaps_ != 0) {
        const auto across = acrossTaps_ == 2   ? acrossDoublesAvx2<2>
                            : acrossTaps_ == 3 ? acrossDoublesAvx2<3>
                                               : acrossDoublesAvx2<0>;
        across(out, sums, target_.width(), acrossFrom_.data(), acrossDoubles_.data(), acrossTaps_, perArea);
        return;
    }
#endif
#if defined(__SSE2__)
    // Without AVX2, over the source columns. Two channels a register, in doubles: a column's sums (below
    // 2^27) are exact in them, so are the products and the sums of products (below 2^44), and the mean is the
    // same multiplication as below. One pass over the source columns, each weighed by its part in its target
    // column (columnWeights_); the last of a target column also starts the next with the part of it that
    // reaches in.
    const __m128d scale = _mm_set1_pd(perArea), half = _mm_set1_pd(0.5);
    const double* weights = columnWeights_.data();
    __m128d bg = _mm_setzero_pd(), rx = _mm_setzero_pd();
    int j = 0;
    for (int x = 0; x < source_.width(); ++x) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + std::size_t(x) * 4));
        const __m128d vbg = _mm_cvtepi32_pd(v), vrx = _mm_cvtepi32_pd(_mm_srli_si128(v, 8));
        const __m128d inFirst = _mm_set1_pd(weights[2 * x]);
        bg = _mm_add_pd(bg, _mm_mul_pd(vbg, inFirst));
        rx = _mm_add_pd(rx, _mm_mul_pd(vrx, inFirst));
        if (x + 1 == starts_[std::size_t(j) + 1]) {
            const __m128i means =
                _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(bg, scale), half)),
                                   _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(rx, scale), half)));
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(means, means), means);
            out[j++] = 0xFF000000u | quint32(_mm_cvtsi128_si32(bytes));
            const __m128d inNext = _mm_set1_pd(weights[2 * x + 1]);
            bg = _mm_mul_pd(vbg, inNext);
            rx = _mm_mul_pd(vrx, inNext);
        }
    }
#else
    // The source columns starting in target column j all lie wholly inside it, whole pixels of one weight,
    // but the last, which may reach into j + 1 (or be the picture's last, partial one): plain sums of the
    // others, then one multiplication.
    const std::uint64_t whole = wholeColumn_;
    std::uint64_t carryB = 0, carryG = 0,
                  carryR = 0; // the part of the previous column's last pixel reaching in
    for (int j = 0; j < target_.width(); ++j) {
        const int from = starts_[std::size_t(j)], last = starts_[std::size_t(j) + 1] - 1;
        std::uint64_t b = 0, g = 0, r = 0;
        for (int x = from; x < last; ++x) {
            const std::uint32_t* p = sums + std::size_t(x) * 4;
            b += p[0];
            g += p[1];
            r += p[2];
        }
        b = b * whole + carryB;
        g = g * whole + carryG;
        r = r * whole + carryR;
        carryB = carryG = carryR = 0;
        if (last >= from) {
            const std::uint32_t* p = sums + std::size_t(last) * 4;
            const Split s = columns_[std::size_t(last)];
            b += std::uint64_t(p[0]) * s.inFirst;
            g += std::uint64_t(p[1]) * s.inFirst;
            r += std::uint64_t(p[2]) * s.inFirst;
            carryB = std::uint64_t(p[0]) * s.inNext;
            carryG = std::uint64_t(p[1]) * s.inNext;
            carryR = std::uint64_t(p[2]) * s.inNext;
        }
        out[j] = 0xFF000000u | std::min(mean(r), 255u) << 16 | std::min(mean(g), 255u) << 8 |
                 std::min(mean(b), 255u);
    }
#endif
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
