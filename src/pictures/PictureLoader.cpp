#include "pictures/PictureLoader.h"
#include "pictures/BmpReader.h"
#include "pictures/JpegReader.h"
#include "pictures/PictureFit.h"
#include "platform/Errors.h"

#include <QFile>

#include <cstring>
#include <string>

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

// The largest file a picture of this kind that starts as this one does can need; found from its header,
// read as it is, before the file is judged by it.
qint64 fileBound(PictureKind kind, const PictureFile& file) {
    const ReadAt readAt = [&](qint64 offset, char* into, qint64 length) {
        return file.peek(offset, into, length);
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
        QByteArray head(kIconMetafileHeadBytes, '\0');
        head.resize(qsizetype(readAt(0, head.data(), kIconMetafileHeadBytes)));
        if (!headMayBeValid(kind, head))
            throw InvalidGraphic(invalidPictureText(kind));
        return kMaxPictureFileBytes;
    }
    case PictureKind::Unsupported:
        break;
    }
    return kMaxPictureFileBytes;
}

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
    case PictureKind::Metafile:
    case PictureKind::EnhancedMetafile:
        refuseIconOrMetafile(kind, file);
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
    const PictureFile file(path, afterRead);
    // Past the allowance, the header decides before the file is read: junk is refused on its first bytes,
    // and a picture padded far past what its pixels can need is refused unread. Every picture may take the
    // allowance, so a smaller file is simply read and decoded.
    if (file.size() > kPictureFileAllowance && file.size() > fileBound(kind, file))
        throw file.tooLarge();
    if (kind == PictureKind::Jpeg) {
        // Read as it is decoded: a photo's file never lies in memory whole beside its picture. The decoder
        // stops at the end marker, so a change past the bytes it read is looked for after it, and comes
        // first: a file being written gives any error at all.
        const ReadAt read = [&file](qint64 at, char* into, qint64 length) {
            return file.read(at, into, length);
        };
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
