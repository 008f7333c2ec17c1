#include "platform/CommandLine.h"
#include "platform/ReadableName.h"

#include <QFile>
#include <QMimeData>

#include <cerrno>
#include <cstring>
#include <optional>

namespace pictile::platform {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The length of a URI's scheme, when `name` starts as "scheme://"; 0 otherwise.
qsizetype schemeLength(const QByteArray& name) {
    if (name.isEmpty() || !isAsciiLetter(name[0]))
        return 0;
    qsizetype i = 1;
    while (i < name.size() && (isAsciiLetter(name[i]) || (name[i] >= '0' && name[i] <= '9') ||
                               name[i] == '+' || name[i] == '-' || name[i] == '.'))
        ++i;
    return name.mid(i, 3) == "://" ? i : 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Every "%XX" turned into its byte. Nothing for a broken escape, or for one that gives a NUL or a '/': a
// file's name holds neither, and an escaped slash is part of a name, not a folder's end.
std::optional<QByteArray> percentDecoded(const QByteArray& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low < 0)
            return std::nullopt;
        const char byte = char(high << 4 | low);
        if (byte == '\0' || byte == '/')
            return std::nullopt;
        bytes += byte;
        i += 2;
    }
    return bytes;
}

// The local path a "file:" URI names, or nothing.
std::optional<QByteArray> localPath(const QByteArray& uri, qsizetype scheme) {
    if (uri.left(scheme).toLower() != "file")
        return std::nullopt;
    const QByteArray rest = uri.mid(scheme + 3);
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    const QByteArray host = rest.left(slash);
    if (!host.isEmpty() && host.toLower() != "localhost")
        return std::nullopt;
    const QByteArray path = rest.mid(slash);
    // A name holding '?' or '#' is written "%3F" or "%23": bare, they start a query or a fragment, which no
    // file has.
    if (path.contains('?') || path.contains('#'))
        return std::nullopt;
    return percentDecoded(path);
}

// The refusal a missing file gets, naming what was given in a form a message can show.
QString missingFileRefusal(const QString& name) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(readableName(name), qt_error_string(ENOENT));
}

// What a URI names: the local file of a "file:" URI, or the refusal a missing file gets, naming the URI as
// it was given. `scheme` is the scheme's length; 0 for a name that is no URI at all.
PictureArgument uriPicture(const QByteArray& uri, qsizetype scheme) {
    if (scheme > 0)
        if (const std::optional<QByteArray> path = localPath(uri, scheme))
            return {*path, {}};
    return {{}, missingFileRefusal(QFile::decodeName(uri))};
}

} // namespace

int optionsEnd(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0)
            return i;
    return argc;
}

PictureArgument pictureArgument(const QList<QByteArray>& arguments) {
    QByteArray name;
    bool endSeen = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!endSeen && arguments[i] == "--") {
            endSeen = true;
            continue;
        }
        name = arguments[i];
        break;
    }
    const qsizetype scheme = schemeLength(name);
    if (scheme == 0)
        return {name, {}};
    return uriPicture(name, scheme);
}

std::optional<PictureArgument> droppedPicture(const QMimeData& data) {
    const QString format = QStringLiteral("text/uri-list");
    if (!data.hasFormat(format))
        return std::nullopt;
    const QByteArray list = data.data(format);
    // No path the system takes is a sixteenth as long: such a list names no file of ours, whatever it
    // holds, and is refused unread, naming its two ends (a browser's picture inlined as a data: address of
    // megabytes, say).
    if (list.size() > kDroppedListMostBytes) {
        qsizetype end = list.size();
        while (end > 0 && (list[end - 1] == '\n' || list[end - 1] == '\r'))
            --end;
        const qsizetype ends = kReadableNameMost;
        QString name = QFile::decodeName(list.left(ends)) + QFile::decodeName(list.mid(end - ends, ends));
        // Entries beside each other on the one line, as a list shows them.
        name.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
        return PictureArgument{{}, missingFileRefusal(name)};
    }
    // One URI a line, lines ended by CR LF (or LF alone, as some sources write them); '#' starts a comment.
    QByteArray uri;
    int entries = 0;
    for (QByteArray line : list.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        uri = line;
        ++entries;
    }
    if (entries != 1)
        return std::nullopt;
    // A list holds URIs only: an entry without a scheme names no file of ours to go by.
    return uriPicture(uri, schemeLength(uri));
}

} // namespace pictile::platform
