// HTML and Markdown helpers of the program's views.
//
// HtmlTable builds the small tables of tool tips and views (label and value pairs, colour
// swatches, thumbnails):
//
//     HtmlTable table(1, Qt::gray);
//     const int row = table.addRow();
//     table.addCell(row, tr("Status"));
//     table.addCell(row, status);
//     label->setToolTip(table.toHtml());
//
// markdownToHtml turns the Markdown of task descriptions and messages into HTML with
// cmark-gfm (tables, autolinks, strike-through, task lists, tag filter). Raw HTML in the
// Markdown passes through: that is meant for Qt's rich-text widgets and QML Text, which run
// no script. Whatever goes into a web view goes through sanitizeHtml first:
//
//     view->setHtml(sanitizeHtml(markdownToHtml(message, false)));
//
// In rich-text mode the HTML is reworked so that Qt's rich-text engine shows it like a web
// page, and wrapped into a page with the library's style sheet.
//
// GUI thread (markdownToHtml reads the application palette, the plain-text conversions use
// QTextDocument).
#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

// How one cell of an HtmlTable is written.
struct HtmlCellStyle {
    bool wrap = true;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;
    int marginLeft = 0;
    int alignment = 0;             // Qt::Alignment flags
    QSize size;                    // a part of 0 or less is left out
    bool sizeInPixels = true;      // false: percentages
    QColor color;
    QColor background;
    QSize span;                    // columns (width) and rows (height) spanned
};

class HtmlTable {
public:
    using CellStyle = HtmlCellStyle;

    // A border wider than 0 is drawn by the table's style, in the colour when it is valid.
    explicit HtmlTable(int borderWidth = 0, const QColor& borderColor = QColor());

    void setWidth(int value, bool inPixels);
    void setAlignment(int alignment);
    void setCaption(const QString& text, int alignment);
    void setSpacing(int spacing, int padding);
    // The new row's index.
    int addRow(int alignment = 0);
    // False for a row that is not there.
    bool addCell(int row, const QString& content, const CellStyle& style = CellStyle());
    bool addHeaderCell(int row, const QString& content, const CellStyle& style = CellStyle());
    // An image cell, sized 5 pixels around the image unless the style gives a size.
    bool addImage(int row, const QString& src, const QSize& size, const CellStyle& style = CellStyle());
    QString toHtml() const;
    // The table's source as text to show.
    QString toEscapedHtml() const;

private:
    bool addCellTag(int row, const QString& tag, const QString& content, const CellStyle& style);

    QString zCaption;
    QString zOpenTag;
    QString zPadding;
    QString zSpacing;
    QStringList zRows;
    QString zBorderStyle;
};

struct HtmlImageTag {
    QString tag;
    QString src;
    QString quote;
};

struct HtmlAnchor {
    QString element;
    QString href;
    QString text;
    QString quote;
};

// " align=..." then " valign=..." of the flags; empty for none.
QString htmlAlignAttributes(int alignment);
// The double-quoted src values of the image tags, or with `wholeTags` the whole tags; in
// order, each once.
QStringList imageSourcesFromHtml(const QString& html, bool wholeTags);
// Every image tag of that src becomes <img src width height>; returns the HTML.
QString setImageSizeInHtml(QString& html, const QString& src, const QSize& size);
QString htmlToPlainText(const QString& html);
// In the user's font.
QString plainTextToHtml(const QString& text);
// Starts with "<!DOCTYPE", "<html" or "<body", case aside.
bool isHtmlText(const QString& text);
// The first "<img src" tag of the HTML; the record stays as it was when there is none.
void parseImageTag(HtmlImageTag& record, const QString& html);
// The anchor element of the HTML that the fragment's first "<a href" opens.
void parseAnchor(HtmlAnchor& record, const QString& html, const QString& fragment);
// The first non-empty text between a ">" at or after `start` and the next "<".
QString textAfterTags(const QString& html, int start);
QString markdownToHtml(const QString& markdown, bool richText);
// The HTML with only what a web view may safely show: no scripts, styles, frames, forms or
// event attributes, and links and images only to harmless addresses.
QString sanitizeHtml(const QString& html);
