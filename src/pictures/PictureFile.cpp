/*
 * Opens a path as a regular file without blocking, records its size and its content and inode
 * change times, and reads it with pread so that each read can refuse a file that changed since the
 * open. peek retries interrupted reads and reports each read to afterRead. read judges the count
 * it got against the size at the open. checkUnchanged compares size and times again after the last
 * read, and readWhole chains a read with that check. Every error names the file as name_ shows it.
 */
#include "pictures/PictureFile.h"
#include "memory/PictureMemory.h"
#include "pictures/PictureLimits.h"
#include "platform/ReadableName.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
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

bool same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

void WholeFile::Release::operator()(char* block) const {
    std::free(block);
}

PictureFile::PictureFile(const QByteArray& path, AfterRead afterRead)
    : name_(platform::readableName(QFile::decodeName(path))), afterRead_(std::move(afterRead)) {
    // Non-blocking, so that a named pipe without a writer is refused instead of waited on; the descriptor's
    // own type decides, not the name's, which may change between a look and the open.
    fd_ = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        throw failure("Cannot open", errno);
    // A constructor that throws runs no destructor, so this catch is what closes fd_ when a check
    // after the open fails.
    try {
        struct stat status {};
        if (::fstat(fd_, &status) != 0)
            throw failure("Cannot read", errno);
        // A pipe, a device or a folder is no picture file, however it is named: /dev/zero would never end.
        if (!S_ISREG(status.st_mode))
            throw Error(
                text(QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(name_)));
        size_ = status.st_size;
        modified_ = status.st_mtim;
        changed_ = status.st_ctim;
        if (size_ > kMaxPictureFileBytes)
            throw tooLarge();
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

PictureFile::~PictureFile() {
    ::close(fd_);
}

qint64 PictureFile::peek(qint64 offset, char* into, qint64 length) const {
    qint64 got = 0;
    while (got < length) {
        // pread takes its own offset, so reads move no shared file position and the loop resumes
        // at offset + got after a short read.
        const ssize_t n = ::pread(fd_, into + got, std::size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw failure("Cannot read", errno);
        // The zero-byte read at the end is reported too, before the loop stops.
        if (afterRead_)
            afterRead_(offset + got, n);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

qint64 PictureFile::read(qint64 offset, char* into, qint64 length) const {
    const qint64 got = peek(offset, into, length);
    // Ending past the opened size means the file grew; stopping short of both the request and the
    // opened size means it shrank. For size 100, read(90, into, 20) that gets 10 ends at 100 and
    // passes; one that gets 5 ends at 95 and throws.
    if (offset + got > size_ || (got < length && offset + got < size_))
        throw changed();
    return got;
}

void PictureFile::checkUnchanged() const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0)
        throw failure("Cannot read", errno);
    if (status.st_size != size_ || !same(status.st_mtim, modified_) || !same(status.st_ctim, changed_))
        throw changed();
}

WholeFile PictureFile::readWhole() const {
    WholeFile whole;
    // The extra byte is only filled when the file has grown, and read then throws because offset +
    // got exceeds size_.
    whole.bytes.reset(static_cast<char*>(memory::allocatePictureMemory(std::size_t(size_ + 1))));
    if (!whole.bytes)
        throw std::bad_alloc();
    whole.size = read(0, whole.bytes.get(), size_ + 1);
    checkUnchanged();
    return whole;
}

InvalidGraphic PictureFile::tooLarge() const {
    return InvalidGraphic(text(QStringLiteral("File \"%1\" is too large for a picture").arg(name_)));
}

Error PictureFile::failure(const char* what, int code) const {
    return Error(
        text(QStringLiteral("%1 file \"%2\". %3").arg(QLatin1String(what), name_, qt_error_string(code))));
}

Error PictureFile::changed() const {
    return Error(text(QStringLiteral("Cannot read file \"%1\". It changed while it was read.").arg(name_)));
}

} // namespace pictile::pictures
