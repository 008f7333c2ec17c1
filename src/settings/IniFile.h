#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <sys/types.h>

class QSaveFile;

namespace pictile::settings {

// One settings file in the Windows INI form, with the rules of the Windows private-profile functions
// (settings/IniText.h lists them). Like those functions it keeps nothing: every read opens and parses the
// file afresh, every write rewrites it at once, and constructing one touches no disk.
//
// A write replaces the file atomically (QSaveFile: a temporary file beside it, flushed, renamed over it,
// the file's mode kept), so a crash or a full disk leaves the old file whole, never half of a new one.
// Where the folder takes no new file but the file itself may be written (a shared copy of the program,
// with one file prepared by its owner), or where the file has a second name (a hard link), the write goes
// into the file in place, as the profile functions always write; see saveText.
class IniFile {
public:
    // The file's name as the file system spells it, which need not be valid UTF-8. An empty name is no
    // file: every read gives its default and every write is refused.
    explicit IniFile(QByteArray path);
    // A name given as text, in the file system's encoding.
    explicit IniFile(const QString& path);

    // The file's name for people to read (in messages); bytes that are no UTF-8 show as U+FFFD.
    QString fileName() const;

    // The value of key in section; defaultValue, its trailing blanks stripped and cut to 2047 characters as
    // the profile read does, when the file, the section or the key is missing. Reading never fails.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The value read as a profile number (settings/ProfileNumber.h); defaultValue when it is none.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // True when the value read as a profile number is not 0; a value that is no number gives defaultValue.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Each of these writes the file at once. Throws pictile::IniWriteError ("Unable to write to <path>") when
    // the file cannot be written, and std::invalid_argument for a section, key or value that an INI file
    // cannot hold (see ini::canWrite); either way the file is left as it was.
    void writeString(const QString& section, const QString& key, const QString& value);
    // In decimal, with a '-' when negative.
    void writeInteger(const QString& section, const QString& key, int value);
    // "1" for true, "0" for false.
    void writeBool(const QString& section, const QString& key, bool value);

private:
    QByteArray path_;
};

// The calls through which saveText changes a file and makes it durable, each with the system call's own
// contract (fallocate's is posix_fallocate's: it returns an error number and leaves errno alone). Only a
// test puts others in, to make one of them fail.
struct FileCalls {
    ssize_t (*pwrite)(int fd, const void* data, size_t size, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*fallocate)(int fd, off_t offset, off_t length);
    int (*fsync)(int fd);
};

// The system's own calls.
const FileCalls& systemFileCalls();

// Puts text in place of the whole content of file.fileName(). Atomically through file when it opens, that
// is when the folder takes its temporary file. When it does not open (a folder without write permission,
// an immutable one, one whose file system has no inode left) and the file exists, the file itself is
// rewritten in place instead: its own permission decides, as with the profile functions. So is a file
// that has more than one name (hard links), which a new file would split in two. The room for a
// longer text is then taken before its first byte goes in, and a failure after that puts the old bytes
// back. False when neither goes through: the file then holds what it held, byte for byte, and no temporary
// file is left.
bool saveText(QSaveFile& file, QByteArrayView text, const FileCalls& calls = systemFileCalls());

} // namespace pictile::settings
