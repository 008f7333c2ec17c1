// libFuzzer target for the loader's header checks of icons and metafiles, and for its reading of extensions.
// Seed it with a few icons, placeable and standard metafiles and enhanced metafiles:
//   fuzz_picture_headers -max_len=4096 corpus/ seeds/
// The same bytes go to all three checks, and are read as a path for the extension. A crash, a sanitizer
// report, an error of the wrong class, or an extension that breaks its own rule is a finding.

#include "pictures/PictureLoader.h"
#include "platform/Errors.h"

#include <cstdint>
#include <cstdlib>

namespace {

using pictile::pictures::PictureKind;

// A valid file of a kind that cannot become a bitmap fails conversion; anything else is no picture.
void check(PictureKind kind, bool valid, const QByteArray& file) {
    try {
        pictile::pictures::decodePicture(kind, file);
    } catch (const pictile::ConversionError&) {
        if (!valid)
            std::abort();
        return;
    } catch (const pictile::InvalidGraphic&) {
        if (valid)
            std::abort();
        return;
    }
    std::abort(); // neither kind ever gives a picture
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    check(PictureKind::Icon, pictile::pictures::isValidIcon(file), file);
    check(PictureKind::Metafile, pictile::pictures::isValidMetafile(file), file);
    check(PictureKind::EnhancedMetafile, pictile::pictures::isValidEnhancedMetafile(file), file);

    const QString path = QString::fromUtf8(file);
    const QString extension = pictile::pictures::pictureExtension(path);
    // Only '/' ends a folder's name; ':' and '\\' are a file name's characters like any other.
    if (extension.contains(u'/') || extension.contains(u'.'))
        std::abort();
    if (!extension.isEmpty() && !path.endsWith(QLatin1Char('.') + extension))
        std::abort();
    if (extension.isEmpty() && pictile::pictures::pictureKind(path) != PictureKind::Unsupported)
        std::abort();
    return 0;
}
