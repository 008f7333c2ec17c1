// picture-probe [--fit WIDTHxHEIGHT] FILE [OUT.ppm]
//
// Loads FILE with the program's own picture loader and prints one line: "ok WIDTHxHEIGHT", or the class of
// the error and its text ("InvalidGraphic: ...", "ConversionError: ...", "Error: ..."). With OUT.ppm the
// decoded pixels are written there as a binary PPM. With --fit the picture is loaded as the game loads it
// with Fit to Screen on, for a picture of at most WIDTH x HEIGHT pixels (what the window leaves of the
// screen): the size printed and the pixels written are those of the picture the game would play. Exit code
// 0 for a picture, 1 for an error of the loader, 2 for a wrong command line or an output that cannot be
// written.

#include "pictures/PictureLoader.h"
#include "platform/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QImage>
#include <QString>

#include <QSize>

#include <cstdio>
#include <cstring>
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

// "WIDTHxHEIGHT", both from 1 to 32767 in decimal digits and nothing else (no sign, no blank anywhere), or
// an invalid size.
QSize parseSize(const char* text) {
    const QByteArrayView t(text);
    // 0 for anything but one to five digits, which is no side.
    const auto side = [](QByteArrayView digits) {
        if (digits.isEmpty() || digits.size() > 5)
            return 0;
        int value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return 0;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const qsizetype x = t.indexOf('x');
    if (x < 0)
        return QSize();
    const int w = side(t.first(x));
    const int h = side(t.sliced(x + 1));
    if (w < 1 || h < 1 || w > 32767 || h > 32767)
        return QSize();
    return QSize(w, h);
}

} // namespace

int main(int argc, char** argv) {
    QSize bound;
    int first = 1;
    if (argc >= 2 && std::strcmp(argv[1], "--fit") == 0) {
        bound = argc >= 3 ? parseSize(argv[2]) : QSize();
        if (!bound.isValid()) {
            std::fprintf(stderr, "picture-probe: --fit wants WIDTHxHEIGHT, as 1880x960\n");
            return 2;
        }
        first = 3;
    }
    if (argc - first < 1 || argc - first > 2) {
        std::fprintf(stderr, "usage: picture-probe [--fit WIDTHxHEIGHT] FILE [OUT.ppm]\n");
        return 2;
    }
    QImage image;
    try {
        // The name as the shell gave it: file names are bytes, not always valid UTF-8.
        image = pictile::pictures::loadPictureFile(QByteArray(argv[first]), bound);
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
    if (argc - first == 2 && !writePpm(image, QFile::decodeName(argv[first + 1]))) {
        std::fprintf(stderr, "picture-probe: cannot write %s\n", argv[first + 1]);
        return 2;
    }
    return 0;
}
