// Image and icon helpers.
#include "zoimages.h"

#include "zoapplication.h"
#include "zofiles.h"

#include <vimu/error.h>
#include <vimu/log.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextStream>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

// A rendering of outside SVG is never larger than this on its longer side: a document that
// declares itself a million pixels wide must not take the memory of one.
constexpr int kMaxRenderSide = 4096;

// The characters that stay as they are in the text of an SVG data URI; everything else is
// percent-encoded, so that "#", quotes and line breaks neither end the URI nor the attribute
// that holds it.
const QByteArray kDataUriKept = QByteArrayLiteral("/:;=,");

QSize boundedRenderSize(QSizeF size)
{
    if (size.width() > kMaxRenderSide || size.height() > kMaxRenderSide)
        size.scale(kMaxRenderSide, kMaxRenderSide, Qt::KeepAspectRatio);
    return size.toSize();
}

// The SVG rendered over a transparent image of `target` (or its own size when empty).
QImage renderSvg(QSvgRenderer& renderer, const QSizeF& target, const QSize& margin, double ratio)
{
    if (!renderer.isValid())
        return QImage();
    const QSize pixels = boundedRenderSize(target.isEmpty() ? QSizeF(renderer.defaultSize()) : target);
    if (pixels.isEmpty())
        return QImage();
    QImage image(pixels, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    image.fill(0);
    QPainter painter(&image);
    QRectF area(image.rect());
    if (margin.isValid())
        area.adjust(margin.width() * ratio, margin.height() * ratio, -margin.width() * ratio,
                    -margin.height() * ratio);
    renderer.render(&painter, area);
    return image;
}

void scaleToSize(QImage& image, const QSize& size)
{
    if (!image.isNull() && !size.isEmpty() && image.size() != size)
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Writes the image to a file of ours without following a link at its name. A picture that
// replaces one goes to a new file beside it first and then takes the name: another instance
// of the program reading the same cached picture meanwhile gets the old file or the new
// one, never half of one.
bool writeImage(const QImage& image, const QString& path, const char* format, int quality, NoFollow how,
                bool* taken = nullptr)
{
    if (image.isNull())
        return false;
    if (how == NoFollow::Replace) {
        // A link at the name is refused, as opening it would be.
        if (QFileInfo(path).isSymLink())
            return false;
        static std::atomic<unsigned> serial{0};
        const QString fresh = QStringLiteral("%1.%2-%3.part")
                                  .arg(path)
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(serial.fetch_add(1, std::memory_order_relaxed));
        if (!writeImage(image, fresh, format, quality, NoFollow::CreateNew))
            return false;
        // rename() replaces a link at the name itself and never writes through it.
        if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0)
            return true;
        QFile::remove(fresh);
        return false;
    }
    QFile file;
    if (!openNoFollow(file, path, how, taken))
        return false;
    if (image.save(&file, format, quality)) {
        file.close();
        if (file.error() == QFileDevice::NoError)
            return true;
    }
    file.close();
    QFile::remove(path);
    return false;
}

QString tempPath(const QString& name) { return applicationTempDir() + QLatin1Char('/') + fileNameComponent(name); }

} // namespace

bool colorizeImage(QImage& image, const QColor& color)
{
    if (image.isNull())
        return false;
    image.convertTo(QImage::Format_ARGB32);
    if (image.format() != QImage::Format_ARGB32)
        return false;
    const QRgb rgb = color.rgb() & 0x00ffffffu;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = (line[x] & 0xff000000u) | rgb;
    }
    return true;
}

void drawTextCentered(QPainter& painter, double x, double y, const QString& text)
{
    painter.drawText(QRectF(x - 16383.5, y - 16383.5, 32767, 32767), Qt::AlignCenter, text);
}

QString existingImageFile(const QString& name)
{
    // Only the last component's extension goes: a dot in a folder name is no extension.
    QString stem = name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > name.lastIndexOf(QLatin1Char('/')))
        stem = name.left(dot);
    for (const char* extension : {"svg", "png", "jpeg", "jpg"}) {
        const QString candidate = stem + QLatin1Char('.') + QLatin1String(extension);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

QImage renderIconImage(const QString& name, const QColor& color, const QSize& size, const QSize& margin)
{
    try {
        const QString path = existingImageFile(name);
        const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
        QImage image;
        if (extension == QLatin1String("svg")) {
            QSvgRenderer renderer(path);
            const double ratio = devicePixelRatio();
            image = renderSvg(renderer, QSizeF(size) * ratio, margin, ratio);
        } else if (!path.isEmpty()) {
            image.load(path);
            scaleToSize(image, size);
        }
        if (color.isValid())
            colorizeImage(image, color);
        return image;
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String());
        return QImage();
    }
}

QImage loadImage(const QString& source, const QColor& color, const QSize& size)
{
    try {
        QString header;
        QByteArray payload;
        const qsizetype comma = source.indexOf(QLatin1Char(','));
        if (source.startsWith(QLatin1String("data:image")) && comma >= 0) {
            header = source.left(comma);
            const QString rest = source.mid(comma + 1);
            if (header.contains(QLatin1String("utf8")))
                payload = QByteArray::fromPercentEncoding(rest.toUtf8());
            else
                payload = rest.toLatin1();
        } else {
            payload = source.toLatin1();
        }

        QImage image;
        if (header.contains(QLatin1String("image/svg")) || source.contains(QLatin1String("</svg>"))) {
            QSvgRenderer renderer(payload);
            const double ratio = devicePixelRatio();
            image = renderSvg(renderer, QSizeF(size) * ratio, QSize(), ratio);
            image.setDevicePixelRatio(ratio);
        } else if (source.contains(QLatin1String("/* XPM */"))) {
            image.loadFromData(payload, "XPM");
        } else {
            const bool base64 = header.isNull() || header.contains(QLatin1String("base64"));
            image.loadFromData(base64 ? QByteArray::fromBase64(payload) : payload);
            scaleToSize(image, size);
        }
        if (color.isValid())
            colorizeImage(image, color);
        return image;
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String());
        return QImage();
    }
}

QPixmap pillLabelPixmap(const QString& text, const QColor& textColor, const QColor& frameColor,
                        const PillLabelStyle& style, bool filled)
{
    // Labels are server texts: the file is named by a digest of the text, never by the text.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
    const QString path = tempPath(QStringLiteral("%1%2%3%4x%5_%6.png")
                                      .arg(digest, textColor.name(QColor::HexRgb), frameColor.name(QColor::HexRgb))
                                      .arg(style.size.width())
                                      .arg(style.size.height())
                                      .arg(filled ? 1 : 0));
    const double ratio = devicePixelRatio();
    QFile cached;
    if (openNoFollow(cached, path, NoFollow::Read)) {
        QPixmap pixmap;
        if (pixmap.loadFromData(cached.readAll(), "PNG")) {
            pixmap.setDevicePixelRatio(ratio);
            return pixmap;
        }
    }

    QImage image((QSizeF(style.size) * ratio).toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(frameColor, 2.0));
        if (filled)
            painter.setBrush(QBrush(frameColor, Qt::SolidPattern));
        QRectF frame = QRectF(image.rect()).adjusted(2, 2, -2, -2);
        painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        painter.setPen(textColor);
        QFont font = style.font;
        if (font.pixelSize() > 0)
            font.setPixelSize(qRound(font.pixelSize() * ratio));
        else
            font.setPointSizeF(font.pointSizeF() * ratio);
        painter.setFont(font);
        frame.adjust(0, 0, -2 * ratio, -2 * ratio);
        painter.drawText(frame, Qt::AlignCenter, text);
    }
    image.setDevicePixelRatio(ratio);
    writeImage(image, path, "png", 100, NoFollow::Replace);
    return QPixmap::fromImage(image);
}

bool saveImageAsPng(const QImage& image, QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    QDir().mkpath(folder);
    path = folder + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".png");
    return writeImage(image, path, "png", 100, NoFollow::Replace);
}

QString imageToDataUri(const QString& path, const QImage& image)
{
    try {
        if (path.isEmpty() || !QFileInfo::exists(path))
            return QString();
        const QFileInfo info(path);
        if (info.suffix() == QLatin1String("svg")) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
                return QString();
            QTextStream in(&file);
            QStringList lines;
            while (!in.atEnd())
                lines.append(in.readLine());
            return QStringLiteral("data:image/svg+xml;utf8,")
                + QString::fromLatin1(lines.join(QLatin1Char('\n')).toUtf8().toPercentEncoding(kDataUriKept));
        }
        QImage picture = image.isNull() ? QImage(path) : image;
        if (picture.isNull())
            return QString();
        if (picture.width() > 128)
            picture = picture.scaledToWidth(128, Qt::FastTransformation);
        if (picture.height() > 128)
            picture = picture.scaledToHeight(128, Qt::FastTransformation);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
    } catch (const Vimu::Error& e) {
        Vimu::printError(e, Vimu::String());
        return QString();
    }
}

QString saveImageToTemp(const QImage& image, const QString& name)
{
    if (!name.isEmpty()) {
        const QString path = tempPath(name);
        return writeImage(image, path, "JPG", 100, NoFollow::Replace) ? path : QString();
    }
    // Two images of one millisecond get names of their own.
    const QString stamp = QStringLiteral("image") + QTime::currentTime().toString(QStringLiteral("mmsszzz"));
    for (int counter = 0; counter < 1000; ++counter) {
        const QString path =
            tempPath(counter == 0 ? stamp + QStringLiteral(".jpg") : QStringLiteral("%1_%2.jpg").arg(stamp).arg(counter));
        bool taken = false;
        if (writeImage(image, path, "JPG", 100, NoFollow::CreateNew, &taken))
            return path;
        if (!taken)
            return QString();
    }
    return QString();
}

QString xpmToTempPng(const QString& xpm, const QString& name)
{
    const QString path = tempPath(name);
    if (QFileInfo::exists(path))
        return path;
    QImage image;
    if (image.loadFromData(xpm.toLatin1(), "XPM"))
        writeImage(image, path, "png", -1, NoFollow::CreateNew);
    return path;
}

QImage loadImageBounded(const QString& path, int side)
{
    QImage image(path);
    if (!image.isNull() && (side < image.width() || side < image.height()))
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
