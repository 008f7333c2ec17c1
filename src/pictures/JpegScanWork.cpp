/*
 * Prices a JPEG's decode from its headers and weighs it against a normal progressive file of the
 * same picture. priceScans walks the file's markers ahead of decoding: scanWork and countScan add
 * each scan's work to a ScanAccount, countData adds its entropy-coded bytes, and the budget is
 * checked once, at the end. watchScans installs onProgress as libjpeg's progress monitor, which
 * prices each scan again as libjpeg meets it and calls the watch's refuse callback past
 * kMaxJpegScans or over budget. progressionComplete reads the full-precision bits onProgress sets,
 * and verdictReason words a refusal.
 */
#include "pictures/JpegScanWork.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace pictile::pictures::jpeg {

// A non-progressive scan is Sequential whatever Ss and Ah hold; otherwise Ss 0 marks a DC band.
ScanKind scanKindOf(bool progressive, int Ss, int Ah) {
    if (!progressive)
        return ScanKind::Sequential;
    if (Ss == 0)
        return Ah == 0 ? ScanKind::DcFirst : ScanKind::DcRefine;
    return Ah == 0 ? ScanKind::AcFirst : ScanKind::AcRefine;
}

long long scanWork(const jpeg_decompress_struct& info, const int* components, int count, int Ss, int Se,
                   int Ah, unsigned restartInterval, bool arithmetic) {
    // A scan none of whose selectors named a component visits no blocks.
    if (count < 1)
        return 0;
    const CodingPrices& price = arithmetic ? kArithmetic : kHuffman;
    long long blocks = 0;
    long long mcus = 0;
    long long mcuRows = 0;
    // Non-interleaved: one block per MCU. A component of 100 x 50 blocks gives 5000 blocks and 50
    // MCU rows.
    if (count == 1) {
        const jpeg_component_info& c = info.comp_info[components[0]];
        blocks = mcus = (long long)(c.width_in_blocks) * c.height_in_blocks;
        mcuRows = c.height_in_blocks;
    } else {
        // Interleaved: an MCU spans the largest sampling factors. At 4:2:0 on 1000 x 600 pixels,
        // MCUs are 16 x 16, giving 38 rows of 63 (2394 MCUs) and 4 + 1 + 1 blocks each, so 14364
        // blocks.
        const long long mcuWidth = info.max_h_samp_factor * DCTSIZE;
        const long long mcuHeight = info.max_v_samp_factor * DCTSIZE;
        mcuRows = (info.image_height + mcuHeight - 1) / mcuHeight;
        mcus = (info.image_width + mcuWidth - 1) / mcuWidth * mcuRows;
        for (int i = 0; i < count; ++i) {
            const jpeg_component_info& c = info.comp_info[components[i]];
            blocks += mcus * c.h_samp_factor * c.v_samp_factor;
        }
    }
    const ScanKind kind = scanKindOf(info.progressive_mode, Ss, Ah);
    long long cost = price.scan + mcuRows * price.mcuRow + blocks * price.block[int(kind)];
    // Once past the cache, every block of the scan pays the extra, not only those beyond
    // kCachedBlocks.
    if (blocks > kCachedBlocks)
        cost += blocks * kUncachedBlockCost;
    // The band width is clamped to 1..63, so a refinement of band 1-63 costs 63 coefficients a
    // block, and a band with Se below Ss still costs one.
    if (kind == ScanKind::AcRefine)
        cost += blocks * std::clamp(Se - Ss + 1, 1, DCTSIZE2 - 1) * price.refineCoefficient;
    // A marker falls between intervals, not before the first: 2394 MCUs at an interval of 100 give
    // 23 restarts.
    if (restartInterval > 0)
        cost += (mcus - 1) / restartInterval * price.restart;
    return cost;
}

long long fixedWork(const jpeg_decompress_struct& info) {
    long long blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += (long long)(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    const long long samples = (long long)(info.image_width) * info.image_height * info.num_components;
    return kFileCost + blocks * kBlockCost + (long long)(info.image_height) * kRowCost +
           samples * kSampleCost;
}

// A DC scan at Al 1, the AC bands 1-5 and 6-63 at Al 2, then refinements to full precision. For
// three-component YCbCr libjpeg sends chroma's AC at Al 1 in one band instead.
long long normalWork(const jpeg_decompress_struct& info) {
    // A component count of zero or past MAX_COMPONENTS is priced as the nearest count in range.
    const int n = std::clamp(info.num_components, 1, MAX_COMPONENTS);
    long long work = 0;
    // Reference scans are single-component, Huffman-coded and without restarts, as the normal file
    // is defined.
    const auto one = [&](int c, int Ss, int Se, int Ah) {
        work += scanWork(info, &c, 1, Ss, Se, Ah, 0, false);
    };
    const auto dc = [&](int Ah) {
        // DC goes interleaved when all components fit in one scan; otherwise each component gets
        // its own DC scan.
        if (n <= MAX_COMPS_IN_SCAN) {
            int all[MAX_COMPS_IN_SCAN];
            for (int c = 0; c < n; ++c)
                all[c] = c;
            work += scanWork(info, all, n, 0, 0, Ah, 0, false);
        } else {
            for (int c = 0; c < n; ++c)
                one(c, 0, 0, Ah);
        }
    };
    dc(0);
    // The YCbCr order takes luma's bands 1-5 and 6-63 apart, chroma's AC in one band each
    // (component 2 before 1), and refines luma's AC from bit 2 before the DC refinement.
    if (n == 3 && info.jpeg_color_space == JCS_YCbCr) {
        one(0, 1, 5, 0);
        one(2, 1, 63, 0);
        one(1, 1, 63, 0);
        one(0, 6, 63, 0);
        one(0, 1, 63, 2);
        dc(1);
        one(2, 1, 63, 1);
        one(1, 1, 63, 1);
        one(0, 1, 63, 1);
        return work;
    }
    for (int c = 0; c < n; ++c)
        one(c, 1, 5, 0);
    for (int c = 0; c < n; ++c)
        one(c, 6, 63, 0);
    for (int c = 0; c < n; ++c)
        one(c, 1, 63, 2);
    dc(1);
    for (int c = 0; c < n; ++c)
        one(c, 1, 63, 1);
    return work;
}

// Compares by cross-multiplying, so with 5/2 a file passes at exactly 2.5 times the normal cost
// and fails just past it.
bool overBudget(const ScanAccount& a) {
    return kCostMultipleDen * (a.work + a.dataWork) > kCostMultipleNum * (a.normal + a.normalData);
}

ScanVerdict countScan(ScanAccount& a, int scans, long long work, bool check) {
    // Scan count is checked before the work is added, so a refused scan's work is never counted.
    if (scans > kMaxJpegScans)
        return ScanVerdict::TooManyScans;
    a.work += work;
    if (check && overBudget(a))
        return ScanVerdict::OverBudget;
    return ScanVerdict::Within;
}

// The data's bytes, less each restart marker and the padding or flushing before it, which the restart's own
// price covers. A normal file holds the same coefficients, and so about as much data; but each bit of a
// coefficient only once: the bytes of a scan are credited to the normal file only for the coefficients it
// brings a bit further than the scans before it did. A band sent again is all cost.
void countData(ScanAccount& a, bool progressive, const int* components, int count, int Ss, int Se, int Ah,
               int Al, unsigned long bytes, unsigned long restarts, bool arithmetic) {
    const CodingPrices& price = arithmetic ? kArithmetic : kHuffman;
    // Restart overhead is taken off, floored at zero: 1000 Huffman bytes with 10 restarts count as
    // 970.
    const long long data = std::max(0LL, (long long)bytes - price.restartBytes * (long long)restarts);
    a.dataWork += data * price.byte[int(scanKindOf(progressive, Ss, Ah))];
    // A scan that names no component still pays for its data but earns the normal file no credit.
    if (count < 1)
        return;
    const int first = progressive ? std::clamp(Ss, 0, DCTSIZE2 - 1) : 0;
    const int last = progressive ? std::clamp(Se, first, DCTSIZE2 - 1) : DCTSIZE2 - 1;
    // A sequential scan covers all 64 coefficients at full precision, marking each as sent down to
    // bit 0.
    if (!progressive)
        Ah = Al = 0;
    long long fresh = 0;
    for (int i = 0; i < count; ++i)
        for (int k = first; k <= last; ++k) {
            signed char& sent = a.sentTo[components[i]][k];
            // A first scan is fresh only where nothing was sent; a refinement only where its Ah is
            // the last Al. AC at Al 2 sets 3; a refinement with Ah 2, Al 1 matches it and sets 2.
            // A band repeated matches neither.
            const bool further = Ah == 0 ? sent == 0 : sent == Ah + 1;
            if (further) {
                ++fresh;
                sent = static_cast<signed char>(Al + 1);
            }
        }
    // Normal credit is proportional to the fresh share: 970 bytes with half the
    // band-and-components fresh credit 485 bytes at kNormalDataByte.
    a.normalData += data * fresh / ((long long)(last - first + 1) * count) * kNormalDataByte;
}

// The walk (MarkerWalk, JpegSource.h) steps over segments by their lengths and through each scan's data up to
// the next marker that is not a restart.
ScanVerdict priceScans(ScanAccount& a, const jpeg_decompress_struct& info, ByteWindow& w, qint64 size) {
    const auto byte = [&](qint64 at) { return byteAt(w, at); };
    int scans = 0;
    unsigned restartInterval = 0; // as the DRI segments set it, scan by scan
    // The scan whose data the walk is in, as its header gives it.
    bool inScan = false;
    int components[MAX_COMPS_IN_SCAN];
    int known = 0;
    int Ss = 0, Se = 0, Ah = 0, Al = 0;
    qint64 dataStart = 0;
    unsigned long restarts = 0;
    const auto endScan = [&](qint64 end) {
        countData(a, info.progressive_mode, components, known, Ss, Se, Ah, Al,
                  (unsigned long)(end - dataStart), restarts, info.arith_code);
        inScan = false;
    };
    MarkerWalk walk(w, size);
    for (Marker m; walk.next(m);) {
        // Restart markers inside scan data are counted for the current scan and do not end it.
        if (m.inScan) {
            ++restarts;
            continue;
        }
        // Any other marker ends the current scan's data where the walk says the data stops.
        if (inScan)
            endScan(walk.dataEnd());
        if (m.code == kEndOfImage)
            break;
        // Markers without a segment carry nothing to price.
        if (m.length < 0)
            continue;
        const qint64 at = m.offset;
        const qint64 length = m.length;
        // DRI carries the interval in the two bytes after its length; it applies to the scans that
        // follow it.
        if (m.code == kRestartInterval && length >= 4 && at + 6 <= size)
            restartInterval = unsigned(byte(at + 4)) << 8 | unsigned(byte(at + 5));
        if (m.code != kStartOfScan)
            continue;
        // Reset so that a scan whose header is short or malformed is still priced as data, with no
        // components.
        known = 0;
        Ss = Se = Ah = Al = 0;
        if (at + 2 + length <= size && length >= 3) {
            const int count = byte(at + 4);
            // Length covers itself, the count, two bytes per selector and the three band bytes: 6
            // + 2 x count.
            if (count >= 1 && count <= MAX_COMPS_IN_SCAN && length >= 6 + 2 * count) {
                // Each selector names the first component of its id, as libjpeg takes it.
                for (int i = 0; i < count; ++i) {
                    // The selector's table byte is skipped; ids matching no component are dropped,
                    // so `known` may fall short of `count`.
                    const int id = byte(at + 5 + 2 * i);
                    for (int c = 0; c < info.num_components; ++c)
                        if (info.comp_info[c].component_id == id) {
                            components[known++] = c;
                            break;
                        }
                }
                const qint64 band = at + 5 + 2 * count;
                Ss = byte(band);
                Se = byte(band + 1);
                Ah = byte(band + 2) >> 4;
                Al = byte(band + 2) & 15;
                // countScan cannot return OverBudget here, as check is false; TooManyScans stops
                // the walk at once.
                if (known > 0 &&
                    countScan(a, ++scans,
                              scanWork(info, components, known, Ss, Se, Ah, restartInterval, info.arith_code),
                              false) != ScanVerdict::Within)
                    return ScanVerdict::TooManyScans;
            }
        }
        // The entropy-coded data follows: inside it 0xFF is followed by 0 (a stuffed byte) or a restart.
        inScan = true;
        // Data starts after the SOS segment, clamped so a truncated header cannot place it past
        // the file's end.
        dataStart = std::min(m.end(), size);
        restarts = 0;
    }
    // A file ending inside scan data still has that data priced up to the walk's end.
    if (inScan)
        endScan(walk.dataEnd());
    return overBudget(a) ? ScanVerdict::OverBudget : ScanVerdict::Within;
}

namespace {

void onProgress(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    ScanWatch& watch = *reinterpret_cast<ScanWatch*>(info->progress);
    // The monitor also runs between rows; lastScan makes each scan count once.
    if (info->input_scan_number == watch.lastScan)
        return;
    watch.lastScan = info->input_scan_number;
    int components[MAX_COMPS_IN_SCAN];
    const int count = std::clamp(info->comps_in_scan, 0, MAX_COMPS_IN_SCAN);
    for (int i = 0; i < count; ++i)
        components[i] = info->cur_comp_info[i]->component_index;
    // A sequential scan is priced as band 0-63; scanKindOf makes it Sequential whatever Ah holds.
    const int first = info->progressive_mode ? info->Ss : 0;
    const int last = info->progressive_mode ? info->Se : DCTSIZE2 - 1;
    const ScanVerdict verdict = countScan(
        *watch.account, info->input_scan_number,
        scanWork(*info, components, count, first, last, info->Ah, info->restart_interval, info->arith_code),
        true);
    if (verdict != ScanVerdict::Within)
        watch.refuse(info, verdict);
    // Only a scan ending at bit 0 (or a sequential one) brings its band to full precision.
    if (info->progressive_mode && info->Al != 0)
        return;
    for (int i = 0; i < count; ++i)
        for (int k = std::max(first, 0); k <= std::min(last, DCTSIZE2 - 1); ++k)
            watch.complete[components[i]] |= 1ULL << k;
}

} // namespace

void watchScans(j_decompress_ptr info, ScanWatch& watch) {
    static_assert(offsetof(ScanWatch, progress) == 0, "libjpeg's pointer to the manager is one to the whole");
    watch.progress.progress_monitor = onProgress;
    info->progress = &watch.progress;
}

bool progressionComplete(const ScanWatch& watch, const jpeg_decompress_struct& info) {
    // Only the frame's components are checked; each needs all 64 bits set.
    for (int c = 0; c < info.num_components; ++c)
        if (watch.complete[c] != ~0ULL)
            return false;
    return true;
}

// The ratio is printed to one decimal from the integer fraction: 5 / 2 gives 2, 5 % 2 * 10 / 2
// gives 5, so "2.5".
void verdictReason(ScanVerdict verdict, char* reason, std::size_t size) {
    if (verdict == ScanVerdict::TooManyScans)
        std::snprintf(reason, size, "more than %d scans", kMaxJpegScans);
    else
        std::snprintf(reason, size,
                      "its scans would take more than %lld.%lld times the work of a normal progressive file",
                      kCostMultipleNum / kCostMultipleDen,
                      kCostMultipleNum % kCostMultipleDen * 10 / kCostMultipleDen);
}

} // namespace pictile::pictures::jpeg
