#pragma once
#include <QtGlobal>

#include <cstddef>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

#include "pictures/JpegReader.h"
#include "pictures/JpegSource.h"

// What decoding a multi-scan file costs, priced from its headers before the work is done, against what a
// normal progressive file of the same picture costs: libjpeg's own progression of the same components,
// Huffman-coded, without restart markers. A file may cost kCostMultipleNum / kCostMultipleDen times that.
// Prices are in tenths of a nanosecond of libjpeg-turbo's decoder (djpeg) on the machines they were measured
// on; only their ratios matter. bench/bench_scanwork measures how well they follow djpeg on files of many
// kinds, from 8 x 8 to 16 megapixels, and prints the ratio predicted here beside the one it measures.
//
// A decode costs, once: a fixed amount (starting the decoder, reading the headers), each block (dequantising
// and the inverse DCT; in a multi-scan file the whole picture's coefficient buffer), each output row and each
// output sample (upsampling, colour conversion, handing it over: what makes a thin picture of 16000 rows
// cost, and a colour picture cost more than a grey one of as many blocks). Each scan then costs its own
// setup, each MCU row it walks, each block it visits (a scan of one coefficient still visits every block),
// each coefficient of a refinement's band (a refinement looks at every coefficient in its band, zero or not),
// each restart marker (the decoder's state is reset, and an end-of-band run cannot reach past it), and each
// byte of its data.
//
// A byte costs what the decoder does to get it, which is not the same in every kind of scan. A first AC scan
// of Huffman data is mostly long end-of-band runs and whole coefficients: cheap a byte. A refinement's byte
// holds correction bits of coefficients already known, each of which the decoder walks to; a DC scan holds
// one small value a block. Arithmetic coding decodes one binary decision at a time, at many decisions a byte
// where they are predictable, and has no end-of-band runs: dearer a byte and a block, and dearest in a DC
// refinement, whose bits are coded at a fixed even probability. A restart costs arithmetic coding more, for
// it starts every context's statistics again.
//
// Everything here is plain data and functions without destructors: the reader calls them between setjmp and
// longjmp.

namespace pictile::pictures::jpeg {

// The kinds of scan whose blocks and bytes are priced apart: a DC first scan, a DC refinement, an AC first
// scan, an AC refinement, and a sequential scan (all of a block's coefficients at once: what a baseline
// decoder does a block).
enum class ScanKind { DcFirst, DcRefine, AcFirst, AcRefine, Sequential };
inline constexpr int kScanKinds = 5;

struct CodingPrices {
    long long scan;
    long long mcuRow;
    long long block[kScanKinds]; // a block visited, by ScanKind
    long long refineCoefficient;
    long long restart;
    long long restartBytes;     // the marker and the padding or flushing before it: priced with the restart
    long long byte[kScanKinds]; // a byte of data, by ScanKind
};
// Fitted by least squares to djpeg's time on each of bench/bench_scanwork's 800-odd files and their normal
// twins, then rounded, and moved where a file sat on the wrong side of an edge; an even price stands where
// the corpus leaves a price undecided (DC data, Huffman's DC refinement).
inline constexpr CodingPrices kHuffman = {
    .scan = 8500,
    .mcuRow = 130,
    .block = {50, 90, 60, 90, 1000}, // DC first, DC refinement, AC first, AC refinement, sequential
    .refineCoefficient = 1,
    .restart = 200,
    .restartBytes = 3,
    .byte = {200, 200, 100, 1000, 160},
};
inline constexpr CodingPrices kArithmetic = {
    .scan = 9000,
    .mcuRow = 130,
    .block = {100, 20, 100, 190, 1300},
    .refineCoefficient = 1,
    .restart = 540,
    .restartBytes = 4,
    .byte = {900, 3000, 570, 1400, 920},
};
// A normal file's data, as credited to it below: a byte of a normal file's scans in the mix they come in.
inline constexpr long long kNormalDataByte = 440;
// A fixed cost that dwarfs a small picture's scans: a file of 64 x 64 pixels and 499 scans still decodes in
// about the time of a normal one.
inline constexpr long long kFileCost = 55'000'000;
// Each block of a file, mostly for its place in a multi-scan file's coefficient buffer and its inverse DCT.
inline constexpr long long kBlockCost = 4000;
inline constexpr long long kRowCost = 2000;
inline constexpr long long kSampleCost = 12;
// A scan over more blocks than the processor's caches hold (4 MiB of coefficients) fetches each from memory:
// each block it visits costs that much more.
inline constexpr long long kCachedBlocks = 32768;
inline constexpr long long kUncachedBlockCost = 40;
// 5/2: between what must open (a file that decodes within 2x the time of a normal one) and what must not
// (past 3x), with room for the prices' error either way.
inline constexpr long long kCostMultipleNum = 5;
inline constexpr long long kCostMultipleDen = 2;

// A scan's kind, from the first coefficient of its band and the bit position it refines from (Ah; 0 for a
// first scan). Which bit it brings the band to (Al) plays no part.
ScanKind scanKindOf(bool progressive, int Ss, int Ah);

// One scan's cost, but for its data, on the picture whose frame and components `info` holds. A scan of one
// component visits that component's blocks, one a MCU; an interleaved scan visits whole MCUs.
long long scanWork(const jpeg_decompress_struct& info, const int* components, int count, int Ss, int Se,
                   int Ah, unsigned restartInterval, bool arithmetic);

// What every decode of the picture costs once, whatever its scans.
long long fixedWork(const jpeg_decompress_struct& info);

// The scans of libjpeg's own progression (jpeg_simple_progression) for the picture's components, but for
// their data.
long long normalWork(const jpeg_decompress_struct& info);

// A file's account as its scans are priced.
struct ScanAccount {
    long long work;       // the file's cost so far, but for its entropy-coded data
    long long dataWork;   // the cost of the file's entropy-coded data, from the walk over it
    long long normal;     // the cost of a normal progressive file of the picture, but for its data
    long long normalData; // the cost of the data such a file would hold, from the walk
    // Per component and coefficient, 1 + the lowest bit some scan has sent so far, 0 before any (the walk's
    // own record, as libjpeg keeps its own).
    signed char sentTo[MAX_COMPONENTS][DCTSIZE2];
};

enum class ScanVerdict { Within, TooManyScans, OverBudget };

// Whether the file costs more than kCostMultipleNum / kCostMultipleDen of the normal file.
bool overBudget(const ScanAccount& account);

// Adds the `scans`th scan, of `work`, to the account: TooManyScans past kMaxJpegScans scans, OverBudget when
// `check` and the account is over its budget.
ScanVerdict countScan(ScanAccount& account, int scans, long long work, bool check);

// Adds a scan's data of `bytes` bytes with `restarts` restart markers in it. `progressive` as the frame
// says; the band and bit positions as the scan header says.
void countData(ScanAccount& account, bool progressive, const int* components, int count, int Ss, int Se,
               int Ah, int Al, unsigned long bytes, unsigned long restarts, bool arithmetic);

// Walks the markers of the file of `size` bytes through `window`, from just after its start marker to its end
// marker, as libjpeg's marker reader does, and prices every scan, its data included, for the picture whose
// headers `info` holds. Stops at TooManyScans; the budget is checked at the end only.
ScanVerdict priceScans(ScanAccount& account, const jpeg_decompress_struct& info, ByteWindow& window,
                       qint64 size);

// The scans of a decode as libjpeg reads their headers, counted in its progress monitor (called before each
// scan's data is decoded, and between rows). Each scan may rework the whole picture, so a file made of many
// scans costs time out of all proportion to its size: each scan is added to the account as libjpeg meets
// it, which is what holds should the walk ahead and libjpeg ever disagree. Also notes which coefficients
// have reached full precision, for a file that ends without its end marker. The progress manager comes
// first, so that libjpeg's pointer to it leads back to the whole.
struct ScanWatch {
    jpeg_progress_mgr progress;
    ScanAccount* account;
    // Called when a scan takes the file past kMaxJpegScans scans or over its budget (the verdict says
    // which); the reader leaves by longjmp there.
    void (*refuse)(j_decompress_ptr info, ScanVerdict verdict);
    int lastScan;
    // Per component, the coefficients brought to full precision by the scans so far, one bit each.
    unsigned long long complete[MAX_COMPONENTS];
};

// Makes `watch` (its account and refuse set) the progress monitor of `info`.
void watchScans(j_decompress_ptr info, ScanWatch& watch);

// Whether the scans so far have brought every coefficient of every component to full precision.
bool progressionComplete(const ScanWatch& watch, const jpeg_decompress_struct& info);

// Why a file is refused for `verdict` (TooManyScans or OverBudget), written into `reason`.
void verdictReason(ScanVerdict verdict, char* reason, std::size_t size);

} // namespace pictile::pictures::jpeg
