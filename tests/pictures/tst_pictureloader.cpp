#include "BitmapFile.h"
#include "IconMetafile.h"
#include "PeakMemory.h"
#include "SamplePicture.h"
#include "pictures/BmpReader.h"
#include "pictures/JpegReader.h"
#include "pictures/PictureLoader.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using pictile::ConversionError;
using pictile::Error;
using pictile::InvalidGraphic;
using pictile::pictures::loadPicture;
using pictile::pictures::pictureExtension;
using pictile::pictures::PictureKind;
using pictile::pictures::pictureKind;
using pictile::testing::enhancedMetafile;
using pictile::testing::iconBitmap;
using pictile::testing::iconFile;
using pictile::testing::patched16;
using pictile::testing::patched32;
using pictile::testing::placeableMetafile;
using pictile::testing::standardMetafile;

namespace {

// The file is changed from inside its own reading, at a chosen moment and not by a race: the program's pread
// is this one, which reads as the kernel does and then, once reads of the armed file have met its end `ends`
// times, appends `appended` to it (once).
struct AppendAtEnd {
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray path;
    QByteArray appended;
    int ends = 0;
    bool armed = false;
};
AppendAtEnd appendAtEnd;

ssize_t readAndMaybeAppend(int fd, void* into, size_t length, off_t offset) {
    const ssize_t got = ssize_t(::syscall(SYS_pread64, fd, into, length, offset));
    struct stat status {};
    if (got == 0 && appendAtEnd.armed && ::fstat(fd, &status) == 0 && status.st_dev == appendAtEnd.device &&
        status.st_ino == appendAtEnd.inode && --appendAtEnd.ends == 0) {
        appendAtEnd.armed = false;
        const int out = ::open(appendAtEnd.path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (out >= 0) {
            const QByteArray& bytes = appendAtEnd.appended;
            const ssize_t written = ::write(out, bytes.constData(), size_t(bytes.size()));
            Q_UNUSED(written);
            ::close(out);
        }
    }
    return got;
}

} // namespace

extern "C" ssize_t pread(int fd, void* into, size_t length, off_t offset) {
    return readAndMaybeAppend(fd, into, length, offset);
}
extern "C" ssize_t pread64(int fd, void* into, size_t length, off64_t offset) {
    return readAndMaybeAppend(fd, into, length, offset);
}

namespace {

enum class Outcome { Picture, Invalid, Conversion, OtherError };

// What loadPicture did with a file, and the error's text.
struct Result {
    Outcome outcome = Outcome::Picture;
    QString message;
    QImage image;
};

Result load(const QString& path) {
    Result r;
    try {
        r.image = loadPicture(path);
    } catch (const InvalidGraphic& e) {
        r = {Outcome::Invalid, QString::fromUtf8(e.what()), {}};
    } catch (const ConversionError& e) {
        r = {Outcome::Conversion, QString::fromUtf8(e.what()), {}};
    } catch (const Error& e) {
        r = {Outcome::OtherError, QString::fromUtf8(e.what()), {}};
    }
    return r;
}

const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::Picture:
        return "a picture";
    case Outcome::Invalid:
        return "InvalidGraphic";
    case Outcome::Conversion:
        return "ConversionError";
    case Outcome::OtherError:
        return "Error";
    }
    return "?";
}

// Empty when the load ended in `outcome` with exactly `message`, and the process's peak memory grew by less
// than 16 MiB since `peakBefore` (nothing of the file was read); otherwise what went wrong.
QString refusalMismatch(const Result& r, Outcome outcome, const QString& message, qint64 peakBefore) {
    if (r.outcome != outcome || r.message != message)
        return QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message);
    const qint64 grown = peakResidentKiB() - peakBefore;
    return grown < 16 * 1024 ? QString() : QStringLiteral("peak grew by %1 KiB").arg(grown);
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(image) ? bytes : QByteArray();
}

void put32(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

// Starts the process's peak resident memory afresh from what it holds now, so that a step's peak can be
// told from an earlier step's; false where the kernel does not offer it.
bool resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QByteArray bigEndian16(int v) {
    return QByteArray(1, char(v >> 8 & 0xFF)) + char(v & 0xFF);
}

// A JPEG frame header (SOF0) of 8-bit samples, each component sampled 1x1.
QByteArray jpegFrame(int width, int height, int components) {
    QByteArray frame("\xFF\xC0", 2);
    frame += bigEndian16(8 + 3 * components);
    frame += char(8);
    frame += bigEndian16(height) + bigEndian16(width);
    frame += char(components);
    for (int c = 1; c <= components; ++c)
        frame += QByteArray(1, char(c)) + char(0x11) + char(0);
    return frame;
}

// An application segment (APP15) of `bytes` bytes, its marker included (4 to 65537).
QByteArray appSegment(int bytes) {
    return QByteArray("\xFF\xEF", 2) + bigEndian16(bytes - 2) + QByteArray(bytes - 4, 'm');
}
// The largest a segment can be.
constexpr qint64 kLargestSegment = 2 + 65535;
QByteArray largestSegment() {
    return appSegment(int(kLargestSegment));
}

// The first bytes of a bitmap: the file header and a header of `headerSize` bytes (12, the core header, or
// an info header) with the given fields; the rest of the info header zero, and the file's size and pixel
// offset too.
QByteArray bitmapHead(int headerSize, int width, int height, int depth, quint32 compression = 0,
                      int planes = 1) {
    pictile::testing::BitmapFile head;
    head.headerSize = quint32(headerSize);
    head.width = width;
    head.height = height;
    head.depth = quint32(depth);
    head.compression = compression;
    head.planes = quint32(planes);
    head.fileSize = head.offBits = 0;
    return head.bytes();
}

// A whole 5 x 4 RLE8 bitmap of two colours: its stream only ends the bitmap, leaving colour 0 everywhere.
QByteArray rle8Bitmap() {
    QByteArray file = bitmapHead(40, 5, 4, 8, 1);
    put32(file, 46, 2); // colours used
    file += QByteArray("\x10\x20\x30\0\x40\x50\x60\0", 8);
    put32(file, 10, quint32(file.size()));
    file += QByteArray("\0\x01", 2);
    put32(file, 2, quint32(file.size()));
    return file;
}

// Waits until a change made now would give a file a later change time than `path` has: the kernel stamps
// inodes from a clock that moves a few milliseconds at a time, and a test that means a new time must not
// land in the same tick.
bool waitPastChangeTime(const QString& path, const QString& scratch) {
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    const int fd = ::open(QFile::encodeName(scratch).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const auto later = [](const timespec& a, const timespec& b) {
        return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
    };
    bool past = false;
    for (int i = 0; i < 2000 && !past; ++i) {
        struct stat probe {};
        past = ::futimens(fd, nullptr) == 0 && ::fstat(fd, &probe) == 0 && later(probe.st_ctim, file.st_ctim);
        if (!past)
            ::usleep(1000);
    }
    ::close(fd);
    return past;
}

} // namespace

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(PictureKind)

class TestPictureLoader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void extensions_data();
    void extensions();
    void opensByExtension_data();
    void opensByExtension();
    void refusedByNameBeforeReading_data();
    void refusedByNameBeforeReading();
    void unreadableFiles_data();
    void unreadableFiles();
    void readErrorIsNotAnInvalidPicture();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void fileBounds_data();
    void fileBounds();
    void refusesTooLargeUnread_data();
    void refusesTooLargeUnread();
    void boundsFileByItsHeader_data();
    void boundsFileByItsHeader();
    void refusesFileThatChangesWhileRead_data();
    void refusesFileThatChangesWhileRead();
    void refusesJpegGrownAfterItsLastRead_data();
    void refusesJpegGrownAfterItsLastRead();
    void refusesFileRewrittenBetweenReads_data();
    void refusesFileRewrittenBetweenReads();
    void opensNameThatIsNotUtf8();
    void closesTheFileWhateverTheOutcome_data();
    void closesTheFileWhateverTheOutcome();
    void headerChecks_data();
    void headerChecks();

private:
    QString write(const QString& name, const QByteArray& bytes);

    QTemporaryDir dir_;
    QByteArray jpeg_;
    QByteArray bmp_;
};

QString TestPictureLoader::write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPictureLoader::initTestCase() {
    QVERIFY(dir_.isValid());
    jpeg_ = encoded(samplePicture(40, 30), "jpg", 90);
    if (jpeg_.isEmpty())
        QSKIP("Qt's JPEG writer is missing: no fixtures");
    bmp_ = encoded(samplePicture(40, 30), "bmp");
    QVERIFY(!bmp_.isEmpty());
}

void TestPictureLoader::extensions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<PictureKind>("kind");

    // Each row is named by its path.
    const auto row = [](const char* path, const char* extension, PictureKind kind) {
        QTest::newRow(path) << QString::fromUtf8(path) << QString::fromUtf8(extension) << kind;
    };
    row("photo.jpg", "jpg", PictureKind::Jpeg);
    row("PHOTO.JPG", "JPG", PictureKind::Jpeg);
    row("photo.Jpeg", "Jpeg", PictureKind::Jpeg);
    row("/home/me/photo.BMP", "BMP", PictureKind::Bitmap);
    row("a.Ico", "Ico", PictureKind::Icon);
    row("a.wmf", "wmf", PictureKind::Metafile);
    row("a.EMF", "EMF", PictureKind::EnhancedMetafile);
    row("photo.jpe", "jpe", PictureKind::Unsupported);
    row("photo.png", "png", PictureKind::Unsupported);
    row("photo.jpg.txt", "txt", PictureKind::Unsupported); // the last dot counts
    row("notes.txt.jpg", "jpg", PictureKind::Jpeg);
    row("photo", "", PictureKind::Unsupported);
    row("photo.", "", PictureKind::Unsupported);
    row("/tmp/my.pics/photo", "", PictureKind::Unsupported);
    // Only '/' separates folders: ':' and '\\' are ordinary characters of a name.
    row("C:\\my.pics\\photo", "pics\\photo", PictureKind::Unsupported);
    row("photo.jpg:stream", "jpg:stream", PictureKind::Unsupported);
    row("/home/me/12:30 beach.jpg", "jpg", PictureKind::Jpeg);
    row("/home/me/a\\b.bmp", "bmp", PictureKind::Bitmap);
    row("/home/me/x:y.BMP", "BMP", PictureKind::Bitmap);
    row(".jpg", "jpg", PictureKind::Jpeg);
    row("photo.jpg ", "jpg ", PictureKind::Unsupported);
    // Only ASCII letters fold: a dotted capital I is no 'i'.
    QTest::newRow("dotted capital I")
        << QStringLiteral("photo.\u0130co") << QStringLiteral("\u0130co") << PictureKind::Unsupported;
}

void TestPictureLoader::extensions() {
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QFETCH(PictureKind, kind);
    QCOMPARE(pictureExtension(path), extension);
    QCOMPARE(pictureKind(path), kind);
}

void TestPictureLoader::opensByExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("PHOTO.JPG") << "PHOTO.JPG" << jpeg_ << Outcome::Picture;
    QTest::newRow("photo.Jpeg") << "photo.Jpeg" << jpeg_ << Outcome::Picture;
    QTest::newRow("photo.BMP") << "photo.BMP" << bmp_ << Outcome::Picture;
    QTest::newRow("JPEG named .bmp") << "photo.bmp" << jpeg_ << Outcome::Invalid;
    QTest::newRow("bitmap named .jpg") << "bitmap.jpg" << bmp_ << Outcome::Invalid;
    QTest::newRow("JPEG named .jpe") << "photo.jpe" << jpeg_ << Outcome::Invalid;
    QTest::newRow("JPEG without a dot") << "photo" << jpeg_ << Outcome::Invalid;
    QTest::newRow("JPEG, dot only in its folder") << "my.pics/photo" << jpeg_ << Outcome::Invalid;
    QTest::newRow("empty .jpg") << "empty.jpg" << QByteArray() << Outcome::Invalid;
    QTest::newRow("icon named .jpg") << "icon.jpg" << iconFile({iconBitmap()}) << Outcome::Invalid;
    QTest::newRow("metafile named .emf") << "meta.emf" << placeableMetafile() << Outcome::Invalid;
    // Past 2 MiB the file is read into huge-page memory; bytes after the end marker are ignored.
    QTest::newRow("large .jpg") << "large.jpg" << jpeg_ + QByteArray(3 << 20, 'x') << Outcome::Picture;
}

void TestPictureLoader::opensByExtension() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(Outcome, outcome);
    const Result r = load(write(name, content));
    QVERIFY2(r.outcome == outcome,
             qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
    if (outcome == Outcome::Picture) {
        const bool bitmap = content.startsWith("BM");
        const QImage expected =
            bitmap ? pictile::pictures::readBmp(content) : pictile::pictures::readJpeg(content);
        QCOMPARE(r.image.format(), QImage::Format_RGB32);
        QCOMPARE(r.image, expected);
    }
}

void TestPictureLoader::refusedByNameBeforeReading_data() {
    QTest::addColumn<QString>("path");
    // None of these exists: opening one would fail with the open error, so the invalid-picture error shows
    // that the loader never tried.
    QTest::newRow("photo.jpe") << "/nonexistent-pictile/photo.jpe";
    QTest::newRow("no dot") << "/nonexistent-pictile/photo";
    QTest::newRow("dot in a folder name") << "/nonexistent-pictile/my.pics/photo";
    QTest::newRow("photo.png") << "/nonexistent-pictile/photo.png";
    QTest::newRow("photo.") << "/nonexistent-pictile/photo.";
}

void TestPictureLoader::refusedByNameBeforeReading() {
    QFETCH(QString, path);
    const Result r = load(path);
    QVERIFY2(r.outcome == Outcome::Invalid,
             qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
}

void TestPictureLoader::unreadableFiles_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing .jpg") << "/nonexistent-pictile/photo.jpg";
    QTest::newRow("missing .BMP") << "/nonexistent-pictile/photo.BMP";
    QTest::newRow("missing .ico") << "/nonexistent-pictile/icon.ico";
    QTest::newRow("missing .wmf") << "/nonexistent-pictile/meta.wmf";
    QTest::newRow("missing .emf") << "/nonexistent-pictile/meta.emf";
    QTest::newRow("a folder named .jpg") << dir_.filePath(QStringLiteral("folder.jpg"));
}

// The general error report shows these: the base class itself, with a text naming the file.
void TestPictureLoader::unreadableFiles() {
    QFETCH(QString, path);
    if (path.startsWith(dir_.path()))
        QVERIFY(QDir().mkpath(path));
    const Result r = load(path);
    QVERIFY2(r.outcome == Outcome::OtherError,
             qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
    QVERIFY2(r.message.contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(r.message));
}

// /proc/self/mem opens, but reading its first page fails (nothing is mapped at address 0): a read error of
// the platform, reported as such and not taken for a broken picture.
void TestPictureLoader::readErrorIsNotAnInvalidPicture() {
    const QString link = dir_.filePath(QStringLiteral("memory.jpg"));
    if (!QFile::link(QStringLiteral("/proc/self/mem"), link))
        QSKIP("cannot make the link");
    QFile probe(link);
    char byte;
    if (!probe.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || probe.read(&byte, 1) >= 0)
        QSKIP("/proc/self/mem does not fail to read here");
    const Result r = load(link);
    QVERIFY2(r.outcome == Outcome::OtherError,
             qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
    QVERIFY2(r.message.startsWith(QStringLiteral("Cannot read file \"%1\"").arg(link)),
             qPrintable(r.message));
}

void TestPictureLoader::refusesWhatIsNotARegularFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target"); // what the name is a link to; empty for a named pipe of our own

    QTest::newRow("named pipe without a writer") << "fifo.jpg" << QString();
    QTest::newRow("link to /dev/zero") << "zero.jpg"
                                       << "/dev/zero";
    QTest::newRow("link to /dev/urandom") << "urandom.bmp"
                                          << "/dev/urandom";
    QTest::newRow("link to /dev/null") << "null.jpg"
                                       << "/dev/null";
    // A pipe whose writer has already written a whole picture: it is still refused, not read.
    QTest::newRow("pipe holding a picture") << "pipe.jpg"
                                            << "pipe";
}

// Refused at once with the general error report, without a byte read: a pipe without a writer would block
// the window, a device would be read without end. Each load runs on a thread of its own, so that a loader
// that blocks fails the row instead of hanging the test.
void TestPictureLoader::refusesWhatIsNotARegularFile() {
    QFETCH(QString, name);
    QFETCH(QString, target);
    const QString path = dir_.filePath(name);
    QFile::remove(path);
    int ends[2] = {-1, -1};
    if (target.isEmpty()) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (target == QLatin1String("pipe")) {
        QVERIFY(::pipe(ends) == 0);
        QVERIFY(::write(ends[1], jpeg_.constData(), size_t(jpeg_.size())) == jpeg_.size());
        QVERIFY(QFile::link(QStringLiteral("/proc/self/fd/%1").arg(ends[0]), path));
    } else {
        if (!QFile::exists(target))
            QSKIP("no such device here");
        QVERIFY(QFile::link(target, path));
    }
    const qint64 peakBefore = peakResidentKiB();
    auto loading = std::async(std::launch::async, [&] { return load(path); });
    const bool finished = loading.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!finished) {
        // Let the blocked open or read go (a writer that comes and goes, an end of the pipe closed), so that
        // the thread can end.
        if (target.isEmpty())
            ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
        if (ends[1] >= 0)
            ::close(std::exchange(ends[1], -1));
        loading.wait();
    }
    for (const int end : ends)
        if (end >= 0)
            ::close(end);
    QVERIFY2(finished, "the loader is still waiting on the file");
    const QString wrong = refusalMismatch(
        loading.get(), Outcome::OtherError,
        QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(path), peakBefore);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestPictureLoader::fileBounds_data() {
    QTest::addColumn<PictureKind>("kind");
    QTest::addColumn<QByteArray>("start"); // the file's first bytes,
    QTest::addColumn<int>("segments");     // then this many segments of kLargestSegment bytes,
    QTest::addColumn<QByteArray>("rest");  // then these
    QTest::addColumn<qint64>("bound");     // the largest file it may be; -1 when the start is refused
    QTest::addColumn<QString>("error");    // the refusal's text

    const QByteArray soi("\xFF\xD8", 2);
    const auto jpeg = [&](const char* name, int segments, const QByteArray& rest, qint64 bound) {
        QTest::newRow(name) << PictureKind::Jpeg << soi << segments << rest << bound << QString();
    };
    // The samples, a byte each, and 64 MiB.
    jpeg("JPEG 40 x 30, 3 components", 0, jpegFrame(40, 30, 3), 40 * 30 * 3 + 67108864);
    jpeg("JPEG 40 x 30, grey", 0, jpegFrame(40, 30, 1), 40 * 30 + 67108864);
    jpeg("JPEG 32767 x 8192, 3 components", 0, jpegFrame(32767, 8192, 3), 872390656);
    // The largest picture in CMYK needs exactly the largest file.
    jpeg("JPEG 16384 x 16384, 4 components", 0, jpegFrame(16384, 16384, 4), 1140850688);
    jpeg("JPEG 0 x 0", 0, jpegFrame(0, 0, 3), 67108864);
    // The frame header is looked for past the metadata, however large each segment, to 64 MiB.
    jpeg("JPEG, frame behind 1 MiB of metadata", 16, jpegFrame(40, 30, 3), 67112464);
    jpeg("JPEG, frame header starting just inside 64 MiB", 1023,
         appSegment(int(67108864 - 2 - 1023 * kLargestSegment - 1)) + jpegFrame(40, 30, 3), 67112464);
    jpeg("JPEG, frame header starting at 64 MiB", 1023,
         appSegment(int(67108864 - 2 - 1023 * kLargestSegment)) + jpegFrame(40, 30, 3), 67108864);
    // What libjpeg skips: stray bytes, fill bytes, stuffed zeros, restart markers, a length short of itself.
    jpeg("JPEG, frame behind stray and fill bytes", 0,
         QByteArray("\x12\xFF\x00\xFF\xFF\xD3\xFF\xFE\x00\x01", 10) + jpegFrame(40, 30, 3), 67112464);
    // Markers that share the frame headers' range and are none: a Huffman table (C4), JPG (C8) and an
    // arithmetic conditioning table (CC), each before the frame, as some writers put them.
    const QByteArray dcTable("\xFF\xC4\x00\x1F\x00\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00"
                             "\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B",
                             33);
    jpeg("JPEG, frame behind a Huffman table", 0, dcTable + jpegFrame(40, 30, 3), 67112464);
    jpeg("JPEG, frame behind a JPG marker's segment", 0,
         QByteArray("\xFF\xC8\x00\x08\x08\x01\x00\x02\x00\x03", 10) + jpegFrame(40, 30, 3), 67112464);
    jpeg("JPEG, frame behind an arithmetic conditioning table", 0,
         QByteArray("\xFF\xCC\x00\x06\x00\x10\x10\x05", 8) + jpegFrame(40, 30, 3), 67112464);
    jpeg("JPEG without a frame", 0, QByteArray("\xFF\xD9", 2) + jpegFrame(40, 30, 3), 67108864);
    jpeg("JPEG, scan before the frame", 0, QByteArray("\xFF\xDA\x00\x02", 4) + jpegFrame(40, 30, 3),
         67108864);
    jpeg("JPEG cut inside its frame header", 0, jpegFrame(40, 30, 3).left(8), 67108864);
    const QString jpegLimits =
        QStringLiteral("JPEG image is not valid: larger than 32767 pixels on a side or 256 "
                       "megapixels");
    QTest::newRow("JPEG 32768 wide") << PictureKind::Jpeg << soi << 0 << jpegFrame(32768, 10, 3) << qint64(-1)
                                     << jpegLimits;
    QTest::newRow("JPEG of 256 megapixels and a row")
        << PictureKind::Jpeg << soi << 0 << jpegFrame(16384, 16385, 3) << qint64(-1) << jpegLimits;
    QTest::newRow("junk named .jpg") << PictureKind::Jpeg << QByteArray("junk") << 0 << QByteArray()
                                     << qint64(-1)
                                     << QStringLiteral(
                                            "JPEG image is not valid: Not a JPEG file: starts with "
                                            "0x6a 0x75");

    const auto bitmap = [&](const char* name, const QByteArray& head, qint64 bound) {
        QTest::newRow(name) << PictureKind::Bitmap << head << 0 << QByteArray() << bound << QString();
    };
    // The rows, each padded to 4 bytes; 1178 bytes of headers, masks and colour table; 64 MiB.
    bitmap("bitmap 40 x 30, 24 bits", bitmapHead(40, 40, 30, 24), 120 * 30 + 1178 + 67108864);
    bitmap("bitmap 40 x 30, 24 bits, top-down", bitmapHead(40, 40, -30, 24), 67113642);
    bitmap("bitmap 40 x 30, 24 bits, core header", bitmapHead(12, 40, 30, 24), 67113642);
    bitmap("bitmap 33 x 2, 1 bit", bitmapHead(124, 33, 2, 1), 8 * 2 + 1178 + 67108864);
    bitmap("bitmap 5 x 4, RLE4", bitmapHead(40, 5, 4, 4, 2), 4 * 4 + 1178 + 67108864);
    bitmap("bitmap 5 x 4, RLE8", bitmapHead(40, 5, 4, 8, 1), 8 * 4 + 1178 + 67108864);
    bitmap("bitmap 16384 x 16384, 32 bits", bitmapHead(108, 16384, 16384, 32), 1140851866);
    const auto refusedBitmap = [&](const char* name, const QByteArray& head) {
        QTest::newRow(name) << PictureKind::Bitmap << head << 0 << QByteArray() << qint64(-1)
                            << QStringLiteral("Bitmap image is not valid");
    };
    refusedBitmap("junk named .bmp", QByteArray("junk"));
    refusedBitmap("bitmap 32768 wide", bitmapHead(40, 32768, 1, 24));
    refusedBitmap("bitmap of 256 megapixels and a row", bitmapHead(40, 16384, 16385, 1));
    refusedBitmap("bitmap of depth 2", bitmapHead(40, 40, 30, 2));
    refusedBitmap("bitmap of 2 planes", bitmapHead(40, 40, 30, 24, 0, 2));
    refusedBitmap("bitmap, core header of 32 bits", bitmapHead(12, 40, 30, 32));
    refusedBitmap("bitmap, header of 41 bytes", patched32(bitmapHead(40, 40, 30, 24), 14, 41));
    refusedBitmap("bitmap cut inside its header", bitmapHead(40, 40, 30, 24).left(30));
}

// The bound each header sets, pinned by its value; the file is read only as far as the bound functions ask.
void TestPictureLoader::fileBounds() {
    QFETCH(PictureKind, kind);
    QFETCH(QByteArray, start);
    QFETCH(int, segments);
    QFETCH(QByteArray, rest);
    QFETCH(qint64, bound);
    QFETCH(QString, error);

    const QByteArray segment = largestSegment();
    const qint64 restAt = start.size() + segments * kLargestSegment;
    qint64 bytesRead = 0;
    const pictile::pictures::ReadAt read = [&](qint64 at, char* into, qint64 length) {
        qint64 got = 0;
        for (; got < length; ++got, ++at) {
            if (at < start.size())
                into[got] = start[at];
            else if (at < restAt)
                into[got] = segment[(at - start.size()) % kLargestSegment];
            else if (at - restAt < rest.size())
                into[got] = rest[at - restAt];
            else
                break;
        }
        bytesRead += got;
        return got;
    };
    qint64 found = -1;
    QString refusal;
    try {
        if (kind == PictureKind::Jpeg) {
            found = pictile::pictures::jpegFileBound(read);
        } else {
            QByteArray head(pictile::pictures::kBmpHeadBytes, '\0');
            head.resize(qsizetype(read(0, head.data(), head.size())));
            found = pictile::pictures::bmpFileBound(head);
        }
    } catch (const InvalidGraphic& e) {
        refusal = QString::fromUtf8(e.what());
    }
    QCOMPARE(refusal, error);
    QCOMPARE(found, bound);
    // Segments are skipped, not read: a few KiB for each.
    QVERIFY2(bytesRead <= (segments + 2) * 4096, qPrintable(QString::number(bytesRead)));
}

void TestPictureLoader::refusesTooLargeUnread_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("error"); // empty: "too large"

    const QByteArray soi("\xFF\xD8", 2);
    const QByteArray largest = soi + jpegFrame(16384, 16384, 4);
    // No header lets a file past 1 GiB and 64 MiB through.
    QTest::newRow("one byte past the largest picture file")
        << "huge.jpg" << largest << qint64(1140850689) << QString();
    // At exactly that size the file is the decoder's to judge: this one holds no scan, which it finds on its
    // first bytes.
    QTest::newRow("exactly the largest picture file")
        << "largest.jpg" << largest + QByteArray("\xFF\xD9", 2) << qint64(1140850688)
        << QStringLiteral("JPEG image is not valid: Invalid JPEG file structure: missing SOS marker");
    QTest::newRow("2 GiB") << "huge.jpg" << largest << (qint64(2) << 30) << QString();
    QTest::newRow("bitmap, one byte past the largest picture file")
        << "huge.bmp" << bitmapHead(108, 16384, 16384, 32) << qint64(1140850689) << QString();
    // Junk is refused on its first bytes, with the reader's own words.
    QTest::newRow("200 MiB of junk named .jpg")
        << "junk.jpg" << QByteArray("junk") << (qint64(200) << 20)
        << QStringLiteral("JPEG image is not valid: Not a JPEG file: starts with 0x6a 0x75");
    QTest::newRow("200 MiB of junk named .bmp") << "junk.bmp" << QByteArray("junk") << (qint64(200) << 20)
                                                << QStringLiteral("Bitmap image is not valid");
    QTest::newRow("200 MiB of zeros named .jpg")
        << "zeros.jpg" << QByteArray() << (qint64(200) << 20)
        << QStringLiteral("JPEG image is not valid: Not a JPEG file: starts with 0x00 0x00");
    // Icons and metafiles are only checked, never converted: junk of their names is refused unread too.
    QTest::newRow("200 MiB of junk named .ico") << "junk.ico" << QByteArray("junk") << (qint64(200) << 20)
                                                << QStringLiteral("Icon image is not valid");
    QTest::newRow("200 MiB of junk named .wmf")
        << "junk.wmf" << QByteArray("junk") << (qint64(200) << 20) << QStringLiteral("Metafile is not valid");
    QTest::newRow("200 MiB of junk named .emf") << "junk.emf" << QByteArray("junk") << (qint64(200) << 20)
                                                << QStringLiteral("Enhanced metafile is not valid");
    QTest::newRow("200 MiB behind a JPEG frame of 40000 x 10")
        << "wide.jpg" << soi + jpegFrame(40000, 10, 3) << (qint64(200) << 20)
        << QStringLiteral("JPEG image is not valid: larger than 32767 pixels on a side or 256 megapixels");
    QTest::newRow("200 MiB behind a bitmap header of 40000 x 10")
        << "wide.bmp" << bitmapHead(40, 40000, 10, 24) << (qint64(200) << 20)
        << QStringLiteral("Bitmap image is not valid");
    // A header that needs little: the file is larger than any picture it could be.
    QTest::newRow("200 MiB behind a JPEG frame of 40 x 30")
        << "padded.jpg" << soi + jpegFrame(40, 30, 3) << (qint64(200) << 20) << QString();
    QTest::newRow("200 MiB behind an empty application segment")
        << "empty-app.jpg" << QByteArray("\xFF\xD8\xFF\xE0", 4) << (qint64(200) << 20) << QString();
    QTest::newRow("200 MiB behind a bitmap header of 40 x 30")
        << "padded.bmp" << bitmapHead(40, 40, 30, 24) << (qint64(200) << 20) << QString();
}

// Sparse files: refused by their size and their first bytes, before the rest is read.
void TestPictureLoader::refusesTooLargeUnread() {
    QFETCH(QString, name);
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(QString, error);
    if (!resetPeakResident())
        QSKIP("the peak memory cannot be started afresh here");
    const QString path = write(name, head);
    const auto removal = qScopeGuard([&] { QFile::remove(path); });
    QVERIFY(QFile::resize(path, size));
    const qint64 peakBefore = peakResidentKiB();
    const Result r = load(path);
    const QString expected =
        error.isEmpty() ? QStringLiteral("File \"%1\" is too large for a picture").arg(path) : error;
    const QString wrong = refusalMismatch(r, Outcome::Invalid, expected, peakBefore);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestPictureLoader::boundsFileByItsHeader_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<QSize>("size");

    const QSize small(40, 30);
    QTest::newRow("JPEG, 3 components") << "photo.jpg" << jpeg_ << qint64(40 * 30 * 3 + 67108864) << small;
    const QByteArray grey =
        encoded(samplePicture(40, 30).convertToFormat(QImage::Format_Grayscale8), "jpg", 90);
    QVERIFY(grey.contains(jpegFrame(40, 30, 1).left(10)));
    QTest::newRow("JPEG, grey") << "grey.jpg" << grey << qint64(40 * 30 + 67108864) << small;
    QByteArray metadata = jpeg_;
    for (int i = 0; i < 16; ++i)
        metadata.insert(2, largestSegment());
    QTest::newRow("JPEG, frame behind 1 MiB of metadata")
        << "metadata.jpg" << metadata << qint64(40 * 30 * 3 + 67108864) << small;
    QVERIFY(bmp_.mid(28, 2) == QByteArray("\x18\0", 2)); // 24 bits
    QTest::newRow("bitmap, 24 bits") << "photo.bmp" << bmp_ << qint64(120 * 30 + 1178 + 67108864) << small;
    QTest::newRow("bitmap, RLE8") << "rle.bmp" << rle8Bitmap() << qint64(8 * 4 + 1178 + 67108864)
                                  << QSize(5, 4);
}

// A picture padded with zeros: one byte past its header's bound it is refused unread; at the bound it opens.
void TestPictureLoader::boundsFileByItsHeader() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(qint64, bound);
    QFETCH(QSize, size);
    if (!resetPeakResident())
        QSKIP("the peak memory cannot be started afresh here");
    const QString path = write(name, content);
    const auto removal = qScopeGuard([&] { QFile::remove(path); });

    QVERIFY(QFile::resize(path, bound + 1));
    const qint64 peakBefore = peakResidentKiB();
    const QString wrong =
        refusalMismatch(load(path), Outcome::Invalid,
                        QStringLiteral("File \"%1\" is too large for a picture").arg(path), peakBefore);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    QVERIFY(QFile::resize(path, bound));
    const Result r = load(path);
    QVERIFY2(r.outcome == Outcome::Picture,
             qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
    QCOMPARE(r.image.size(), size);
}

void TestPictureLoader::refusesFileThatChangesWhileRead_data() {
    QTest::addColumn<QString>("target");
    // Regular files whose size the file system does not know: /proc gives 0 and then has more to read,
    // /sys gives a page and then less. Both stand for a file written while it is read.
    QTest::newRow("grows: /proc/self/status") << "/proc/self/status";
    QTest::newRow("shrinks: /sys/kernel/mm/transparent_hugepage/enabled")
        << "/sys/kernel/mm/transparent_hugepage/enabled";
}

void TestPictureLoader::refusesFileThatChangesWhileRead() {
    QFETCH(QString, target);
    struct stat status {};
    if (::stat(QFile::encodeName(target).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        QSKIP("no such file here");
    const QString path = dir_.filePath(QStringLiteral("changing.jpg"));
    QFile::remove(path);
    QVERIFY(QFile::link(target, path));
    const Result r = load(path);
    QVERIFY2(r.outcome == Outcome::OtherError,
             qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
    QCOMPARE(r.message, QStringLiteral("Cannot read file \"%1\". It changed while it was read.").arg(path));
}

// The JPEG decoder stops at the end marker, and after its last read nothing it reads can show a change: bytes
// appended then, past the end marker, are found by the loader's look at the file once the decoder is done,
// whether it made a picture of the file or refused it.
void TestPictureLoader::refusesJpegGrownAfterItsLastRead_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("ends"); // reads that meet the file's end, the last of them the decoder's
    QTest::newRow("a picture") << jpeg_ << 1;
    // The decoder looks past the end once more, for the end marker it lacks.
    QTest::newRow("a picture cut in its image data") << jpeg_.left(jpeg_.size() / 2) << 2;
}

void TestPictureLoader::refusesJpegGrownAfterItsLastRead() {
    QFETCH(QByteArray, content);
    QFETCH(int, ends);
    const QString path = write(QStringLiteral("growing.jpg"), content);
    const auto removal = qScopeGuard([&] {
        appendAtEnd.armed = false;
        QFile::remove(path);
    });
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    appendAtEnd = {status.st_dev, status.st_ino, QFile::encodeName(path), QByteArray(100, 'z'), ends, true};
    const Result r = load(path);
    QVERIFY2(!appendAtEnd.armed, "the file was never read to its end");
    QCOMPARE(QFileInfo(path).size(), content.size() + 100);
    QVERIFY2(r.outcome == Outcome::OtherError,
             qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
    QCOMPARE(r.message, QStringLiteral("Cannot read file \"%1\". It changed while it was read.").arg(path));
}

void TestPictureLoader::refusesFileRewrittenBetweenReads_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("first");  // the file when it is opened
    QTest::addColumn<QByteArray>("second"); // what it holds from the first read on, of the same length
    QTest::addColumn<QString>("how");       // how it comes to hold that

    // Two JPEGs of one length, each behind 1 MiB of metadata, so that the reader takes several reads to get
    // to the image data: the second's image data is what a reader gets once the file is rewritten.
    QByteArray metadata;
    for (int i = 0; i < 16; ++i)
        metadata += largestSegment();
    QByteArray photo = jpeg_;
    QByteArray other = encoded(samplePicture(40, 30).mirrored(true, true), "jpg", 60);
    QVERIFY(!other.isEmpty());
    photo.insert(2, metadata);
    other.insert(2, metadata);
    const qsizetype length = std::max(photo.size(), other.size());
    photo.append(QByteArray(length - photo.size(), '\0'));
    other.append(QByteArray(length - other.size(), '\0'));
    QVERIFY(photo != other);
    const QByteArray bitmap = encoded(samplePicture(40, 30).mirrored(true, true), "bmp");
    QCOMPARE(bitmap.size(), bmp_.size());

    for (const char* how : {"copied over", "rewritten in place, times put back"}) {
        QTest::addRow("JPEG %s", how) << "photo.jpg" << photo << other << how;
        QTest::addRow("bitmap %s", how) << "photo.bmp" << bmp_ << bitmap << how;
    }
    // The decoder stops at the end marker: what is added past it while it decodes is never read.
    QTest::newRow("JPEG grown past its end marker") << "photo.jpg" << photo << photo + "more"
                                                    << "appended";
    QTest::newRow("JPEG left alone") << "photo.jpg" << photo << photo << "left alone";
    QTest::newRow("bitmap left alone") << "photo.bmp" << bmp_ << bmp_ << "left alone";
}

// The file is changed after the loader's first read and before its next (a test hook in the loader calls
// back after each read): copied over by another of the same length (truncated and written, as cp does),
// rewritten in place with its modification time put back (as cp -p or touch -r leaves it, so that only the
// change time tells), or grown once a read has found its end. Whatever the reader made of the bytes, the file
// is refused as one that changed while it was read; a file left alone opens.
void TestPictureLoader::refusesFileRewrittenBetweenReads() {
    QFETCH(QString, name);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, how);
    const QString path = write(name, first);
    const auto removal = qScopeGuard([&] { QFile::remove(path); });
    const QByteArray file = QFile::encodeName(path);
    // The rewrite must stamp a later time than the file bears, or the times could not tell.
    QVERIFY(waitPastChangeTime(path, dir_.filePath(QStringLiteral("clock"))));

    // Bytes are appended once a read has found the end of the file; any other change comes after the first.
    const bool appending = how == QLatin1String("appended");
    int reads = 0;
    bool rewritten = false;
    const pictile::pictures::AfterRead afterRead = [&](qint64 offset, qint64 length) {
        ++reads;
        const bool due = appending ? length == 0 && offset >= first.size() : reads == 1;
        if (!due || rewritten)
            return;
        struct stat before {};
        ::stat(file.constData(), &before);
        const bool copy = how == QLatin1String("copied over");
        const int flags = O_WRONLY | O_CLOEXEC | (copy ? O_TRUNC : 0) | (appending ? O_APPEND : 0);
        const int fd = ::open(file.constData(), flags);
        if (fd < 0)
            return;
        if (appending) {
            const QByteArray added = second.mid(first.size());
            rewritten = ::write(fd, added.constData(), size_t(added.size())) == added.size();
        } else if (how != QLatin1String("left alone")) {
            rewritten = ::pwrite(fd, second.constData(), size_t(second.size()), 0) == second.size();
            if (!copy) {
                const timespec times[2] = {before.st_atim, before.st_mtim};
                rewritten = rewritten && ::futimens(fd, times) == 0;
            }
        } else {
            rewritten = true;
        }
        ::close(fd);
    };
    Result r;
    try {
        r.image = pictile::pictures::loadPictureFile(file, QSize(), afterRead);
    } catch (const InvalidGraphic& e) {
        r = {Outcome::Invalid, QString::fromUtf8(e.what()), {}};
    } catch (const Error& e) {
        r = {Outcome::OtherError, QString::fromUtf8(e.what()), {}};
    }
    QVERIFY(rewritten);
    QVERIFY2(reads >= 2, "the file was read in one go: there is no second read to change it before");
    if (how == QLatin1String("left alone")) {
        QVERIFY2(r.outcome == Outcome::Picture,
                 qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
        QCOMPARE(r.image, load(path).image);
        return;
    }
    QCOMPARE(QFile(path).size(), qint64(second.size()));
    QVERIFY2(r.outcome == Outcome::OtherError,
             qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
    QCOMPARE(r.message, QStringLiteral("Cannot read file \"%1\". It changed while it was read.").arg(path));
}

// The file is closed however the load ends: a picture, a refusal before a byte is read (not a regular
// file, too large for its header), one while decoding, a file that changes. A player who opens many
// refused files must not run out of descriptors.
void TestPictureLoader::closesTheFileWhateverTheOutcome_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // what the file is
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("a picture") << "fine.jpg"
                               << "picture" << Outcome::Picture;
    QTest::newRow("a bitmap") << "fine.bmp"
                              << "bitmap" << Outcome::Picture;
    QTest::newRow("broken image data") << "broken.jpg"
                                       << "broken" << Outcome::Invalid;
    QTest::newRow("named pipe") << "pipe.jpg"
                                << "fifo" << Outcome::OtherError;
    QTest::newRow("too large for its header") << "padded.jpg"
                                              << "padded" << Outcome::Invalid;
    QTest::newRow("changes while read") << "status.jpg"
                                        << "/proc/self/status" << Outcome::OtherError;
}

void TestPictureLoader::closesTheFileWhateverTheOutcome() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(Outcome, outcome);
    const QString path = dir_.filePath(name);
    QFile::remove(path);
    const auto removal = qScopeGuard([&] { QFile::remove(path); });
    if (kind == QLatin1String("picture")) {
        write(name, jpeg_);
    } else if (kind == QLatin1String("bitmap")) {
        write(name, bmp_);
    } else if (kind == QLatin1String("broken")) {
        write(name, jpeg_.left(jpeg_.size() / 2) + QByteArray(64, '\x5A'));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == QLatin1String("padded")) {
        write(name, jpeg_);
        QVERIFY(QFile::resize(path, qint64(200) << 20));
    } else {
        if (!QFile::exists(kind))
            QSKIP("no such file here");
        QVERIFY(QFile::link(kind, path));
    }
    const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    const auto before = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        const Result r = load(path);
        QVERIFY2(r.outcome == outcome,
                 qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
    }
    QCOMPARE(openDescriptors(), before);
}

// File names are bytes. One that is not valid UTF-8 opens through the loader and through picture-probe,
// which the shell hands the name's bytes as they are.
void TestPictureLoader::opensNameThatIsNotUtf8() {
    const QByteArray folder = QFile::encodeName(dir_.path()) + "/bytes";
    QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
    const QByteArray path = folder + "/caf\xE9 \xFF.jpg";
    // Qt cannot carry this name in a QString: decoding it loses the bytes.
    QVERIFY(QFile::encodeName(QFile::decodeName(path)) != path);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    // QTemporaryDir, going by QString, could not remove it.
    const auto removal = qScopeGuard([&] { ::unlink(path.constData()); });
    const bool written = ::write(fd, jpeg_.constData(), size_t(jpeg_.size())) == jpeg_.size();
    ::close(fd);
    QVERIFY(written);

    QCOMPARE(pictile::pictures::loadPictureFile(path), pictile::pictures::readJpeg(jpeg_));

    QProcess probe;
    probe.setWorkingDirectory(QFile::decodeName(folder));
    probe.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" ./*.jpg"), QStringLiteral(PICTURE_PROBE)});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.readAllStandardOutput(), QByteArray("ok 40x30\n"));
    QCOMPARE(probe.exitCode(), 0);
}

void TestPictureLoader::headerChecks_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Outcome>("outcome");

    const QByteArray icon = iconFile({iconBitmap()});
    const QByteArray png = encoded(samplePicture(16, 16), "png");
    QVERIFY(!png.isEmpty());
    QTest::newRow("icon") << "ico" << icon << Outcome::Conversion;
    QTest::newRow("icon with a PNG image") << "ico" << iconFile({png}) << Outcome::Conversion;
    QTest::newRow("icon with two images") << "ico" << iconFile({iconBitmap(), png}) << Outcome::Conversion;
    QFile own(QStringLiteral(PICTILE_SOURCE_DIR "/resources/pictile.ico"));
    if (own.open(QIODevice::ReadOnly))
        QTest::newRow("the program's own icon") << "ICO" << own.readAll() << Outcome::Conversion;
    const QByteArray qtIcon = encoded(samplePicture(32, 32), "ico");
    if (!qtIcon.isEmpty())
        QTest::newRow("icon written by Qt") << "ico" << qtIcon << Outcome::Conversion;
    QTest::newRow("icon: empty") << "ico" << QByteArray() << Outcome::Invalid;
    QTest::newRow("icon: directory cut short") << "ico" << icon.left(5) << Outcome::Invalid;
    QTest::newRow("icon: reserved not 0") << "ico" << patched16(icon, 0, 1) << Outcome::Invalid;
    QTest::newRow("icon: a cursor") << "ico" << patched16(icon, 2, 2) << Outcome::Invalid;
    QTest::newRow("icon: no images") << "ico" << patched16(icon, 4, 0) << Outcome::Invalid;
    QTest::newRow("icon: more entries than the file holds")
        << "ico" << patched16(icon, 4, 200) << Outcome::Invalid;
    // The entry points at its own size field, which reads as a 40-byte bitmap header.
    QTest::newRow("icon: image inside the directory")
        << "ico" << patched32(patched32(icon, 14, 40), 18, 14) << Outcome::Invalid;
    QTest::newRow("icon: image past the end")
        << "ico" << patched32(icon, 18, quint32(icon.size())) << Outcome::Invalid;
    QTest::newRow("icon: image runs past the end")
        << "ico" << patched32(icon, 14, quint32(icon.size())) << Outcome::Invalid;
    QTest::newRow("icon: image of no bytes") << "ico" << patched32(icon, 14, 0) << Outcome::Invalid;
    QTest::newRow("icon: huge offset") << "ico" << patched32(icon, 18, 0xFFFFFFF0u) << Outcome::Invalid;
    QTest::newRow("icon: image neither bitmap nor PNG")
        << "ico" << patched32(icon, 22, 0x1234) << Outcome::Invalid;
    QTest::newRow("icon: file cut in the image") << "ico" << icon.left(icon.size() - 1) << Outcome::Invalid;

    const QByteArray wmf = standardMetafile();
    const QByteArray placeable = placeableMetafile();
    QTest::newRow("metafile") << "wmf" << wmf << Outcome::Conversion;
    QTest::newRow("metafile on disk, version 1")
        << "WMF" << patched16(patched16(wmf, 0, 2), 4, 0x0100) << Outcome::Conversion;
    QTest::newRow("placeable metafile") << "wmf" << placeable << Outcome::Conversion;
    QTest::newRow("metafile: empty") << "wmf" << QByteArray() << Outcome::Invalid;
    QTest::newRow("metafile: header cut short") << "wmf" << wmf.left(17) << Outcome::Invalid;
    QTest::newRow("metafile: type 3") << "wmf" << patched16(wmf, 0, 3) << Outcome::Invalid;
    QTest::newRow("metafile: header size 8") << "wmf" << patched16(wmf, 2, 8) << Outcome::Invalid;
    QTest::newRow("metafile: version 2") << "wmf" << patched16(wmf, 4, 0x0200) << Outcome::Invalid;
    QTest::newRow("metafile: longer than the file") << "wmf" << patched32(wmf, 6, 13) << Outcome::Invalid;
    QTest::newRow("metafile: shorter than its header") << "wmf" << patched32(wmf, 6, 8) << Outcome::Invalid;
    QTest::newRow("placeable: wrong checksum") << "wmf" << placeableMetafile(0x1234) << Outcome::Invalid;
    QTest::newRow("placeable: no units per inch")
        << "wmf" << placeableMetafile(std::nullopt, 0) << Outcome::Invalid;
    QTest::newRow("placeable: nothing after it") << "wmf" << placeable.left(22) << Outcome::Invalid;
    QTest::newRow("placeable: broken standard header")
        << "wmf" << patched16(placeable, 22 + 2, 10) << Outcome::Invalid;

    const QByteArray emf = enhancedMetafile();
    QTest::newRow("enhanced metafile") << "emf" << emf << Outcome::Conversion;
    QByteArray described = emf;
    put32(described, 4, 88 + 8);
    put32(described, 48, quint32(emf.size() + 8));
    put32(described, 60, 4);  // four UTF-16 characters
    put32(described, 64, 88); // right after the fixed fields
    described.insert(88, QByteArray("P\0i\0c\0\0\0", 8));
    QTest::newRow("enhanced metafile with a description") << "emf" << described << Outcome::Conversion;
    QTest::newRow("enhanced: empty") << "emf" << QByteArray() << Outcome::Invalid;
    QTest::newRow("enhanced: header cut short") << "emf" << emf.left(87) << Outcome::Invalid;
    QTest::newRow("enhanced: type 2") << "emf" << patched32(emf, 0, 2) << Outcome::Invalid;
    QTest::newRow("enhanced: no signature") << "emf" << patched32(emf, 40, 0x20464D45) << Outcome::Invalid;
    QTest::newRow("enhanced: header record too small") << "emf" << patched32(emf, 4, 84) << Outcome::Invalid;
    QTest::newRow("enhanced: header record past the file")
        << "emf" << patched32(emf, 4, 200) << Outcome::Invalid;
    QTest::newRow("enhanced: header record size not whole words")
        << "emf" << patched32(emf, 4, 90) << Outcome::Invalid;
    QTest::newRow("enhanced: longer than the file") << "emf" << patched32(emf, 48, 109) << Outcome::Invalid;
    QTest::newRow("enhanced: shorter than its header") << "emf" << patched32(emf, 48, 80) << Outcome::Invalid;
    QTest::newRow("enhanced: a single record") << "emf" << patched32(emf, 52, 1) << Outcome::Invalid;
    QTest::newRow("enhanced: description past the header record")
        << "emf" << patched32(patched32(emf, 60, 4), 64, 88) << Outcome::Invalid;
    QTest::newRow("enhanced: description offset inside the fixed fields")
        << "emf" << patched32(patched32(described, 64, 40), 60, 1) << Outcome::Invalid;
    QTest::newRow("enhanced: huge description")
        << "emf" << patched32(described, 60, 0x80000000u) << Outcome::Invalid;
}

// Icons and metafiles are only checked: a valid one cannot become a bitmap (the conversion error), a broken
// one is no picture (the invalid-picture error).
void TestPictureLoader::headerChecks() {
    QFETCH(QString, extension);
    QFETCH(QByteArray, file);
    QFETCH(Outcome, outcome);
    const Result r = load(write(QStringLiteral("header.") + extension, file));
    QVERIFY2(r.outcome == outcome,
             qPrintable(QStringLiteral("%1: %2").arg(outcomeName(r.outcome), r.message)));
    QVERIFY(!r.message.isEmpty());
}

QTEST_GUILESS_MAIN(TestPictureLoader)
#include "tst_pictureloader.moc"
