#include "pictures/PictureLoader.h"
#include "pictures/BmpReader.h"
#include "pictures/JpegReader.h"
#include "pictures/PictureFit.h"
#include "memory/PictureMemory.h"
#include "platform/Errors.h"
#include "platform/ReadableName.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictile::pictures {

namespace {

std::string text(const QString& s) {
    return s.toStdString();
}

// Extensions are matched the way the file system's owner would type them: ASCII letters in either case.
// (Full Unicode case folding would also take, say, a Kelvin sign for a 'k'.)
bool sameExtension(const QString& extension, const char* known) {
    const qsizetype length = qsizetype(std::strlen(known));
    if (extension.size() != length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        char16_t c = extension[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(known[i]))
            return false;
    }
    return true;
}

// Little-endian fields, every read checked against the end of the file.
class Bytes {
public:
    explicit Bytes(const QByteArray& file)
        : data_(reinterpret_cast<const uchar*>(file.constData())), size_(file.size()) {}

    qint64 size() const { return size_; }
    bool has(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at <= size_ - length; }
    quint16 u16(qint64 at) const { return has(at, 2) ? quint16(data_[at] | data_[at + 1] << 8) : 0; }
    quint32 u32(qint64 at) const {
        return has(at, 4) ? quint32(data_[at]) | quint32(data_[at + 1]) << 8 | quint32(data_[at + 2]) << 16 |
                                quint32(data_[at + 3]) << 24
                          : 0;
    }
    bool startsWith(qint64 at, const char* bytes, qint64 length) const {
        return has(at, length) && std::memcmp(data_ + at, bytes, size_t(length)) == 0;
    }

private:
    const uchar* data_;
    qint64 size_;
};

struct Release {
    void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<char, Release>;

Block allocate(qint64 bytes) {
    Block block(static_cast<char*>(memory::allocatePictureMemory(std::size_t(bytes))));
    if (!block)
        throw std::bad_alloc();
    return block;
}

// The whole file of a kind that is not read as it is decoded (a bitmap, an icon, a metafile), in picture
// memory: a large bitmap's file is many megabytes, and read into fresh ordinary memory it costs a fifth of
// the decoding time in page faults alone.
struct WholeFile {
    Block bytes;
    qint64 size = 0;
};

// The first bytes of an icon or a metafile: enough for the fixed part of each kind's header.
constexpr qint64 kOtherHeadBytes = 88;

const char* invalidText(PictureKind kind) {
    switch (kind) {
    case PictureKind::Icon:
        return "Icon image is not valid";
    case PictureKind::Metafile:
        return "Metafile is not valid";
    case PictureKind::EnhancedMetafile:
        return "Enhanced metafile is not valid";
    default:
        return "Unsupported picture file";
    }
}

// Whether a file that starts with head can still be a valid icon or metafile: the fixed fields of its
// header only. What the full check finds past them needs the whole file.
bool headMayBeValid(PictureKind kind, const QByteArray& head) {
    const Bytes f(head);
    switch (kind) {
    case PictureKind::Icon:
        return f.has(0, 6) && f.u16(0) == 0 && f.u16(2) == 1 && f.u16(4) != 0;
    case PictureKind::Metafile: {
        const qint64 at = f.u32(0) == 0x9AC6CDD7 ? 22 : 0;
        return f.has(at, 18) && (f.u16(at) == 1 || f.u16(at) == 2) && f.u16(at + 2) == 9;
    }
    case PictureKind::EnhancedMetafile:
        return f.has(0, kOtherHeadBytes) && f.u32(0) == 1 && f.u32(40) == 0x464D4520;
    default:
        return true;
    }
}

using Failure = std::function<Error(const char*, int)>;

// Up to `length` bytes from `offset`, fewer only at the end of the file, without moving the descriptor's
// offset. afterRead, when set, hears of every read, the one that finds the end included.
qint64 readFileAt(int fd, qint64 offset, char* into, qint64 length, const Failure& failure,
                  const AfterRead& afterRead) {
    qint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, into + got, std::size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw failure("Cannot read", errno);
        if (afterRead)
            afterRead(offset + got, n);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// What says that a file is still the one that was opened: its size, and the times of its last change of
// content and of its inode, to the nanosecond the file system keeps. A file rewritten to the same length
// (cp over it, an editor saving in place) keeps the size and moves the times.
struct Identity {
    qint64 size = 0;
    timespec modified{};
    timespec changed{};

    Identity() = default;
    explicit Identity(const struct stat& status)
        : size(status.st_size), modified(status.st_mtim), changed(status.st_ctim) {}
    bool operator==(const Identity& other) const {
        return size == other.size && same(modified, other.modified) && same(changed, other.changed);
    }
    static bool same(const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

// The largest file a picture of this kind that starts as this one does can need; found from its header.
qint64 fileBound(PictureKind kind, int fd, const Failure& failure, const AfterRead& afterRead) {
    const ReadAt readAt = [&](qint64 offset, char* into, qint64 length) {
        return readFileAt(fd, offset, into, length, failure, afterRead);
    };
    switch (kind) {
    case PictureKind::Jpeg:
        return jpegFileBound(readAt);
    case PictureKind::Bitmap: {
        QByteArray head(kBmpHeadBytes, '\0');
        head.resize(qsizetype(readAt(0, head.data(), kBmpHeadBytes)));
        return bmpFileBound(head);
    }
    case PictureKind::Icon:
    case PictureKind::Metafile:
    case PictureKind::EnhancedMetafile: {
        // Never converted, only checked; junk shows on its first bytes, so it is refused unread too.
        QByteArray head(kOtherHeadBytes, '\0');
        head.resize(qsizetype(readAt(0, head.data(), kOtherHeadBytes)));
        if (!headMayBeValid(kind, head))
            throw InvalidGraphic(invalidText(kind));
        return kMaxPictureFileBytes;
    }
    case PictureKind::Unsupported:
        break;
    }
    return kMaxPictureFileBytes;
}

// A picture file, open and checked: a regular file within the size its header allows.
class PictureFile {
public:
    PictureFile(const QByteArray& path, PictureKind kind, const AfterRead& afterRead)
        : name_(platform::readableName(QFile::decodeName(path))), afterRead_(afterRead) {
        // Non-blocking, so that a named pipe without a writer is refused instead of waited on; the
        // descriptor's own type decides, not the name's, which may change between a look and the open.
        fd_.fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0)
            throw failure("Cannot open", errno);
        struct stat status {};
        if (::fstat(fd_, &status) != 0)
            throw failure("Cannot read", errno);
        // A pipe, a device or a folder is no picture file, however it is named: /dev/zero would never end.
        if (!S_ISREG(status.st_mode))
            throw Error(text(QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(name_)));
        opened_ = Identity(status);
        const auto tooLarge = [&] {
            return InvalidGraphic(text(QStringLiteral("File \"%1\" is too large for a picture").arg(name_)));
        };
        if (opened_.size > kMaxPictureFileBytes)
            throw tooLarge();
        // Past the allowance, the header decides before the file is read: junk is refused on its first
        // bytes, and a picture padded far past what its pixels can need is refused unread. Every picture may
        // take the allowance, so a smaller file is simply read and decoded.
        if (opened_.size > kPictureFileAllowance && opened_.size > fileBound(kind, fd_, failed_, afterRead_))
            throw tooLarge();
    }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    qint64 size() const { return opened_.size; }

    // Up to `length` bytes from `offset`, fewer only at the end of the file. Bytes read from a file being
    // written are no picture anyone chose: a file that turns out longer or shorter than it was when opened
    // is refused.
    qint64 read(qint64 offset, char* into, qint64 length) const {
        const qint64 got = readFileAt(fd_, offset, into, length, failed_, afterRead_);
        if (offset + got > opened_.size || (got < length && offset + got < opened_.size))
            throw changed();
        return got;
    }

    // Once the last byte has been read: whether the file is still the one that was opened, the same size
    // and not written since. The sizes of the reads catch a file that grew or shrank; this catches one
    // rewritten to its own length between two reads, whose bytes come from two files, and one that changed
    // past where a reader stopped.
    void checkUnchanged() const {
        struct stat status {};
        if (::fstat(fd_, &status) != 0)
            throw failure("Cannot read", errno);
        if (Identity(status) != opened_)
            throw changed();
    }

    // The whole file in picture memory, read in one pass: one byte more than its size is asked for, so the
    // read that finds the end needs no second buffer, and a file that has grown since it was opened shows it
    // by filling that byte.
    WholeFile readWhole() const {
        WholeFile whole{allocate(opened_.size + 1), 0};
        whole.size = read(0, whole.bytes.get(), opened_.size + 1);
        checkUnchanged();
        return whole;
    }

private:
    Error failure(const char* what, int code) const {
        return Error(
            text(QStringLiteral("%1 file \"%2\". %3").arg(QLatin1String(what), name_, qt_error_string(code))));
    }
    Error changed() const {
        return Error(text(QStringLiteral("Cannot read file \"%1\". It changed while it was read.").arg(name_)));
    }

    QString name_; // as messages show it: a name of any length shortened to a line
    const AfterRead& afterRead_;
    const Failure failed_ = [this](const char* what, int code) { return failure(what, code); };
    // Closed however the object ends, a refusal in the constructor included.
    struct Descriptor {
        int fd = -1;
        ~Descriptor() {
            if (fd >= 0)
                ::close(fd);
        }
        operator int() const { return fd; }
    } fd_;
    Identity opened_; // what the file was at the open
};

} // namespace

QString pictureExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    // A dot in a folder's name is no extension. Only '/' ends a folder's name: ':' and '\\' belong to the
    // file's name like any other character.
    if (path.indexOf(u'/', dot + 1) >= 0)
        return {};
    return path.mid(dot + 1);
}

PictureKind pictureKind(const QString& path) {
    const QString extension = pictureExtension(path);
    if (sameExtension(extension, "jpg") || sameExtension(extension, "jpeg"))
        return PictureKind::Jpeg;
    if (sameExtension(extension, "bmp"))
        return PictureKind::Bitmap;
    if (sameExtension(extension, "ico"))
        return PictureKind::Icon;
    if (sameExtension(extension, "wmf"))
        return PictureKind::Metafile;
    if (sameExtension(extension, "emf"))
        return PictureKind::EnhancedMetafile;
    return PictureKind::Unsupported;
}

bool isValidIcon(const QByteArray& file) {
    const Bytes f(file);
    constexpr qint64 kDirectoryHeader = 6;
    constexpr qint64 kEntry = 16;
    if (!f.has(0, kDirectoryHeader) || f.u16(0) != 0 || f.u16(2) != 1 || f.u16(4) == 0)
        return false;
    const qint64 count = f.u16(4);
    const qint64 directoryEnd = kDirectoryHeader + count * kEntry;
    if (!f.has(0, directoryEnd))
        return false;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = kDirectoryHeader + i * kEntry;
        const qint64 length = f.u32(entry + 8);
        const qint64 offset = f.u32(entry + 12);
        if (length == 0 || offset < directoryEnd || !f.has(offset, length))
            return false;
        // Each image is a PNG file or a bitmap without its file header; the header sizes are those of the
        // bitmap header versions.
        static const char kPng[] = "\x89PNG\r\n\x1a\n";
        if (length >= 8 && f.startsWith(offset, kPng, 8))
            continue;
        if (length < 4)
            return false;
        const quint32 header = f.u32(offset);
        const bool known =
            header == 12 || header == 40 || header == 52 || header == 56 || header == 108 || header == 124;
        if (!known || header > length)
            return false;
    }
    return true;
}

bool isValidMetafile(const QByteArray& file) {
    const Bytes f(file);
    qint64 at = 0;
    constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
    if (f.u32(0) == kPlaceableKey) {
        // The placeable header: key, handle (0), bounding box, units per inch, reserved, and a checksum that
        // is the XOR of the ten words before it.
        constexpr qint64 kPlaceableSize = 22;
        if (!f.has(0, kPlaceableSize) || f.u16(4) != 0 || f.u16(14) == 0)
            return false;
        quint16 checksum = 0;
        for (qint64 word = 0; word < 10; ++word)
            checksum ^= f.u16(word * 2);
        if (checksum != f.u16(20))
            return false;
        at = kPlaceableSize;
    }
    // The standard header: type (1 in memory, 2 on disk), its own size in words (9), the version (1.0 or
    // 3.0), and the size of the whole metafile in words, which must lie in the file.
    constexpr qint64 kHeaderWords = 9;
    if (!f.has(at, kHeaderWords * 2))
        return false;
    const quint16 type = f.u16(at);
    const quint16 version = f.u16(at + 4);
    const qint64 words = f.u32(at + 6);
    return (type == 1 || type == 2) && f.u16(at + 2) == kHeaderWords &&
           (version == 0x0100 || version == 0x0300) && words >= kHeaderWords && f.has(at, words * 2);
}

bool isValidEnhancedMetafile(const QByteArray& file) {
    const Bytes f(file);
    // EMR_HEADER: type 1, its size, bounds, frame, then the signature " EMF" at 40, the version, the size of
    // the whole metafile, its record count and the handle count, then the description's length and offset.
    constexpr qint64 kHeaderSize = 88;
    constexpr quint32 kSignature = 0x464D4520;
    if (!f.has(0, kHeaderSize) || f.u32(0) != 1 || f.u32(40) != kSignature)
        return false;
    const qint64 recordSize = f.u32(4);
    const qint64 totalSize = f.u32(48);
    if (recordSize < kHeaderSize || recordSize % 4 != 0 || !f.has(0, recordSize))
        return false;
    if (totalSize < recordSize || !f.has(0, totalSize))
        return false;
    if (f.u32(52) < 2) // the header and the end-of-file record at least
        return false;
    const qint64 descriptionLength = f.u32(60);
    const qint64 descriptionOffset = f.u32(64);
    if (descriptionLength != 0 &&
        (descriptionOffset < kHeaderSize || descriptionOffset + descriptionLength * 2 > recordSize))
        return false;
    return true;
}

QImage decodePicture(PictureKind kind, const QByteArray& file, QSize bound) {
    switch (kind) {
    case PictureKind::Jpeg: {
        // Upright before anyone sees it: the view, the example window and the game all take this picture.
        return readJpegUpright(file, bound);
    }
    case PictureKind::Bitmap: {
        // A bitmap cannot be decoded at a smaller scale; it is reduced once decoded, the decoded picture
        // released as soon as the reduced one is made.
        QImage picture = readBmp(file);
        if (bound.isValid())
            picture = reducePicture(picture, fittedSize(picture.size(), bound));
        return picture;
    }
    case PictureKind::Icon:
        if (!isValidIcon(file))
            throw InvalidGraphic(invalidText(kind));
        throw ConversionError("An icon cannot be converted to a bitmap.");
    case PictureKind::Metafile:
        if (!isValidMetafile(file))
            throw InvalidGraphic(invalidText(kind));
        throw ConversionError("A metafile cannot be converted to a bitmap.");
    case PictureKind::EnhancedMetafile:
        if (!isValidEnhancedMetafile(file))
            throw InvalidGraphic(invalidText(kind));
        throw ConversionError("A metafile cannot be converted to a bitmap.");
    case PictureKind::Unsupported:
        break;
    }
    throw InvalidGraphic("Unsupported picture file");
}

QImage loadPicture(const QString& path, QSize bound) {
    return loadPictureFile(QFile::encodeName(path), bound);
}

QImage loadPictureFile(const QByteArray& path, QSize bound, const AfterRead& afterRead) {
    const QString name = QFile::decodeName(path);
    const PictureKind kind = pictureKind(name);
    // Refused by name alone: the file is not even opened.
    if (kind == PictureKind::Unsupported) {
        const QString extension = pictureExtension(name);
        throw InvalidGraphic(
            extension.isEmpty()
                ? std::string("Picture file has no extension")
                : text(QStringLiteral("Unknown picture file extension \"%1\"").arg(extension)));
    }
    const PictureFile file(path, kind, afterRead);
    if (kind == PictureKind::Jpeg) {
        // Read as it is decoded: a photo's file never lies in memory whole beside its picture. The decoder
        // stops at the end marker, so a change past the bytes it read is looked for after it, and comes
        // first: a file being written gives any error at all.
        const ReadAt read = [&file](qint64 at, char* into, qint64 length) { return file.read(at, into, length); };
        QImage picture;
        try {
            picture = readJpegUpright(read, file.size(), bound);
        } catch (const InvalidGraphic&) {
            file.checkUnchanged();
            throw;
        }
        file.checkUnchanged();
        return picture;
    }
    const WholeFile whole = file.readWhole();
    // The readers keep nothing of the bytes they are given, so the file need not be copied into a QByteArray.
    return decodePicture(kind, QByteArray::fromRawData(whole.bytes.get(), qsizetype(whole.size)), bound);
}

} // namespace pictile::pictures
