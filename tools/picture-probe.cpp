// picture-probe FILE [OUT.ppm]
//
// Loads FILE with the program's own picture loader and prints one line: "ok WIDTHxHEIGHT", or the class of
// the error and its text ("InvalidGraphic: ...", "ConversionError: ...", "Error: ..."). With OUT.ppm the
// decoded pixels are written there as a binary PPM. Exit code 0 for a picture, 1 for an error of the loader,
// 2 for a wrong command line or an output that cannot be written.

#include "pictures/PictureLoader.h"
#include "platform/Errors.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>
#include <new>

namespace {

bool writePpm(const QImage& image, const QString& path) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray header =
        "P6\n" + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) + "\n255\n";
    if (out.write(header) != header.size())
        return false;
    QByteArray row(qsizetype(image.width()) * 3, '\0');
    for (int y = 0; y < image.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        char* p = row.data();
        for (int x = 0; x < image.width(); ++x) {
            *p++ = char(qRed(pixels[x]));
            *p++ = char(qGreen(pixels[x]));
            *p++ = char(qBlue(pixels[x]));
        }
        if (out.write(row) != row.size())
            return false;
    }
    return out.flush();
}

int fail(const char* kind, const char* text) {
    std::printf("%s: %s\n", kind, text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: picture-probe FILE [OUT.ppm]\n");
        return 2;
    }
    QImage image;
    try {
        // The name as the shell gave it: file names are bytes, not always valid UTF-8.
        image = pictile::pictures::loadPictureFile(QByteArray(argv[1]));
    } catch (const pictile::InvalidGraphic& e) {
        return fail("InvalidGraphic", e.what());
    } catch (const pictile::ConversionError& e) {
        return fail("ConversionError", e.what());
    } catch (const pictile::Error& e) {
        return fail("Error", e.what());
    } catch (const std::bad_alloc&) {
        return fail("OutOfMemory", "Out of memory.");
    }
    std::printf("ok %dx%d\n", image.width(), image.height());
    if (argc == 3 && !writePpm(image, QFile::decodeName(argv[2]))) {
        std::fprintf(stderr, "picture-probe: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
