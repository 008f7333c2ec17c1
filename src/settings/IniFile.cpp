#include "settings/IniFile.h"

#include "platform/Errors.h"
#include "settings/IniText.h"
#include "settings/ProfileNumber.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pictile::settings {

namespace {

// A file named by bytes, made reachable for QFile and QSaveFile. Qt names files by text and encodes it as
// UTF-8, so a name that is no valid UTF-8 cannot be given to it as it is. Such a file is reached through
// its folder instead, opened by its own bytes for as long as this lives: /proc/self/fd/N/ then leads into
// that very folder, and the temporary file and the rename of a QSaveFile stay in it. The file's own name
// (after the last '/') is the program's and always plain.
class Reachable {
public:
    explicit Reachable(const QByteArray& path) {
        if (path.isEmpty())
            return;
        const QString decoded = QFile::decodeName(path);
        if (QFile::encodeName(decoded) == path) {
            name_ = decoded;
            return;
        }
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray leaf = path.mid(slash + 1);
        const QString leafName = QFile::decodeName(leaf);
        if (slash < 0 || QFile::encodeName(leafName) != leaf)
            return;
        const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
        folder_ = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ >= 0)
            name_ = QStringLiteral("/proc/self/fd/%1/").arg(folder_) + leafName;
    }
    ~Reachable() {
        if (folder_ >= 0)
            ::close(folder_);
    }
    Reachable(const Reachable&) = delete;
    Reachable& operator=(const Reachable&) = delete;

    // Empty when the file cannot be reached at all.
    const QString& name() const { return name_; }

private:
    QString name_;
    int folder_ = -1;
};

// The whole file, or nullopt when it is missing, is no regular file or cannot be read. Anything but a regular
// file is left unopened: opening a FIFO for reading would wait for a writer.
std::optional<QByteArray> readFile(const QString& name) {
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return std::nullopt;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Written out to the disk: a failure that only shows when the data leaves the buffers counts. fsync's own
// report (a full disk on a file system that only finds out then) counts too, but not its refusal to sync a
// file system that has nothing to sync.
bool synced(int fd, const FileCalls& calls) {
    return calls.fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// All of data at the start of the file, through short writes.
bool writeAll(int fd, QByteArrayView data, const FileCalls& calls) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t written = calls.pwrite(fd, data.data() + done, size_t(data.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// The whole content of an open regular file.
std::optional<QByteArray> readAll(int fd) {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, off_t(bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Rewrites the file itself. There is no second file to fall back on, so nothing may be lost on the way: the
// old bytes are kept in memory, the room a longer text needs is taken before a byte of it goes in (a full
// disk, a used-up quota or a size limit then refuses the save with the file untouched), and any failure
// after that, an I/O error reported only by fsync included, puts the old bytes back. They fit: the file
// held them a moment ago.
bool writeInPlace(const QString& name, QByteArrayView text, const FileCalls& calls) {
    // No O_TRUNC: the file is cut to the new length only once the new text is in.
    const QByteArray path = QFile::encodeName(name);
    const Descriptor file(::open(path.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = file.get();
    const std::optional<QByteArray> old = readAll(fd);
    if (!old)
        return false;

    const auto putBack = [&] {
        // Nothing better can be done should this fail too.
        writeAll(fd, *old, calls);
        calls.ftruncate(fd, off_t(old->size()));
        calls.fsync(fd);
        return false;
    };
    if (text.size() > old->size()) {
        // A file system without fallocate is given the room by glibc, which writes into the file's new part
        // and may leave it longer when that fails; only a file system that can do neither goes on without.
        const int error = calls.fallocate(fd, 0, off_t(text.size()));
        if (error != 0 && error != EOPNOTSUPP) {
            calls.ftruncate(fd, off_t(old->size()));
            return false;
        }
    }
    if (!writeAll(fd, text, calls))
        return putBack();
    if (text.size() < old->size() && calls.ftruncate(fd, off_t(text.size())) != 0)
        return putBack();
    if (!synced(fd, calls))
        return putBack();
    return true;
}

ssize_t systemPwrite(int fd, const void* data, size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}
int systemFtruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int systemFallocate(int fd, off_t offset, off_t length) {
    return ::posix_fallocate(fd, offset, length);
}
int systemFsync(int fd) {
    return ::fsync(fd);
}

} // namespace

const FileCalls& systemFileCalls() {
    static const FileCalls calls{systemPwrite, systemFtruncate, systemFallocate, systemFsync};
    return calls;
}

bool saveText(QSaveFile& file, QByteArrayView text, const FileCalls& calls) {
    // A file with a second name (a hard link) is one file under two names: a new file renamed over this
    // name would part them, and the other name would keep the old settings. Such a file is rewritten
    // itself, as the profile functions always write.
    struct stat st {};
    const bool isFile =
        ::stat(QFile::encodeName(file.fileName()).constData(), &st) == 0 && S_ISREG(st.st_mode);
    if (isFile && st.st_nlink > 1)
        return writeInPlace(file.fileName(), text, calls);
    // A QSaveFile destroyed before a successful commit removes its temporary file, so every refusal below
    // leaves the directory as it was.
    if (!file.open(QIODevice::WriteOnly))
        return isFile && writeInPlace(file.fileName(), text, calls);
    // Qt 6.4's commit flushes what is still buffered but ignores a failure of that flush, and would rename a
    // cut-short file over the good one: flush here, where a failure can still be seen.
    return file.write(text.data(), text.size()) == text.size() && file.flush() &&
           synced(file.handle(), calls) && file.commit();
}

IniFile::IniFile(QByteArray path) : path_(std::move(path)) {}

IniFile::IniFile(const QString& path) : path_(QFile::encodeName(path)) {}

QString IniFile::fileName() const {
    return QFile::decodeName(path_);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const Reachable file(path_);
    if (const auto text = readFile(file.name())) {
        if (auto value = ini::findValue(*text, section, key))
            return *std::move(value);
    }
    QStringView fallback = defaultValue;
    while (!fallback.isEmpty() && (fallback.back() == u' ' || fallback.back() == u'\t'))
        fallback.chop(1);
    return fallback.first(std::min(fallback.size(), ini::kMaxValueLength)).toString();
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return parseProfileNumber(readString(section, key, QString())).value_or(defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const auto refused = [this] { return IniWriteError("Unable to write to " + fileName().toStdString()); };

    const Reachable file(path_);
    if (file.name().isEmpty())
        throw refused();
    // A file that exists but cannot be read is refused rather than replaced by one holding only this key, and
    // a read-only file is refused as the profile write refuses it, though its directory would let a
    // replacement in.
    QByteArray old;
    const QFileInfo info(file.name());
    if (info.exists()) {
        auto bytes = readFile(file.name());
        if (!bytes || !info.isWritable())
            throw refused();
        old = *std::move(bytes);
    }
    // Text in a file's own encoding only: one line of another in it would spoil the whole file.
    if (ini::encodingOf(old) == ini::Encoding::Utf16WithoutMark)
        throw IniWriteError("Unable to write to " + fileName().toStdString() +
                            ": its text is UTF-16 without a byte order mark.");
    const QByteArray text = ini::withValue(old, section, key, value);

    QSaveFile saver(file.name());
    if (!saveText(saver, text))
        throw refused();
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace pictile::settings
