// Image and icon helpers: monochrome icons drawn in a colour of the style, images that arrive
// as data URIs or raw SVG, XPM or Base64 text (drops, pastes, status icons of the server),
// images embedded in HTML as data URIs, and images written into the program's temporary
// folder so that other parts can refer to them by path.
//
//     QImage icon = renderIconImage(folder + "save.png", iconColor(0), QSize(16, 16), QSize(1, 1));
//     QImage pasted = loadImage("data:image/png;base64,iVBOR...", QColor(), QSize());
//     QString html = "<img src=\"" + imageToDataUri(path) + "\">";
//
// An invalid colour leaves an image its own colours; an empty size means the natural size.
// SVG is rendered and labels are drawn at the application's device pixel ratio
// (devicePixelRatio()); raster images are scaled to the size as given. Names made from
// outside text are one file-name component, and files in the temporary folder are opened
// without following links.
//
// GUI thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;

// The red, green and blue of every pixel become the colour's, the alpha stays: a monochrome
// icon takes the colour with its anti-aliasing. False for a null image.
bool colorizeImage(QImage& image, const QColor& color);
// The text centred on (x, y), in a square of side 32767 around it.
void drawTextCentered(QPainter& painter, double x, double y, const QString& text);
// The name with the first of the extensions svg, png, jpeg, jpg whose file exists in place of
// its own; empty when none exists.
QString existingImageFile(const QString& name);
// The icon file (see existingImageFile) as an image: SVG rendered at size times the pixel
// ratio (its own size when empty; with a valid margin inset by margin times the ratio) with a
// pixel ratio of 1, a raster image scaled to the size. Null when it cannot be read.
QImage renderIconImage(const QString& name, const QColor& color, const QSize& size, const QSize& margin);
// A data URI ("data:image/png;base64,...", "data:image/svg+xml;utf8,...") or bare SVG, XPM or
// Base64 text as an image; null when it is none.
QImage loadImage(const QString& source, const QColor& color, const QSize& size);

// The look of a pill label: its logical size and its font.
struct PillLabelStyle {
    QSize size;
    QFont font;
};
// A rounded label ("In progress") in a frame of the frame colour, filled with it when asked.
// Each distinct label is drawn once and kept as a PNG file in the temporary folder.
QPixmap pillLabelPixmap(const QString& text, const QColor& textColor, const QColor& frameColor,
                        const PillLabelStyle& style, bool filled);

// Saves as PNG beside the path's folder (created when missing) under its base name + ".png";
// the path is changed to that name.
bool saveImageAsPng(const QImage& image, QString& path);
// "data:image/svg+xml;utf8,<percent-encoded text>" for an SVG file; otherwise the image (or
// the file's, when it is null) bounded to 128 pixels as "data:image/png;base64,...". Empty
// when the file does not exist or cannot be read.
QString imageToDataUri(const QString& path, const QImage& image = QImage());
// Saves as JPEG (quality 100) in the temporary folder under the name, or with an empty name
// under "image<mmsszzz>.jpg" (a counter added when that is taken). The path, or empty.
QString saveImageToTemp(const QImage& image, const QString& name);
// The XPM picture as a PNG file in the temporary folder under the name, written only when
// no file has that name yet. The path in every case.
QString xpmToTempPng(const QString& xpm, const QString& name);
// The file's image, scaled into a side x side square when it is larger.
QImage loadImageBounded(const QString& path, int side);
