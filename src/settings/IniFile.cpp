#include "settings/IniFile.h"

#include "platform/Errors.h"
#include "settings/IniText.h"
#include "settings/ProfileNumber.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <unistd.h>
#include <utility>

namespace pictile::settings {

namespace {

// The whole file, or nullopt when it is missing, is no regular file or cannot be read. Anything but a regular
// file is left unopened: opening a FIFO for reading would wait for a writer.
std::optional<QByteArray> readFile(const QString& path) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    if (const auto text = readFile(path_)) {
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
    const auto refused = [this] { return IniWriteError("Unable to write to " + path_.toStdString()); };

    // A file that exists but cannot be read is refused rather than replaced by one holding only this key, and
    // a read-only file is refused as the profile write refuses it, though its directory would let a
    // replacement in.
    QByteArray old;
    const QFileInfo info(path_);
    if (info.exists()) {
        auto bytes = readFile(path_);
        if (!bytes || !info.isWritable())
            throw refused();
        old = *std::move(bytes);
    }
    const QByteArray text = ini::withValue(old, section, key, value);

    // A QSaveFile destroyed before a successful commit removes its temporary file, so every refusal below
    // leaves the directory as it was.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw refused();
    if (file.write(text) != text.size())
        throw refused();
    // Qt 6.4's commit flushes what is still buffered but ignores a failure of that flush, and would rename a
    // cut-short file over the good one: flush here, where a failure can still be seen. fsync's own report
    // (a full disk on a file system that only finds out then) counts too, but not its refusal to sync a file
    // system that has nothing to sync.
    if (!file.flush())
        throw refused();
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != ENOTSUP)
        throw refused();
    if (!file.commit())
        throw refused();
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace pictile::settings
