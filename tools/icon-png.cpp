// icon-png IN.ico OUT.png
//
// The desktop wants its icons as PNG; the program carries a Windows icon. The build converts one to the
// other with Qt's own icon reader, so only the icon's generator decides what it looks like.

#include <QCoreApplication>
#include <QImage>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon-png IN.ico OUT.png\n");
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "icon-png: cannot convert %s\n", argv[1]);
        return 1;
    }
    return 0;
}
