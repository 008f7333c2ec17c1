#pragma once
// A picture for tests whose every pixel differs from its neighbours: red across, green down, a pattern in
// blue.

#include <QImage>

inline QImage samplePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xff));
    return image;
}
