#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <ctime>
#include <functional>
#include <memory>

#include "platform/Errors.h"

namespace pictile::pictures {

// Called after each read of a picture file with where it read and how much it got (0 at the end): a test
// changes the file there, between two reads, as a program writing it at that moment would.
using AfterRead = std::function<void(qint64 offset, qint64 length)>;

// A whole file in picture memory (memory/PictureMemory.h): a large bitmap's file is many megabytes, and read
// into fresh ordinary memory it costs a fifth of the decoding time in page faults alone.
struct WholeFile {
    struct Release {
        void operator()(char* block) const;
    };
    std::unique_ptr<char, Release> bytes;
    qint64 size = 0;
};

// A picture file, open: a regular file, read with change detection. Bytes read from a file being written
// are no picture anyone chose, so whatever is read is held to what the file was at the open (its size, and
// the times of its last change of content and of its inode, to the nanosecond the file system keeps: a file
// rewritten to the same length, by cp over it or an editor saving in place, keeps the size and moves the
// times). Errors are pictile::Error with a text naming the file, but for a file too large for any picture
// (pictile::InvalidGraphic). The descriptor is closed however the object ends, a refusal in the constructor
// included.
class PictureFile {
public:
    // Opens the file at `path` (the file system's bytes). Refuses at once what is not a regular file (a pipe,
    // a device or a folder is never waited on or read), and a file larger than kMaxPictureFileBytes
    // (PictureLimits.h) as tooLarge(). afterRead, when set, hears of every read.
    explicit PictureFile(const QByteArray& path, AfterRead afterRead = {});
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // The size at the open.
    qint64 size() const { return size_; }

    // Up to `length` bytes from `offset`, fewer only at the end of the file. A file that turns out longer or
    // shorter than it was when opened is refused as changed.
    qint64 read(qint64 offset, char* into, qint64 length) const;

    // The same without that judgement, for a look at the header before the file is judged by it.
    qint64 peek(qint64 offset, char* into, qint64 length) const;

    // Once the last byte has been read: whether the file is still the one that was opened, the same size and
    // not written since. The sizes of the reads catch a file that grew or shrank; this catches one rewritten
    // to its own length between two reads, whose bytes come from two files, and one that changed past where a
    // reader stopped.
    void checkUnchanged() const;

    // The whole file in picture memory, read in one pass and checked unchanged: one byte more than its size
    // is asked for, so the read that finds the end needs no second buffer, and a file that has grown since
    // it was opened shows it by filling that byte. Throws std::bad_alloc when the memory cannot be had.
    WholeFile readWhole() const;

    // The refusal of a file too large for a picture (or for what its header says it holds).
    InvalidGraphic tooLarge() const;

private:
    Error failure(const char* what, int code) const;
    Error changed() const;

    QString name_; // as messages show it: a name of any length shortened to a line
    AfterRead afterRead_;
    int fd_ = -1;
    qint64 size_ = 0;
    timespec modified_{};
    timespec changed_{};
};

} // namespace pictile::pictures
