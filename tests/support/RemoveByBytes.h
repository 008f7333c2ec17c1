#pragma once
// Removing what a test made under names that are no UTF-8. QDir and QTemporaryDir go through QString, and a
// name that does not decode comes back as another name (U+FFFD in place of its bytes): they cannot remove
// such a file, and a folder holding one stays behind. These work on the file system's bytes.
#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <ftw.h>
#include <utility>

namespace pictile::test {

// Removes the file or the folder at path, with everything in it; true when nothing is left there.
inline bool removeByBytes(const QByteArray& path) {
    if (path.isEmpty())
        return true;
    const auto removeOne = [](const char* name, const struct stat*, int, struct FTW*) {
        return std::remove(name) == 0 ? 0 : -1;
    };
    return ::nftw(path.constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS) == 0 || errno == ENOENT;
}

// Removes path when the scope ends: after a failed check too, which returns from the test function early.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(QByteArray path) : path_(std::move(path)) {}
    ~RemovedAtEnd() { removeByBytes(path_); }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    QByteArray path_;
};

} // namespace pictile::test
