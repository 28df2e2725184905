// Rasterises the library's monochrome SVG icons into the PNG files of its resource bundle, in
// one colour: for each source "<name>.svg" it writes "<folder>/<prefix><name>.png".
//
//     zoqt_svgicons <folder> <size> <colour> <prefix> <source.svg>...
//
// A size of 0 keeps each document's own size. Only the shapes' coverage is kept: every pixel
// takes the colour with the alpha the drawing gave it, so the icons stay greyscale and the
// library can recolour them for any palette. Exits with 1 on the first failure.
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <folder> <size> <colour> <prefix> <source.svg>...\n", argv[0]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int side = std::atoi(argv[2]);
    const QColor color = QColor::fromString(QLatin1String(argv[3]));
    const QString prefix = QString::fromLocal8Bit(argv[4]);
    if (!color.isValid()) {
        std::fprintf(stderr, "svgicons: not a colour: %s\n", argv[3]);
        return 1;
    }
    for (int i = 5; i < argc; ++i) {
        const QString source = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(source);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "svgicons: cannot read %s\n", argv[i]);
            return 1;
        }
        const QSize size = side > 0 ? QSize(side, side) : renderer.defaultSize();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), color);
        }
        const QString target = folder + QLatin1Char('/') + prefix + QFileInfo(source).completeBaseName()
            + QStringLiteral(".png");
        if (!image.convertToFormat(QImage::Format_ARGB32).save(target, "PNG")) {
            std::fprintf(stderr, "svgicons: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
