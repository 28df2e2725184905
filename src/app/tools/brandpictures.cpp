// Draws the program's brand pictures from their SVG sources at build time.
//
//     pellora_brandpictures <out.png> <width> <height> <source.svg> [grey]
//
// The picture keeps the source's aspect ratio inside width x height, centred on a transparent
// background; "grey" turns it into the offline variant. Exits with 1 on failure.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <out.png> <width> <height> <source.svg> [grey]\n", argv[0]);
        return 1;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[4]));
    if (!renderer.isValid() || width <= 0 || height <= 0) {
        std::fprintf(stderr, "brandpictures: cannot draw %s\n", argv[4]);
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QSizeF size = renderer.defaultSize();
        size.scale(width, height, Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF((width - size.width()) / 2, (height - size.height()) / 2, size.width(),
                                         size.height()));
    }
    if (argc > 5 && std::strcmp(argv[5], "grey") == 0) {
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int g = qGray(line[x]);
                line[x] = qRgba(g, g, g, qAlpha(line[x]));
            }
        }
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "brandpictures: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
