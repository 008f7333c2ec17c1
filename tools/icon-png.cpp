// icon-png IN.ico OUT.png      the program's icon as a PNG, converted with Qt's own icon reader
// icon-png --draw SIZE OUT.png  a larger rendition, SIZE x SIZE pixels, drawn afresh from the icon's layout
//
// The desktop wants its icons as PNG, and larger than the program's 32-pixel icon: menus and software
// centres show 48 to 256 pixels. Scaling the 32-pixel icon up would only blur it, so the larger renditions
// are drawn from the same layout (IconLayout.h), with frames on whole pixels and smooth curves.

#include "IconLayout.h"

#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace icon_layout;

const QColor navy(0x00, 0x00, 0x80), blue(0x00, 0x00, 0xFF), aqua(0x00, 0xFF, 0xFF), white(0xFF, 0xFF, 0xFF);
const QColor gray(0x80, 0x80, 0x80), silver(0xC0, 0xC0, 0xC0), green(0x00, 0x80, 0x00),
    lime(0x00, 0xFF, 0x00);
const QColor yellow(0xFF, 0xFF, 0x00), red(0xFF, 0x00, 0x00), black(0x00, 0x00, 0x00);

// The 24 x 24 landscape, in scene units.
void drawScene(QPainter& p) {
    QLinearGradient sky(0, 0, 0, kWater);
    sky.setColorAt(0, navy);
    sky.setColorAt(0.4, blue);
    sky.setColorAt(1, aqua);
    p.fillRect(QRectF(0, 0, 24, 24), sky);

    QRadialGradient sun(QPointF(kSunX, kSunY), kSunRim);
    sun.setColorAt(0, white);
    sun.setColorAt(kSunCore / kSunRim, white);
    sun.setColorAt((kSunCore + 0.8) / kSunRim, yellow);
    sun.setColorAt(kSunDisc / kSunRim, yellow);
    sun.setColorAt(1, red);
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(kSunX, kSunY), kSunRim, kSunRim);

    // The mountain: its shaded side to the left of the peak; the snow cap ends in a ragged line.
    const double foot = kHills + 1 - kPeakY;
    p.setBrush(gray);
    p.drawPolygon(QPolygonF({{kPeakX, kPeakY}, {kPeakX - foot, kPeakY + foot}, {kPeakX, kPeakY + foot}}));
    p.setBrush(silver);
    p.drawPolygon(QPolygonF({{kPeakX, kPeakY}, {kPeakX + foot, kPeakY + foot}, {kPeakX, kPeakY + foot}}));
    const double snow = kSnowLine - kPeakY;
    p.setBrush(white);
    p.drawPolygon(QPolygonF({{kPeakX, kPeakY},
                             {kPeakX + snow, kSnowLine},
                             {kPeakX + snow / 3, kSnowLine - 0.7},
                             {kPeakX - snow / 3, kSnowLine + 0.3},
                             {kPeakX - snow, kSnowLine}}));

    // Rolling hills down to the water.
    QPainterPath hills(QPointF(0, kWater));
    for (double x = 0; x <= 24.01; x += 0.25)
        hills.lineTo(x, kHills + 0.5 - 0.5 * std::cos(x * 2 * M_PI / 9));
    hills.lineTo(24, kWater);
    hills.closeSubpath();
    QLinearGradient grass(0, kHills, 0, kWater);
    grass.setColorAt(0, lime);
    grass.setColorAt(0.35, green);
    grass.setColorAt(1, green.darker(130));
    p.setBrush(grass);
    p.drawPath(hills);

    QLinearGradient water(0, kWater, 0, 24);
    water.setColorAt(0, blue);
    water.setColorAt(1, navy);
    p.fillRect(QRectF(0, kWater, 24, 24 - kWater), water);
    p.setPen(QPen(aqua, 0.3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i) {
        const double x = (i * 7) % 24 + 0.5, y = kWater + 0.8 + (i % 3) * 1.1;
        p.drawLine(QPointF(x, y), QPointF(x + 2, y));
    }
}

class Rendition {
public:
    explicit Rendition(int size) : size_(size), image_(size, size, QImage::Format_ARGB32_Premultiplied) {
        image_.fill(Qt::transparent);
    }

    QImage draw() {
        QPainter p(&image_);
        p.setRenderHint(QPainter::Antialiasing);
        // The board: black frame lines, eight tiles of the scene and the empty place of the lifted one.
        p.fillRect(box(0, kBoardY, 3 * kCell + 1, kSize), black);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const QRect tile = box(col * kCell + 1, kBoardY + row * kCell + 1, (col + 1) * kCell,
                                       kBoardY + (row + 1) * kCell);
                if (col == kLiftedCol && row == kLiftedRow)
                    p.fillRect(tile, gray);
                else
                    drawTile(p, tile, col, row);
            }
        // The lifted tile, up and to the right of its place, with a shadow to its lower left.
        p.fillRect(box(kLiftX - 1, kLiftY + 1, kLiftX + kCell, std::min(kLiftY + kCell + 2, kSize)), black);
        p.fillRect(box(kLiftX, kLiftY, kLiftX + kCell + 1, kLiftY + kCell + 1), white);
        drawTile(p, box(kLiftX + 1, kLiftY + 1, kLiftX + kCell, kLiftY + kCell), kLiftedCol, kLiftedRow);
        p.end();
        return image_;
    }

private:
    // A layout unit on the pixel grid: every edge lands on a whole pixel, so no frame line is blurred.
    int px(int unit) const { return int(std::lround(unit * double(size_) / kSize)); }
    QRect box(int left, int top, int right, int bottom) const {
        return QRect(QPoint(px(left), px(top)), QPoint(px(right) - 1, px(bottom) - 1));
    }
    static void drawTile(QPainter& p, const QRect& tile, int col, int row) {
        p.save();
        p.setClipRect(tile);
        p.translate(tile.topLeft());
        p.scale(tile.width() / double(kTile), tile.height() / double(kTile));
        p.translate(-col * kTile, -row * kTile);
        drawScene(p);
        p.restore();
    }

    int size_;
    QImage image_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--draw") {
        const int size = std::atoi(argv[2]);
        if (size < kSize || size > 1024) {
            std::fprintf(stderr, "icon-png: SIZE must be %d to 1024\n", kSize);
            return 2;
        }
        if (!Rendition(size).draw().save(QString::fromLocal8Bit(argv[3]), "PNG")) {
            std::fprintf(stderr, "icon-png: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon-png IN.ico OUT.png | icon-png --draw SIZE OUT.png\n");
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "icon-png: cannot convert %s\n", argv[1]);
        return 1;
    }
    return 0;
}
