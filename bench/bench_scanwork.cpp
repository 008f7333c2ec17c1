// bench_scanwork [--runs N] [--quick] [--keep DIR] [--only TEXT]
//
// Does the scan-work bound follow what decoding really costs? A corpus of JPEG files made of many kinds of
// scan scripts, each timed against its normal twin (the same coefficients as libjpeg's own progression,
// Huffman-coded), each given to the program's own JPEG reader for its verdict:
//
//   colour types   grey, YCbCr 4:2:0, YCbCr 4:4:4, CMYK
//   sizes          8 x 8, 64 x 64, 640 x 480, 1 x 16000, 16000 x 1, 2048 x 1536 (all four colour types
//                  there and at 640 x 480), 4096 x 4096 (16 MP); the groups below say which colour types,
//                  pictures and codings each size tries (--quick leaves out 16 MP and the 3 MP photos)
//   pictures       photo-like (gradients, edges, grain) and flat (a smooth gradient: its scans are all but
//                  empty, so the scan structure is all the cost there is)
//   scripts        baseline, libjpeg's progression, one sequential scan a component, ten spectral bands a
//                  component, one AC coefficient a scan, bit planes (successive approximation from Al 10
//                  down to 0), each coefficient in its own scans and bit planes up to 500 scans, and the
//                  last full AC band sent again up to 50 and 499 scans
//   coding         Huffman or arithmetic; no restart interval, one every MCU row, or one every MCU
//
// Each file is written from the same coefficients as its twin (transcoded, as jpegtran does). A file far
// past 3x is timed once.
//
// plus the files of stock encoder settings (cjpeg, jpegtran, ImageMagick, GraphicsMagick, Pillow, vips,
// jpegoptim; each skipped with a note when it is not installed), which must all open.
//
// Time is the processor time (user + system) of a whole `djpeg -outfile /dev/null FILE` process, least of N
// runs (more for a ratio between 1.5x and 3.5x), taken in turn with the twin's; the ratio is the file's over
// its twin's. What must hold: a file that
// takes at most 2x its twin opens, one that takes more than 3x is refused; a line that breaks this is marked
// "MISS". The end of the output gives the counts, the worst admitted ratio and the cheapest refused one.
//
// Beside each measured ratio stands the one the reader predicts from the file's headers (priceJpegScans: the
// price that it refuses past 2.5x), and the end of the output says how well the two agree: the correlation
// of their logarithms, how many files the prediction puts within 1.25x and 1.5x of the measured ratio, and
// the prediction furthest above and below.
//
// Needs djpeg (libjpeg-turbo-progs) on the PATH; the stock settings also use cjpeg, jpegtran, convert
// (imagemagick), gm (graphicsmagick), python3 with PIL (python3-pil), vips (libvips-tools) and jpegoptim.
// The whole run takes about ten minutes on a 2-core machine (--quick: a few). Nothing here fails on a time:
// it prints figures; the exit status is 1 when a line is marked MISS.

#include "JpegFixture.h"
#include "pictures/JpegReader.h"
#include "pictures/JpegScanWork.h"
#include "platform/Errors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Colour { Grey, YCC420, YCC444, Cmyk };

const char* colourName(Colour c) {
    switch (c) {
    case Colour::Grey:
        return "grey";
    case Colour::YCC420:
        return "4:2:0";
    case Colour::YCC444:
        return "4:4:4";
    case Colour::Cmyk:
        return "CMYK";
    }
    return "?";
}

int componentsOf(Colour c) {
    return c == Colour::Grey ? 1 : c == Colour::Cmyk ? 4 : 3;
}

// One sample of channel `ch` at (x, y): photo-like, or a smooth gradient whose blocks hold little beyond DC.
unsigned char sample(bool flat, int ch, int x, int y, int width, int height) {
    const int gx = int(std::int64_t(x) * 255 / std::max(1, width - 1));
    const int gy = int(std::int64_t(y) * 255 / std::max(1, height - 1));
    if (flat)
        return static_cast<unsigned char>(ch % 2 ? gy / 2 + 64 : gx / 2 + 64);
    const std::uint32_t h = (std::uint32_t(x) * 0x9E3779B1u) ^ (std::uint32_t(y) * 0x85EBCA77u);
    const int grain = int((h ^ (h >> 15)) % 23) - 11;
    int v = 0;
    switch (ch) {
    case 0:
        v = gx + grain;
        break;
    case 1:
        v = ((x / 7 + y / 5) % 2 ? 200 : 40) + grain;
        break;
    case 2:
        v = gy - grain;
        break;
    default:
        v = (gx + gy) / 4 + grain;
    }
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

QByteArray finish(unsigned char* buffer, unsigned long size) {
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// A baseline file of the picture, quality 90, in the colour type's components and sampling.
QByteArray encodeBase(Colour colour, bool flat, int width, int height) {
    const int n = componentsOf(colour);
    pictile::testing::JpegRows rows;
    rows.width = width;
    rows.height = height;
    rows.components = n;
    rows.input = colour == Colour::Grey ? JCS_GRAYSCALE : colour == Colour::Cmyk ? JCS_CMYK : JCS_RGB;
    rows.row = [=](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < n; ++ch)
                row[std::size_t(x) * std::size_t(n) + std::size_t(ch)] =
                    sample(flat, ch, x, y, width, height);
    };
    pictile::testing::JpegOptions options;
    options.lumaH = options.lumaV = colour == Colour::YCC420 ? 2 : 1;
    return pictile::testing::jpegBytes(rows, options);
}

enum class Restart { None, Row, Mcu };

struct Coding {
    bool arithmetic = false;
    Restart restart = Restart::None;
};

// The same coefficients written again, as jpegtran does: with the scan script (libjpeg's progression when
// `progressive` and the script is empty; a single baseline scan when neither), the entropy coding and the
// restart interval asked for.
QByteArray transcode(const QByteArray& base, const std::vector<jpeg_scan_info>& scans, bool progressive,
                     Coding coding) {
    jpeg_decompress_struct in;
    jpeg_error_mgr inErrors;
    in.err = jpeg_std_error(&inErrors);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(base.constData()), (unsigned long)base.size());
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);

    jpeg_compress_struct out;
    jpeg_error_mgr outErrors;
    out.err = jpeg_std_error(&outErrors);
    jpeg_create_compress(&out);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    jpeg_copy_critical_parameters(&in, &out);
    if (!scans.empty()) {
        out.scan_info = scans.data();
        out.num_scans = int(scans.size());
    } else if (progressive) {
        jpeg_simple_progression(&out);
    }
    out.arith_code = coding.arithmetic ? TRUE : FALSE;
    out.optimize_coding = coding.arithmetic ? FALSE : TRUE;
    if (coding.restart == Restart::Row)
        out.restart_in_rows = 1;
    else if (coding.restart == Restart::Mcu)
        out.restart_interval = 1;
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    return finish(buffer, size);
}

jpeg_scan_info scan(std::vector<int> components, int Ss, int Se, int Ah, int Al) {
    jpeg_scan_info s{};
    s.comps_in_scan = int(components.size());
    for (std::size_t i = 0; i < components.size(); ++i)
        s.component_index[i] = components[i];
    s.Ss = Ss;
    s.Se = Se;
    s.Ah = Ah;
    s.Al = Al;
    return s;
}

std::vector<int> all(int n) {
    std::vector<int> c(std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
        c[std::size_t(i)] = i;
    return c;
}

struct Script {
    const char* name;
    bool progressive; // when `scans` is empty: libjpeg's progression, or else baseline
    std::function<std::vector<jpeg_scan_info>(int)> make; // the script for n components; none: see above
    int repeatTo =
        0; // the last scan sent again until the file has this many (libjpeg's encoder refuses that)
};

std::vector<Script> scripts() {
    std::vector<Script> list;
    list.push_back({"baseline", false, nullptr});
    list.push_back({"libjpeg progression", true, nullptr});
    list.push_back({"a sequential scan a component", false, [](int n) {
                        std::vector<jpeg_scan_info> s;
                        for (int c = 0; c < n; ++c)
                            s.push_back(scan({c}, 0, 63, 0, 0));
                        return s;
                    }});
    list.push_back({"ten bands a component", true, [](int n) {
                        std::vector<jpeg_scan_info> s = {scan(all(n), 0, 0, 0, 0)};
                        const int edges[] = {1, 3, 6, 10, 15, 21, 28, 36, 45, 54, 64};
                        for (int c = 0; c < n; ++c)
                            for (int b = 0; b < 10; ++b)
                                s.push_back(scan({c}, edges[b], edges[b + 1] - 1, 0, 0));
                        return s;
                    }});
    list.push_back({"one coefficient a scan", true, [](int n) {
                        std::vector<jpeg_scan_info> s = {scan(all(n), 0, 0, 0, 0)};
                        for (int c = 0; c < n; ++c)
                            for (int k = 1; k < 64; ++k)
                                s.push_back(scan({c}, k, k, 0, 0));
                        return s;
                    }});
    list.push_back({"bit planes", true, [](int n) {
                        std::vector<jpeg_scan_info> s = {scan(all(n), 0, 0, 0, 10)};
                        for (int a = 10; a >= 1; --a)
                            s.push_back(scan(all(n), 0, 0, a, a - 1));
                        for (int c = 0; c < n; ++c) {
                            s.push_back(scan({c}, 1, 63, 0, 10));
                            for (int a = 10; a >= 1; --a)
                                s.push_back(scan({c}, 1, 63, a, a - 1));
                        }
                        return s;
                    }});
    // Each coefficient in bit planes of its own, as deep as 500 scans allow.
    list.push_back({"a coefficient's bit planes a scan", true, [](int n) {
                        const int planes = std::min(11, 499 / (63 * n));
                        std::vector<jpeg_scan_info> s = {scan(all(n), 0, 0, 0, 0)};
                        for (int c = 0; c < n; ++c)
                            for (int k = 1; k < 64; ++k) {
                                s.push_back(scan({c}, k, k, 0, planes - 1));
                                for (int a = planes - 1; a >= 1; --a)
                                    s.push_back(scan({c}, k, k, a, a - 1));
                            }
                        return s;
                    }});
    // The last component's full AC band sent again and again: libjpeg's decoder takes every copy.
    for (const int total : {50, 499})
        list.push_back({total == 50 ? "an AC band sent again, 50 scans" : "an AC band sent again, 499 scans",
                        true,
                        [](int n) {
                            std::vector<jpeg_scan_info> s = {scan(all(n), 0, 0, 0, 0)};
                            for (int c = 0; c < n; ++c)
                                s.push_back(scan({c}, 1, 63, 0, 0));
                            return s;
                        },
                        total});
    return list;
}

// The file with its last scan (its header and data, up to the end marker) sent until there are `total`.
QByteArray repeatLastScan(const QByteArray& jpeg, int scans, int total) {
    const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    if (last < 0 || end < last || total <= scans)
        return jpeg;
    return jpeg.left(last) + jpeg.mid(last, end - last).repeated(total - scans + 1) +
           QByteArray("\xFF\xD9", 2);
}

int countScans(const QByteArray& jpeg) {
    int count = 0;
    for (qsizetype at = jpeg.indexOf("\xFF\xDA"); at >= 0; at = jpeg.indexOf("\xFF\xDA", at + 2))
        ++count;
    return count;
}

// Processor time (user + system) of one djpeg process decoding `path`, in milliseconds.
double djpegOnce(const QByteArray& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
            _exit(127);
        execlp("djpeg", "djpeg", "-outfile", "/dev/null", path.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The least of `runs` runs of each, taken in turn, so that a busy spell of the machine hits both alike. A
// ratio near the edges that the verdicts are judged by (2x, 3x) gets more runs: a small file's decode is
// mostly djpeg's process start, and the same file varies by a third from run to run there. The extra runs
// are as many again as asked for, at least four, and up to 24 while they take no more than a second a pair.
std::pair<double, double> timePair(const QByteArray& file, const QByteArray& twin, int runs) {
    double a = 1e300, b = 1e300;
    const auto once = [&] {
        const double ta = djpegOnce(file);
        const double tb = djpegOnce(twin);
        if (ta < 0 || tb < 0)
            return false;
        a = std::min(a, ta);
        b = std::min(b, tb);
        return true;
    };
    for (int r = 0; r < runs; ++r) {
        if (!once())
            return {-1, -1};
        // Far past 3x: more runs would only take time (some such files take seconds a run).
        if (a > 5 * b)
            return {a, b};
    }
    if (a >= 1.5 * b && a <= 3.5 * b) {
        const int more = std::max({runs, 4, std::min(24, int(1000 / std::max(1.0, a + b)))});
        for (int r = 0; r < more; ++r)
            if (!once())
                return {-1, -1};
    }
    return {a, b};
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The reader's verdict: empty when the file opens, else the reason.
std::string verdict(const QByteArray& jpeg) {
    try {
        const QImage image = pictile::pictures::readJpeg(jpeg);
        return image.isNull() ? std::string("no picture") : std::string();
    } catch (const pictile::InvalidGraphic& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
}

// The reader's predicted cost ratio against the normal twin, or -1 when it cannot price the file.
double predictedRatio(const QByteArray& jpeg) {
    try {
        const pictile::pictures::JpegScanPrice price = pictile::pictures::priceJpegScans(jpeg);
        return price.normal > 0 ? double(price.work) / double(price.normal) : -1;
    } catch (const pictile::InvalidGraphic&) {
        return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

struct Tally {
    int files = 0;
    int opened = 0;
    int refused = 0;
    int misses = 0;
    int at2 = 0;   // files within 2x
    int past3 = 0; // files past 3x
    double worstAdmitted = 0;
    std::string worstAdmittedName;
    double cheapestRefused = 1e300;
    std::string cheapestRefusedName;
    int stock = 0;
    int stockRefused = 0;
    // Measured and predicted ratios of the files the reader could price, for their agreement.
    std::vector<double> measured;
    std::vector<double> predicted;
};

// How well the predicted ratios follow the measured ones.
void reportAgreement(const Tally& t) {
    const std::size_t n = t.measured.size();
    if (n < 2)
        return;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    int within125 = 0, within150 = 0;
    double highest = 0, lowest = 1e300; // predicted / measured
    for (std::size_t i = 0; i < n; ++i) {
        const double x = std::log(t.measured[i]);
        const double y = std::log(t.predicted[i]);
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        const double factor = t.predicted[i] / t.measured[i];
        within125 += factor <= 1.25 && factor >= 1 / 1.25;
        within150 += factor <= 1.5 && factor >= 1 / 1.5;
        highest = std::max(highest, factor);
        lowest = std::min(lowest, factor);
    }
    const double dn = double(n);
    const double cov = sxy - sx * sy / dn;
    const double vx = sxx - sx * sx / dn;
    const double vy = syy - sy * sy / dn;
    const double r = vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : 0;
    std::printf("predicted against measured, %zu files priced: correlation of logarithms %.3f; "
                "within 1.25x %d, within 1.5x %d; prediction from %.2f to %.2f times the measured ratio\n",
                n, r, within125, within150, lowest, highest);
    std::printf("the reader refuses past %.1fx predicted\n",
                double(pictile::pictures::jpeg::kCostMultipleNum) /
                    double(pictile::pictures::jpeg::kCostMultipleDen));
}

void report(Tally& t, const std::string& name, qsizetype bytes, int scans, double ms, double twinMs,
            double predicted, const std::string& why, bool stock) {
    const double ratio = ms / twinMs;
    if (predicted > 0 && ratio > 0) {
        t.measured.push_back(ratio);
        t.predicted.push_back(predicted);
    }
    const bool opens = why.empty();
    ++t.files;
    (opens ? t.opened : t.refused) += 1;
    t.at2 += ratio <= 2.0;
    t.past3 += ratio > 3.0;
    const bool miss = (ratio <= 2.0 && !opens) || (ratio > 3.0 && opens) || (stock && !opens);
    t.misses += miss;
    if (stock) {
        ++t.stock;
        t.stockRefused += !opens;
    }
    if (opens && ratio > t.worstAdmitted) {
        t.worstAdmitted = ratio;
        t.worstAdmittedName = name;
    }
    if (!opens && ratio < t.cheapestRefused) {
        t.cheapestRefused = ratio;
        t.cheapestRefusedName = name;
    }
    char predictedText[16] = "     -";
    if (predicted > 0)
        std::snprintf(predictedText, sizeof predictedText, "%6.2f", predicted);
    std::printf("%-72s %9lld %4d %9.2f %9.2f %6.2f %s  %s%s\n", name.c_str(), (long long)bytes, scans, ms,
                twinMs, ratio, predictedText, opens ? "opens" : "refused", miss ? "  MISS" : "");
    if (!opens && std::getenv("BENCH_SCANWORK_REASONS"))
        std::printf("    %s\n", why.c_str());
    std::fflush(stdout);
}

// Runs a shell command line of fixed text (no names from outside); true when it succeeded.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool have(const char* program) {
    return run(std::string("command -v ") + program);
}

// Writes the photo-like picture as a binary PPM, the stock encoders' input.
bool writePpm(const QString& path, int width, int height) {
    QByteArray bytes = QByteArray("P6\n") + QByteArray::number(width) + ' ' + QByteArray::number(height) +
                       QByteArray("\n255\n");
    const qsizetype header = bytes.size();
    bytes.resize(header + qsizetype(width) * height * 3);
    auto* p = reinterpret_cast<unsigned char*>(bytes.data() + header);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < 3; ++ch)
                *p++ = sample(false, ch, x, y, width, height);
    return writeFile(path, bytes);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool quick = false;
    QString keep;
    QString only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_scanwork [--runs N] [--quick] [--keep DIR] [--only TEXT]\n");
            return 2;
        }
    }
    if (!have("djpeg")) {
        std::fprintf(stderr, "bench_scanwork needs djpeg (libjpeg-turbo-progs)\n");
        return 1;
    }
    QTemporaryDir temporary;
    const QString dir = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(dir);
    const auto pathOf = [&](const std::string& name) {
        return dir + QLatin1Char('/') + QString::fromStdString(name);
    };

    // Each group: a size, its colour types and pictures, and the codings tried. The small and the largest
    // pictures try fewer: at the small end every file costs about the same (the process and the file's
    // headers), at the large end every run takes seconds.
    const Coding H{false, Restart::None}, Hrow{false, Restart::Row}, Hmcu{false, Restart::Mcu};
    const Coding A{true, Restart::None}, Arow{true, Restart::Row}, Amcu{true, Restart::Mcu};
    const std::vector<Colour> everyColour = {Colour::Grey, Colour::YCC420, Colour::YCC444, Colour::Cmyk};
    const std::vector<Colour> greyAnd420 = {Colour::Grey, Colour::YCC420};
    struct Group {
        int width;
        int height;
        std::vector<Colour> colours;
        std::vector<bool> flat;
        std::vector<Coding> codings;
        int runs; // times the runs asked for, in tenths
        bool quick;
    };
    const std::vector<Group> groups = {
        {8, 8, {Colour::Grey, Colour::Cmyk}, {true}, {H, Amcu}, 20, true},
        {64, 64, greyAnd420, {true}, {H, A, Amcu}, 20, true},
        {640, 480, everyColour, {true}, {H, Hrow, Hmcu, A, Arow, Amcu}, 15, true},
        {640, 480, greyAnd420, {false}, {H, Hmcu, A, Amcu}, 15, true},
        {1, 16000, greyAnd420, {true}, {H, Hmcu, A, Amcu}, 10, true},
        {16000, 1, greyAnd420, {true}, {H, Hmcu, A, Amcu}, 10, true},
        {2048, 1536, everyColour, {true}, {H, Hmcu, A, Amcu}, 10, true},
        {2048, 1536, greyAnd420, {false}, {H, Hmcu, A, Amcu}, 10, false},
        {4096, 4096, greyAnd420, {true}, {H, Hmcu, A, Amcu}, 5, false},
    };
    const char* restartNames[] = {"", ", restart every row", ", restart every MCU"};
    const std::vector<Script> list = scripts();

    std::printf("%-72s %9s %4s %9s %9s %6s %6s  %s\n", "file", "bytes", "scans", "djpeg ms", "twin ms",
                "ratio", "pred", "verdict");
    Tally tally;
    int index = 0;
    for (const Group& g : groups) {
        if (quick && !g.quick)
            continue;
        for (const Colour colour : g.colours) {
            for (const bool flat : g.flat) {
                const std::string group = std::to_string(g.width) + "x" + std::to_string(g.height) + " " +
                                          colourName(colour) + (flat ? " flat" : " photo");
                const QByteArray base = encodeBase(colour, flat, g.width, g.height);
                const QByteArray twin = transcode(base, {}, true, {});
                const QString twinPath = pathOf("twin.jpg");
                writeFile(twinPath, twin);
                const QByteArray twinName = QFile::encodeName(twinPath);
                const int n = componentsOf(colour);
                for (const Script& script : list) {
                    const std::vector<jpeg_scan_info> scans =
                        script.make ? script.make(n) : std::vector<jpeg_scan_info>{};
                    for (const Coding& coding : g.codings) {
                        const std::string name = group + ", " + script.name +
                                                 (coding.arithmetic ? ", arithmetic" : "") +
                                                 restartNames[int(coding.restart)];
                        if (!only.isEmpty() && !QString::fromStdString(name).contains(only))
                            continue;
                        const QByteArray file =
                            repeatLastScan(transcode(base, scans, script.progressive, coding),
                                           int(scans.size()), script.repeatTo);
                        const QString path = pathOf("f" + std::to_string(++index) + ".jpg");
                        writeFile(path, file);
                        const auto [ms, twinMs] =
                            timePair(QFile::encodeName(path), twinName, std::max(1, runs * g.runs / 10));
                        if (ms < 0) {
                            std::printf("%-72s djpeg failed\n", name.c_str());
                            continue;
                        }
                        report(tally, name, file.size(), countScans(file), ms, twinMs, predictedRatio(file),
                               verdict(file), false);
                        if (keep.isEmpty())
                            QFile::remove(path);
                    }
                }
            }
        }
    }

    // Stock encoder settings on the photo-like picture, twinned by libjpeg's progression of their own
    // coefficients.
    const int stockWidth = 2048, stockHeight = 1536;
    const QString ppm = pathOf("stock.ppm");
    writePpm(ppm, stockWidth, stockHeight);
    const std::string in = QFile::encodeName(ppm).toStdString();
    struct Stock {
        const char* tool;
        const char* setting;
        std::string command; // writes OUT
    };
    const std::vector<Stock> stock = {
        {"cjpeg", "defaults", "cjpeg -outfile OUT " + in},
        {"cjpeg", "-progressive", "cjpeg -progressive -outfile OUT " + in},
        {"cjpeg", "-optimize -quality 95", "cjpeg -optimize -quality 95 -outfile OUT " + in},
        {"cjpeg", "-grayscale -progressive", "cjpeg -grayscale -progressive -outfile OUT " + in},
        {"cjpeg", "-arithmetic", "cjpeg -arithmetic -outfile OUT " + in},
        {"cjpeg", "-progressive -arithmetic", "cjpeg -progressive -arithmetic -outfile OUT " + in},
        {"cjpeg", "-progressive -restart 1", "cjpeg -progressive -restart 1 -outfile OUT " + in},
        {"jpegtran", "-progressive",
         "cjpeg -outfile OUT.in " + in + " && jpegtran -progressive -outfile OUT OUT.in"},
        {"jpegtran", "-optimize",
         "cjpeg -outfile OUT.in " + in + " && jpegtran -optimize -outfile OUT OUT.in"},
        {"jpegtran", "-arithmetic",
         "cjpeg -outfile OUT.in " + in + " && jpegtran -arithmetic -outfile OUT OUT.in"},
        {"convert", "defaults", "convert " + in + " OUT"},
        {"convert", "-interlace Plane", "convert " + in + " -interlace Plane OUT"},
        {"convert", "-sampling-factor 1x1 -quality 95",
         "convert " + in + " -sampling-factor 1x1 -quality 95 OUT"},
        {"convert", "-colorspace CMYK", "convert " + in + " -colorspace CMYK OUT"},
        {"convert", "-colorspace CMYK -interlace Plane",
         "convert " + in + " -colorspace CMYK -interlace Plane OUT"},
        {"convert", "-colorspace Gray -interlace Plane",
         "convert " + in + " -colorspace Gray -interlace Plane OUT"},
        {"gm", "defaults", "gm convert " + in + " OUT"},
        {"gm", "-interlace Line", "gm convert " + in + " -interlace Line OUT"},
        {"python3", "PIL defaults",
         "python3 -c \"from PIL import Image; Image.open('" + in + "').save('OUT')\""},
        {"python3", "PIL progressive optimize",
         "python3 -c \"from PIL import Image; Image.open('" + in +
             "').save('OUT', progressive=True, optimize=True)\""},
        {"python3", "PIL quality 95 subsampling 0",
         "python3 -c \"from PIL import Image; Image.open('" + in +
             "').save('OUT', quality=95, subsampling=0)\""},
        {"vips", "defaults", "vips copy " + in + " OUT"},
        {"vips", "interlace", "vips jpegsave " + in + " OUT --interlace"},
        {"vips", "interlace optimize-scans", "vips jpegsave " + in + " OUT --interlace --optimize-scans"},
        {"jpegoptim", "--all-progressive",
         "cjpeg -outfile OUT " + in + " && jpegoptim -q --all-progressive OUT"},
        {"jpegoptim", "--all-normal",
         "cjpeg -progressive -outfile OUT " + in + " && jpegoptim -q --all-normal OUT"},
    };
    for (const Stock& s : stock) {
        const std::string name = std::string("stock ") + s.tool + " " + s.setting;
        if (!only.isEmpty() && !QString::fromStdString(name).contains(only))
            continue;
        const bool python = std::strcmp(s.tool, "python3") == 0;
        if (!(python ? run("python3 -c 'import PIL'") : have(s.tool))) {
            std::printf("%-72s skipped: %s is not installed\n", name.c_str(),
                        python ? "PIL for python3" : s.tool);
            continue;
        }
        const QString out = pathOf("stock.jpg");
        QFile::remove(out);
        std::string command = s.command;
        const std::string outName = QFile::encodeName(out).toStdString();
        for (std::size_t at; (at = command.find("OUT")) != std::string::npos;)
            command.replace(at, 3, outName);
        if (!run(command)) {
            std::printf("%-72s skipped: the encoder failed\n", name.c_str());
            continue;
        }
        const QByteArray file = readAll(out);
        const QByteArray twin = transcode(file, {}, true, {});
        writeFile(pathOf("twin.jpg"), twin);
        const auto [ms, twinMs] =
            timePair(QFile::encodeName(out), QFile::encodeName(pathOf("twin.jpg")), runs);
        if (ms < 0) {
            std::printf("%-72s djpeg failed\n", name.c_str());
            continue;
        }
        report(tally, name, file.size(), countScans(file), ms, twinMs, predictedRatio(file), verdict(file),
               true);
    }

    std::printf("\n%d files: %d open, %d refused; %d within 2x of their twin, %d past 3x; %d misses\n",
                tally.files, tally.opened, tally.refused, tally.at2, tally.past3, tally.misses);
    std::printf("stock encoder settings: %d files, %d refused\n", tally.stock, tally.stockRefused);
    reportAgreement(tally);
    if (tally.opened > 0)
        std::printf("worst admitted:  %.2fx  %s\n", tally.worstAdmitted, tally.worstAdmittedName.c_str());
    if (tally.refused > 0)
        std::printf("cheapest refused: %.2fx  %s\n", tally.cheapestRefused,
                    tally.cheapestRefusedName.c_str());
    return tally.misses == 0 ? 0 : 1;
}
