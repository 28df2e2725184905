// Draws the frames of the library's busy animation: a ring of twelve dots whose brightest dot
// goes round, one frame per step, in one colour on a transparent ground.
//
//     zoqt_animframes <folder> <size> <colour>
//
// writes "<folder>/frame_00.png" ... "frame_11.png", each <size> pixels square. Exits with 1
// on a failure.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <folder> <size> <colour>\n", argv[0]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int side = std::atoi(argv[2]);
    const QColor color = QColor::fromString(QLatin1String(argv[3]));
    if (side < 8 || !color.isValid()) {
        std::fprintf(stderr, "animframes: bad size or colour\n");
        return 1;
    }
    constexpr int steps = 12;
    const double radius = side * 0.36;
    const double dot = side * 0.075;
    for (int frame = 0; frame < steps; ++frame) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < steps; ++i) {
            // The dot the frame stands on is full, the ones behind it fade out.
            const int behind = (frame - i + steps) % steps;
            QColor c = color;
            c.setAlphaF(1.0 - 0.75 * behind / (steps - 1));
            painter.setBrush(c);
            const double angle = 2 * M_PI * i / steps - M_PI / 2;
            const QPointF centre(side / 2.0 + radius * std::cos(angle), side / 2.0 + radius * std::sin(angle));
            painter.drawEllipse(centre, dot * (behind == 0 ? 1.3 : 1.0), dot * (behind == 0 ? 1.3 : 1.0));
        }
        painter.end();
        const QString path = folder + QStringLiteral("/frame_%1.png").arg(frame, 2, 10, QLatin1Char('0'));
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "animframes: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
